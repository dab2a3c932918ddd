/*
 * Tests the FTP uploader against a local test FTP server: report and links uploads, TLS, a table
 * of failures, and recovery after a failure. A Recorder wraps one TFtpUpload and records every
 * status signal and finished result. Each test compares the exact sequence of statuses and
 * results, then checks the files the server holds and the commands in its log. Every failure case
 * must end with a false result, an error status, no password in any text, and the server's earlier
 * files left as they were.
 */
#include "netcompanion/transfer/ftp_upload.h"
#include "tests/support/ftp_server.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace kivo::net;
using kivo::test::FtpServer;

namespace {

using Status = std::pair<QString, bool>;

// An uploader with every status and result it gives recorded.
struct Recorder {
    TFtpUpload upload;
    // Each status as its text plus its logged flag, in the order the signals came.
    std::vector<Status> statuses;
    // One entry per finished signal, so its size counts completed requests.
    std::vector<bool> results;

    Recorder()
    {
        QObject::connect(&upload, &TFtpUpload::status, [this](const QString& text, bool logged) {
            statuses.emplace_back(text, logged);
        });
        QObject::connect(&upload, &TFtpUpload::finished, [this](bool ok) { results.push_back(ok); });
    }
    // Waits up to 120000 ms until at least count requests have finished, and returns false on
    // timeout. Tests pass a running total, so waitFor(2) after waitFor(1) waits for the second
    // request.
    bool waitFor(std::size_t count) { return kivo::test::waitUntil([&] { return results.size() >= count; }, 120000); }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An ASSERT inside a void helper only returns from the helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file reads as "<missing>", so a comparison fails with a readable value instead of
    // matching an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

const QByteArray kReport = "KIVO Propagation Report\nUpdated Monday Dec 14 2026  15:00Z\nK:3  Flux:150    (Average Flux:145)\n";
// CRLF and a byte above 127 must arrive as written (binary transfer).
const QByteArray kLinks = "Space Weather\r\n*SWPC \xc2\xb7 NOAA\r\n#https://www.swpc.noaa.gov/\r\n";

// Returns the folder with a trailing slash, because the upload calls append file names to it
// directly.
QString userFolder()
{
    const QString folder = kivo::test::homeFolder() + "/user/";
    QDir().mkpath(folder);
    return folder;
}

// The password defaults to the server's own, so only a wrong one has to be passed.
TFtpLogin loginOf(const QString& host, const QString& password = FtpServer::Options{}.password)
{
    return TFtpLogin{host, FtpServer::Options{}.user, password};
}

// Checks every status text and the last error for the password; this is used after successes and
// failures alike.
void expectNoPassword(const Recorder& r, const QString& password)
{
    for (const Status& s : r.statuses)
        EXPECT_FALSE(s.first.contains(password)) << s.first.toStdString();
    EXPECT_FALSE(r.upload.lastError().contains(password)) << r.upload.lastError().toStdString();
}

TEST(FtpUpload, ReportAndLinksArriveByteForByteReplacingOldFiles)
{
    FtpServer server;
    ASSERT_TRUE(server.start());
    const QString user = userFolder();
    writeFile(user + "propagation.txt", kReport);
    writeFile(user + "kivolinks.txt", kLinks);
    // A stale HLX2.txt on the server shows that the upload replaces an existing file.
    writeFile(server.folder() + "HLX2.txt", "the report of an earlier update\n");

    Recorder r;
    r.upload.setLogin(loginOf(server.host()));
    // The second request waits for the first.
    r.upload.UploadReport(user);
    // This call is queued while the report upload runs, which is why busy() is already true and
    // the statuses arrive in request order.
    r.upload.UploadLinks(user);
    EXPECT_TRUE(r.upload.busy());
    ASSERT_TRUE(r.waitFor(2)) << r.upload.lastError().toStdString();
    EXPECT_FALSE(r.upload.busy());

    EXPECT_EQ(r.results, (std::vector<bool>{true, true})) << r.upload.lastError().toStdString();
    EXPECT_EQ(r.statuses, (std::vector<Status>{{"Uploading Report...", false},
                                               {"Upload Complete", true},
                                               {"Uploading Links...", false},
                                               {"Upload Links Complete", true}}));
    // HLX2.txt holds the report lines followed by the links lines, each ended by LF. The links
    // file's CRLF becomes LF here because the upload file is rebuilt from lines, while
    // kivolinks.txt itself goes up unchanged.
    const QByteArray expectedHlx2 = kReport + "Space Weather\n*SWPC \xc2\xb7 NOAA\n#https://www.swpc.noaa.gov/\n";
    // The upload file is also left in the user folder, where it is written before it is sent.
    EXPECT_EQ(readFile(user + "HLX2.txt"), expectedHlx2);
    EXPECT_EQ(readFile(server.folder() + "HLX2.txt"), expectedHlx2);
    EXPECT_EQ(readFile(server.folder() + "kivolinks.txt"), kLinks);
    EXPECT_TRUE(r.upload.lastError().isEmpty());

    const QString log = server.log();
    // The log must show binary type, passive mode (EPSV or PASV), and no active-mode PORT command.
    EXPECT_TRUE(log.contains("TYPE I")) << log.toStdString();
    EXPECT_TRUE(log.contains("EPSV") || log.contains("PASV")) << log.toStdString();
    EXPECT_FALSE(log.contains("PORT ")) << log.toStdString();
    expectNoPassword(r, FtpServer::Options{}.password);
}

TEST(FtpUpload, UsesTlsWhenTheServerOffersIt)
{
    FtpServer::Options options;
    options.tls = true;
    FtpServer server(options);
    ASSERT_TRUE(server.start());
    const QString user = userFolder();
    writeFile(user + "propagation.txt", kReport);

    Recorder r;
    r.upload.setLogin(loginOf(server.host()));
    // Trusting the server's own certificate lets the TLS handshake succeed. The UnknownCertificate
    // failure case leaves this out.
    r.upload.setCaFile(server.certificate());
    r.upload.UploadReport(user);
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(r.results, std::vector<bool>{true}) << r.upload.lastError().toStdString();
    EXPECT_EQ(readFile(server.folder() + "HLX2.txt"), kReport);
    const QString log = server.log();
    // AUTH TLS covers the control channel and PROT P the data channel.
    EXPECT_TRUE(log.contains("AUTH TLS")) << log.toStdString();
    EXPECT_TRUE(log.contains("PROT P")) << log.toStdString();
}

// A server that greets and hangs up at once.
class HangUpServer : public QTcpServer {
public:
    HangUpServer()
    {
        // Listens on a free local port, which the HangUp case reads through serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes every pending connection, since one newConnection signal can stand for more
            // than one.
            while (QTcpSocket* socket = nextPendingConnection()) {
                socket->write("220 Ready\r\n");
                socket->flush();
                socket->disconnectFromHost();
            }
        });
    }
};

enum class Failure { BadPassword, UnknownCertificate, ServerGone, HangUp, ReadOnlyAccount, LinksFileMissing, NoLogin };

struct FailureCase {
    const char* name;
    Failure failure;
};

class FtpUploadFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(FtpUploadFailures, ReportedAndNeverComplete)
{
    const Failure failure = GetParam().failure;
    FtpServer::Options options;
    // Only this case turns TLS on, and it never hands the uploader the certificate, so the
    // server's certificate is unknown to the uploader.
    options.tls = failure == Failure::UnknownCertificate;
    if (failure == Failure::ReadOnlyAccount)
        options.permissions = "elr";
    FtpServer server(options);
    ASSERT_TRUE(server.start());
    // Both server files hold earlier content, so the checks at the end can see that neither was
    // replaced.
    const QByteArray earlier = "the report of an earlier update\n";
    writeFile(server.folder() + "HLX2.txt", earlier);
    writeFile(server.folder() + "kivolinks.txt", earlier);
    const QString user = userFolder();
    writeFile(user + "propagation.txt", kReport);
    // In LinksFileMissing the user folder has the report but no links file.
    if (failure != Failure::LinksFileMissing)
        writeFile(user + "kivolinks.txt", kLinks);

    // Made in every case, but its port is used only for HangUp.
    HangUpServer hangUp;
    QString host = server.host();
    if (failure == Failure::HangUp)
        host = QStringLiteral("127.0.0.1:%1").arg(hangUp.serverPort());
    if (failure == Failure::ServerGone)
        server.stop();

    Recorder r;
    // The password actually sent is the one checked for leaks, so a wrong guess must not appear in
    // any text either.
    const QString password = failure == Failure::BadPassword ? QStringLiteral("wr0ng-Guess") : options.password;
    // NoLogin keeps host and user but gives an empty password.
    r.upload.setLogin(failure == Failure::NoLogin ? TFtpLogin{host, options.user, QString()} : loginOf(host, password));
    // Only LinksFileMissing goes through UploadLinks; every other case uploads the report.
    const bool links = failure == Failure::LinksFileMissing;
    if (links)
        r.upload.UploadLinks(user);
    else
        r.upload.UploadReport(user);
    ASSERT_TRUE(r.waitFor(1));

    EXPECT_EQ(r.results, std::vector<bool>{false});
    const std::vector<Status> expected = links
        ? std::vector<Status>{{"Uploading Links...", false}, {"Uploading Links Error", true}}
        : std::vector<Status>{{"Uploading Report...", false}, {"Uploading Error", true}};
    EXPECT_EQ(r.statuses, expected);
    EXPECT_FALSE(r.upload.lastError().isEmpty());
    expectNoPassword(r, password);
    // The server keeps the file of the earlier update.
    if (failure != Failure::ServerGone) {
        EXPECT_EQ(readFile(server.folder() + "HLX2.txt"), earlier);
        EXPECT_EQ(readFile(server.folder() + "kivolinks.txt"), earlier);
    }
}

// Each case is named by its name field, giving test names such as
// Cases/FtpUploadFailures.ReportedAndNeverComplete/BadPassword.
INSTANTIATE_TEST_SUITE_P(Cases, FtpUploadFailures,
                         testing::Values(FailureCase{"BadPassword", Failure::BadPassword},
                                         FailureCase{"UnknownCertificate", Failure::UnknownCertificate},
                                         FailureCase{"ServerGone", Failure::ServerGone},
                                         FailureCase{"HangUp", Failure::HangUp},
                                         FailureCase{"ReadOnlyAccount", Failure::ReadOnlyAccount},
                                         FailureCase{"LinksFileMissing", Failure::LinksFileMissing},
                                         FailureCase{"NoLogin", Failure::NoLogin}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// One uploader recovers: after a failed login, a correct login lets the next request succeed and
// leaves lastError empty.
TEST(FtpUpload, SucceedsAgainAfterAFailure)
{
    FtpServer server;
    ASSERT_TRUE(server.start());
    const QString user = userFolder();
    writeFile(user + "propagation.txt", kReport);

    Recorder r;
    // A wrong password makes the first request fail.
    r.upload.setLogin(loginOf(server.host(), "wr0ng-Guess"));
    r.upload.UploadReport(user);
    ASSERT_TRUE(r.waitFor(1));
    r.upload.setLogin(loginOf(server.host()));
    r.upload.UploadReport(user);
    ASSERT_TRUE(r.waitFor(2));
    EXPECT_EQ(r.results, (std::vector<bool>{false, true}));
    EXPECT_TRUE(r.upload.lastError().isEmpty());
    EXPECT_EQ(readFile(server.folder() + "HLX2.txt"), kReport);
}

} // namespace
