/*
 * Tests the scan container's file handling end to end. Names and the description are respelled
 * into Latin letters on save. Every setting and channel survives a save and a load, down to the
 * same bytes. A new file takes its mode from the umask, and a file saved again keeps its mode.
 * Further cases cover a truncated file that loads in part, a save that fails, and when a named,
 * active scan writes itself.
 */
#include "database/scan/k4scan_container.h"
#include "database/scan/tests/scan_test_doubles.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kivo::scan;
using namespace kivo::scan::testing;

namespace {

// An unreadable file gives an empty array, which decodeScanFile rejects.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int channelsInFile(const QString& path)
{
    const ScanFileRead read = decodeScanFile(readAll(path));
    // -1 when the bytes do not decode, so a missing or damaged file is never taken for a count.
    return read.ok ? static_cast<int>(read.contents.channels.size()) : -1;
}

} // namespace

TEST(ScanContainerFile, NamesInAnotherScriptAreSavedInLatinLetters)
{
    // A channel dropped from a database window carries the station's name as the table has it.
    QTemporaryDir dir;
    const QString path = dir.filePath("Moscow.K61");
    FakeTiming timing;
    TK4ScanContainer a(timing);
    a.SetKind(TK4ScanContainer::skScanList);
    a.SetDescription(QStringLiteral("Москва"));
    a.AddChannel(5945000, QStringLiteral("Радио Маяк"), true, 1);
    a.AddChannel(7475000, QStringLiteral("Ελληνική Ραδιοφωνία"), true, 1);
    // A sign with no Latin spelling, which comes back as "?".
    a.AddChannel(6070000, QStringLiteral("Radio ☎"), true, 1);
    a.SaveToFile(path);

    TK4ScanContainer b(timing);
    b.LoadFromFile(path);
    ASSERT_EQ(b.Count(), 3);
    // The description is respelled like the names.
    EXPECT_EQ(b.Description(), QStringLiteral("Moskva"));
    EXPECT_EQ(b.Name(0), QStringLiteral("Radio Maak"));
    EXPECT_EQ(b.Name(1), QStringLiteral("Ellenike Radiophonia"));
    // A sign no script spells stays "?".
    EXPECT_EQ(b.Name(2), QStringLiteral("Radio ?"));
}

TEST(ScanContainerFile, SaveAndLoadGiveTheSameScan)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Evening.K61");
    FakeTiming timing;
    TK4ScanContainer a(timing);
    a.SetKind(TK4ScanContainer::skScanList);
    a.SetDescription("Evening list");
    a.SetGazeTime(2);
    a.SetDwellTime(5);
    a.SetDeadTime(3);
    a.SetThreshold(80);
    a.SetInterval(250);
    a.SetRepeat(false);
    a.AddChannel(9410000, "BBC", true, 1);
    // A disabled channel with a mode other than 1, to show that Enabled and Mode survive the file.
    a.AddChannel(6070000, QString::fromLatin1("R\xe9seau"), false, 5);
    a.SaveToFile(path);
    // A successful save leaves the scan unmodified.
    EXPECT_FALSE(a.Modified());

    FakeRadio events(timing);
    TK4ScanContainer b(timing, &events);
    b.Clear();
    b.SetFileName(path);
    b.LoadFromFile(path);
    EXPECT_TRUE(b.Active());
    EXPECT_FALSE(b.Modified());
    EXPECT_EQ(b.ScanName(), "Evening");
    EXPECT_EQ(b.Description(), "Evening list");
    EXPECT_EQ(b.Kind(), TK4ScanContainer::skScanList);
    EXPECT_EQ(b.GazeTime(), 2);
    EXPECT_EQ(b.DwellTime(), 5);
    EXPECT_EQ(b.DeadTime(), 3);
    EXPECT_EQ(b.Threshold(), 80);
    EXPECT_EQ(b.Interval(), 250);
    EXPECT_FALSE(b.Repeat());
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(b.Name(1), QString::fromLatin1("R\xe9seau"));
    EXPECT_EQ(b.Frequency(1), 6070000);
    EXPECT_FALSE(b.Enabled(1));
    EXPECT_EQ(b.Mode(1), 5);
    // Decoding the file and encoding it again gives the same bytes, so no value is lost or written
    // under another tag.
    EXPECT_EQ(encodeScanFile(decodeScanFile(readAll(path)).contents), readAll(path));
}

// A scan list is a document the user keeps or shares: a new one follows the umask as every
// program's new file does; one saved again keeps the mode it had.
TEST(ScanContainerFile, ANewScanListFollowsTheUmask)
{
    struct Case {
        mode_t umask;
        unsigned expected;
    };
    // The mode is 0666 without the umask's bits: 022 gives 0644, 0 gives 0666 and 077 gives 0600.
    for (const Case& c : {Case{022, 0644}, Case{0, 0666}, Case{077, 0600}}) {
        SCOPED_TRACE(c.umask);
        QTemporaryDir dir;
        const QString path = dir.filePath("Evening.K61");
        FakeTiming timing;
        TK4ScanContainer scan(timing);
        scan.SetKind(TK4ScanContainer::skScanList);
        scan.AddChannel(6070000, QStringLiteral("CFRX"), false, 5);
        // The umask applies to the whole process, so the old one is restored straight after the
        // save.
        const mode_t before = ::umask(c.umask);
        scan.SaveToFile(path);
        ::umask(before);
        EXPECT_EQ(kivo::test::fileMode(path), c.expected);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("Evening.K61");
    FakeTiming timing;
    TK4ScanContainer scan(timing);
    scan.SaveToFile(path);
    // A mode the umask would not give, to show that a second save keeps 0640 rather than taking a
    // new mode.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    scan.AddChannel(9580000, QStringLiteral("Radio Australia"), false, 5);
    scan.SaveToFile(path);
    EXPECT_EQ(kivo::test::fileMode(path), 0640u);
}

TEST(ScanContainerFile, DamagedFileKeepsWhatWasReadAndStaysInactive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Cut.K60");
    FakeTiming timing;
    TK4ScanContainer a(timing);
    a.SetKind(TK4ScanContainer::skProfile);
    a.SetStartFrequency(500000);
    a.SetStep(9000);
    // A count of 3 builds four channels (600 gives 601 below); cutting the last three bytes
    // damages the last one, so three are read back.
    a.SetProfileCount(3);
    a.BuildProfile();
    a.SaveToFile(path);
    const QByteArray whole = readAll(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(whole.left(whole.size() - 3)); // the last channel is cut short
    f.close();

    TK4ScanContainer b(timing);
    b.AddChannel(7000000, "earlier", true, 1);
    // Active before the load, to show that a failed load turns the scan off.
    b.SetActive(true); // a caller that did not clear first
    EXPECT_THROW(b.LoadFromFile(path), kivo::InOutError);
    EXPECT_FALSE(b.Active());
    // The three intact channels replace the earlier one, and Step comes from the settings read
    // before the damage.
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(b.Step(), 9000);
    QString why;
    EXPECT_FALSE(b.Start(0, &why));
    EXPECT_EQ(readAll(path).size(), whole.size() - 3) << "the damaged file is left as it was";

    // A missing file fails the same way.
    EXPECT_THROW(b.LoadFromFile(dir.filePath("missing.K60")), kivo::InOutError);
}

TEST(ScanContainerFile, SavingToAnUnwritablePlaceFails)
{
    QTemporaryDir dir;
    FakeTiming timing;
    TK4ScanContainer a(timing);
    a.SetActive(true);
    a.AddChannel(7000000, "x", true, 1);
    // A failed save leaves the scan modified, so its changes are not taken as saved.
    EXPECT_THROW(a.SaveToFile(dir.filePath("no/such/folder/x.K61")), kivo::InOutError);
    EXPECT_TRUE(a.Modified());
}

// A named, active scan saves every change at once; a batch and a profile build save once, at
// the end, with everything in.
TEST(ScanContainerFile, NamedScanSavesChangesOnceTheyAreComplete)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("List.K61");
    FakeTiming timing;
    TK4ScanContainer scan(timing);
    scan.SetKind(TK4ScanContainer::skScanList);
    scan.SetFileName(path);
    scan.SetActive(true);

    // Inside BeginUpdate and EndUpdate the 500 additions write nothing; the file is written once,
    // at EndUpdate, with all of them.
    scan.BeginUpdate();
    for (int k = 0; k < 500; ++k)
        scan.AddChannel(5000000 + k * 5000, QStringLiteral("S%1").arg(k), true, 1);
    EXPECT_FALSE(QFile::exists(path)) << "nothing is written inside a batch";
    scan.EndUpdate();
    EXPECT_EQ(channelsInFile(path), 500);
    EXPECT_FALSE(scan.Modified());

    // Outside a batch a change is written at once, so the scan stays unmodified and the file
    // already shows the channel disabled.
    scan.ChangeChannel(0, 5001000, false, 5, "changed");
    EXPECT_FALSE(scan.Modified());
    EXPECT_FALSE(decodeScanFile(readAll(path)).contents.channels[0].Enabled);

    // Editing a profile: new settings, then the channels built from them, then the file.
    const QString profile = dir.filePath("Band.K60");
    TK4ScanContainer p(timing);
    p.SetKind(TK4ScanContainer::skProfile);
    p.SetFileName(profile);
    p.SetActive(true);
    p.SetStartFrequency(5900000);
    p.SetStep(5000);
    // 600 steps give 601 channels, the last at 5900000 + 600 × 5000 = 8900000 Hz; the whole
    // profile is in the file after BuildProfile.
    p.SetProfileCount(600);
    p.BuildProfile();
    EXPECT_EQ(channelsInFile(profile), 601);
    TK4ScanContainer back(timing);
    back.LoadFromFile(profile);
    EXPECT_EQ(back.Count(), 601);
    EXPECT_EQ(back.Frequency(600), 5900000 + 600 * 5000);
    EXPECT_EQ(back.Name(600), "*");
}
