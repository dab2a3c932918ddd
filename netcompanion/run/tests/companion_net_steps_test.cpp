// The update run over its real steps against real peers on loopback: the bulletins and the HF
// page from an HTTPS server with its own certificate, the time from chronyd set through a
// stand-in timedated on a private system bus, the uploads to pyftpdlib.

#include "netcompanion/report/propagation_report.h"
#include "netcompanion/report/tests/report_fixtures.h"
#include "netcompanion/run/companion_net_steps.h"
#include "netcompanion/run/companion_run.h"
#include "netcompanion/run/tests/run_fakes.h"
#include "netcompanion/sntp/clock_setter.h"
#include "netcompanion/sntp/tests/sntp_peers.h"
#include "netcompanion/sntp/time_server_list.h"
#include "netcompanion/sntp/time_sync.h"
#include "netcompanion/transfer/ftp_upload.h"
#include "tests/support/ftp_server.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

using namespace kivo::net;
using kivo::test::waitUntil;

namespace {

// An unreadable file gives an empty array, so a comparison against it fails instead of stopping
// the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The report's tests' HTTPS server (bulletin_server.py) serving the bulletin fixtures below
// /text/, its certificate trusted by this process.
class BulletinServer {
public:
    // Starts the script, waits up to 60 s for its first output line or its exit, reads the port
    // from that line and adds the certificate written to the folder to the process's default CA
    // list.
    bool start()
    {
        folder_ = QDir(kivo::test::homeFolder()).filePath("https");
        QDir().mkpath(folder_);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("python3", {kivo::test::sourceFolder() + "/netcompanion/report/tests/bulletin_server.py",
                                   "--root", test::fixturePath(""), "--folder", folder_});
        if (!waitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, 60000))
            return false;
        // toInt gives 0 for a line that is not a number, which the port_ <= 0 test below catches.
        port_ = process_.readLine().trimmed().toInt();
        const QSslCertificate certificate(readAll(QDir(folder_).filePath("cert.pem")), QSsl::Pem);
        if (port_ <= 0 || certificate.isNull())
            return false;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(certificate);
        // The default configuration is process-wide, so every later HTTPS request of this process
        // uses the added certificate.
        QSslConfiguration::setDefaultConfiguration(configuration);
        return true;
    }
    ~BulletinServer() { kivo::test::endProgram(process_); }
    QUrl url(const QString& path) const { return QUrl(QString("https://127.0.0.1:%1/%2").arg(port_).arg(path)); }

private:
    QProcess process_;
    QString folder_;
    int port_ = 0;
};

// Each peer's start is asserted, so a missing peer ends SetUp. The optionals are built in order
// because each object takes the one before it: the setter, the sync over it, the steps over the
// sync, the run over the steps.
class CompanionStepsOnPeers : public testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(https.start());
        ASSERT_TRUE(chrony.start(&error)) << qPrintable(error);
        ASSERT_TRUE(systemBus.start(&error)) << qPrintable(error);
        ASSERT_TRUE(systemBus.serve(timedated, &error)) << qPrintable(error);
        ASSERT_TRUE(ftp.start());

        // The host's folder ends in a separator, as the run host's contract asks.
        host.userFolder = QDir(kivo::test::homeFolder()).filePath("user") + "/";
        QDir().mkpath(host.userFolder);
        host.kept = QDateTime::currentDateTimeUtc();
        QFile links(host.userFolder + "kivolinks.txt");
        ASSERT_TRUE(links.open(QIODevice::WriteOnly));
        // One link line; its address is looked for in the uploaded HLX2.txt.
        links.write("Space weather\n*Alerts\n#https://example.org/alerts\n");
        links.close();

        // The chrony server is the only time server until a test adds another.
        servers.Add(chrony.name());
        setter.emplace();
        sync.emplace(*setter);
        const kivo::test::FtpServer::Options account;
        upload.setLogin(TFtpLogin{ftp.host(), account.user, account.password});
        TUploadSetup uploads;
        // Both uploads are on, so every propagation run ends with them.
        uploads.UploadReport = uploads.UploadLinks = true;
        steps.emplace(host, servers, *sync, upload, uploads);
        steps->setAddresses(https.url("text/"), https.url("text/hf.html"));
        run.emplace(*steps, host, nullptr);

        // Every status text from the steps, the sync, the upload and the run goes into `status`,
        // with " (logged)" added when the flag is set, so tests can match the exact texts.
        auto record = [this](const QString& text, bool logged) { status << text + (logged ? " (logged)" : ""); };
        QObject::connect(&*steps, &TCompanionSteps::status, record);
        QObject::connect(&*sync, &TTimeSync::status, record);
        QObject::connect(&upload, &TFtpUpload::status, record);
        QObject::connect(&*run, &TCompanionRun::status, record);
        QObject::connect(&*steps, &TCompanionSteps::globalHFRead, [this](const QString& s) { globalHF = s; });
        QObject::connect(&*steps, &TCompanionSteps::reportBuilt, [this](const QStringList& lines) {
            journal << QStringLiteral("report built");
            report = lines;
        });
        QObject::connect(&*run, &TCompanionRun::announce, [this] { journal << QStringLiteral("announce"); });
    }

    // Runs one update with the given TCompanionTask flags and waits up to 120 s for its end; the
    // optional stays empty when it never ended.
    std::optional<bool> update(int flags)
    {
        std::optional<bool> result;
        run->RunCompanionUpdate(flags, [&](bool fetched) { result = fetched; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 120000));
        return result;
    }

    BulletinServer https;
    test::ChronyServer chrony;
    test::PrivateSystemBus systemBus;
    test::StandInTimedated timedated;
    kivo::test::FtpServer ftp;

    QStringList journal;
    test::FakeRunHost host{journal};
    TTimeServerList servers;
    std::optional<TTimedatedClockSetter> setter;
    std::optional<TTimeSync> sync;
    TFtpUpload upload;
    std::optional<TCompanionSteps> steps;
    std::optional<TCompanionRun> run;
    QStringList status;
    QString globalHF;
    QStringList report;
};

TEST_F(CompanionStepsOnPeers, AWholeUpdateSetsTheClockBuildsTheReportAndUploadsIt)
{
    EXPECT_EQ(update(ctSyncClock | ctPropagation), true) << qPrintable(status.join('\n'));

    // The clock, from chronyd through timedated.
    ASSERT_EQ(timedated.calls.size(), 1u);
    // Microseconds since the epoch, the unit of the timedated call; the clock set must be within
    // 120 s of the test's own UTC time.
    const qint64 nowUsec = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000;
    EXPECT_LT(std::abs(timedated.calls[0].usecUtc - nowUsec), 120'000'000);
    // The stored synchronisation time is the host's kept time, not the wall clock.
    EXPECT_EQ(host.settings.LastClockSync, host.kept);

    // The report, built from the bulletins with this run's HF conditions, before the
    // announcement.
    const QStringList saved = TPropagationReport::Load(host.userFolder);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.first(), QStringLiteral("KIVO Propagation Report"));
    EXPECT_EQ(saved, report);
    EXPECT_TRUE(globalHF.startsWith(QStringLiteral("Global HF Propagation Conditions IPS"))) << qPrintable(globalHF);
    EXPECT_TRUE(saved.last().endsWith(QStringLiteral("  (IPS)"))) << qPrintable(saved.last());
    for (const QString& name : TBulletinDownload::kBulletins)
        EXPECT_FALSE(QFile::exists(host.userFolder + name)) << qPrintable(name);
    // Keeps only these two journal entries, so the report is built before the run announces it.
    EXPECT_EQ(journal.filter(QRegularExpression("^(report built|announce)$")),
              (QStringList{"report built", "announce"}));
    EXPECT_EQ(host.settings.LastPropagationUpdate, host.kept);
    EXPECT_TRUE(host.registryTime.isValid());

    // The uploads: the report with the links, then the links file.
    const QByteArray links = readAll(host.userFolder + "kivolinks.txt");
    EXPECT_EQ(readAll(ftp.folder() + "kivolinks.txt"), links);
    const QByteArray hlx2 = readAll(ftp.folder() + "HLX2.txt");
    EXPECT_TRUE(hlx2.startsWith("KIVO Propagation Report")) << hlx2.left(80).constData();
    // HLX2.txt is the report with the links file's lines in it.
    EXPECT_TRUE(hlx2.contains("#https://example.org/alerts"));

    for (const char* text : {"Propagation Updated from SWPC (logged)", "Updated Global Conditions from IPS (logged)",
                             "Upload Complete (logged)", "Upload Links Complete (logged)"})
        EXPECT_TRUE(status.contains(QString::fromLatin1(text))) << text << "\n" << qPrintable(status.join('\n'));
    // A success names the server it synchronised from at the start of the text.
    EXPECT_FALSE(status.filter(QRegularExpression("^Time Synchronized from " + QRegularExpression::escape(chrony.name())))
                     .isEmpty());
}

TEST_F(CompanionStepsOnPeers, FailedDownloadsKeepTheOldReportAndStillUpload)
{
    // The first update leaves a report; then the bulletins' folder answers 404, the HF page is
    // gone and nothing answers at the time server.
    ASSERT_EQ(update(ctPropagation), true);
    const QStringList first = TPropagationReport::Load(host.userFolder);
    const QDateTime firstUpdate = host.settings.LastPropagationUpdate;
    journal.clear();
    status.clear();

    const QString firstHF = globalHF;
    steps->setAddresses(https.url("missing/"), https.url("text/no-such-page.html"));
    // A short retry delay keeps the three HF retries quick.
    run->setHfRetryDelay(10);
    // Nothing answers on the discard port, so the attempt at index 0 fails and the rotation moves
    // to index 1.
    servers.Add(QStringLiteral("127.0.0.1:9")); // first in the list now, and nothing answers there
    host.kept = host.kept.addSecs(3 * 3600);
    EXPECT_EQ(update(ctSyncClock | ctPropagation), false);

    // A failed propagation step leaves both the report file and its stored time as the first
    // update left them.
    EXPECT_EQ(TPropagationReport::Load(host.userFolder), first);
    EXPECT_EQ(host.settings.LastPropagationUpdate, firstUpdate);
    EXPECT_TRUE(journal.filter("announce").isEmpty());
    EXPECT_TRUE(status.contains(QStringLiteral("Propagation Update from SEC Failed (logged)")));
    EXPECT_TRUE(status.contains(QStringLiteral("Could Not Synchronize Time from 127.0.0.1:9 (logged)")))
        << qPrintable(status.join('\n'));
    EXPECT_EQ(run->RotationIndex(), 1) << "the next try goes to the next server";
    EXPECT_EQ(run->HfRetries(), 3);
    EXPECT_EQ(globalHF, firstHF) << "an HF page not read leaves the old summary";
    // The uploads ran all the same, with the report of the first update.
    EXPECT_TRUE(status.contains(QStringLiteral("Upload Complete (logged)")));
    EXPECT_TRUE(readAll(ftp.folder() + "HLX2.txt").startsWith("KIVO Propagation Report"));
}

// A whole update on a bulletin server that drips one byte every half second: the download's
// total deadline ends it, its reason is logged, and the HF page, the uploads and the run's end
// follow.
TEST_F(CompanionStepsOnPeers, ADrippingBulletinServerIsLoggedAndTheRunGoesOnToItsEnd)
{
    steps->setAddresses(https.url("drip/"), https.url("text/hf.html"));
    // Ten seconds, which the logged reason below gives as "within 10 s".
    steps->Download().setTotalDeadline(10000); // sgarf.txt would take minutes
    EXPECT_EQ(update(ctSyncClock | ctPropagation), false);
    EXPECT_FALSE(run->Busy());

    const qsizetype failure =
        status.indexOf(QStringLiteral("Space weather bulletins: sgarf.txt: no whole answer within 10 s (logged)"));
    ASSERT_GE(failure, 0) << qPrintable(status.join('\n'));
    EXPECT_TRUE(status.contains(QStringLiteral("Propagation Update from SEC Failed (logged)")));
    for (const char* later : {"Updated Global Conditions from IPS (logged)", "Upload Complete (logged)",
                              "Upload Links Complete (logged)"})
        EXPECT_GT(status.indexOf(QString::fromLatin1(later)), failure) << later << "\n" << qPrintable(status.join('\n'));
    EXPECT_FALSE(status.filter(QRegularExpression("^(Time Synchronized from|Could Not Synchronize Time from) ")).isEmpty())
        << "the clock step ran\n" << qPrintable(status.join('\n'));
    // The registry time is written even though the propagation step failed.
    EXPECT_TRUE(host.registryTime.isValid());
    for (const QString& name : TBulletinDownload::kBulletins)
        EXPECT_FALSE(QFile::exists(host.userFolder + name)) << qPrintable(name);
}

// One step fails outright while the others succeed: its reason is logged and the rest of the
// run does its work.
TEST_F(CompanionStepsOnPeers, OneFailingStepIsLoggedWhileTheOthersDoTheirWork)
{
    // A port taken and freed at once, so connections to it are refused.
    QTcpServer closed; // a port where nothing listens any more: connections are refused
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusing = closed.serverPort();
    closed.close();
    const kivo::test::FtpServer::Options account;
    const TFtpLogin goodLogin{ftp.host(), account.user, account.password};
    const QString report = host.userFolder + TPropagationReport::kFileName;
    run->setHfRetryDelay(10);

    struct Case {
        const char* name;
        std::function<void()> fail;
        QString logged; // the logged reason (a pattern)
        bool fetched;
        QStringList others; // logged texts of the steps that still did their work
    };
    const QString built = QStringLiteral("Propagation Updated from SWPC (logged)");
    const QString hf = QStringLiteral("Updated Global Conditions from IPS (logged)");
    const QString uploadedReport = QStringLiteral("Upload Complete (logged)");
    const QString uploadedLinks = QStringLiteral("Upload Links Complete (logged)");
    // Each case breaks one step; `fetched` is false for the bulletin and report-writing failures,
    // true when only the HF page or the FTP server fails.
    const Case cases[] = {
        {"bulletins answer 404", [&] { steps->setAddresses(https.url("missing/"), https.url("text/hf.html")); },
         "^Space weather bulletins: sgarf\\.txt: .*Not Found", false, {hf, uploadedReport, uploadedLinks}},
        {"HF page refused",
         [&] { steps->setAddresses(https.url("text/"), QUrl(QString("https://127.0.0.1:%1/hf.html").arg(refusing))); },
         "^HF conditions page: Connection refused", true, {built, uploadedReport, uploadedLinks}},
        {"FTP server refused",
         [&] { upload.setLogin(TFtpLogin{QString("127.0.0.1:%1").arg(refusing), account.user, account.password}); },
         "^Report upload: .+", true, {built, hf, QStringLiteral("Uploading Links Error (logged)")}},
        {"report cannot be written", [&] { ASSERT_TRUE(QDir().mkpath(report)); },
         "^Cannot write the propagation report: ", false, {built, hf, uploadedLinks}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps->setAddresses(https.url("text/"), https.url("text/hf.html"));
        upload.setLogin(goodLogin);
        // A previous case may have left the report as a folder or as a file, so both are removed
        // before each case.
        QDir(report).removeRecursively();
        QFile::remove(report);
        status.clear();
        c.fail();

        EXPECT_EQ(update(ctPropagation), c.fetched);
        EXPECT_FALSE(run->Busy());
        // The case's pattern must match a logged text ending in "(logged)".
        EXPECT_FALSE(status.filter(QRegularExpression(c.logged + ".*\\(logged\\)$")).isEmpty())
            << qPrintable(status.join('\n'));
        for (const QString& other : c.others)
            EXPECT_TRUE(status.contains(other)) << qPrintable(other) << "\n" << qPrintable(status.join('\n'));
    }
    // The last case leaves a folder at the report's path.
    QDir(report).removeRecursively();
}

} // namespace
