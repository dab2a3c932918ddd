// Every writer of a file the suite keeps, run once on a sound file system and once on one that
// lets no file grow (a full disk, for the superuser too): the first time the file is replaced,
// the second time the old file is left exactly as it was and the failure reaches the caller.

#include "audio/recorder/rec_file.h"
#include "database/definition/db_columns.h"
#include "database/definition/db_definition.h"
#include "database/definition/db_view_state.h"
#include "database/export/export_file.h"
#include "database/export/export_source.h"
#include "database/scan/k4scan_container.h"
#include "database/scan/tests/scan_test_doubles.h"
#include "drivers/common/control_table.h"
#include "drivers/common/driver_files.h"
#include "netcompanion/core/kivonet_settings.h"
#include "netcompanion/report/bulletin_download.h"
#include "netcompanion/report/propagation_report.h"
#include "netcompanion/sntp/time_server_list.h"
#include "netcompanion/transfer/upload_file.h"
#include "platform/app/autostart_entry.h"
#include "platform/app/data_files.h"
#include "platform/kdb/kdb_table.h"
#include "propagation/map/map_cache.h"
#include "shell/main/k4_mainconfig_file.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/db_generator.h"
#include "updater/core/version_manifest.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

#include <exception>
#include <functional>

namespace {

using namespace kivo;

// What a writer reported: empty when it says it succeeded.
using Writer = std::function<QString(const QString& folder)>;

// Runs `write`, turning what it throws into its report.
QString reportOf(const std::function<void()>& write)
{
    try {
        write();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what()).isEmpty() ? QStringLiteral("failed") : QString::fromUtf8(e.what());
    }
    return {};
}

// A writer that answers false and a reason.
QString reportOf(const std::function<bool(QString*)>& write)
{
    QString why;
    return write(&why) ? QString() : (why.isEmpty() ? QStringLiteral("failed") : why);
}

QString exportTo(const QString& path, database::TExportFormat format)
{
    const QString table = test::homeFolder() + QStringLiteral("/export.db");
    if (!QFile::exists(table)) {
        tools::TGeneratorOptions options;
        options.rows = 50;
        tools::GenerateFrequencyDatabase(table, options);
    }
    return reportOf([&] {
        kdb::Table t;
        t.open(table, kdb::OpenMode::ReadOnly);
        database::TTableExportSource source(t, {{QStringLiteral("FREQ"), {}}, {QStringLiteral("STATION"), {}}});
        database::ExportToFile(source, format, {}, path);
    });
}

struct WriterCase {
    const char* name;
    const char* file; // in the user folder
    Writer write;
    // What the writer reads, put in the user folder first.
    std::function<void(const QString& folder)> prepare = {};
};

const WriterCase kWriters[] = {
    {"scan list", "Europe.scn",
     [](const QString& folder) {
         return reportOf([&] {
             scan::testing::FakeTiming timing;
             scan::TK4ScanContainer scan(timing);
             scan.Clear();
             scan.SetDescription(QStringLiteral("Evening in Europe"));
             scan.SaveToFile(folder + QStringLiteral("Europe.scn"));
         });
     }},
    {"export CSV", "stations.csv",
     [](const QString& folder) { return exportTo(folder + QStringLiteral("stations.csv"), database::TExportFormat::Csv); }},
    {"export Excel", "stations.xlsx",
     [](const QString& folder) {
         return exportTo(folder + QStringLiteral("stations.xlsx"), database::TExportFormat::Excel);
     }},
    {"view state", "SWBC.K20",
     [](const QString& folder) {
         return reportOf([&] { database::WriteViewState(folder + QStringLiteral("SWBC.K20"), {}); });
     }},
    {"grid columns", "SWBC.col",
     [](const QString& folder) {
         return reportOf([&] {
             database::WriteGridColumns(folder + QStringLiteral("SWBC.col"),
                                        {{QStringLiteral("FREQ"), 80, QStringLiteral("kHz"), {}}});
         });
     }},
    {"database definition", "SWBC.K00",
     [](const QString& folder) {
         return reportOf([&] { database::WriteDefinition(folder + QStringLiteral("SWBC.K00"), {}); });
     }},
    {"recorder events", "RECORDER.K81",
     [](const QString& folder) {
         return reportOf([&](QString* why) {
             recorder::TRecEventList events;
             events.push_back(std::make_unique<recorder::TK4RecObject>());
             return recorder::writeEventFile(folder + QStringLiteral("RECORDER.K81"), events, why);
         });
     }},
    {"map cache", "MERC.BMP",
     [](const QString& folder) {
         return reportOf([&](QString* why) {
             QImage picture(100, 50, QImage::Format_RGB32);
             picture.fill(Qt::darkBlue);
             FileWriteError error;
             const bool ok = propagation::SaveMapCache(folder + QStringLiteral("MERC.BMP"), picture,
                                                       {picture.size(), "none"}, &error);
             *why = error.text;
             return ok;
         });
     }},
    {"propagation report", "propagation.txt",
     [](const QString& folder) {
         return reportOf([&] {
             net::TPropagationReport::Build(folder, QDateTime::currentDateTimeUtc(), QStringLiteral("Fair"));
         });
     }},
    {"time servers", "user_timesv.txt",
     [](const QString& folder) {
         return reportOf([&](QString* why) {
             net::TTimeServerList list;
             list.Load(folder + QStringLiteral("none/"), folder + QStringLiteral("none/"));
             return list.Save(folder, why);
         });
     }},
    {"upload file", "HLX2.txt",
     [](const QString& folder) { return reportOf([&](QString* why) { return net::WriteUploadFile(folder, why); }); },
     [](const QString& folder) {
         QFile report(folder + QLatin1String(net::kReportFileName));
         ASSERT_TRUE(report.open(QIODevice::WriteOnly));
         report.write("KIVO Propagation Report\nSFI 150, A 8, K 2\n");
     }},
    {"companion settings", "KIVONet.cfg",
     [](const QString& folder) { return reportOf([&] { net::WriteSettings(folder, {}); }); }},
    {"version manifest", "kivo4versions.ini",
     [](const QString& folder) {
         return reportOf([&](QString* why) {
             update::TVersionManifest manifest(folder);
             manifest.SetVersion(QStringLiteral("kivo4"), QStringLiteral("4.0.0.7"));
             return manifest.Save(why);
         });
     }},
    {"control table", "R8.ctr",
     [](const QString& folder) {
         return reportOf([&] { kivo::drivers::saveControlTableFile(folder + QStringLiteral("R8.ctr"), {}); });
     }},
    {"driver user settings", "R8.usr",
     [](const QString& folder) {
         return reportOf([&] {
             kivo::drivers::saveUserSettingsFile(folder + QStringLiteral("R8.usr"), QByteArray(64, '\1'));
         });
     }},
    {"main settings", "kivo4.cfg",
     [](const QString& folder) { return reportOf([&] { shell::writeMainConfig(folder, {}); }); }},
    {"autostart entry", "autostart/kivo4net.desktop",
     [](const QString&) {
         return reportOf([&] {
             AutostartEntry(QStringLiteral("kivo4net.desktop"), QStringLiteral("Kivo 4 Net"), QString())
                 .enable(QStringLiteral("/usr/bin/kivo4net"));
         });
     }},
};

class FileWriters : public testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override
    {
        folder_ = test::homeFolder() + QStringLiteral("/user/");
        ASSERT_TRUE(QDir().mkpath(folder_));
    }

    QString path() const
    {
        const QString file = QString::fromLatin1(GetParam().file);
        // The autostart entry lives in the user's configuration folder.
        return file.startsWith(QLatin1String("autostart/"))
            ? qEnvironmentVariable("XDG_CONFIG_HOME") + u'/' + file
            : folder_ + file;
    }

    QString folder_;
};

TEST_P(FileWriters, AFullDiskLeavesTheOldFileAndIsReported)
{
    const WriterCase& c = GetParam();
    const QByteArray old = QByteArray("the listener's earlier ") + c.file + '\n';
    const auto putOld = [&] {
        QDir().mkpath(QFileInfo(path()).path());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(old), old.size());
    };

    if (c.prepare)
        c.prepare(folder_);
    // On a sound disk the writer replaces the file and says so.
    putOld();
    EXPECT_EQ(c.write(folder_), QString());
    EXPECT_NE(test::fileContents(path()), old);

    // On a full one it leaves the old file as it was and says why.
    putOld();
    const QStringList before = QDir(QFileInfo(path()).path()).entryList(QDir::Files | QDir::Hidden);
    QString report;
    {
        test::FileSizeLimit full(1);
        ASSERT_TRUE(full.ok());
        report = c.write(folder_);
    }
    EXPECT_FALSE(report.isEmpty()) << "the failure was not reported";
    EXPECT_EQ(test::fileContents(path()), old);
    EXPECT_EQ(QDir(QFileInfo(path()).path()).entryList(QDir::Files | QDir::Hidden), before)
        << "a new file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Suite, FileWriters, testing::ValuesIn(kWriters),
                         [](const auto& info) { return test::caseName(info.index, info.param.name); });

} // namespace
