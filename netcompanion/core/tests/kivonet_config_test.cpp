/*
 * Checks the settings record's byte layout against offsets written out by hand, its defaults, that
 * reserved bytes and the note survive a decode and encode, the UTC day-count conversion and the
 * start-page fallback. It then drives ReadSettings and WriteSettings on real files in a user
 * folder under the test home: a first start, a written record read back, damaged files set aside,
 * and a folder standing in the file's place. The helpers read a little-endian int32 or double at
 * an offset through RecordReader, and write or read whole files.
 */
#include "netcompanion/core/kivonet_config.h"
#include "netcompanion/core/kivonet_settings.h"
#include "platform/records/le_codec.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kivo::net;

namespace {

// Reads the encoded bytes at a given offset with the record reader, so the layout is checked on
// the bytes themselves and not through the struct's own decode.
std::int32_t i32At(const QByteArray& bytes, int offset)
{
    kivo::records::RecordReader r(bytes);
    r.seek(offset);
    return r.i32();
}

double f64At(const QByteArray& bytes, int offset)
{
    kivo::records::RecordReader r(bytes);
    r.seek(offset);
    return r.f64();
}

// Created if missing on every call, so each test finds the folder under the test home whichever
// test runs first.
QString userFolder()
{
    const QString folder = kivo::test::homeFolder() + QStringLiteral("/user");
    QDir().mkpath(folder);
    return folder;
}

QString settingsFile()
{
    return userFolder() + QStringLiteral("/KIVONet.cfg");
}

// ASSERT_TRUE in a void helper returns from this helper only when it fails; the calling test goes
// on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing or unopenable file reads as empty bytes, so a comparison against it fails rather
    // than throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(KivoNetConfig, OffsetsAreTheFileFormats)
{
    // The offsets as the settings file fixes them, written out rather than taken from the code.
    namespace o = config_offset;
    const std::pair<int, int> offsets[] = {
        {o::UpdatePropagation, 0}, {o::SyncClock, 1}, {o::Reserved2, 2}, {o::SyncInterval, 4},
        {o::UpdateOnlyIfConnected, 8}, {o::ShowHints, 9}, {o::Reserved10, 10},
        {o::LastPropagationUpdate, 16}, {o::LastClockSync, 24}, {o::ShowOnDesktop, 32},
        {o::Reserved33, 33}, {o::StartPage, 36}, {o::DeskLeft, 40}, {o::DeskTop, 44}, {o::Closed, 48},
        {o::Reserved49, 49}, {o::WindowLeft, 52}, {o::WindowTop, 56}, {o::HangUp, 60}, {o::LoadAtStart, 61},
        {o::Note, 62}, {o::Reserved318, 318}, {o::ShowSeconds, 320}, {o::Reserved321, 321},
        {o::ShowToolbar, 328}, {o::Reserved329, 329}};
    for (const auto& [code, file] : offsets)
        EXPECT_EQ(code, file);
    EXPECT_EQ(TKivoNetConfigRec::kSize, 336);
}

// Every field gets a value other than its default, so a field written at the wrong offset or
// skipped shows up; decoding the bytes must then give back the same record.
TEST(KivoNetConfig, EveryFieldLandsAtItsOffset)
{
    TKivoNetConfigRec rec;
    rec.UpdatePropagation = false;
    rec.SyncClock = true;
    rec.SyncInterval = siEveryHour;
    rec.UpdateOnlyIfConnected = false;
    rec.ShowHints = false;
    rec.LastPropagationUpdate = 46000.25;
    rec.LastClockSync = 46001.5;
    rec.ShowOnDesktop = false;
    rec.StartPage = npLog;
    rec.DeskLeft = -20;
    rec.DeskTop = 700;
    rec.Closed = true;
    rec.WindowLeft = 11;
    rec.WindowTop = 12;
    rec.HangUp = false;
    rec.LoadAtStart = true;
    rec.Note = QStringLiteral("Club net Sunday 1400Z");
    rec.ShowSeconds = false;
    rec.ShowToolbar = false;

    const QByteArray bytes = rec.encode();
    ASSERT_EQ(bytes.size(), 336);
    namespace o = config_offset;
    EXPECT_EQ(bytes[o::UpdatePropagation], 0);
    EXPECT_EQ(bytes[o::SyncClock], 1);
    EXPECT_EQ(i32At(bytes, o::SyncInterval), 3);
    EXPECT_EQ(bytes[o::UpdateOnlyIfConnected], 0);
    EXPECT_EQ(bytes[o::ShowHints], 0);
    EXPECT_EQ(f64At(bytes, o::LastPropagationUpdate), 46000.25);
    EXPECT_EQ(f64At(bytes, o::LastClockSync), 46001.5);
    EXPECT_EQ(bytes[o::ShowOnDesktop], 0);
    EXPECT_EQ(i32At(bytes, o::StartPage), 3);
    EXPECT_EQ(i32At(bytes, o::DeskLeft), -20);
    EXPECT_EQ(i32At(bytes, o::DeskTop), 700);
    EXPECT_EQ(bytes[o::Closed], 1);
    EXPECT_EQ(i32At(bytes, o::WindowLeft), 11);
    EXPECT_EQ(i32At(bytes, o::WindowTop), 12);
    EXPECT_EQ(bytes[o::HangUp], 0);
    EXPECT_EQ(bytes[o::LoadAtStart], 1);
    // The note is stored as a length byte followed by its characters: byte 62 holds 21, the text's
    // length, and the 21 characters start at byte 63.
    EXPECT_EQ(bytes[o::Note], 21);
    EXPECT_EQ(bytes.mid(o::Note + 1, 21), "Club net Sunday 1400Z");
    EXPECT_EQ(bytes[o::ShowSeconds], 0);
    EXPECT_EQ(bytes[o::ShowToolbar], 0);

    EXPECT_EQ(TKivoNetConfigRec::decode(bytes), rec);
}

TEST(KivoNetConfig, DefaultsAreTheFirstStartsChoices)
{
    const QByteArray bytes = TKivoNetConfigRec().encode();
    namespace o = config_offset;
    EXPECT_EQ(bytes[o::UpdatePropagation], 1);
    EXPECT_EQ(bytes[o::SyncClock], 0);
    EXPECT_EQ(i32At(bytes, o::SyncInterval), 2);
    EXPECT_EQ(bytes[o::UpdateOnlyIfConnected], 1);
    EXPECT_EQ(bytes[o::ShowHints], 1);
    EXPECT_EQ(f64At(bytes, o::LastPropagationUpdate), 0.0);
    EXPECT_EQ(bytes[o::ShowOnDesktop], 1);
    EXPECT_EQ(i32At(bytes, o::StartPage), 1);
    EXPECT_EQ(bytes[o::HangUp], 1);
    EXPECT_EQ(bytes[o::LoadAtStart], 0);
    EXPECT_EQ(bytes[o::Note], 0);
    EXPECT_EQ(bytes[o::ShowSeconds], 1);
    EXPECT_EQ(bytes[o::ShowToolbar], 1);
    // Nothing else is set: every reserved byte and unset field is zero.
    int nonZero = 0;
    for (char c : bytes)
        nonZero += c != 0;
    // The nine nonzero bytes are UpdatePropagation, the low byte of SyncInterval (2),
    // UpdateOnlyIfConnected, ShowHints, ShowOnDesktop, the low byte of StartPage (1), HangUp,
    // ShowSeconds and ShowToolbar.
    EXPECT_EQ(nonZero, 9);
}

TEST(KivoNetConfig, ReservedBytesAndTheNoteSurviveAReadAndWrite)
{
    QByteArray bytes = TKivoNetConfigRec().encode();
    // Each reserved byte is set to 0xA0 plus the low four bits of its offset (for example 318,
    // which is 0x13E, gets 0xAE), so none of them is zero and a byte that is dropped or zeroed
    // breaks the final comparison.
    for (int offset : {2, 3, 10, 15, 33, 35, 49, 51, 318, 319, 321, 327, 329, 335})
        bytes[offset] = char(0xA0 + (offset & 0x0F));
    // A full 255-character note.
    bytes[config_offset::Note] = char(255);
    for (int i = 0; i < 255; ++i)
        bytes[config_offset::Note + 1 + i] = char('a' + i % 26);

    const auto rec = TKivoNetConfigRec::decode(bytes);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Note.size(), 255);
    EXPECT_EQ(rec->encode(), bytes);
}

TEST(KivoNetConfig, StoredTimesAreUtc)
{
    TKivoNetConfigRec rec;
    const QDateTime t(QDate(2026, 12, 14), QTime(15, 30), Qt::UTC);
    rec.setLastPropagationUpdateUtc(t);
    // The second time is given at +01:00. The setter converts it to UTC, so it must read back as
    // the same instant, 90 seconds after t.
    rec.setLastClockSyncUtc(t.addSecs(90).toOffsetFromUtc(3600));
    // 1899-12-30 is day 0; 2026-12-14 15:30 is day 46370.645833...
    EXPECT_NEAR(rec.LastPropagationUpdate, 46370 + 15.5 / 24, 1e-9);
    EXPECT_EQ(rec.lastPropagationUpdateUtc(), t);
    EXPECT_EQ(rec.lastClockSyncUtc(), t.addSecs(90));
    // A zero day count reads back on day 0 itself.
    EXPECT_EQ(TKivoNetConfigRec().lastClockSyncUtc().date(), QDate(1899, 12, 30));
}

TEST(KivoNetConfig, StartPageOutsideTheStoredPagesIsProperties)
{
    // 4 is npLinks, which is never stored, so it falls back to Properties just as -1 and 1000 do.
    const std::pair<std::int32_t, TNetPage> cases[] = {
        {0, npReport}, {1, npProperties}, {2, npTimeServers}, {3, npLog},
        {4, npProperties}, {-1, npProperties}, {1000, npProperties}};
    for (const auto& [stored, shown] : cases) {
        TKivoNetConfigRec rec;
        rec.StartPage = stored;
        EXPECT_EQ(rec.startPage(), shown) << stored;
    }
}

// Reading with no file must leave rec untouched (SyncClock stays true). The written defaults must
// then carry no group or other read or write permission bits.
TEST(KivoNetSettings, FirstStartWritesTheDefaults)
{
    TKivoNetConfigRec rec;
    rec.SyncClock = true;
    EXPECT_EQ(ReadSettings(userFolder(), rec), TSettingsRead::Missing);
    EXPECT_TRUE(rec.SyncClock) << "left as it was";
    SetDefaultSettings(userFolder(), rec);
    EXPECT_EQ(rec, TKivoNetConfigRec());
    EXPECT_EQ(readFile(settingsFile()), TKivoNetConfigRec().encode());
    EXPECT_EQ(QFileInfo(settingsFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST(KivoNetSettings, WrittenRecordIsReadBack)
{
    TKivoNetConfigRec rec;
    rec.SyncInterval = siEvery10Minutes;
    rec.Note = QStringLiteral("73");
    rec.DeskLeft = 320;
    WriteSettings(userFolder(), rec);
    TKivoNetConfigRec read;
    EXPECT_EQ(ReadSettings(userFolder(), read), TSettingsRead::Ok);
    EXPECT_EQ(read, rec);
}

TEST(KivoNetSettings, DamagedFilesAreSetAsideAndReported)
{
    const QByteArray whole = TKivoNetConfigRec().encode();
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Each case is a file whose size is not 336 bytes (from 0 up to 672, the text being 13), so
    // decode refuses it and ReadSettings must report Damaged.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"one byte short", whole.left(335)},
        {"one byte over", whole + 'x'},
        {"two records", whole + whole},
        {"text", QByteArray("UpdateProp=1\n")},
    };
    for (const Case& c : cases) {
        writeFile(settingsFile(), c.bytes);
        TKivoNetConfigRec rec;
        rec.SyncClock = true;
        QString keptAs;
        EXPECT_EQ(ReadSettings(userFolder(), rec, &keptAs), TSettingsRead::Damaged) << c.what;
        EXPECT_TRUE(rec.SyncClock) << c.what;
        // After a Damaged read the file is gone from its own path, and the copy named by keptAs
        // holds exactly the bytes that were written.
        EXPECT_FALSE(QFile::exists(settingsFile())) << c.what;
        EXPECT_EQ(readFile(keptAs), c.bytes) << c.what;
        EXPECT_TRUE(SettingsReadMessage(TSettingsRead::Damaged, userFolder(), keptAs).contains(keptAs));
        // The copy is removed before the next case writes the settings file again.
        QFile::remove(keptAs);
    }
}

TEST(KivoNetSettings, FolderInTheFilesPlaceIsLeftAndCannotBeWritten)
{
    // mkpath puts a folder where the settings file should be. Reading it reports DamagedLeft and
    // leaves the folder in place, and writing over it must throw. An empty folder and a relative
    // folder are refused even before any path is written.
    QDir().mkpath(settingsFile());
    TKivoNetConfigRec rec;
    EXPECT_EQ(ReadSettings(userFolder(), rec), TSettingsRead::DamagedLeft);
    EXPECT_TRUE(QFileInfo(settingsFile()).isDir());
    EXPECT_THROW(SetDefaultSettings(userFolder(), rec), kivo::InOutError);
    EXPECT_THROW(WriteSettings(QString(), rec), kivo::InOutError);
    EXPECT_THROW(WriteSettings(QStringLiteral("relative"), rec), kivo::InOutError);
}
