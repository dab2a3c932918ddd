/*
 * Tests TBulletinDownload and THfConditionsRead against a local HTTPS server, run as a Python
 * script over the report fixtures. The server prints its port as its first output line, leaves its
 * certificate in cert.pem and logs one JSON object per request in requests.log, all in a folder
 * under the test home. Each test starts its own server, and the prefix of each address chooses the
 * answer, e.g. "missing/", "hang/" or "plain/". Calling trust() changes the process-wide default
 * SSL configuration and is never undone, so the order in which cases trust the server matters.
 */
#include "netcompanion/report/bulletin_download.h"
#include "netcompanion/report/propagation_report.h"
#include "netcompanion/report/tests/report_fixtures.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

using namespace kivo::net;

namespace {

using test::bulletinFilesIn;
using test::userFolder;

// The HTTPS server of bulletin_server.py, serving the fixtures with its own throw-away
// certificate.
class BulletinServer {
public:
    // Waits up to 60 s for the port line or for the process to end. On failure port_ stays 0,
    // running() is false and each test's ASSERT stops it.
    BulletinServer()
    {
        folder_ = QDir(kivo::test::homeFolder()).filePath("server");
        QDir().mkpath(folder_);
        // The server's error output goes to the test output, while its standard output stays
        // readable for the port line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("python3", {kivo::test::sourceFolder() + "/netcompanion/report/tests/bulletin_server.py",
                                   "--root", test::fixturePath(""), "--folder", folder_});
        if (!kivo::test::waitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, 60000))
            return;
        port_ = process_.readLine().trimmed().toInt();
        // The certificate is read once the port line has arrived. A missing or unreadable file
        // leaves it null, so running() is false.
        QFile pem(QDir(folder_).filePath("cert.pem"));
        if (pem.open(QIODevice::ReadOnly))
            certificate_ = QSslCertificate(pem.readAll(), QSsl::Pem);
    }
    ~BulletinServer() { kivo::test::endProgram(process_); }

    bool running() const { return port_ > 0 && !certificate_.isNull(); }
    QUrl url(const QString& path) const { return QUrl(QString("https://127.0.0.1:%1/%2").arg(port_).arg(path)); }

    // Makes every later request of this process trust the server's certificate.
    void trust() const
    {
        // Changes the default configuration, which later requests in the whole process pick up,
        // including those of other tests that run after this one.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(certificate_);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> list;
        QFile log(QDir(folder_).filePath("requests.log"));
        if (log.open(QIODevice::ReadOnly)) {
            // A line that is not valid JSON becomes an empty object; a missing log gives an empty
            // list.
            while (!log.atEnd())
                list << QJsonDocument::fromJson(log.readLine()).object();
        }
        return list;
    }

private:
    QProcess process_;
    QString folder_;
    int port_ = 0;
    QSslCertificate certificate_;
};

// Holds the two arguments of a status signal, so that whole sequences can be compared with
// EXPECT_EQ.
struct Status {
    QString text;
    bool logged;
    friend bool operator==(const Status&, const Status&) = default;
};


// Runs one download to its end: the statuses and the result.
struct DownloadRun {
    QList<Status> statuses;
    // A list rather than a flag, so that a second finished signal would show up as a second entry.
    QList<bool> results;
    QString error;
};

DownloadRun download(const QUrl& base, const QString& folder, int timeoutMs = 0)
{
    TBulletinDownload download;
    if (timeoutMs > 0) {
        download.setTransferTimeout(timeoutMs);
        // With 1000 ms the total deadline is 4000 ms, which matches the "no answer for 1 s" and
        // "within 4 s" errors below. A timeout of 0 keeps the download's defaults.
        download.setTotalDeadline(4 * timeoutMs);
    }
    DownloadRun run;
    QObject::connect(&download, &TBulletinDownload::status,
                     [&](const QString& text, bool logged) { run.statuses << Status{text, logged}; });
    QObject::connect(&download, &TBulletinDownload::finished, [&](bool all) { run.results << all; });
    download.Start(base, folder);
    EXPECT_TRUE(download.isRunning());
    // The wait's result is not checked here; a run that never ends leaves `results` empty, and the
    // caller's EXPECT on it fails.
    kivo::test::waitUntil([&] { return !run.results.isEmpty(); }, 60000);
    // Exactly one end.
    QTest::qWait(50);
    // Read after the end, so it holds the failure of this run or nothing.
    run.error = download.errorString();
    return run;
}

// Every failing case must end with this logged status.
const Status kFailed{"Propagation Update from SEC Failed", true};

} // namespace

TEST(BulletinDownload, FetchesTheFourBulletinsIntoTheUserFolder)
{
    BulletinServer server;
    ASSERT_TRUE(server.running());
    server.trust();
    const QString folder = userFolder();

    // The base address works with and without its closing slash.
    for (const QString& base : {QStringLiteral("text/"), QStringLiteral("text")}) {
        const DownloadRun run = download(server.url(base), folder);
        // The per-file statuses are not logged; only the final one is.
        EXPECT_EQ(run.results, QList<bool>{true});
        EXPECT_EQ(run.statuses, (QList<Status>{{"Downloaded file 1/4", false}, {"Downloaded file 2/4", false},
                                              {"Downloaded file 3/4", false}, {"Downloaded file 4/4", false},
                                              {"Propagation Updated from SWPC", true}}));
        for (const QString& name : TBulletinDownload::kBulletins) {
            QFile saved(QDir(folder).filePath(name));
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(saved.readAll(), test::fixtureBytes(name)) << name.toStdString();
        }
    }

    // In order, as "kivo", never from a cache.
    const QList<QJsonObject> requests = server.requests();
    // Four requests for each of the two bases; the paths are checked for the first run only.
    ASSERT_EQ(requests.size(), 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(requests.at(i).value("path").toString(), "/text/" + TBulletinDownload::kBulletins.at(i));
    for (const QJsonObject& request : requests) {
        EXPECT_EQ(request.value("agent").toString(), "kivo");
        EXPECT_EQ(request.value("cache").toString(), "no-cache");
    }

    // What they give is the report.
    const QStringList report = TPropagationReport::Build(folder, QDateTime::currentDateTimeUtc(), QString());
    EXPECT_EQ(TPropagationReport::Values(report), (TPropValues{157, 145, 2}));
}

TEST(BulletinDownload, FollowsARedirectToHttps)
{
    BulletinServer server;
    ASSERT_TRUE(server.running());
    server.trust();
    const DownloadRun run = download(server.url("moved/"), userFolder());
    EXPECT_EQ(run.results, QList<bool>{true});
    EXPECT_EQ(bulletinFilesIn(userFolder()), TBulletinDownload::kBulletins);
}

// Every failure ends the same way: the status logged, no bulletin file left, and the report
// of the last good update as it was.
TEST(BulletinDownload, AFailedDownloadLeavesTheOldReport)
{
    BulletinServer server;
    ASSERT_TRUE(server.running());
    const struct {
        const char* name;
        QUrl base;
        bool trusted;
        int statusesBefore; // "Downloaded file n/4" texts before the failure
        const char* error;
    } cases[] = {
        {"untrusted certificate", server.url("text/"), false, 0, "wwv.txt: SSL handshake failed"},
        {"missing bulletin", server.url("missing/"), true, 1, "sgarf.txt: Error transferring"},
        {"empty bulletin", server.url("empty/"), true, 1, "sgarf.txt: the server sent nothing"},
        {"server closes mid-way", server.url("stall/"), true, 1, "sgarf.txt: Connection closed"},
        // Qt ends the reply as cancelled; the log says what happened.
        {"server stops sending", server.url("hang/"), true, 1, "sgarf.txt: no answer for 1 s"},
        {"damaged compressed answer", server.url("gzip/"), true, 1,
         "sgarf.txt: Decompression failed: the server's compressed answer is damaged or cut short"},
        // A byte every half second never trips the inactivity timeout; the whole deadline ends it.
        {"server drips", server.url("drip/"), true, 1, "sgarf.txt: no whole answer within 4 s"},
        {"body too large", server.url("huge/"), true, 0, "wwv.txt: larger than 1048576 bytes"},
        {"redirect to plain http", server.url("plain/"), true, 0, "wwv.txt: redirected to a plain address"},
        {"nothing listens", QUrl("https://127.0.0.1:1/text/"), true, 0, "wwv.txt: Connection refused"},
        {"not a web address", QUrl("file:///etc/"), true, 0, "wwv.txt: not a web address"},
    };
    // The report that existed before the failures; Load must return it unchanged after each failed
    // run.
    const QString folder = userFolder();
    QFile old(QDir(folder).filePath("propagation.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the last good report\n");
    old.close();

    // Because trust cannot be undone, the untrusted cases must come before the trusted ones; the
    // ASSERT below enforces this.
    bool trusting = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.trusted && !trusting) {
            server.trust();
            trusting = true;
        }
        ASSERT_EQ(trusting, c.trusted) << "the untrusted cases come first";
        // A file of an earlier, interrupted run is not taken for this run's.
        QFile stale(QDir(folder).filePath("27-day-outlook.txt"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();

        const DownloadRun run = download(c.base, folder, 1000);
        EXPECT_EQ(run.results, QList<bool>{false});
        // Each case gives the "Downloaded file n/4" statuses for the files fetched before the
        // failure, then kFailed.
        ASSERT_EQ(run.statuses.size(), c.statusesBefore + 1);
        EXPECT_EQ(run.statuses.last(), kFailed);
        // Only the start is compared, so the file name and the cause must be fixed while any text
        // after them may vary.
        EXPECT_TRUE(run.error.startsWith(c.error)) << run.error.toStdString();
        EXPECT_EQ(bulletinFilesIn(folder), QStringList());
        EXPECT_EQ(TPropagationReport::Load(folder), QStringList{"the last good report"});
    }
}

TEST(BulletinDownload, AStartWhileRunningIsIgnored)
{
    BulletinServer server;
    ASSERT_TRUE(server.running());
    server.trust();
    TBulletinDownload download;
    int ends = 0;
    QObject::connect(&download, &TBulletinDownload::finished, [&](bool all) {
        EXPECT_TRUE(all);
        ++ends;
    });
    download.Start(server.url("text/"), userFolder());
    // The second Start comes while the first is still running. It must add no end and no request,
    // so "missing/" is never asked for.
    download.Start(server.url("missing/"), userFolder());
    ASSERT_TRUE(kivo::test::waitUntil([&] { return ends > 0; }, 60000));
    // Gives a second finished signal time to arrive before the ends are counted.
    QTest::qWait(200);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(server.requests().size(), 4);
}

TEST(HfConditionsRead, SummaryOfThePage)
{
    BulletinServer server;
    ASSERT_TRUE(server.running());
    const struct {
        const char* name;
        QUrl page;
        bool trusted;
        QString summary;
    } cases[] = {
        {"untrusted certificate", server.url("text/hf.html"), false, QString()},
        {"with the heading", server.url("text/hf.html"), true,
         "Global HF Propagation Conditions IPS   Low Lat: Normal   Mid: Fair-normal   Hi: Fair"},
        {"without the heading", server.url("text/hf-without-heading.html"), true, QString()},
        {"missing page", server.url("text/no-such-page.html"), true, QString()},
        {"redirect to plain http", server.url("plain/hf.html"), true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.trusted)
            server.trust();
        THfConditionsRead read;
        QList<Status> statuses;
        QStringList summaries;
        QObject::connect(&read, &THfConditionsRead::status,
                         [&](const QString& text, bool logged) { statuses << Status{text, logged}; });
        QObject::connect(&read, &THfConditionsRead::finished, [&](const QString& s) { summaries << s; });
        read.Start(c.page);
        ASSERT_TRUE(kivo::test::waitUntil([&] { return !summaries.isEmpty(); }, 60000));
        QTest::qWait(50);
        EXPECT_EQ(summaries, QStringList{c.summary});
        // The error text is empty exactly when a summary was read; a page without the heading
        // gives both an empty summary and an error.
        EXPECT_EQ(read.errorString().isEmpty(), !c.summary.isEmpty()) << read.errorString().toStdString();
        // A failed read emits no status; a successful one emits one logged status.
        if (c.summary.isEmpty())
            EXPECT_EQ(statuses, QList<Status>());
        else
            EXPECT_EQ(statuses, (QList<Status>{{"Updated Global Conditions from IPS", true}}));
    }
    // value(1) is the second logged request, or an empty object when fewer were logged, which
    // fails the agent check.
    const QJsonObject last = server.requests().value(1);
    EXPECT_EQ(last.value("agent").toString(), "kivo");
}
