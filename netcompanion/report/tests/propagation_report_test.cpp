#include "netcompanion/report/bulletin_download.h"
#include "netcompanion/report/bulletin_rules.h"
#include "netcompanion/report/hf_conditions.h"
#include "netcompanion/report/propagation_report.h"
#include "netcompanion/report/tests/report_fixtures.h"
#include "platform/app/text_bounds.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kivo::net;

namespace {

using test::bulletinFilesIn;
using test::userFolder;

const QDateTime kKept(QDate(2026, 12, 14), QTime(12, 34), Qt::UTC);


} // namespace

TEST(PropagationReport, BuiltFromTheFourBulletins)
{
    const QString folder = userFolder();
    test::copyBulletins(folder);
    const QString hf = HfSummary("Normal", "Fair-normal", "Fair");

    const QStringList report = TPropagationReport::Build(folder, kKept, hf);

    const QString summary = QStringLiteral("K:2  Flux:157    (Average Flux:145)");
    QStringList expected{"KIVO Propagation Report", "Updated Monday Dec 14 2026  12:34Z", summary,
                         QString(summary.size(), '='), ""};
    const QStringList files = TBulletinDownload::kBulletins;
    for (int i = 0; i < files.size(); ++i)
        expected << BulletinLines(i, test::fixtureLines(files.at(i))) << "";
    expected << "Information Provided by Space Environment Center"
             << ""
             << "Global HF Propagation Conditions "
             << "Low Lat: Normal   Mid: Fair-normal   Hi: Fair  (IPS)";
    EXPECT_EQ(report, expected);

    // Saved as UTF-8 lines, read back the same; the bulletin files are gone.
    EXPECT_EQ(TPropagationReport::Load(folder), report);
    QFile saved(QDir(folder).filePath("propagation.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), (report.join('\n') + '\n').toUtf8());
    EXPECT_EQ(bulletinFilesIn(folder), QStringList());

    EXPECT_EQ(TPropagationReport::Values(report), (TPropValues{157, 145, 2}));
}

TEST(PropagationReport, MissingBulletinsAddOnlyTheirEmptyLine)
{
    const QString folder = userFolder();
    test::copyBulletins(folder);
    QFile::remove(QDir(folder).filePath("sgarf.txt"));

    const QStringList report = TPropagationReport::Build(folder, kKept, QString());
    // Without the activity report there is no 90-day mean.
    EXPECT_EQ(report.at(2), "K:2  Flux:157    (Average Flux:)");
    const QStringList wwv = WwvLines(test::fixtureLines("wwv.txt"));
    const QStringList forecast = ForecastLines(test::fixtureLines("3-day-forecast.txt"));
    const qsizetype afterWwv = 5 + wwv.size();
    EXPECT_EQ(report.mid(afterWwv, 3), (QStringList{"", "", forecast.first()}));
    // No HF summary in this update: the report ends with the credit and an empty line.
    EXPECT_EQ(report.mid(report.size() - 2), (QStringList{"Information Provided by Space Environment Center", ""}));
    EXPECT_EQ(TPropagationReport::Values(report), (TPropValues{157, kUnknownValue, 2}));

    // None at all: a report that says nothing is known.
    for (const QString& name : TBulletinDownload::kBulletins)
        QFile::remove(QDir(folder).filePath(name));
    const QStringList empty = TPropagationReport::Build(folder, kKept, QString());
    EXPECT_EQ(empty.at(2), "K:---  Flux:    (Average Flux:)");
    EXPECT_EQ(empty.size(), 5 + 4 + 2);
    EXPECT_EQ(TPropagationReport::Values(empty), (TPropValues{kUnknownValue, kUnknownValue, kUnknownValue}));
}

TEST(PropagationReport, AReportThatCannotBeWrittenRaisesAndKeepsTheBulletins)
{
    const QString folder = userFolder();
    test::copyBulletins(folder);
    // A folder where the report should be: nothing can replace it.
    ASSERT_TRUE(QDir(folder).mkdir("propagation.txt"));
    EXPECT_THROW(TPropagationReport::Build(folder, kKept, QString()), kivo::OperationError);
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath("propagation.txt")).isDir());
    // What was downloaded stays for the next try.
    const QStringList kept = bulletinFilesIn(folder);
    EXPECT_FALSE(kept.isEmpty());

    EXPECT_THROW(TPropagationReport::Build(QDir(folder).filePath("missing/folder"), kKept, QString()),
                 kivo::OperationError);
}

// Bulletins a server filled with a megabyte of empty lines, one line of megabytes or many
// thousand lines make a short report all the same; the fixtures' report is unchanged by the
// bounds.
TEST(PropagationReport, HostileBulletinsMakeAShortReport)
{
    const QString folder = userFolder();
    test::copyBulletins(folder);
    const QStringList normal = TPropagationReport::Build(folder, kKept, QString());

    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    test::copyBulletins(folder);
    write("wwv.txt", test::fixtureBytes("wwv.txt") + QByteArray(1024 * 1024, '\n'));
    write("sgarf.txt", QByteArray(3 * 1024 * 1024, 's'));
    QByteArray many;
    for (int i = 0; i < 20'000; ++i)
        many += "# line " + QByteArray::number(i) + " of a forecast that goes on and on\n";
    write("3-day-forecast.txt", many);
    const QStringList report = TPropagationReport::Build(folder, kKept, QString());

    EXPECT_LE(report.size(), kivo::kMaxReportLines);
    EXPECT_LT(report.size(), normal.size() + kivo::kMaxBulletinLines + 10);
    for (const QString& line : report)
        EXPECT_LE(line.size(), kivo::kMaxKeptLineLength);
    EXPECT_EQ(TPropagationReport::Load(folder), report);
    // The WWV part is that of the fixture: the empty lines after it are gone but two.
    EXPECT_EQ(report.mid(5, 12), normal.mid(5, 12));
}

TEST(PropagationReport, LoadAndValuesWithoutAReport)
{
    EXPECT_EQ(TPropagationReport::Load(userFolder()), QStringList());
    // Nothing read yet: all three are 0, not unknown.
    EXPECT_EQ(TPropagationReport::Values({}), TPropValues{});
    EXPECT_EQ(TPropagationReport::Values({"KIVO Propagation Report", "Updated"}),
              (TPropValues{kUnknownValue, kUnknownValue, kUnknownValue}));
}

TEST(PropagationReport, DeskLines)
{
    const QString folder = userFolder();
    test::copyBulletins(folder);
    const QString hf = HfSummary("Normal", "Fair-normal", "Fair");
    const QStringList report = TPropagationReport::Build(folder, kKept, hf);
    const QDateTime last(QDate(2026, 12, 14), QTime(9, 5), Qt::UTC);

    // The WWV lines stop at the activity report's heading.
    const QStringList expected{
        "K 2  Flux 157    (Average Flux 145)",
        "Low Lat: Normal   Mid: Fair-normal   Hi: Fair  (IPS)",
        "Space weather for the past 24 hours has been minor.",
        "Radio blackouts reaching the minor level occurred.",
        "Space weather for the next 24 hours is predicted to be moderate.",
        "Geomagnetic storms reaching the minor level and radio blackouts reaching the moderate level are likely.",
        "Propagation Report Updated at Dec 14  0905 Z",
        "Note for the listeners",
        "KIVO Radio Software Propagation Update",
    };
    EXPECT_EQ(TPropagationReport::DeskLines(report, hf, last, "Note for the listeners"), expected);

    // Without an HF text and a note; a short report has no WWV lines to show.
    EXPECT_EQ(TPropagationReport::DeskLines(report.mid(0, 4), QString(), last, QString()),
              (QStringList{"K 2  Flux 157    (Average Flux 145)", "Propagation Report Updated at Dec 14  0905 Z",
                           "KIVO Radio Software Propagation Update"}));
    // Lines 12 to 20 without the heading: all non-empty ones.
    QStringList numbered{"a", "b", "K:1  Flux:100    (Average Flux:100)"};
    for (int n = 4; n <= 22; ++n)
        numbered << (n % 5 == 0 ? QString() : QString("line %1").arg(n));
    const QStringList desk = TPropagationReport::DeskLines(numbered, QString(), last, QString());
    EXPECT_EQ(desk.mid(1, desk.size() - 3), (QStringList{"line 12", "line 13", "line 14", "line 16", "line 17", "line 18", "line 19"}));

    EXPECT_EQ(TPropagationReport::DeskLines({}, hf, last, "note"), QStringList());
}
