// Data logs: whole files compared with logs written by hand from the data-log layout, the
// line texts, and a log that cannot be written.

#include "audio/recorder/rec_datalog.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

using namespace kivo::recorder;

namespace {

// Minute precision is all the data-log times need.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An empty array for a missing file. For a golden file this is caught by the check that it is
    // not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString golden(const QString& name)
{
    // Golden logs live in the source tree, so the compared files come from the sources, not from a
    // build step.
    return kivo::test::sourceFolder() + QStringLiteral("/audio/recorder/tests/data/") + name;
}

// Keeps every report as its error flag and its text, in order. Tests check both the counts and the
// last text.
struct Reports {
    std::vector<std::pair<bool, QString>> entries;
    TRecDataLog::Report sink()
    {
        // Captures this, so each Reports is declared before the log that uses its sink and
        // outlives it.
        return [this](bool error, const QString& text) { entries.emplace_back(error, text); };
    }
    int errors() const
    {
        int n = 0;
        // Each bool adds 0 or 1, so this counts only the error reports.
        for (const auto& e : entries)
            n += e.first;
        return n;
    }
};

// ---- Whole logs ----------------------------------------------------------------------------

struct LogCase {
    const char* name;
    TDataLogSetup setup;
    // The lines after the header, made with the line formats.
    std::function<QStringList(const TRecDataLogFormat&)> lines;
    const char* golden;
};

std::vector<LogCase> logCases()
{
    std::vector<LogCase> cases;
    {
        TDataLogSetup s;
        s.EventType = 1;
        s.Label = QStringLiteral("Forty metres");
        s.Frequency1 = 7000000;
        s.Frequency2 = 7010000;
        s.Frequency3 = 5000;
        s.Start = utc(2026, 12, 14, 10, 30);
        s.End = utc(2026, 12, 14, 11, 30);
        s.Duration = 60;
        s.Samples = 3;
        s.Interval = 400;
        s.Sleep = 0;
        s.Sampling = 2;
        // A radio mask like the recorder's: bit 1 is radio 1 and bit 2 is radio 2, so 6 gives both
        // value columns.
        s.Radios = 6;
        s.Solar = std::make_pair(152, 3);
        cases.push_back({"Spectrum on both radios with the solar line", s,
                         [](const TRecDataLogFormat&) {
                             return QStringList{TRecDataLogFormat::SpectrumLine(7000000, TRecDataLogFormat::RadioValues(6, -62, -131)),
                                                TRecDataLogFormat::SpectrumLine(7005000, TRecDataLogFormat::RadioValues(6, -65, -70)),
                                                TRecDataLogFormat::SpectrumLine(7010000, TRecDataLogFormat::RadioValues(6, -131, -59))};
                         },
                         "datalog_spectrum_both_solar.txt"});
    }
    {
        TDataLogSetup s;
        s.EventType = 2;
        s.Label = QStringLiteral("Radio Habana");
        s.Frequency1 = 11760000;
        s.Start = utc(2026, 12, 14, 22, 0);
        s.End = utc(2026, 12, 14, 23, 30);
        s.Duration = 90;
        s.Samples = 5;
        s.Interval = 1000;
        s.Sleep = 2;
        s.Sampling = 3;
        s.Radios = 2;
        cases.push_back({"Channel on radio 1", s,
                         [](const TRecDataLogFormat& f) {
                             return QStringList{f.ChannelLine(utc(2026, 12, 14, 22, 0), false, TRecDataLogFormat::RadioValues(2, -80, -131)),
                                                f.ChannelLine(utc(2026, 12, 14, 22, 2), false, TRecDataLogFormat::RadioValues(2, -78, -131))};
                         },
                         "datalog_channel_radio1.txt"});
    }
    {
        TDataLogSetup s;
        s.EventType = 2;
        s.Label = QStringLiteral("Beacon watch");
        s.Frequency1 = 14100500;
        s.Start = utc(2026, 12, 14, 9, 5);
        // A year-long span with a duration of 0. The continuous lines below pass true, which puts
        // the date into each time.
        s.End = utc(2027, 12, 14, 9, 5);
        s.Duration = 0;
        s.Samples = 1;
        s.Interval = 300;
        s.Sampling = 1;
        s.Radios = 4;
        cases.push_back({"Continuous Channel on radio 2", s,
                         [](const TRecDataLogFormat& f) {
                             return QStringList{f.ChannelLine(utc(2026, 12, 14, 9, 5), true, TRecDataLogFormat::RadioValues(4, -131, -101)),
                                                f.ChannelLine(utc(2026, 12, 15, 0, 0), true, TRecDataLogFormat::RadioValues(4, -55, -131))};
                         },
                         "datalog_channel_radio2_continuous.txt"});
    }
    {
        TDataLogSetup s;
        s.EventType = 3;
        s.Label = QStringLiteral("Tropical bands");
        // From 23:59 on the 13th to 00:29 on the 14th. Without the continuous flag, lines keep
        // only the time across the date change.
        s.Start = utc(2026, 12, 13, 23, 59);
        s.End = utc(2026, 12, 14, 0, 29);
        s.Duration = 30;
        s.Samples = 2;
        s.Interval = 500;
        s.Sleep = 1;
        s.Sampling = 2;
        s.Radios = 2;
        s.Channels = {3215000, 4750000, 4885000, 5025000};
        cases.push_back({"MultiChannel across midnight", s,
                         [](const TRecDataLogFormat& f) {
                             return QStringList{f.MultiChannelLine(utc(2026, 12, 13, 23, 59), false, {-90, -131, -77, -85}),
                                                f.MultiChannelLine(utc(2026, 12, 14, 0, 0), false, {-91, -120, -76, -84})};
                         },
                         "datalog_multichannel.txt"});
    }
    {
        TDataLogSetup s;
        s.EventType = 3;
        // No Label and no Frequency fields are set. The single channel comes from Channels.
        s.Start = utc(2026, 12, 14, 0, 0);
        s.Duration = 0;
        s.Samples = 30;
        s.Interval = 3000;
        s.Sleep = 30;
        s.Sampling = 3;
        s.Radios = 4;
        s.Channels = {9999900};
        cases.push_back({"Continuous MultiChannel without a label", s,
                         [](const TRecDataLogFormat& f) {
                             return QStringList{f.MultiChannelLine(utc(2026, 12, 14, 0, 0), true, {-131})};
                         },
                         "datalog_multichannel_continuous.txt"});
    }
    return cases;
}

class DataLogFile : public ::testing::TestWithParam<LogCase> {};

TEST_P(DataLogFile, MatchesTheLogWrittenByHand)
{
    const LogCase& c = GetParam();
    // Default date settings, the same ones the line-text tests use.
    const TRecDataLogFormat format{kivo::rtl::DateFormatSettings()};
    Reports reports;
    TRecDataLog log(reports.sink());
    const QString path = QDir(kivo::test::homeFolder()).filePath(QStringLiteral("log.txt"));

    // Begin takes the path and the header lines together. HeaderWritten reports whether the header
    // reached the file.
    log.Begin(path, format.Header(c.setup));
    EXPECT_TRUE(log.HeaderWritten());
    for (const QString& line : c.lines(format))
        EXPECT_TRUE(log.WriteLine(line));
    log.End();

    const QByteArray expected = readAll(golden(QString::fromLatin1(c.golden)));
    ASSERT_FALSE(expected.isEmpty()) << c.golden;
    // Compared as whole byte strings, so line endings and the last line's ending must match too.
    EXPECT_EQ(readAll(path).toStdString(), expected.toStdString());
    // A run with no failure reports nothing, not even an information entry.
    EXPECT_TRUE(reports.entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataLogFile, ::testing::ValuesIn(logCases()),
                         [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

// ---- Line texts ----------------------------------------------------------------------------

TEST(DataLogLines, FrequenciesTakeOneDecimalAndAPointInEveryLocale)
{
    const struct {
        std::int32_t hz;
        const char* text;
    } cases[] = {{7000000, "7000.0"}, {7005000, "7005.0"}, {14100500, "14100.5"}, {153, "0.2"},
                 {30000000, "30000.0"}};
    const QLocale saved;
    // The German default locale would write a decimal comma. The texts must still use a point.
    QLocale::setDefault(QLocale(QLocale::German));
    for (const auto& c : cases)
        EXPECT_EQ(TRecDataLogFormat::Kilohertz(c.hz).toStdString(), c.text) << c.hz;
    // The earlier default is restored so that later tests format in it again.
    QLocale::setDefault(saved);
}

TEST(DataLogLines, ValuesFollowTheRadiosOfTheEvent)
{
    // The mask picks the columns: 6 gives both values joined by a comma, 2 only radio 1's, 4 only
    // radio 2's.
    EXPECT_EQ(TRecDataLogFormat::RadioValues(6, -60, -70), "-60,-70");
    EXPECT_EQ(TRecDataLogFormat::RadioValues(2, -60, -70), "-60");
    EXPECT_EQ(TRecDataLogFormat::RadioValues(4, -60, -70), "-70");
}

TEST(DataLogLines, TimesAreUtcWallClockWithTheDateForContinuousEvents)
{
    const TRecDataLogFormat format{kivo::rtl::DateFormatSettings()};
    EXPECT_EQ(format.TimeText(utc(2026, 1, 2, 3, 4), false), "03:04");
    // Continuous times put the date before the time as day/month/year and separate them with a
    // comma.
    EXPECT_EQ(format.TimeText(utc(2026, 1, 2, 3, 4), true), "02/01/2026,03:04");
    // With no values the line is just its time.
    EXPECT_EQ(format.MultiChannelLine(utc(2026, 1, 2, 23, 59), false, {}), "23:59");
}

TEST(DataLogLines, SamplingWithoutANameHasNoSuffix)
{
    TDataLogSetup s;
    s.EventType = 2;
    s.Samples = 1;
    s.Interval = 300;
    // A Sampling of 0 adds no name after the header's samples line. With Sleep unset, the line
    // reads every 0 minutes.
    s.Sampling = 0;
    const QStringList header = TRecDataLogFormat{kivo::rtl::DateFormatSettings()}.Header(s);
    EXPECT_TRUE(header.contains(QStringLiteral("# 1 Samples at 300 ms every 0 minutes")));
}

// ---- A log that cannot be written ------------------------------------------------------------

// A data log is a recording the user keeps or shares: it follows the umask as every program's
// new file does, made at the start or again when it went meanwhile.
TEST(DataLogFile, ALogFollowsTheUmask)
{
    struct Case {
        mode_t umask;
        unsigned expected;
    };
    // New files get 0666 masked by the umask: 022 gives 0644 and 0 gives 0666.
    for (const Case& c : {Case{022, 0644}, Case{0, 0666}}) {
        SCOPED_TRACE(c.umask);
        Reports reports;
        TRecDataLog log(reports.sink());
        const QString path = QDir(kivo::test::homeFolder()).filePath(QStringLiteral("log-%1.txt").arg(c.umask));
        const mode_t before = ::umask(c.umask);
        log.Begin(path, {QStringLiteral("# head"), QStringLiteral("Time,Radio1")});
        EXPECT_TRUE(log.WriteLine(QStringLiteral("10:00,-80")));
        const unsigned made = kivo::test::fileMode(path);
        // The file is removed between two lines. The next WriteLine must make it again with the
        // same mode.
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_TRUE(log.WriteLine(QStringLiteral("10:01,-81")));
        log.End();
        ::umask(before);
        EXPECT_EQ(made, c.expected);
        EXPECT_EQ(kivo::test::fileMode(path), c.expected) << "made again";
        EXPECT_TRUE(reports.entries.empty());
    }
}

TEST(DataLogFailure, LinesWaitForTheFolderAndAreWrittenWhenItComesBack)
{
    Reports reports;
    TRecDataLog log(reports.sink());
    const QString folder = QDir(kivo::test::homeFolder()).filePath(QStringLiteral("removed drive"));
    const QString path = QDir(folder).filePath(QStringLiteral("log.txt"));

    log.Begin(path, {QStringLiteral("# head"), QStringLiteral("Time,Radio1")});
    // Begin does not fail outright when the folder is missing. The header simply is not written
    // yet.
    EXPECT_FALSE(log.HeaderWritten());
    EXPECT_FALSE(log.WriteLine(QStringLiteral("10:00,-80")));
    EXPECT_FALSE(log.WriteLine(QStringLiteral("10:01,-81")));
    EXPECT_TRUE(log.Failing());
    EXPECT_EQ(log.WaitingLines(), 2);
    // The missing folder is reported once, on the first failure. Later lines are only held.
    ASSERT_EQ(reports.errors(), 1) << "reported once, not at every line";
    EXPECT_TRUE(reports.entries[0].second.contains(QStringLiteral("removed drive")));

    ASSERT_TRUE(QDir().mkpath(folder));
    // Once the folder exists, the next line writes the header, then the held lines in order, then
    // itself, each ending in CR LF.
    EXPECT_TRUE(log.WriteLine(QStringLiteral("10:02,-82")));
    EXPECT_FALSE(log.Failing());
    EXPECT_EQ(log.WaitingLines(), 0);
    EXPECT_EQ(readAll(path), QByteArray("# head\r\nTime,Radio1\r\n10:00,-80\r\n10:01,-81\r\n10:02,-82\r\n"));
    ASSERT_EQ(reports.entries.size(), 2u);
    EXPECT_FALSE(reports.entries[1].first);
    // The recovery is an information report, not an error.
    EXPECT_TRUE(reports.entries[1].second.contains(QStringLiteral("written again")));
    log.End();
    // Nothing was left waiting at End, so no rescue file was made.
    EXPECT_TRUE(log.RescuePath().isEmpty());
}

TEST(DataLogFailure, LinesStillWaitingAtTheEndGoToTheRescueFolder)
{
    struct Case {
        const char* name;
        QString path;
    };
    const QString home = kivo::test::homeFolder();
    // A folder that never appears, and a device that opens but fails every write for lack of
    // space.
    const Case cases[] = {{"missing folder", QDir(home).filePath(QStringLiteral("gone/log.txt"))},
                          {"full disk", QStringLiteral("/dev/full")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString rescueFolder = QDir(home).filePath(QStringLiteral("rescue-%1").arg(QString::fromLatin1(c.name)));
        ASSERT_TRUE(QDir().mkpath(rescueFolder));
        Reports reports;
        TRecDataLog log(reports.sink());
        log.SetRescueFolder(rescueFolder);
        log.Begin(c.path, {QStringLiteral("# head")});
        log.WriteLine(QStringLiteral("a"));
        log.WriteLine(QStringLiteral("b"));
        // The lines still waiting at End are written with the header to a file in the rescue
        // folder.
        log.End();

        ASSERT_FALSE(log.RescuePath().isEmpty());
        EXPECT_EQ(QFileInfo(log.RescuePath()).absolutePath(), QFileInfo(rescueFolder).absoluteFilePath());
        EXPECT_EQ(readAll(log.RescuePath()), QByteArray("# head\r\na\r\nb\r\n"));
        // Two errors: the first failure and the final notice, which names the rescue file.
        ASSERT_EQ(reports.errors(), 2);
        EXPECT_TRUE(reports.entries.back().second.contains(log.RescuePath()));
        // After End the log accepts no more lines.
        EXPECT_FALSE(log.WriteLine(QStringLiteral("after the end")));
    }
}

TEST(DataLogFailure, ALongOutageMovesTheLinesOnToTheRescueFileInsteadOfKeepingThem)
{
    // The rescue folder does not exist yet. It is made when the lines are moved, since the file is
    // read back below.
    const QString rescueFolder = QDir(kivo::test::homeFolder()).filePath(QStringLiteral("not yet made"));
    Reports reports;
    TRecDataLog log(reports.sink());
    log.SetRescueFolder(rescueFolder);
    log.Begin(QDir(kivo::test::homeFolder()).filePath(QStringLiteral("gone/log.txt")), {QStringLiteral("# head")});
    const int total = TRecDataLog::kMaxWaitingLines + 5;
    for (int n = 1; n <= total; ++n)
        log.WriteLine(QString::number(n));
    // Once the limit was reached the held lines went to the rescue file, so only the last 5 are
    // still held.
    EXPECT_EQ(log.WaitingLines(), 5);
    ASSERT_FALSE(log.RescuePath().isEmpty());
    log.End();

    const QStringList lines = QString::fromUtf8(readAll(log.RescuePath())).split(QStringLiteral("\r\n"));
    // Every line written, including the 5 moved at End, appears once, in order, after the single
    // header.
    ASSERT_EQ(lines.size(), total + 2); // the header, the lines, the empty text after the last CR LF
    EXPECT_EQ(lines[0], QStringLiteral("# head"));
    EXPECT_EQ(lines[1], QStringLiteral("1"));
    EXPECT_EQ(lines[total], QString::number(total));
    // Three errors: the first failure, the move at the limit, and the notice at End, which starts
    // with the total of 5 plus the limit.
    ASSERT_EQ(reports.errors(), 3);
    EXPECT_TRUE(reports.entries.back().second.startsWith(QStringLiteral("%1 lines").arg(total)));
}

TEST(DataLogFailure, WithoutARescueFolderTheLossIsReported)
{
    Reports reports;
    TRecDataLog log(reports.sink());
    log.Begin(QStringLiteral("/dev/full"), {QStringLiteral("# head")});
    log.WriteLine(QStringLiteral("a"));
    log.End();
    ASSERT_EQ(reports.errors(), 2);
    // With no rescue folder, End reports how many lines were lost and the path they were meant
    // for.
    EXPECT_TRUE(reports.entries.back().second.startsWith(QStringLiteral("1 lines of the data log /dev/full could not be written anywhere")));
}

TEST(DataLogFailure, AnEarlierRunsLogIsKeptAside)
{
    const QString folder = kivo::test::homeFolder();
    const QString path = QDir(folder).filePath(QStringLiteral("daily.txt"));
    Reports reports;
    // The same path for three runs. Each Begin finds the previous run's log and moves it aside
    // before writing.
    for (const char* run : {"monday", "tuesday", "wednesday"}) {
        TRecDataLog log(reports.sink());
        log.Begin(path, {QStringLiteral("# ") + QString::fromLatin1(run)});
        log.WriteLine(QStringLiteral("line"));
        log.End();
        // The same second for all three runs: each earlier log still gets a name of its own.
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        // Puts every run's log on the same second, 06:00 UTC, which the kept-aside name is made
        // from.
        written.setFileTime(QDateTime(QDate(2026, 12, 14), QTime(6, 0), Qt::UTC), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(readAll(path), QByteArray("# wednesday\r\nline\r\n"));
    EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("daily-20261214-060000.txt"))), QByteArray("# monday\r\nline\r\n"));
    // The second log kept aside in the same second gets "-2" before the extension instead of
    // overwriting the first.
    EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("daily-20261214-060000-2.txt"))), QByteArray("# tuesday\r\nline\r\n"));
    // Moving an earlier log aside is not reported as an error.
    EXPECT_EQ(reports.errors(), 0);
}

} // namespace
