/*
 * Drives TUpdateFtp against a local test FTP server and checks what its signals and files show.
 * Recorder collects every status text and every finished result; tests queue requests, wait for
 * the results, then let late signals arrive before counting them. The success test runs once in
 * plain text and once over TLS. The failure table checks that each failing request ends exactly
 * once and leaves the local folder as it was, and the session tests cover a refused connection, a
 * lost server and a client destroyed mid-transfer.
 */
#include "updater/fetch/update_ftp.h"

#include "tests/support/ftp_server.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include <curl/curl.h>

using namespace kivo::update;
using kivo::test::FtpServer;

namespace {

const QString kChannel = QStringLiteral("pub/kivo4update");

// A client with every status and result it gives recorded.
struct Recorder {
    TUpdateFtp ftp;
    QStringList statuses;
    std::vector<TFtpResult> results;

    Recorder()
    {
        // Connected before any request, so no status or result can be missed.
        QObject::connect(&ftp, &TUpdateFtp::status, [this](const QString& text) { statuses << text; });
        QObject::connect(&ftp, &TUpdateFtp::finished, [this](const TFtpResult& result) { results.push_back(result); });
    }
    // Polls until at least `count` results have come, waiting up to two minutes by default; false
    // on timeout.
    bool waitFor(std::size_t count, int timeoutMs = 120000)
    {
        return kivo::test::waitUntil([&] { return results.size() >= count; }, timeoutMs);
    }
    // Lets anything still on its way arrive (a second finished() would be a fault).
    void settle() { kivo::test::waitUntil([] { return false; }, 300); }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first, since the channel folder may not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as "<missing>" so it cannot pass for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The names in a folder, hidden ones included (a download's half-written file would show).
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QString localFolder()
{
    const QString folder = kivo::test::homeFolder() + "/program/temp_update/";
    QDir().mkpath(folder);
    return folder;
}

// Every byte value, CR LF and a ^Z: a text-mode transfer would change them.
QByteArray binaryBytes(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 7 + i / 256) & 0xff);
    return bytes + "\r\n\x1a\n";
}

FtpServer::Options anonymous(bool tls)
{
    FtpServer::Options options;
    options.anonymous = true;
    options.tls = tls;
    return options;
}

class UpdateFtpChannel : public testing::TestWithParam<bool> {};

TEST_P(UpdateFtpChannel, ListsAndGetsOverOneAnonymousSession)
{
    const bool tls = GetParam();
    FtpServer server(anonymous(tls));
    ASSERT_TRUE(server.start());
    const QByteArray list = "[Ident]\r\nTime Of Update=7\r\n";
    const QByteArray cab = binaryBytes(300000);
    writeFile(server.folder() + kChannel + "/k4up.ini", list);
    writeFile(server.folder() + kChannel + "/KIVO 4 Net.cab", cab);
    // The signature file is only listed, never fetched, so the local folder must end with just the
    // two downloads.
    writeFile(server.folder() + kChannel + "/k4up.ini.sig", "c2ln");
    // A file of the same name from an earlier run is replaced whole.
    const QString local = localFolder();
    // Older content longer than the new list: an exact match afterwards shows the file was
    // truncated rather than overwritten in place.
    writeFile(local + "k4up.ini", "an older list, longer than the new one\r\n");

    Recorder r;
    r.ftp.setServer(server.host());
    if (tls)
        r.ftp.setCaFile(server.certificate());
    r.ftp.ListNames(kChannel);
    r.ftp.Get(kChannel, "k4up.ini", local);
    r.ftp.Get(kChannel, "KIVO 4 Net.cab", local);
    // All three requests are queued at once, and none has finished yet.
    EXPECT_EQ(r.ftp.pending(), 3);
    ASSERT_TRUE(r.waitFor(3));
    r.ftp.Disconnect();
    // Waits for the disconnect status as well, the second of the two expected.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return r.statuses.size() >= 2; }));
    r.settle();

    ASSERT_EQ(r.results.size(), 3u);
    EXPECT_EQ(r.ftp.pending(), 0);
    for (const TFtpResult& result : r.results) {
        EXPECT_TRUE(result.Ok) << result.Reason.toStdString();
        EXPECT_EQ(result.SocketError, 0);
        EXPECT_EQ(result.RemoteFolder, kChannel);
    }
    EXPECT_EQ(r.results[0].Kind, TFtpResult::Request::ListNames);
    QStringList names = r.results[0].Names;
    names.sort();
    EXPECT_EQ(names, (QStringList{"KIVO 4 Net.cab", "k4up.ini", "k4up.ini.sig"}));

    EXPECT_EQ(r.results[1].Kind, TFtpResult::Request::Get);
    EXPECT_EQ(r.results[1].Name, "k4up.ini");
    EXPECT_EQ(QFileInfo(r.results[1].LocalPath), QFileInfo(local + "k4up.ini"));
    EXPECT_EQ(readFile(local + "k4up.ini"), list);
    EXPECT_EQ(readFile(local + "KIVO 4 Net.cab"), cab);
    // Exactly these two names: no signature file and no half-written file stays behind.
    EXPECT_EQ(namesIn(local), (QStringList{"KIVO 4 Net.cab", "k4up.ini"}));
    // Downloaded files must be neither readable nor writable by other users.
    EXPECT_EQ(QFileInfo(local + "k4up.ini").permissions() & (QFile::ReadOther | QFile::WriteOther), 0);

    EXPECT_EQ(r.statuses, (QStringList{"FTP Connected", "FTP Disconnected"}));
    const QString log = server.log();
    EXPECT_EQ(log.count("FTP session opened"), 1) << log.toStdString();
    EXPECT_EQ(log.count("<- USER anonymous"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("TYPE I")) << log.toStdString();
    EXPECT_TRUE(log.contains("NLST")) << log.toStdString();
    EXPECT_FALSE(log.contains("PORT ")) << log.toStdString();
    EXPECT_EQ(log.contains("PROT P"), tls) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Server, UpdateFtpChannel, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

// How a failing request must end: no socket error, or the one the updater logs.
enum class SocketLevel { No, Refused, TimedOut };

struct FailureCase {
    const char* name;
    FtpServer::Options options;
    // Sets the client and the server up, then makes the one request.
    std::function<void(TUpdateFtp& ftp, FtpServer& server, const QString& local)> request;
    SocketLevel socket;
    // The server saw no login: the request was refused before any connection.
    bool noConnection = false;
};

FtpServer::Options stalling()
{
    FtpServer::Options options = anonymous(false);
    options.stallDownloads = true;
    return options;
}

// Each case makes one failing request. The unknown certificate case is a TLS server with no CA
// file set on the client. The last seven cases are refused on the local folder or the name alone,
// so the server must see no login.
const FailureCase kFailures[] = {
    {"missing file", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) { ftp.Get(kChannel, "k4up.ini", local); }, SocketLevel::No},
    {"missing folder", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer&, const QString&) { ftp.ListNames("pub/kivo4updatebeta"); }, SocketLevel::No},
    {"server gone", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer& server, const QString& local) {
         // Stopping the server before the request makes the connection refused.
         server.stop();
         ftp.Get(kChannel, "data.cab", local);
     },
     SocketLevel::Refused},
    {"stalled transfer", stalling(),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) {
         // Short timeouts with a server that stalls downloads make the transfer end in libcurl's
         // timeout code.
         ftp.setTimeouts(10, 2);
         ftp.Get(kChannel, "data.cab", local);
     },
     SocketLevel::TimedOut},
    {"file over the cap", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) {
         // The cap of 100000 bytes lies below the 400000 bytes of data.cab written by the test
         // body.
         ftp.setMaxFileSize(100000);
         ftp.Get(kChannel, "data.cab", local);
     },
     SocketLevel::No},
    {"unknown certificate", anonymous(true),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) { ftp.Get(kChannel, "data.cab", local); }, SocketLevel::No},
    {"local folder is a link", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) {
         const QString elsewhere = kivo::test::homeFolder() + "/elsewhere";
         QDir().mkpath(elsewhere);
         // The local path reaches another folder through a link; the request must be refused and
         // that folder stay empty.
         QFile::link(elsewhere, kivo::test::homeFolder() + "/linked");
         ftp.Get(kChannel, "data.cab", kivo::test::homeFolder() + "/linked/");
     },
     SocketLevel::No, true},
    {"parent folder name", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) { ftp.Get(kChannel, "../data.cab", local); },
     SocketLevel::No, true},
    {"name with a folder", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) { ftp.Get("pub", "kivo4update/data.cab", local); },
     SocketLevel::No, true},
    {"name with a backslash", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) { ftp.Get(kChannel, "sub\\data.cab", local); },
     SocketLevel::No, true},
    {"dot dot", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) { ftp.Get(kChannel, "..", local); }, SocketLevel::No,
     true},
    {"drive name", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) { ftp.Get(kChannel, "C:data.cab", local); },
     SocketLevel::No, true},
    {"empty name", anonymous(false),
     [](TUpdateFtp& ftp, FtpServer&, const QString& local) { ftp.Get(kChannel, "", local); }, SocketLevel::No, true},
};

class UpdateFtpFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(UpdateFtpFailures, EndOnceAndLeaveTheLocalFolderAsItWas)
{
    const FailureCase& c = GetParam();
    FtpServer server(c.options);
    ASSERT_TRUE(server.start());
    // The file the data.cab cases fetch; at 400000 bytes it lies over the 100000-byte cap.
    writeFile(server.folder() + kChannel + "/data.cab", binaryBytes(400000));
    const QString local = localFolder();
    const QByteArray earlier = "the file of an earlier run";
    // Files of an earlier run with the same names: a failed request must leave both as they were,
    // content included.
    writeFile(local + "data.cab", earlier);
    writeFile(local + "k4up.ini", earlier);

    Recorder r;
    r.ftp.setServer(server.host());
    c.request(r.ftp, server, local);
    ASSERT_TRUE(r.waitFor(1));
    // Keeps waiting so that a second finished() for the same request would be counted.
    r.settle();

    ASSERT_EQ(r.results.size(), 1u);
    const TFtpResult& result = r.results[0];
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Reason.isEmpty());
    EXPECT_TRUE(result.Names.isEmpty());
    EXPECT_TRUE(result.LocalPath.isEmpty());
    // The connection's own error number where the system gives one, else libcurl's code.
    const int expected = c.socket == SocketLevel::Refused  ? ECONNREFUSED
                         : c.socket == SocketLevel::TimedOut ? int(CURLE_OPERATION_TIMEDOUT)
                                                             : 0;
    EXPECT_EQ(result.SocketError, expected) << result.Reason.toStdString();
    EXPECT_EQ(r.ftp.pending(), 0);

    // No partial or temporary file may remain beside the earlier ones.
    EXPECT_EQ(namesIn(local), (QStringList{"data.cab", "k4up.ini"}));
    EXPECT_EQ(readFile(local + "data.cab"), earlier);
    EXPECT_EQ(readFile(local + "k4up.ini"), earlier);
    // Checked in every case: only the link case points at that folder, and nothing may be written
    // there.
    EXPECT_TRUE(namesIn(kivo::test::homeFolder() + "/elsewhere").isEmpty());
    if (c.noConnection) {
        EXPECT_TRUE(r.statuses.isEmpty());
        // No USER command in the server's log means no login was tried.
        EXPECT_FALSE(server.log().contains("USER")) << server.log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateFtpFailures, testing::ValuesIn(kFailures),
                         [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(UpdateFtpSession, ASessionThatFailedToConnectIsNeverConnectedOrDisconnected)
{
    FtpServer server(anonymous(false));
    ASSERT_TRUE(server.start());
    // The address of a server that is then stopped, so the connection is refused.
    const QString host = server.host();
    server.stop();

    Recorder r;
    r.ftp.setServer(host);
    r.ftp.ListNames(kChannel);
    ASSERT_TRUE(r.waitFor(1));
    // Disconnect after a failed connection must not report FTP Disconnected either.
    r.ftp.Disconnect();
    r.settle();
    EXPECT_EQ(r.results[0].SocketError, ECONNREFUSED) << r.results[0].Reason.toStdString();
    EXPECT_TRUE(r.statuses.isEmpty());
}

TEST(UpdateFtpSession, AServerThatGoesAwayMidSessionFailsTheNextRequestAtTheSocket)
{
    auto server = std::make_unique<FtpServer>(anonymous(false));
    ASSERT_TRUE(server->start());
    writeFile(server->folder() + kChannel + "/k4up.ini", "[Ident]\r\n");

    Recorder r;
    r.ftp.setServer(server->host());
    r.ftp.ListNames(kChannel);
    ASSERT_TRUE(r.waitFor(1));
    ASSERT_TRUE(r.results[0].Ok) << r.results[0].Reason.toStdString();
    // Destroying the server drops the open session between two requests.
    server.reset();
    r.ftp.Get(kChannel, "k4up.ini", localFolder());
    ASSERT_TRUE(r.waitFor(2));
    EXPECT_FALSE(r.results[1].Ok);
    EXPECT_NE(r.results[1].SocketError, 0) << r.results[1].Reason.toStdString();
    // The session lost at the server gives no FTP Disconnected status.
    EXPECT_EQ(r.statuses, QStringList{"FTP Connected"});
}

TEST(UpdateFtpSession, NoServerSetFailsWithoutAConnection)
{
    Recorder r;
    // A blank server text counts as none; the request fails with no socket error and no status.
    r.ftp.setServer("  ");
    r.ftp.ListNames(kChannel);
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_FALSE(r.results[0].Ok);
    EXPECT_EQ(r.results[0].SocketError, 0);
    EXPECT_TRUE(r.statuses.isEmpty());
}

TEST(UpdateFtpSession, AClientGoneDuringAStalledDownloadEndsAndLeavesNoFile)
{
    FtpServer server(stalling());
    ASSERT_TRUE(server.start());
    writeFile(server.folder() + kChannel + "/data.cab", binaryBytes(400000));
    const QString local = localFolder();
    {
        Recorder r;
        r.ftp.setServer(server.host());
        r.ftp.Get(kChannel, "data.cab", local);
        // The download has begun and stalls.
        ASSERT_TRUE(kivo::test::waitUntil([&] { return server.log().contains("RETR"); }, 60000));
    }
    // The Recorder and its client were destroyed at the end of the block while the download
    // stalled; the local folder must hold no partial file.
    EXPECT_TRUE(namesIn(local).isEmpty()) << namesIn(local).join(' ').toStdString();
}

} // namespace
