// The ".K00" definition: its bytes at the offsets of the file format, the upgrade from the
// older layout, and the checks that make a damaged file harmless.

#include "database/definition/db_definition.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kivo::database;

namespace {

// Bytes placed at the file format's offsets, independently of the codec.
class Bytes {
public:
    Bytes(int size, char fill = 0)
        : b_(size, fill)
    {
    }
    Bytes& u8(int at, int v)
    {
        b_[at] = char(v);
        return *this;
    }
    Bytes& i32(int at, std::int32_t v)
    {
        qToLittleEndian(v, b_.data() + at);
        return *this;
    }
    // A short string: length byte, characters; what lies behind stays.
    Bytes& str(int at, const QByteArray& text)
    {
        u8(at, text.size());
        b_.replace(at + 1, text.size(), text);
        return *this;
    }
    QByteArray bytes() const { return b_; }

private:
    QByteArray b_;
};

constexpr int kEntry = 336;
int entryAt(int i) { return 8 + i * kEntry; }

// One field entry at offset `e`, from the entry's layout.
void putEntry(Bytes& b, int e, const QByteArray& name, const QByteArray& display, int type, int width,
              const QByteArray& index, int required, int displayed, int picklist, int role)
{
    b.str(e + 0, name).u8(e + 33, 1).str(e + 34, display).u8(e + 67, type).i32(e + 68, width);
    b.str(e + 72, index).u8(e + 328, required).u8(e + 329, displayed).u8(e + 330, 1).u8(e + 331, picklist);
    b.i32(e + 332, role);
}

// The part both layouts share: flags, count and three field entries (FREQ, MODE, STATION),
// with bytes behind the name of the second entry that a writer left there.
Bytes sharedPart(int size, char fill = 0)
{
    Bytes b(size, fill);
    b.u8(0, 1).u8(1, 0).u8(2, 1).u8(3, 0).i32(4, 3);
    for (int i = 8; i < 16472; ++i) // the wizard zero-fills unused entries
        b.u8(i, 0);
    putEntry(b, entryAt(0), "FREQ", "kHz", 6, 0, "FREQ;START;STATION", 1, 1, 0, frFrequency);
    putEntry(b, entryAt(1), "MODE", "Mode", 1, 6, "", 0, 1, 1, frMode);
    b.u8(entryAt(1) + 1 + 4, 'X').u8(entryAt(1) + 1 + 5, 'Y'); // junk behind "MODE"
    putEntry(b, entryAt(2), "STATION", "Station", 1, 36, "STATION", 0, 1, 1, frNone);
    return b;
}

QByteArray currentGolden()
{
    Bytes b = sharedPart(17080);
    for (int r = 0; r < 21; ++r) {
        b.i32(16472 + 4 * r, -1);
        b.i32(16556 + 4 * r, -1);
    }
    b.i32(16472 + 4 * frFrequency, 0).i32(16556 + 4 * frFrequency, 1);
    b.i32(16472 + 4 * frMode, 1);
    b.str(16640, "AM").u8(16640 + 21, 1);
    b.str(16640 + 22, "USB").u8(16640 + 22 + 21, 5);
    return b.bytes();
}

QByteArray oldGolden(int size = 17000)
{
    Bytes b = sharedPart(size);
    for (int r = 0; r < 11; ++r) {
        b.i32(16472 + 4 * r, -1);
        b.i32(16516 + 4 * r, -1);
    }
    b.i32(16472 + 4 * frFrequency, 0).i32(16516 + 4 * frFrequency, 1);
    b.i32(16472 + 4 * frMode, 1);
    b.i32(16472 + 4 * frTxGain, -1).i32(16516 + 4 * frTxGain, 2);
    b.str(16560, "AM").u8(16560 + 21, 1);
    b.str(16560 + 22, "USB").u8(16560 + 22 + 21, 5);
    return b.bytes();
}

// What the upgrade makes of oldGolden(): 255 where nothing was copied.
QByteArray upgradedGolden()
{
    const QByteArray old = oldGolden();
    QByteArray b(17080, char(0xFF));
    b.replace(0, 3, old.left(3));
    b.replace(4, 16472 - 4, old.mid(4, 16472 - 4));
    b.replace(16472, 44, old.mid(16472, 44));
    b.replace(16556, 44, old.mid(16516, 44));
    b.replace(16640, 440, old.mid(16560, 440));
    return b;
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = kivo::test::homeFolder() + u'/' + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Definition, DecodesTheFileFormat)
{
    const auto d = DecodeDefinition(currentGolden());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->KindFlag, 1);
    EXPECT_EQ(d->ReadOnly, 1);
    EXPECT_EQ(d->SelectedCount, 3);
    EXPECT_EQ(d->Fields[0].Name, "FREQ");
    EXPECT_EQ(d->Fields[0].DisplayName, "kHz");
    EXPECT_EQ(d->Fields[0].FieldType, kFieldTypeFloat);
    EXPECT_EQ(d->Fields[0].IndexFields, "FREQ;START;STATION");
    EXPECT_EQ(d->Fields[0].Required, 1);
    EXPECT_EQ(d->Fields[1].Width, 6);
    EXPECT_EQ(d->Fields[1].PickList, 1);
    EXPECT_EQ(d->Fields[2].Role, frNone);
    EXPECT_EQ(d->Fields[3].Selected, 0);
    EXPECT_EQ(d->roleFieldName(frFrequency), "FREQ");
    EXPECT_EQ(d->roleFormat(frFrequency), 1);
    EXPECT_EQ(d->roleFieldName(frStart), "");
    EXPECT_EQ(d->Modes[1].Name, "USB");
    EXPECT_EQ(d->Modes[1].ModeCode, 5);
    EXPECT_EQ(d->entryIndexFor("station"), 2);
}

TEST(Definition, EncodesTheSameBytesItRead)
{
    const auto d = DecodeDefinition(currentGolden());
    ASSERT_TRUE(d);
    EXPECT_EQ(EncodeDefinition(*d), currentGolden());
}

TEST(Definition, ANewEntryIsWrittenAtItsOffsets)
{
    TDBDefinition d;
    d.SelectedCount = 1;
    d.Fields[4].Name = "LAT";
    d.Fields[4].DisplayName = "Latitude";
    d.Fields[4].FieldType = kFieldTypeText;
    d.Fields[4].Width = 8;
    d.Fields[4].Selected = 1;
    d.Fields[4].Role = frLatitude;
    d.RoleField[frLatitude] = 4;
    d.RoleFormat[frLatitude] = 2;
    d.Modes[19].Name = "FAX";
    d.Modes[19].ModeCode = 9;
    const QByteArray b = EncodeDefinition(d);
    ASSERT_EQ(b.size(), 17080);
    const int e = entryAt(4);
    EXPECT_EQ(b.mid(e, 4), QByteArray("\x03LAT", 4));
    EXPECT_EQ(b.mid(e + 34, 9), QByteArray("\x08Latitude"));
    EXPECT_EQ(b[e + 67], 1);
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(b.constData() + e + 68), 8);
    EXPECT_EQ(b[e + 330], 1);
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(b.constData() + e + 332), frLatitude);
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(b.constData() + 16472 + 4 * frLatitude), 4);
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(b.constData() + 16556 + 4 * frLatitude), 2);
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(b.constData() + 16556 + 4 * 20), -1);
    EXPECT_EQ(b.mid(16640 + 19 * 22, 4), QByteArray("\x03" "FAX"));
    EXPECT_EQ(b[17079], 9);
}

TEST(Definition, EditingTheModesKeepsTheHeaderAndEveryFieldEntry)
{
    const QString path = writeFile("Broadcast.K00", currentGolden());
    TDBDefinition d;
    ASSERT_TRUE(ReadDefinition(path, d));
    d.Modes[2].Name = "LSB";
    d.Modes[2].ModeCode = 6;
    WriteDefinition(path, d);
    const QByteArray after = readFile(path);
    const QByteArray before = currentGolden();
    ASSERT_EQ(after.size(), 17080);
    EXPECT_EQ(after.left(16640), before.left(16640)); // bytes 0 .. 3, the entries, the roles
    EXPECT_EQ(after.mid(entryAt(1) + 5, 2), QByteArray("XY"));
    EXPECT_EQ(after.mid(16640 + 44, 4), QByteArray("\x03LSB"));
}

TEST(DefinitionUpgrade, ACurrentFileStaysByteForByte)
{
    const QString path = writeFile("Broadcast.K00", currentGolden());
    EXPECT_TRUE(UpgradeDefinitionFile(path));
    EXPECT_EQ(readFile(path), currentGolden());
}

TEST(DefinitionUpgrade, AnOlderFileGrowsToTheCurrentLayout)
{
    const QString path = writeFile("Broadcast.K00", oldGolden());
    EXPECT_TRUE(UpgradeDefinitionFile(path));
    const QByteArray after = readFile(path);
    EXPECT_EQ(after, upgradedGolden());

    TDBDefinition d;
    ASSERT_TRUE(ReadDefinition(path, d));
    EXPECT_EQ(d.Reserved, 255);
    EXPECT_EQ(d.RoleField[frFrequency], 0);
    EXPECT_EQ(d.RoleFormat[frFrequency], 1);
    EXPECT_EQ(d.RoleFormat[frTxGain], 2);
    for (int r = 11; r < 21; ++r) {
        EXPECT_EQ(d.RoleField[r], -1) << r;
        EXPECT_EQ(d.RoleFormat[r], -1) << r;
    }
    EXPECT_EQ(d.Modes[0].Name, "AM");
    EXPECT_EQ(d.Modes[1].ModeCode, 5);
    EXPECT_EQ(d.Fields[1].Name, "MODE");
}

TEST(DefinitionUpgrade, AReadOnlyFileIsReadConvertedAndNeverWritten)
{
    // A file whose mode lets no one write it stays as it is, whoever asks (root too): the
    // conversion is read in memory, and a rewrite of the definition is refused saying why.
    const QString path = writeFile("ReadOnly.K00", oldGolden());
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_FALSE(DefinitionMayBeChanged(path));
    EXPECT_TRUE(UpgradeDefinitionFile(path));
    EXPECT_EQ(readFile(path), oldGolden());

    TDBDefinition d;
    ReadDefinitionUpgraded(path, d);
    EXPECT_EQ(EncodeDefinition(d), upgradedGolden());
    d.Modes[0].Name = "AM2";
    try {
        WriteDefinition(path, d);
        ADD_FAILURE() << "a read-only definition was written";
    } catch (const kivo::InOutError& e) {
        EXPECT_TRUE(e.message().contains("read-only")) << e.message().toStdString();
    }
    EXPECT_EQ(readFile(path), oldGolden());
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther), 0);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({"ReadOnly.K00*"}, QDir::Files), QStringList{"ReadOnly.K00"});
}

TEST(DefinitionUpgrade, A17040ByteFileIsReadAsTheOlderLayoutAndItsTailDropped)
{
    QByteArray b = oldGolden(17040);
    b.replace(17000, 40, QByteArray(40, 'Z'));
    const QString path = writeFile("Log.K00", b);
    EXPECT_TRUE(UpgradeDefinitionFile(path));
    EXPECT_EQ(readFile(path), upgradedGolden());
}

TEST(DefinitionUpgrade, AShortOrMissingFileRaisesAndStaysAsItWas)
{
    const QByteArray shortFile = oldGolden().left(16000);
    const QString path = writeFile("Short.K00", shortFile);
    EXPECT_THROW(UpgradeDefinitionFile(path), kivo::InOutError);
    EXPECT_EQ(readFile(path), shortFile);
    EXPECT_THROW(UpgradeDefinitionFile(kivo::test::homeFolder() + "/None.K00"), kivo::InOutError);
    QDir(kivo::test::homeFolder()).mkdir("Folder.K00");
    EXPECT_THROW(UpgradeDefinitionFile(kivo::test::homeFolder() + "/Folder.K00"), kivo::InOutError);
}

TEST(Definition, ReadingFailsOnAFileShorterThanARecord)
{
    TDBDefinition d;
    EXPECT_FALSE(ReadDefinition(writeFile("Short.K00", currentGolden().left(17079)), d));
    EXPECT_FALSE(ReadDefinition(kivo::test::homeFolder() + "/None.K00", d));
}

// Damaged definitions: each case damages the golden file and says what the check reports and
// how the record it gives back reads.
struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reported;                       // part of the problem line
    std::function<void(const TDBDefinition&)> expect;
};

class DefinitionDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DefinitionDamage, IsReportedAndMadeHarmless)
{
    const QByteArray golden = currentGolden();
    Bytes b(golden.size());
    for (int i = 0; i < golden.size(); ++i)
        b.u8(i, static_cast<std::uint8_t>(golden[i]));
    GetParam().damage(b);
    const QString path = writeFile("Damaged.K00", b.bytes());
    TDBDefinition d;
    QStringList problems;
    ASSERT_TRUE(ReadDefinition(path, d, &problems));
    ASSERT_FALSE(problems.isEmpty());
    EXPECT_TRUE(problems.join('\n').contains(QLatin1String(GetParam().reported))) << problems.join('\n').toStdString();
    GetParam().expect(d);
    // Whatever was damaged, every role names a selected entry or none.
    for (int r = 0; r < kRoleSlots; ++r) {
        const int i = d.RoleField[r];
        EXPECT_TRUE(i == -1 || (i >= 0 && i < 49 && d.Fields[i].Selected == 1)) << r;
    }
}

const DamageCase kDamageCases[] = {
    {"NameLengthBeyondRoom", [](Bytes& b) { b.u8(entryAt(2), 200); }, "name length 200 exceeds 32",
     [](const TDBDefinition& d) { EXPECT_EQ(d.Fields[2].Name.size(), 32); }},
    {"DisplayNameLengthBeyondRoom", [](Bytes& b) { b.u8(entryAt(0) + 34, 255); }, "display name length 255",
     [](const TDBDefinition& d) { EXPECT_EQ(d.Fields[0].DisplayName.size(), 32); }},
    {"ModeNameLengthBeyondRoom", [](Bytes& b) { b.u8(16640, 99); }, "Mode entry 0: name length 99",
     [](const TDBDefinition& d) { EXPECT_EQ(d.Modes[0].Name.size(), 20); }},
    {"RoleIndexBeyondTheEntries", [](Bytes& b) { b.i32(16472 + 4 * frStart, 60); }, "outside 0 .. 48",
     [](const TDBDefinition& d) { EXPECT_EQ(d.RoleField[frStart], -1); }},
    {"NegativeRoleIndex", [](Bytes& b) { b.i32(16472 + 4 * frStop, -7); }, "Role 3 names field entry -7",
     [](const TDBDefinition& d) { EXPECT_EQ(d.RoleField[frStop], -1); }},
    {"RoleOnAnUnusedEntry", [](Bytes& b) { b.i32(16472 + 4 * frLocation, 10); }, "which describes no field",
     [](const TDBDefinition& d) { EXPECT_EQ(d.roleEntry(frLocation), nullptr); }},
    {"UnusedRoleSlotInUse", [](Bytes& b) { b.i32(16472 + 4 * 19, 2).i32(16556 + 4 * 20, 3); }, "Role slot 19 is unused",
     [](const TDBDefinition& d) {
         EXPECT_EQ(d.RoleField[19], -1);
         EXPECT_EQ(d.RoleFormat[20], -1);
     }},
    {"EntryRoleNoRole", [](Bytes& b) { b.i32(entryAt(2) + 332, 99); }, "role 99 is no role",
     [](const TDBDefinition& d) { EXPECT_EQ(d.Fields[2].Role, frNone); }},
    {"SlotAndEntryDisagree", [](Bytes& b) { b.i32(16472 + 4 * frLocation, 2); }, "whose own role is -1",
     [](const TDBDefinition& d) { EXPECT_EQ(d.roleFieldName(frLocation), "STATION"); }},
    {"EmptyNameSelected", [](Bytes& b) { b.u8(entryAt(1), 0); }, "is no field name",
     [](const TDBDefinition& d) {
         EXPECT_EQ(d.Fields[1].Selected, 0);
         EXPECT_EQ(d.RoleField[frMode], -1);
         EXPECT_EQ(d.SelectedCount, 2);
     }},
    {"ControlCharacterInName", [](Bytes& b) { b.u8(entryAt(2) + 3, '\n'); }, "is no field name",
     [](const TDBDefinition& d) { EXPECT_EQ(d.Fields[2].Selected, 0); }},
    {"SameFieldTwice", [](Bytes& b) { b.str(entryAt(2), "freq"); }, "described twice",
     [](const TDBDefinition& d) {
         EXPECT_EQ(d.Fields[2].Selected, 0);
         EXPECT_EQ(d.Fields[0].Selected, 1);
     }},
    {"ModeCodeBeyondTheModes", [](Bytes& b) { b.u8(16640 + 21, 40); }, "mode code 40 is no mode",
     [](const TDBDefinition& d) { EXPECT_EQ(d.Modes[0].ModeCode, 0); }},
    {"NegativeWidth", [](Bytes& b) { b.i32(entryAt(1) + 68, -5); }, "width -5 is negative",
     [](const TDBDefinition& d) { EXPECT_EQ(d.Fields[1].Width, 0); }},
    {"SelectedCountWrong", [](Bytes& b) { b.i32(4, 40); }, "SelectedCount is 40",
     [](const TDBDefinition& d) { EXPECT_EQ(d.SelectedCount, 3); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, DefinitionDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Definition, ASoundFileHasNoProblems)
{
    TDBDefinition d;
    QStringList problems;
    ASSERT_TRUE(ReadDefinition(writeFile("Sound.K00", currentGolden()), d, &problems));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    ASSERT_TRUE(ReadDefinition(writeFile("Upgraded.K00", upgradedGolden()), d, &problems));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

TEST(DefinitionUpgrade, ALongerFileOfTheCurrentLayoutIsReadAsItIsAndItsTailNoted)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"a few bytes behind", currentGolden() + QByteArray("\r\n\x1a", 3)},
        {"a block of zeros behind", currentGolden() + QByteArray(512, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeFile("Longer.K00", c.bytes);
        QStringList notes;
        EXPECT_TRUE(UpgradeDefinitionFile(path, &notes));
        EXPECT_EQ(readFile(path), c.bytes);
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes[0].contains(QString::number(c.bytes.size() - 17080))) << notes[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(path + ".bak"));
        TDBDefinition d;
        QStringList problems;
        ASSERT_TRUE(ReadDefinition(path, d, &problems));
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        EXPECT_EQ(d.RoleFormat[frFrequency], 1);
        EXPECT_EQ(d.RoleFormat[frStart], -1);
        EXPECT_EQ(d.Modes[1].Name, "USB");
        EXPECT_EQ(d.Modes[1].ModeCode, 5);
        QFile::remove(path);
    }
}

TEST(DefinitionUpgrade, AnOlderFileWithBytesBehindIsStillConverted)
{
    QByteArray b = oldGolden(17100);
    b.replace(17000, 100, QByteArray(100, 'Z'));
    const QString path = writeFile("OlderLonger.K00", b);
    EXPECT_TRUE(UpgradeDefinitionFile(path));
    EXPECT_EQ(readFile(path), upgradedGolden());
    EXPECT_EQ(readFile(path + ".bak"), b);
}

TEST(DefinitionBackup, EveryConversionOrRewriteKeepsANumberedCopyOfTheFileBefore)
{
    const QString path = writeFile("Kept.K00", oldGolden());
    ASSERT_TRUE(UpgradeDefinitionFile(path));
    EXPECT_EQ(readFile(path + ".bak"), oldGolden());

    TDBDefinition d;
    ASSERT_TRUE(ReadDefinition(path, d));
    WriteDefinition(path, d); // the same bytes: nothing written, no copy
    EXPECT_FALSE(QFileInfo::exists(path + ".bak.1"));

    d.Modes[0].Name = "AMN";
    WriteDefinition(path, d);
    EXPECT_EQ(readFile(path + ".bak"), oldGolden());
    EXPECT_EQ(readFile(path + ".bak.1"), upgradedGolden());
    d.Modes[0].Name = "AMW";
    WriteDefinition(path, d);
    TDBDefinition before;
    ASSERT_TRUE(ReadDefinition(path + ".bak.2", before));
    EXPECT_EQ(before.Modes[0].Name, "AMN");
    // A new file has nothing to keep.
    WriteDefinition(path + ".new", d);
    EXPECT_FALSE(QFileInfo::exists(path + ".new.bak"));
}

TEST(DefinitionBackup, ANameAlreadyTakenIsPassedOver)
{
    const QString path = writeFile("Locked.K00", oldGolden());
    QDir home(kivo::test::homeFolder());
    ASSERT_TRUE(home.mkdir("Locked.K00.bak"));
    ASSERT_TRUE(UpgradeDefinitionFile(path));
    EXPECT_EQ(readFile(path + ".bak.1"), oldGolden()); // the folder's name was passed over
}
