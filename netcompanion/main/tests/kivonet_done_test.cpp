// The companion end to end, as the user starts it: kivo4net alone (its own process, a fresh
// HOME) fetches the bulletins and the HF page from a local HTTPS server, sets the clock from a
// local chronyd through a stand-in timedated on a private system bus, uploads its report to a
// local FTP server, and the main program's client hears the announcement and reads the new
// values.

#include "netcompanion/core/kivonet_config.h"
#include "netcompanion/core/kivonet_settings.h"
#include "netcompanion/sntp/tests/sntp_peers.h"
#include "netcompanion/transfer/ftp_credentials.h"
#include "tests/support/ftp_server.h"
#include "core/kivo4_folders.h"
#include "core/kivo4_settings.h"
#include "shell/propagation/k4_net_client.h"
#include "shell/main/tests/private_session_bus.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace kivo::net;

namespace {

const QString kFixtures = QStringLiteral(KIVO_SOURCE_TREE "/netcompanion/main/tests/fixtures/");

// The bulletins and the HF page on 127.0.0.1 over HTTPS, with a throw-away certificate.
class HttpsFolderServer {
public:
    ~HttpsFolderServer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool start(const QString& folder)
    {
        cert_ = dir_.filePath(QStringLiteral("cert.pem"));
        const QString key = dir_.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert_});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return false;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("python3"),
                       {QStringLiteral(KIVO_SOURCE_TREE "/netcompanion/main/tests/https_folder_server.py"), folder, cert_, key});
        // Slow to start on a busy machine.
        if (!process_.waitForStarted(60000))
            return false;
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(60000))
                return false;
        port_ = process_.readLine().trimmed().toInt();
        return port_ > 0;
    }
    QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1/%2").arg(port_).arg(path); }
    QString certificate() const { return cert_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString cert_;
    int port_ = 0;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(NetCompanionDone, StartedAloneItUpdatesSetsTheClockUploadsAndTellsTheMainProgram)
{
    PrivateSessionBus sessionBus;
    sessionBus.start();

    // The peers.
    HttpsFolderServer web;
    ASSERT_TRUE(web.start(kFixtures));
    test::ChronyServer chrony;
    QString error;
    ASSERT_TRUE(chrony.start(&error)) << error.toStdString();
    test::PrivateSystemBus systemBus;
    ASSERT_TRUE(systemBus.start(&error)) << error.toStdString();
    test::StandInTimedated timedated;
    ASSERT_TRUE(systemBus.serve(timedated, &error)) << error.toStdString();
    kivo::test::FtpServer ftp;
    ASSERT_TRUE(ftp.start());

    // The user's setup: the services' addresses, the time server, the settings, the FTP login.
    kivo::RelocateUserFolder();
    const QString user = kivo::GetUserFolder() + QLatin1Char('/');
    kivo::SetSpaceWeatherAddress(web.url(QString()));
    kivo::SetHFConditionsAddress(web.url(QStringLiteral("hf.html")));
    {
        QFile servers(user + QStringLiteral("user_timesv.txt"));
        ASSERT_TRUE(servers.open(QIODevice::WriteOnly));
        servers.write(chrony.name().toUtf8() + '\n');
    }
    TKivoNetConfigRec config;
    config.SyncClock = true;
    config.UpdateOnlyIfConnected = false; // the test machine may have no default route
    config.ShowOnDesktop = false;
    WriteSettings(user, config);
    {
        const QString path = DefaultFtpCredentialsPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile login(path);
        ASSERT_TRUE(login.open(QIODevice::WriteOnly));
        login.write("password=s3cret-Pa55\n");
        login.close();
        login.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // The main program listens.
    kivo::shell::TK4Net90 client;
    int announcements = 0;
    QObject::connect(&client, &kivo::shell::TK4Net90::announced, [&] { ++announcements; });
    ASSERT_TRUE(client.Listen());

    QProcess companion;
    companion.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The throw-away certificate is the one authority the companion is told of besides the system's.
    env.insert(QStringLiteral("SSL_CERT_FILE"), web.certificate());
    companion.setProcessEnvironment(env);
    companion.start(QStringLiteral(KIVO_NET_PROGRAM),
                    {QStringLiteral("/Upload"), QStringLiteral("/T=") + ftp.host(), QStringLiteral("/U=kivo")});
    ASSERT_TRUE(companion.waitForStarted(10000));

    // The first change of the UTC minute finds the clock and the report due.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return announcements > 0; }, 150000)) << "no announcement";
    EXPECT_EQ(announcements, 1);
    std::optional<kivo::shell::TCompanionValues> values;
    client.GetProp([&](const kivo::shell::TCompanionValues& v) { values = v; },
                   [](const std::exception& e) { ADD_FAILURE() << e.what(); });
    ASSERT_TRUE(kivo::test::waitUntil([&] { return values.has_value(); }, 30000));
    EXPECT_EQ(values->Flux, 157);
    EXPECT_EQ(values->AverageFlux, 145);
    EXPECT_EQ(values->KIndex, 2) << "the K index 2.33 read and rounded";

    // The clock was set through timedated, from chronyd's time.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !timedated.calls.empty(); }, 30000));
    EXPECT_FALSE(timedated.calls.front().relative);
    const qint64 setMs = timedated.calls.front().usecUtc / 1000;
    EXPECT_LT(std::llabs(setMs - QDateTime::currentMSecsSinceEpoch()), 120000);

    // The report, and its upload after the announcement.
    const QByteArray report = readAll(user + QStringLiteral("propagation.txt"));
    EXPECT_TRUE(report.startsWith("KIVO Propagation Report")) << report.toStdString();
    EXPECT_TRUE(report.contains("Low Lat: Normal   Mid: Fair-normal   Hi: Fair  (IPS)")) << "the HF summary, shortened as it is long";
    ASSERT_TRUE(kivo::test::waitUntil([&] { return QFile::exists(ftp.folder() + QStringLiteral("HLX2.txt")); }, 60000));
    ASSERT_TRUE(kivo::test::waitUntil([&] { return readAll(ftp.folder() + QStringLiteral("HLX2.txt")).size() >= report.size(); }, 30000));
    EXPECT_TRUE(readAll(ftp.folder() + QStringLiteral("HLX2.txt")).startsWith(report.trimmed()));
    // The companion hears the server's last word (its session closed) before it is ended.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return ftp.log().contains(QStringLiteral("session closed")); }, 60000))
        << ftp.log().toStdString();
    kivo::test::waitUntil([] { return false; }, 2000);

    // Ended as another program ends it: the settings keep the times of this run.
    ::kill(pid_t(companion.processId()), SIGTERM);
    ASSERT_TRUE(kivo::test::hasEnded(companion, 60000));
    EXPECT_EQ(companion.exitCode(), 0);
    TKivoNetConfigRec stored;
    ASSERT_EQ(ReadSettings(user, stored), TSettingsRead::Ok);
    EXPECT_GT(stored.LastPropagationUpdate, 0.0);
    EXPECT_GT(stored.LastClockSync, 0.0);
    const QByteArray log = readAll(user + QStringLiteral("kivonet.log"));
    for (const char* line : {"Propagation Updated from SWPC", "Time Synchronized from ", "Upload Complete", "Program Closed"})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains("s3cret")) << "the password never reaches the log";
}
