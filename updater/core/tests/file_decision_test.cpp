#include "updater/core/file_decision.h"
#include "updater/core/version_manifest.h"

#include "platform/rtl/kivo_exceptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace kivo::update;

namespace {

// DOS packed date-times: the date (year - 1980, month, day) in the high word, the time (hour,
// minute, second / 2) in the low word.
constexpr std::uint32_t dos(int year, int month, int day, int hour, int minute, int second)
{
    return (std::uint32_t((year - 1980) << 9 | month << 5 | day) << 16) | std::uint32_t(hour << 11 | minute << 5 | second / 2);
}

constexpr std::uint32_t kMarch2025 = dos(2025, 3, 1, 0, 0, 0);
constexpr std::uint32_t kDecember2026 = dos(2026, 12, 14, 10, 30, 42);
static_assert(kDecember2026 == 1569608661u);

TEST(FileNeedsUpdate, DecidesAndWritesTheLogLine)
{
    // The default picture settings: "dd/mm/yyyy" and "hh:nn:ss"; midnight shows the date alone.
    const kivo::rtl::DateFormatSettings dates;
    const QString dec2026 = QString::number(kDecember2026);
    const QString mar2025 = QString::number(kMarch2025);
    struct Case {
        const char* name;
        QString newValue;
        TLocalFile local;
        bool replace;
        const char* line;
    };
    const Case cases[] = {
        {"kivo4net", "4.0.1.0", {false, "", 0}, true, " kivo4net is a new file"},
        {"kivo4", "1.2.3.10", {true, "1.2.3.4", kMarch2025}, true, "-kivo4 Old:1.2.3.4 New:1.2.3.10 Replace."},
        {"kivo4", "1.2.99.99", {true, "1.3", kMarch2025}, false, "-kivo4 Old:1.3 New:1.2.99.99 Ok."},
        {"kivo4", "1.2.4.0", {true, "1.2.3.100", kMarch2025}, true, "-kivo4 Old:1.2.3.100 New:1.2.4.0 Replace."},
        {"kivo4", "4.0.0.0", {true, "4.0.0.0", kDecember2026}, false, "-kivo4 Old:4.0.0.0 New:4.0.0.0 Ok."},
        {"kivo4", "5", {true, "4.0.0.0", kDecember2026}, true, "-kivo4 Old:4.0.0.0 New:5 Replace."},
        {"BEACONS1.CSV", dec2026, {true, "", kMarch2025}, true,
         "-BEACONS1.CSV Old: 01/03/2025  New: 14/12/2026 10:30:42 Replace."},
        {"BEACONS1.CSV", mar2025, {true, "", kDecember2026}, false,
         "-BEACONS1.CSV Old: 14/12/2026 10:30:42  New: 01/03/2025 Ok."},
        {"BEACONS1.CSV", mar2025, {true, "", kMarch2025}, false, "-BEACONS1.CSV Old: 01/03/2025  New: 01/03/2025 Ok."},
        // A manifest value without a "." is a date stamp, as in the list.
        {"help.txt", dec2026, {true, mar2025, kDecember2026}, true,
         "-help.txt Old: 01/03/2025  New: 14/12/2026 10:30:42 Replace."},
        // A stamp that holds no date is shown as its number.
        {"odd", "5", {true, "", kMarch2025}, false, "-odd Old: 01/03/2025  New: 5 Ok."},
    };
    for (const Case& c : cases) {
        const TFileDecision d = FileNeedsUpdate(c.newValue, c.name, c.local, dates);
        EXPECT_EQ(d.replace, c.replace) << c.line;
        EXPECT_EQ(d.logLine, c.line);
    }
}

TEST(FileNeedsUpdate, ANonNumericVersionOrStampFailsTheRun)
{
    struct Case {
        const char* newValue;
        const char* manifest;
    };
    const Case cases[] = {
        {"1.x", "1.0"},
        {"1.2.3.4", "1.x"},
        {"1.2.3.4.5", "1.0"},
        {"ERROR", "1.0"},
        {"4.0.1.0", ""},      // a version offered for a file known only by its date
        {"ERROR", ""},
        {"-1", ""},
        {"4294967296", ""},
        {"12ab", ""},
        {"", ""},
        {"1569608661", "16x"}, // a manifest value without "." that is no stamp
    };
    for (const Case& c : cases)
        EXPECT_THROW(FileNeedsUpdate(c.newValue, "kivo4", {true, c.manifest, kMarch2025}), kivo::ConvertError)
            << c.newValue << " / " << c.manifest;
}

TEST(FileNeedsUpdate, TellsVersionsFromStampsAndReadsStampsAsUnsigned32Bits)
{
    EXPECT_TRUE(ListValueIsVersion("4.0.1.0"));
    EXPECT_TRUE(ListValueIsVersion("4.0"));
    EXPECT_FALSE(ListValueIsVersion("1569608661"));
    EXPECT_FALSE(ListValueIsVersion("ERROR"));

    EXPECT_EQ(ParseDosStamp("0"), 0u);
    EXPECT_EQ(ParseDosStamp("4294967295"), 4294967295u);
    EXPECT_EQ(ParseDosStamp("01569608661"), 1569608661u);
    EXPECT_THROW(ParseDosStamp("99999999999"), kivo::ConvertError);
}

class LocalFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.path() + "/";
        QFile f(folder + "kivo4");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A second that is odd: the DOS stamp keeps 2-second steps.
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 43), Qt::LocalTime),
                                  QFileDevice::FileModificationTime));
        f.close();
    }

    QTemporaryDir dir;
    QString folder;
};

TEST_F(LocalFile, TakesTheStampOfTheModificationTimeInLocalTime)
{
    EXPECT_EQ(DosStampOfFile(folder + "kivo4"), kDecember2026);
    EXPECT_EQ(DosStampOfFile(folder + "missing"), std::nullopt);
}

TEST_F(LocalFile, SeesTheFileTheManifestAndWhatStandsAtTheName)
{
    TVersionManifest manifest(folder);
    manifest.SetVersion("kivo4", "4.0.0.0");
    manifest.SetVersion("kivo4net", "4.0.0.0");
    ASSERT_TRUE(QFile::link(folder + "nowhere", folder + "dangling"));

    const TLocalFile kivo4 = LocalFileOf(dir.path(), "kivo4", manifest);
    EXPECT_TRUE(kivo4.exists);
    EXPECT_EQ(kivo4.manifestVersion, "4.0.0.0");
    EXPECT_EQ(kivo4.dosStamp, kDecember2026);

    // In the manifest, but not in the folder: a new file.
    const TLocalFile net = LocalFileOf(folder, "kivo4net", manifest);
    EXPECT_FALSE(net.exists);
    EXPECT_EQ(FileNeedsUpdate("4.0.0.0", "kivo4net", net).logLine, " kivo4net is a new file");

    // Something stands at the name, even a link to nothing: never taken for a new file.
    EXPECT_TRUE(LocalFileOf(folder, "dangling", manifest).exists);
    // The manifest is read with the name's case.
    EXPECT_EQ(LocalFileOf(folder, "KIVO4", manifest).manifestVersion, "");
}

} // namespace
