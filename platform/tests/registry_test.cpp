#include "platform/registry/registry.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <chrono>
#include <functional>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivo::registry;

namespace {

const KeyPath kConfig("Software\\Halvex\\Kivo4\\Config");
const KeyPath kRoot("Software\\Halvex\\Kivo4");

enum class Store { Memory, UserFile };

class RegistryTest : public testing::TestWithParam<Store> {
protected:
    RegistryTest()
        : reg(GetParam() == Store::Memory ? makeMemoryBackend() : makeUserBackend())
    {
    }
    Registry reg;
};

std::string storeName(const testing::TestParamInfo<Store>& info)
{
    return info.param == Store::Memory ? "Memory" : "UserFile";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(BothStores, RegistryTest, testing::Values(Store::Memory, Store::UserFile), storeName);

TEST_P(RegistryTest, AFreshStoreHasNoKeysAndOpeningForReadingGivesNothing)
{
    EXPECT_FALSE(reg.keyExists(kConfig));
    EXPECT_FALSE(reg.openKeyReadOnly(kConfig).has_value());
    EXPECT_FALSE(reg.keyExists(kConfig)) << "opening for reading must not create the key";
    EXPECT_TRUE(reg.subKeyNames(kRoot).isEmpty());
}

TEST_P(RegistryTest, OpeningForWritingCreatesTheKeyAndTheKeysAboveItEvenWithoutValues)
{
    auto key = reg.openKey(kRoot.child("Receivers").child("Installed"), true);
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->exists());
    EXPECT_TRUE(reg.keyExists("Software\\Halvex\\Kivo4\\Receivers\\Installed"));
    EXPECT_TRUE(reg.keyExists("Software\\Halvex\\Kivo4\\Receivers"));
    EXPECT_TRUE(reg.keyExists("Software\\Halvex"));
    EXPECT_TRUE(key->valueNames().isEmpty());
    EXPECT_FALSE(key->valueExists("Name"));
    EXPECT_EQ(reg.subKeyNames(kRoot), QStringList{"Receivers"});
}

TEST_P(RegistryTest, TypedValuesRoundTrip)
{
    auto key = reg.openKey(kConfig, true);
    ASSERT_TRUE(key);
    const QByteArray bytes = QByteArray::fromHex("00ff10203040506070");
    key->writeString("User Folder", "/home/ann/.local/share/Halvex/Kivo4/");
    key->writeString("Empty", "");
    key->writeString("At Sign", "@String(not special)");
    key->writeInteger("Status Bar Color", 12120);
    key->writeInteger("Negative", -999);
    key->writeBool("Error Log Enabled", true);
    key->writeFloat("Last Web Update Time", 45000.75);
    key->writeBinary("Blob", bytes);
    key->writeBinary("Zeros", QByteArray(1520, '\0'));

    auto again = reg.openKeyReadOnly(kConfig);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->readString("User Folder"), "/home/ann/.local/share/Halvex/Kivo4/");
    EXPECT_TRUE(again->valueExists("Empty"));
    EXPECT_EQ(again->readString("Empty"), "");
    EXPECT_EQ(again->readString("At Sign"), "@String(not special)");
    EXPECT_EQ(again->readInteger("Status Bar Color"), 12120);
    EXPECT_EQ(again->readInteger("Negative"), -999);
    EXPECT_TRUE(again->readBool("Error Log Enabled"));
    EXPECT_DOUBLE_EQ(again->readDateTime("Last Web Update Time"), 45000.75);
    EXPECT_EQ(again->readBinary("Blob", 9), bytes);
    EXPECT_EQ(again->readBinary("Zeros", 1520), QByteArray(1520, '\0'));
    EXPECT_EQ(again->valueType("Status Bar Color"), ValueType::Integer);
    EXPECT_EQ(again->valueType("Blob"), ValueType::Binary);
    EXPECT_EQ(again->valueType("User Folder"), ValueType::String);
    EXPECT_EQ(again->dataSize("Blob"), 9);
    EXPECT_EQ(again->dataSize("Status Bar Color"), 4);
    EXPECT_EQ(again->dataSize("Missing"), -1);
}

TEST_P(RegistryTest, AnyNonZeroNumberReadsAsTrue)
{
    auto key = reg.openKey(kConfig, true);
    key->writeInteger("Flag", 7);
    EXPECT_TRUE(key->readBool("Flag"));
    key->writeInteger("Flag", 0);
    EXPECT_FALSE(key->readBool("Flag"));
}

TEST_P(RegistryTest, MissingValuesAndWrongTypes)
{
    auto key = reg.openKey(kConfig, true);
    key->writeString("Text", "12120");
    key->writeInteger("Number", 5);
    key->writeBinary("Four", QByteArray(4, '\1'));

    struct Case {
        const char* what;
        std::function<void()> read;
        bool raises;
    };
    const std::vector<Case> cases = {
        {"missing text reads empty", [&] { EXPECT_EQ(key->readString("Nope"), ""); }, false},
        {"missing binary reads empty", [&] { EXPECT_TRUE(key->readBinary("Nope", 16).isEmpty()); }, false},
        {"missing number", [&] { key->readInteger("Nope"); }, true},
        {"missing flag", [&] { key->readBool("Nope"); }, true},
        {"missing date-time", [&] { key->readDateTime("Nope"); }, true},
        {"number read from text", [&] { key->readInteger("Text"); }, true},
        {"text read from number", [&] { key->readString("Number"); }, true},
        {"binary read from number", [&] { key->readBinary("Number", 16); }, true},
        {"binary larger than the buffer", [&] { key->readBinary("Four", 3); }, true},
        {"date-time of 4 bytes", [&] { key->readDateTime("Four"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.raises)
            EXPECT_THROW(c.read(), RegistryError);
        else
            EXPECT_NO_THROW(c.read());
    }
    // Binary data shorter than the buffer is read as it is.
    EXPECT_EQ(key->readBinary("Four", 16).size(), 4);
}

TEST_P(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    auto key = reg.openKey("Software\\Halvex\\Kivo4\\Config", true);
    key->writeString("User Folder", "/a/");
    auto other = reg.openKeyReadOnly("SOFTWARE\\halvex\\KIVO4\\config");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->readString("user folder"), "/a/");
    other->writeString("USER FOLDER", "/b/");
    EXPECT_EQ(key->valueNames(), QStringList{"User Folder"});
    EXPECT_EQ(key->readString("User Folder"), "/b/");
    EXPECT_EQ(reg.subKeyNames("Software\\Halvex\\Kivo4"), QStringList{"Config"});
}

TEST_P(RegistryTest, NamesWithSlashesBackslashesAndPercentSignsAreKeptIntact)
{
    const KeyPath installed = kRoot.child("Receivers").child("Installed");
    const QStringList names = {"R8B / shack", "FT\\2000", "100% mine", "%2F"};
    for (const QString& name : names) {
        auto key = reg.openKey(installed.child(name), true);
        ASSERT_TRUE(key);
        key->writeString("Name", name);
        key->writeString("Port/Path", "a\\b");
    }
    QStringList listed = reg.subKeyNames(installed);
    listed.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(listed, expected);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        auto key = reg.openKeyReadOnly(installed.child(name));
        ASSERT_TRUE(key);
        EXPECT_EQ(key->readString("Name"), name);
        EXPECT_EQ(key->readString("Port/Path"), "a\\b");
        EXPECT_TRUE(key->subKeyNames().isEmpty()) << "a separator inside a name must not make a level";
    }
    // The same text as a path is a different key: there the backslash separates.
    EXPECT_FALSE(reg.keyExists(installed.child("FT").child("2000")));
}

TEST_P(RegistryTest, DeletingATreeRemovesItsValuesAndSubkeysButNotItsParent)
{
    reg.openKey(kConfig, true)->writeString("User Folder", "/x/");
    reg.openKey(kRoot.child("Config").child("Location"), true)->writeInteger("Home Lat", 51);
    reg.openKey(kRoot.child("Receivers").child("Installed").child("R8"), true);
    reg.openKey("Software\\Halvex\\Other", true)->writeString("Keep", "me");

    EXPECT_TRUE(reg.deleteKey(kRoot));
    EXPECT_FALSE(reg.keyExists(kRoot));
    EXPECT_FALSE(reg.keyExists(kConfig));
    EXPECT_FALSE(reg.keyExists("Software\\Halvex\\Kivo4\\Receivers\\Installed"));
    EXPECT_TRUE(reg.keyExists("Software\\Halvex"));
    EXPECT_EQ(reg.openKeyReadOnly("Software\\Halvex\\Other")->readString("Keep"), "me");
    EXPECT_FALSE(reg.deleteKey(kRoot)) << "a second delete finds nothing";

    // The tree can be built again.
    reg.openKey(kConfig, true)->writeInteger("CPU Speed", 1000);
    EXPECT_EQ(reg.openKeyReadOnly(kConfig)->readInteger("CPU Speed"), 1000);
}

TEST_P(RegistryTest, ReplacingAKeyPutsTheNewContentsInPlaceOfEverythingItHeld)
{
    const KeyPath installed = kRoot.child("Receivers").child("Installed");
    reg.openKey(installed.child("OLD"), true)->writeInteger("Port", 1);
    reg.openKey(installed, true)->writeString("Stray", "value");
    reg.openKey(kRoot.child("Receivers").child("Assigned"), true)->writeString("Name", "OLD");

    KeyContents r8;
    r8.values = {{"ClassID", Value::fromString("{X}")}, {"Port", Value::fromInteger(2)}};
    KeyContents contents;
    contents.subKeys = {{"R8/B", r8}, {"Empty", {}}};
    reg.replaceKey(kRoot.child("receivers").child("installed"), contents);

    EXPECT_EQ(reg.subKeyNames(installed), (QStringList{"Empty", "R8/B"}));
    EXPECT_TRUE(reg.openKeyReadOnly(installed)->valueNames().isEmpty());
    EXPECT_EQ(reg.openKeyReadOnly(installed.child("r8/b"))->readInteger("Port"), 2);
    EXPECT_EQ(reg.openKeyReadOnly(installed.child("R8/B"))->readString("ClassID"), "{X}");
    EXPECT_TRUE(reg.keyExists(installed.child("Empty")));
    EXPECT_EQ(reg.openKeyReadOnly(kRoot.child("Receivers").child("Assigned"))->readString("Name"), "OLD") << "siblings stay";

    reg.replaceKey(installed, {});
    EXPECT_TRUE(reg.keyExists(installed));
    EXPECT_TRUE(reg.subKeyNames(installed).isEmpty());
}

TEST_P(RegistryTest, DeletingAValueLeavesTheKey)
{
    auto key = reg.openKey(kConfig, true);
    key->writeInteger("Status Bar Color", 1);
    EXPECT_TRUE(key->deleteValue("status bar color"));
    EXPECT_FALSE(key->valueExists("Status Bar Color"));
    EXPECT_TRUE(reg.keyExists(kConfig));
    EXPECT_FALSE(key->deleteValue("Status Bar Color"));
}

TEST_P(RegistryTest, TheUnnamedValueOfAKeyIsAValueLikeAnyOther)
{
    auto key = reg.openKey(kConfig, true);
    key->writeString("", "default");
    key->writeString("Named", "n");
    EXPECT_EQ(key->readString(""), "default");
    QStringList names = key->valueNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"", "Named"}));
}

// A key asked for in any case is found under the spelling it was made with, each time it is
// asked for; where two stored names differ only in case, the one spelled as asked comes first,
// else the first in order.
TEST_P(RegistryTest, KeysAreFoundInAnyCaseUnderTheirStoredSpelling)
{
    const QStringList receivers = {"Software", "Halvex", "Kivo4", "Receivers"};
    reg.openKey(kConfig, true)->writeString("User Folder", "/a/");
    reg.openKey(kRoot.child("Receivers").child("Installed").child("R8B / shack"), true);
    // Two spellings of one name, as a hand-edited file or an older program may leave them.
    reg.backend().createKey(QStringList(receivers) << "Radio");
    reg.backend().createKey(QStringList(receivers) << "RADIO");

    struct Case {
        const char* asked;
        const char* found; // nullptr: no such key
    };
    const Case cases[] = {
        {"Software\\Halvex\\Kivo4\\Config", "Software\\Halvex\\Kivo4\\Config"},
        {"SOFTWARE\\halvex\\KiVo4\\cONFIG", "Software\\Halvex\\Kivo4\\Config"},
        {"software\\halvex\\kivo4\\receivers\\INSTALLED\\r8b / SHACK", "Software\\Halvex\\Kivo4\\Receivers\\Installed\\R8B / shack"},
        {"Software\\Halvex\\Kivo4\\Receivers\\Radio", "Software\\Halvex\\Kivo4\\Receivers\\Radio"},
        {"Software\\Halvex\\Kivo4\\Receivers\\RADIO", "Software\\Halvex\\Kivo4\\Receivers\\RADIO"},
        {"software\\halvex\\kivo4\\receivers\\radio", "Software\\Halvex\\Kivo4\\Receivers\\RADIO"},
        {"Software\\Halvex\\Kivo4\\Config\\Location", nullptr},
        {"Software\\Halvex\\Kivo5\\Config", nullptr},
        {"Software\\Halvex\\Kivo4\\Receivers\\Radio\\Config", nullptr},
        {"Config", nullptr},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            const auto key = reg.openKeyReadOnly(c.asked);
            EXPECT_EQ(key.has_value(), c.found != nullptr) << c.asked << " round " << round;
            EXPECT_EQ(reg.keyExists(c.asked), c.found != nullptr) << c.asked << " round " << round;
            if (key && c.found)
                EXPECT_EQ(key->path().toString(), c.found) << c.asked << " round " << round;
        }
    }
    EXPECT_EQ(reg.openKeyReadOnly("software\\HALVEX\\kivo4\\config")->readString("USER FOLDER"), "/a/");
    // A key made in another case below existing keys takes their spelling above its own name.
    reg.openKey("SOFTWARE\\HALVEX\\KIVO4\\Servers", true);
    EXPECT_EQ(reg.subKeyNames(kRoot), (QStringList{"Config", "Receivers", "Servers"}));
    EXPECT_EQ(reg.openKeyReadOnly("software\\halvex\\kivo4\\servers")->path().toString(), "Software\\Halvex\\Kivo4\\Servers");
}

// A key deleted and made again in another spelling is found in the new spelling, with its new
// values and subkeys only, whether the change is stored at once or held in a batch.
TEST_P(RegistryTest, AKeyDeletedAndMadeAgainInAnotherSpellingIsFoundInTheNewOne)
{
    for (const bool batched : {false, true}) {
        reg.deleteKey(kRoot);
        reg.openKey(kConfig, true)->writeString("User Folder", "/old/");
        reg.openKey(kConfig.child("Location"), true)->writeInteger("Home Lat", 51);
        // Asked for before the change, so that what the store found then is at hand.
        const auto location = reg.openKeyReadOnly("software\\halvex\\kivo4\\CONFIG\\location");
        ASSERT_TRUE(location) << batched;
        ASSERT_EQ(reg.subKeyNames(kRoot), QStringList{"Config"}) << batched;
        {
            std::optional<WriteBatch> batch;
            if (batched)
                batch.emplace(reg);
            // Read again once the change has begun (in a batch, from what the batch read).
            reg.openKey(kConfig, true)->writeString("User Folder", "/mid/");
            ASSERT_EQ(location->readInteger("home lat"), 51) << batched;
            EXPECT_TRUE(reg.deleteKey("SOFTWARE\\HALVEX\\KIVO4\\CONFIG")) << batched;
            EXPECT_FALSE(reg.keyExists(kConfig.child("Location"))) << batched;
            EXPECT_FALSE(location->exists()) << batched;
            EXPECT_TRUE(location->valueNames().isEmpty()) << batched;
            reg.backend().createKey({"Software", "Halvex", "Kivo4", "CONFIG"});
            reg.openKey("software\\halvex\\kivo4\\config", true)->writeString("user folder", "/new/");
            const auto key = reg.openKeyReadOnly(kConfig);
            ASSERT_TRUE(key) << batched;
            EXPECT_EQ(key->path().toString(), "Software\\Halvex\\Kivo4\\CONFIG") << batched;
            EXPECT_EQ(key->valueNames(), QStringList{"user folder"}) << batched;
            EXPECT_EQ(key->readString("User Folder"), "/new/") << batched;
            EXPECT_FALSE(reg.openKeyReadOnly(kConfig.child("Location"))) << batched;
            EXPECT_EQ(reg.subKeyNames(kRoot), QStringList{"CONFIG"}) << batched;
            if (batch)
                EXPECT_TRUE(batch->store());
        }
        EXPECT_EQ(reg.openKeyReadOnly(kConfig)->path().toString(), "Software\\Halvex\\Kivo4\\CONFIG") << batched;
        EXPECT_TRUE(reg.subKeyNames(kConfig).isEmpty()) << batched;
    }
}

TEST(KeyPath, BackslashesSeparateNamesAndChildNamesAreWhole)
{
    EXPECT_EQ(KeyPath("Software\\Halvex\\\\Kivo4\\").names(), (QStringList{"Software", "Halvex", "Kivo4"}));
    EXPECT_EQ(KeyPath("A").child("B\\C").names(), (QStringList{"A", "B\\C"}));
    EXPECT_EQ(KeyPath("A\\B").parent(), KeyPath("A"));
    EXPECT_EQ(KeyPath("A\\B").toString(), "A\\B");
}

// ---------------------------------------------------------------------------------------------
// The per-user file itself

TEST(RegistryUserFile, TheTreeLivesInTheUsersConfigurationFolder)
{
    Registry reg(makeUserBackend());
    reg.openKey(kConfig, true)->writeString("User Folder", "/x/");
    const QString file = kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini";
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

TEST(RegistryUserFile, ReadingLeavesNoTrace)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, kivo::test::homeFolder() + "/etc-xdg");
    Registry reg(makeUserBackend());
    EXPECT_FALSE(reg.keyExists(kConfig));
    EXPECT_FALSE(reg.openKeyReadOnly(kConfig));
    EXPECT_FALSE(QFileInfo::exists(kivo::test::homeFolder() + "/.config/Halvex"));
    EXPECT_FALSE(Registry::localMachine().keyExists("SOFTWARE\\Microsoft\\OLE"));
    EXPECT_FALSE(QFileInfo::exists(kivo::test::homeFolder() + "/etc-xdg"));
}

TEST(RegistryUserFile, AFileThatCannotBeWrittenIsReportedByTheBackendAndNothingIsRaised)
{
    // A folder where the file should be: no write can succeed, whoever runs the test.
    QDir().mkpath(kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini");
    auto backend = makeUserBackend();
    Registry reg(backend);
    EXPECT_NO_THROW(reg.openKey(kConfig, true)->writeInteger("CPU Speed", 1));
    EXPECT_FALSE(backend->lastWriteOk());
}

TEST(RegistryUserFile, AReplacementThatCannotBeWrittenRaises)
{
    QDir().mkpath(kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini");
    Registry reg(makeUserBackend());
    EXPECT_THROW(reg.replaceKey(kConfig, {}), RegistryWriteError);
}

TEST(RegistryUserFile, AFullDiskKeepsTheSettingsAsTheyWereAndIsReported)
{
    auto backend = makeUserBackend();
    Registry reg(backend);
    reg.openKey(kConfig, true)->writeString("User Folder", "/home/listener/kivo4/");
    reg.openKey(kConfig, true)->writeInteger("CPU Speed", 1400);
    const QString file = kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini";
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();
    {
        // No file may grow: Qt's own writer fails part way through the new settings file.
        kivo::test::FileSizeLimit full(1);
        ASSERT_TRUE(full.ok());
        reg.openKey(kConfig, true)->writeString("Home", "Lisbon");
        EXPECT_FALSE(backend->lastWriteOk());
        EXPECT_THROW(reg.replaceKey(kConfig, {}), RegistryWriteError);
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList({"Kivo4.ini*"}, QDir::Files),
              (QStringList{"Kivo4.ini", "Kivo4.ini.flock"}));
}

// A disk nearly full, as a listener's may be: a few kilobytes left on a small file system of
// its own that holds the settings folder. Whatever way the change comes (one long value, a
// batch, a replaced key, a batch lent to the plug-ins), a change that does not fit leaves the
// settings file byte for byte as it was, the failure is reported, nothing is left beside the
// file, and nothing is written when the program's settings objects go; a change that fits is
// stored.
namespace {

enum class ChangeWay { OneValue, Batch, ReplacedKey, LentBatch };

struct PartialSpaceCase {
    const char* name;
    unsigned freeKilobytes;
    ChangeWay way;
    bool fits;
};

const PartialSpaceCase kPartialSpaceCases[] = {
    {"one long value, no room", 0, ChangeWay::OneValue, false},
    {"one long value, 4 KB left", 4, ChangeWay::OneValue, false},
    {"one long value, 8 KB left", 8, ChangeWay::OneValue, false},
    {"batch, 4 KB left", 4, ChangeWay::Batch, false},
    {"batch, 8 KB left", 8, ChangeWay::Batch, false},
    {"replaced key, 4 KB left", 4, ChangeWay::ReplacedKey, false},
    {"lent batch, 8 KB left", 8, ChangeWay::LentBatch, false},
    {"one long value, room enough", 32, ChangeWay::OneValue, true},
    {"batch, room enough", 32, ChangeWay::Batch, true},
};

// Some 6 KB of settings: receivers with their ports and folders, as a listener's file holds.
void writeListenersSettings(Registry& reg)
{
    WriteBatch batch(reg);
    for (int r = 1; r <= 16; ++r) {
        auto key = reg.openKey(kRoot.child("Receivers").child(QStringLiteral("Receiver %1").arg(r)), true);
        key->writeString("Driver", QStringLiteral("kivo4drv_r%1.so").arg(r));
        key->writeInteger("Port", r);
        key->writeString("Folder", QStringLiteral("/home/listener/kivo4/receivers/receiver-%1/").arg(r));
        key->writeString("Assignment", QStringLiteral("Memory bank %1, scan list Europe %1").arg(r));
    }
    reg.openKey(kConfig, true)->writeString("User Folder", "/home/listener/kivo4/");
    ASSERT_TRUE(batch.store());
}

// The text of a value as a fresh read of the file finds it; "<no key>" when the key is gone.
QString freshlyRead(const KeyPath& key, const QString& name)
{
    const auto k = Registry(makeUserBackend()).openKeyReadOnly(key);
    return k ? k->readString(name) : QStringLiteral("<no key>");
}

QStringList settingsFolderEntries()
{
    return QDir(kivo::test::homeFolder() + "/.config/Halvex")
        .entryList({"Kivo4.ini*"}, QDir::Files | QDir::Hidden | QDir::System);
}

class RegistryPartialSpace : public testing::TestWithParam<PartialSpaceCase> {};

} // namespace

TEST_P(RegistryPartialSpace, AChangeThatDoesNotFitLeavesTheSettingsFileByteForByte)
{
    const PartialSpaceCase& c = GetParam();
    kivo::test::SmallFileSystem disk(kivo::test::homeFolder() + "/.config/Halvex", 64);
    if (!disk.ok())
        GTEST_SKIP() << "no small file system here: " << disk.whyNot().toStdString();
    const QString file = kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini";
    const QString longValue = QString(4096, u'x');
    QByteArray old;
    {
        Registry reg(makeUserBackend());
        writeListenersSettings(reg);
        if (HasFatalFailure())
            return;
        old = kivo::test::fileContents(file);
        ASSERT_GT(old.size(), 5000);
        ASSERT_TRUE(disk.leaveFree(c.freeKilobytes)) << disk.freeKilobytes() << " KB free";

        auto backend = makeUserBackend();
        Registry mine(backend);
        bool stored = false;
        switch (c.way) {
        case ChangeWay::OneValue:
            mine.openKey(kConfig, true)->writeString("Notes", longValue);
            stored = backend->lastWriteOk();
            break;
        case ChangeWay::Batch: {
            WriteBatch batch(mine);
            mine.openKey(kConfig, true)->writeString("Notes", longValue);
            mine.openKey(kRoot.child("Receivers").child("Receiver 1"), true)->writeInteger("Port", 9);
            stored = batch.store();
            break;
        }
        case ChangeWay::ReplacedKey:
            try {
                mine.replaceKey(kConfig, {{{"Notes", Value::fromString(longValue)}}, {}});
                stored = true;
            } catch (const RegistryWriteError&) {
                stored = false;
            }
            break;
        case ChangeWay::LentBatch: {
            auto plugin = makeUserBackend();
            backend->beginBatch();
            backend->lendBatch();
            Registry(plugin).openKey(kConfig, true)->writeString("Notes", longValue);
            stored = backend->endBatch();
            break;
        }
        }
        EXPECT_EQ(stored, c.fits);
        EXPECT_EQ(backend->lastWriteOk(), c.fits);
        // This program reads the file as it is.
        EXPECT_EQ(freshlyRead(kConfig, "Notes"), c.fits ? longValue : "");
    }
    // Every settings object of the program has gone (the settings library writes what it holds
    // as one goes).
    if (c.fits) {
        EXPECT_NE(kivo::test::fileContents(file), old);
    } else {
        EXPECT_EQ(kivo::test::fileContents(file), old);
        EXPECT_EQ(disk.freeKilobytes(), c.freeKilobytes) << "something was left on the disk";
    }
    EXPECT_EQ(settingsFolderEntries(), (QStringList{"Kivo4.ini", "Kivo4.ini.flock"}));
    EXPECT_EQ(freshlyRead(kRoot.child("Receivers").child("Receiver 16"), "Folder"),
              "/home/listener/kivo4/receivers/receiver-16/");
    const auto receiver = Registry(makeUserBackend()).openKeyReadOnly(kRoot.child("Receivers").child("Receiver 1"));
    ASSERT_TRUE(receiver.has_value());
    EXPECT_EQ(receiver->readInteger("Port"), c.fits && c.way == ChangeWay::Batch ? 9 : 1);
}

INSTANTIATE_TEST_SUITE_P(NearlyFullDisk, RegistryPartialSpace, testing::ValuesIn(kPartialSpaceCases),
                         [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

// A value written again as it is stored leaves the file untouched; any other value, or the
// same text as another type, is written.
TEST(RegistryUserFile, AValueWrittenAgainUnchangedLeavesTheFileAsItIs)
{
    struct Case {
        const char* what;
        std::function<void(Registry&)> write;
        bool rewritesTheFile;
    };
    const auto config = [](Registry& reg) { return reg.openKey(kConfig, true); };
    const Case cases[] = {
        {"the same text", [&](Registry& r) { config(r)->writeString("User Folder", "/home/listener/kivo4/"); }, false},
        {"the same number", [&](Registry& r) { config(r)->writeInteger("CPU Speed", 1400); }, false},
        {"the same bytes", [&](Registry& r) { config(r)->writeBinary("Position", QByteArray("\x01\x00\x02", 3)); }, false},
        {"another text", [&](Registry& r) { config(r)->writeString("User Folder", "/home/listener/kivo5/"); }, true},
        {"another number", [&](Registry& r) { config(r)->writeInteger("CPU Speed", 1401); }, true},
        {"the number's text", [&](Registry& r) { config(r)->writeString("CPU Speed", "1400"); }, true},
        {"a new value", [&](Registry& r) { config(r)->writeInteger("Buffers", 3); }, true},
        {"a new key's value",
         [](Registry& r) { r.openKey(KeyPath("Software\\Halvex\\Kivo4\\Config\\Audio"), true)->writeInteger("CPU Speed", 1400); },
         true},
        {"the key made again", [](Registry& r) { r.createKey(KeyPath("SOFTWARE\\Halvex\\Kivo4\\config")); }, false},
        {"a new key", [](Registry& r) { r.createKey(KeyPath("Software\\Halvex\\Kivo4\\Config\\Audio")); }, true},
    };
    const QString file = kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini";
    const auto stamp = [&file] {
        struct stat st {};
        ::stat(QFile::encodeName(file).constData(), &st);
        return std::pair{st.st_ino, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    };
    for (const Case& c : cases) {
        QFile::remove(file);
        auto backend = makeUserBackend();
        Registry reg(backend);
        {
            auto k = reg.openKey(kConfig, true);
            k->writeString("User Folder", "/home/listener/kivo4/");
            k->writeInteger("CPU Speed", 1400);
            k->writeBinary("Position", QByteArray("\x01\x00\x02", 3));
        }
        const auto before = stamp();
        c.write(reg);
        EXPECT_TRUE(backend->lastWriteOk()) << c.what;
        EXPECT_EQ(stamp() != before, c.rewritesTheFile) << c.what;
    }
}

// The writes of a batch are read back at once and reach the file in one write when it ends.
TEST_P(RegistryTest, ABatchIsReadBackAtOnceAndStoredWhenItEnds)
{
    const QString file = kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini";
    const auto fileText = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    reg.openKey(kConfig, true)->writeInteger("CPU Speed", 1400);
    const QByteArray before = fileText();
    {
        WriteBatch outer(reg);
        reg.openKey(kConfig, true)->writeString("Home", "Lisbon");
        {
            WriteBatch inner(reg);
            reg.openKey(kRoot.child("Receivers"), true)->writeInteger("Count", 2);
            EXPECT_TRUE(inner.store());
        }
        reg.deleteKey(kRoot.child("Receivers"));
        reg.openKey(kRoot.child("Receivers").child("R8"), true);
        auto config = reg.openKeyReadOnly(kConfig);
        ASSERT_TRUE(config);
        EXPECT_EQ(config->readString("Home"), "Lisbon");
        EXPECT_EQ(config->readInteger("CPU Speed"), 1400);
        EXPECT_EQ(reg.subKeyNames(kRoot.child("Receivers")), QStringList{"R8"});
        // Nothing is written before the outermost batch ends, even when the event loop runs
        // meanwhile (a splash window shown before the program's own loop runs does so).
        QCoreApplication::processEvents();
        EXPECT_EQ(fileText(), before);
        EXPECT_TRUE(outer.store());
    }
    EXPECT_TRUE(reg.backend().lastWriteOk());
    // Read as another program would.
    Registry again(GetParam() == Store::Memory ? std::shared_ptr<Backend>() : makeUserBackend());
    const Registry& check = GetParam() == Store::Memory ? reg : again;
    EXPECT_EQ(check.openKeyReadOnly(kConfig)->readString("Home"), "Lisbon");
    EXPECT_EQ(check.subKeyNames(kRoot.child("Receivers")), QStringList{"R8"});
    EXPECT_FALSE(check.openKeyReadOnly(kRoot.child("Receivers"))->valueExists("Count"));
}

// A batch whose write fails leaves the whole file as it was before the batch, and says so.
TEST(RegistryUserFile, ABatchThatCannotBeWrittenLeavesTheFileAsItWas)
{
    auto backend = makeUserBackend();
    Registry reg(backend);
    reg.openKey(kConfig, true)->writeString("User Folder", "/home/listener/kivo4/");
    const QString file = kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini";
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();
    {
        kivo::test::FileSizeLimit full(1);
        ASSERT_TRUE(full.ok());
        WriteBatch batch(reg);
        reg.openKey(kConfig, true)->writeString("Home", "Lisbon");
        reg.openKey(kRoot.child("Receivers").child("R8"), true)->writeInteger("Port", 3);
        EXPECT_FALSE(batch.store());
        EXPECT_FALSE(backend->lastWriteOk());
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    // This program reads the file as it is, not what the batch meant.
    EXPECT_EQ(reg.openKeyReadOnly(kConfig)->readString("Home"), "");
    EXPECT_FALSE(reg.keyExists(kRoot.child("Receivers")));
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList({"Kivo4.ini*"}, QDir::Files),
              (QStringList{"Kivo4.ini", "Kivo4.ini.flock"}));
}

namespace {

QByteArray userFileText()
{
    QFile f(kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether another program could take the write lock of the user's file now.
bool writeLockIsFree()
{
    const QByteArray lock = QFile::encodeName(kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini.flock");
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

// A program lends its batch to the plug-ins it loads, each with its own copy of the registry
// code (here: other backends on the same file): their writes, batched or not, are held in it,
// read back at once by every copy, and reach the file in the one write of the lender's batch.
// Meanwhile the file is not locked, so a copy that knows nothing of the lent batch never waits.
TEST(RegistryUserFile, ALentBatchHoldsTheWritesOfTheOtherCopiesUntilItIsStored)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    auto lender = makeUserBackend();
    Registry program(lender);
    Registry pluginA(makeUserBackend());
    Registry pluginB(makeUserBackend());
    program.openKey(kConfig, true)->writeInteger("CPU Speed", 1400);
    pluginA.openKey(kRoot.child("Receivers").child("Old"), true)->writeInteger("Port", 1);
    const QByteArray before = userFileText();

    lender->beginBatch();
    lender->lendBatch();
    pluginA.openKey(kConfig, true)->writeString("Home", "Lisbon");
    {
        WriteBatch own(pluginB);
        pluginB.openKey(kRoot.child("Receivers").child("R8"), true)->writeInteger("Port", 3);
        EXPECT_TRUE(own.store());
    }
    EXPECT_TRUE(pluginA.deleteKey(kRoot.child("Receivers").child("Old")));
    EXPECT_EQ(pluginB.openKeyReadOnly(kConfig)->readString("Home"), "Lisbon");
    EXPECT_EQ(pluginA.subKeyNames(kRoot.child("Receivers")), QStringList{"R8"});
    EXPECT_EQ(userFileText(), before);
    EXPECT_TRUE(writeLockIsFree());
    EXPECT_TRUE(lender->endBatch());

    // Read as another program would.
    Registry reader(makeUserBackend());
    EXPECT_EQ(reader.openKeyReadOnly(kConfig)->readString("Home"), "Lisbon");
    EXPECT_EQ(reader.openKeyReadOnly(kConfig)->readInteger("CPU Speed"), 1400);
    EXPECT_EQ(reader.subKeyNames(kRoot.child("Receivers")), QStringList{"R8"});
    EXPECT_EQ(reader.openKeyReadOnly(kRoot.child("Receivers").child("R8"))->readInteger("Port"), 3);

    // Taken back: a copy writes the file on its own again.
    const QByteArray stored = userFileText();
    pluginA.openKey(kConfig, true)->writeString("Home", "Porto");
    EXPECT_NE(userFileText(), stored);
    EXPECT_EQ(Registry(makeUserBackend()).openKeyReadOnly(kConfig)->readString("Home"), "Porto");
}

namespace {

// What a store answers about the keys below "Software\\Order": each key's stored path, subkeys,
// value names and existence, and the stored spelling that a lookup in capitals finds.
QStringList answersBelowOrder(const Registry& reg, const QList<KeyPath>& keys)
{
    QStringList answers;
    for (const KeyPath& key : keys) {
        const QString at = key.toString();
        answers << at + " exists " + (reg.keyExists(key) ? "yes" : "no");
        answers << at + " subkeys " + reg.subKeyNames(key).join('|');
        const auto opened = reg.openKeyReadOnly(key);
        answers << at + " values " + (opened ? opened->valueNames().join('|') : QString("-"));
        const auto upper = reg.openKeyReadOnly(KeyPath::fromNames(QStringList {key.names().mid(0, 1)} + [&] {
            QStringList rest;
            for (const QString& name : key.names().mid(1))
                rest << name.toUpper();
            return rest;
        }()));
        answers << at + " in capitals " + (upper ? upper->path().toString() : QString("-"));
    }
    return answers;
}

} // namespace

// A batch that makes keys and values one after the other (a registration) answers every question
// about the tree as the file then holds it: the subkeys and value names in the order a fresh
// read lists them (names that differ only in case, that sort around a separator, that hold
// escaped characters), whether the batch is the program's own or lent to the other copies, which
// each see the others' changes.
TEST(RegistryUserFile, ABatchAnswersAboutTheKeysItMakesAsAFreshReadOfItsWriteDoes)
{
    const KeyPath order("Software\\Order");
    struct Step {
        QStringList names; // below "Software\\Order"
        const char* value; // nullptr: the key only
    };
    const Step steps[] = {
        {{"b"}, "v"},
        {{"B"}, nullptr},
        {{"a"}, "V"},
        {{"a b"}, ""},
        {{"A"}, "%"},
        {{"a", "x"}, "a/b"},
        {{"a/b"}, nullptr},
        {{"a\\b", "deep", "deeper"}, "w"},
        {{"%41"}, "ÿ"},
        {{"\u00C4rger"}, "v"},
        {{"a"}, "v"},
        {{"a"}, "A b"},
        {{"a"}, ""},
        {{"z", "y"}, nullptr},
        {{"B", "c"}, "x\\y"},
    };
    QList<KeyPath> probes {KeyPath(), KeyPath("Software"), order};
    for (const Step& step : steps) {
        KeyPath key = order;
        for (const QString& name : step.names) {
            key = key.child(name);
            if (!probes.contains(key))
                probes << key;
        }
    }
    probes << order.child("missing") << order.child("a").child("missing");

    for (const bool lent : {false, true}) {
        SCOPED_TRACE(lent ? "lent batch" : "own batch");
        Registry(makeUserBackend()).deleteKey("Software");
        auto lender = makeUserBackend();
        Registry writer(lent ? makeUserBackend() : lender);
        Registry otherCopy(makeUserBackend());
        lender->beginBatch();
        if (lent)
            lender->lendBatch();
        QStringList last;
        for (const Step& step : steps) {
            KeyPath key = order;
            for (const QString& name : step.names)
                key = key.child(name);
            // Asked before and after each change, so that what the writer found is at hand.
            answersBelowOrder(writer, probes);
            if (step.value)
                writer.openKey(key, true)->writeString(step.value, "text");
            else
                writer.createKey(key);
            last = answersBelowOrder(writer, probes);
            // Another copy, which has kept nothing about the tree since this change.
            if (lent) {
                EXPECT_EQ(last, answersBelowOrder(otherCopy, probes)) << key.toString().toStdString();
            }
        }
        EXPECT_TRUE(lender->endBatch());
        EXPECT_EQ(last, answersBelowOrder(Registry(makeUserBackend()), probes));
    }
}

// When the lent batch's one write fails, the file stays as it was and the lender says so; the
// copies' writes had been taken at once.
TEST(RegistryUserFile, ALentBatchThatCannotBeWrittenLeavesTheFileAsItWas)
{
    auto lender = makeUserBackend();
    auto plugin = makeUserBackend();
    Registry(lender).openKey(kConfig, true)->writeString("User Folder", "/home/listener/kivo4/");
    const QByteArray before = userFileText();
    {
        kivo::test::FileSizeLimit full(1);
        ASSERT_TRUE(full.ok());
        lender->beginBatch();
        lender->lendBatch();
        Registry(plugin).openKey(kRoot.child("Receivers").child("R8"), true)->writeInteger("Port", 3);
        EXPECT_TRUE(plugin->lastWriteOk());
        EXPECT_FALSE(lender->endBatch());
    }
    EXPECT_EQ(userFileText(), before);
    EXPECT_FALSE(Registry(makeUserBackend()).keyExists(kRoot.child("Receivers")));
}

// A lent batch in which no copy changed anything leaves the file untouched.
TEST(RegistryUserFile, ALentBatchWithoutChangesWritesNothing)
{
    auto lender = makeUserBackend();
    Registry plugin(makeUserBackend());
    plugin.openKey(kConfig, true)->writeString("Home", "Lisbon");
    const QString file = kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini";
    const QDateTime written = QFileInfo(file).lastModified();
    lender->beginBatch();
    lender->lendBatch();
    plugin.openKey(kConfig, true)->writeString("Home", "Lisbon");
    EXPECT_TRUE(lender->endBatch());
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
}

TEST(RegistryUserFile, TheCurrentUserStoreReplacesAKeyInOneWrite)
{
    // Counts how the store is asked to change.
    class Counting : public Backend {
    public:
        std::shared_ptr<Backend> inner = makeMemoryBackend();
        QStringList writes;
        bool keyExists(const QStringList& k) override { return inner->keyExists(k); }
        QStringList subKeys(const QStringList& k) override { return inner->subKeys(k); }
        QStringList valueNames(const QStringList& k) override { return inner->valueNames(k); }
        Value value(const QStringList& k, const QString& n) override { return inner->value(k, n); }
        void createKey(const QStringList& k) override { writes << "createKey"; inner->createKey(k); }
        void setValue(const QStringList& k, const QString& n, const Value& v) override { writes << "setValue"; inner->setValue(k, n, v); }
        bool deleteValue(const QStringList& k, const QString& n) override { writes << "deleteValue"; return inner->deleteValue(k, n); }
        bool deleteTree(const QStringList& k) override { writes << "deleteTree"; return inner->deleteTree(k); }
        void replaceTree(const QStringList& k, const KeyContents& c) override { writes << "replaceTree"; inner->replaceTree(k, c); }
    };
    auto counting = std::make_shared<Counting>();
    Registry::setCurrentUserBackend(counting);
    KeyContents contents;
    contents.values = {{"Port", Value::fromInteger(3)}};
    Registry::currentUser().replaceKey(kConfig, contents);
    Registry::setCurrentUserBackend(nullptr);
    EXPECT_EQ(counting->writes, QStringList{"replaceTree"});
    EXPECT_EQ(Registry(counting->inner).openKeyReadOnly(kConfig)->readInteger("Port"), 3);
}

TEST(RegistryUserFile, TheCurrentUserStoreCanBeReplacedForTests)
{
    Registry::setCurrentUserBackend(makeMemoryBackend());
    Registry::currentUser().openKey(kConfig, true)->writeInteger("CPU Speed", 5);
    EXPECT_TRUE(Registry::currentUser().keyExists(kConfig));
    Registry::setCurrentUserBackend(nullptr);
    EXPECT_FALSE(Registry::currentUser().keyExists(kConfig));
    EXPECT_FALSE(QFile::exists(kivo::test::homeFolder() + "/.config/Halvex/Kivo4.ini"));
}

namespace {

// Runs `work` on a thread of its own; false when it has not ended within two seconds (it is
// then freed by opening the FIFO `fifo` for writing, which ends any wait on it).
bool endsSoon(const std::function<void()>& work, const QString& fifo)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
        return true;
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    done.wait();
    if (writer >= 0)
        ::close(writer);
    return false;
}

} // namespace

TEST(RegistryUserFile, AFifoInPlaceOfTheLockNeverBlocks)
{
    const QString folder = kivo::test::homeFolder() + "/.config/Halvex";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = folder + "/Kivo4.ini.flock";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Registry reg(makeUserBackend());
    EXPECT_TRUE(endsSoon([&] { reg.openKey(kConfig, true)->writeString("User Folder", "/x/"); }, fifo));
    EXPECT_TRUE(endsSoon([&] { EXPECT_EQ(reg.openKeyReadOnly(kConfig)->readString("User Folder"), "/x/"); }, fifo));
}

TEST(RegistryUserFile, TheFileIsTheUsersAloneWhateverTheUmask)
{
    const mode_t before = ::umask(0);
    Registry reg(makeUserBackend());
    reg.openKey(kConfig, true)->writeString("Program Folder", "/opt/kivo4/");
    reg.openKey(kConfig, true)->writeInteger("CPU Speed", 300); // a rewrite keeps the rights
    ::umask(before);
    const QString folder = kivo::test::homeFolder() + "/.config/Halvex";
    for (const QString& file : {folder + "/Kivo4.ini", folder + "/Kivo4.ini.flock"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << qPrintable(file);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << qPrintable(file);
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// ---------------------------------------------------------------------------------------------
// Two programs on one store: the test program runs itself a second time as the other program.

namespace {

const char* kPeerConfigVar = "KIVO_REGISTRY_PEER_CONFIG";
const char* kPeerActionVar = "KIVO_REGISTRY_PEER_ACTION";

// Runs RegistryPeer.Act in a second process on this test's store; returns its output.
QString runPeer(const QString& action)
{
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kPeerConfigVar, kivo::test::homeFolder() + "/.config");
    env.insert(kPeerActionVar, action);
    peer.setProcessEnvironment(env);
    peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RegistryPeer.Act"});
    EXPECT_TRUE(kivo::test::hasEnded(peer, 60000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(peer.readAllStandardOutput());
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith("PEER:"))
            return line.mid(5).trimmed();
    }
    return {};
}

} // namespace

// The other program. It does nothing in an ordinary test run.
TEST(RegistryPeer, Act)
{
    const QString config = qEnvironmentVariable(kPeerConfigVar);
    if (config.isEmpty())
        GTEST_SKIP() << "runs only as the second program of the cross-process tests";
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    Registry reg(makeUserBackend());
    const QString action = qEnvironmentVariable(kPeerActionVar);
    if (action == "read") {
        auto key = reg.openKeyReadOnly(kConfig);
        printf("PEER:%s|%d\n", key ? qPrintable(key->readString("Shared")) : "no key",
               key && key->valueExists("Number") ? key->readInteger("Number") : -1);
    } else if (action == "write") {
        auto key = reg.openKey(kConfig, true);
        key->writeString("Shared", "from the peer");
        key->writeInteger("Number", 42);
        reg.openKey(kRoot.child("Receivers").child("Installed").child("Peer/Radio"), true);
        printf("PEER:written\n");
    } else if (action == "burst") {
        for (int i = 0; i < 60; ++i)
            reg.openKey(kConfig, true)->writeInteger(QStringLiteral("Peer %1").arg(i), i);
        printf("PEER:burst done\n");
    } else if (action == "respell") {
        // The key deleted and made again in another spelling, with a value of its own, and a
        // new key beside it.
        reg.deleteKey(kConfig);
        reg.backend().createKey({"Software", "Halvex", "Kivo4", "CONFIG"});
        reg.openKey(kConfig, true)->writeString("Shared", "respelled");
        reg.openKey(kRoot.child("Servers"), true);
        printf("PEER:respelled\n");
    } else if (action == "delete") {
        printf("PEER:%s\n", reg.deleteKey(kRoot) ? "deleted" : "nothing");
    }
    fflush(stdout);
}

TEST(RegistryAcrossPrograms, AnotherProgramSeesWhatThisOneWroteAndTheOtherWayRound)
{
    Registry reg(makeUserBackend());
    auto key = reg.openKey(kConfig, true);
    key->writeString("Shared", "from the test");
    key->writeInteger("Number", 7);
    EXPECT_EQ(runPeer("read"), "from the test|7");

    // This program has read the values already; the peer's later write must still be seen.
    EXPECT_EQ(key->readString("Shared"), "from the test");
    EXPECT_EQ(runPeer("write"), "written");
    EXPECT_EQ(key->readString("Shared"), "from the peer");
    EXPECT_EQ(key->readInteger("Number"), 42);
    EXPECT_EQ(reg.subKeyNames(kRoot.child("Receivers").child("Installed")), QStringList{"Peer/Radio"});

    EXPECT_EQ(runPeer("delete"), "deleted");
    EXPECT_FALSE(reg.keyExists(kRoot));
    EXPECT_FALSE(key->valueExists("Shared"));
    EXPECT_EQ(runPeer("read"), "no key|-1");
}

// What this program found about the tree is not taken for the file once another program has
// changed it: keys made, deleted, and made again in another spelling are seen at the next read.
TEST(RegistryAcrossPrograms, KeysThatAnotherProgramMakesDeletesAndRespellsAreSeenAtTheNextRead)
{
    Registry reg(makeUserBackend());
    reg.openKey(kConfig, true)->writeString("Shared", "from the test");
    reg.openKey(kConfig.child("Location"), true);
    ASSERT_TRUE(reg.openKeyReadOnly("software\\halvex\\kivo4\\config\\LOCATION"));
    ASSERT_EQ(reg.subKeyNames(kRoot), QStringList{"Config"});

    EXPECT_EQ(runPeer("respell"), "respelled");
    const auto key = reg.openKeyReadOnly("software\\halvex\\kivo4\\config");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->path().toString(), "Software\\Halvex\\Kivo4\\CONFIG");
    EXPECT_EQ(key->readString("shared"), "respelled");
    EXPECT_FALSE(reg.keyExists("software\\halvex\\kivo4\\config\\LOCATION"));
    EXPECT_EQ(reg.subKeyNames(kRoot), (QStringList{"CONFIG", "Servers"}));

    EXPECT_EQ(runPeer("delete"), "deleted");
    EXPECT_FALSE(reg.openKeyReadOnly("software\\halvex\\kivo4\\config"));
    EXPECT_TRUE(reg.subKeyNames("Software\\Halvex").isEmpty());

    // Made again here in a third spelling: the other program finds it in that one.
    reg.openKey("Software\\Halvex\\KIVO4\\config", true)->writeString("Shared", "made again");
    EXPECT_EQ(runPeer("read"), "made again|-1");
}

// A write that gives back what this program read before another program changed it is stored,
// and so is a key made again after another program deleted it.
TEST(RegistryAcrossPrograms, WritingBackWhatWasReadBeforeAnotherProgramChangedItIsStored)
{
    Registry reg(makeUserBackend());
    auto key = reg.openKey(kConfig, true);
    key->writeString("Shared", "from the test");
    key->writeInteger("Number", 7);
    ASSERT_EQ(key->readString("Shared"), "from the test");

    EXPECT_EQ(runPeer("write"), "written");
    key->writeString("Shared", "from the test");
    key->writeInteger("Number", 7);
    EXPECT_TRUE(reg.backend().lastWriteOk());
    EXPECT_EQ(runPeer("read"), "from the test|7");

    EXPECT_EQ(runPeer("delete"), "deleted");
    reg.createKey(kConfig);
    EXPECT_TRUE(reg.keyExists(kConfig));
    EXPECT_EQ(runPeer("read"), "|-1");
}

// Two stores of one program on the same file see each other's changes, as two programs do.
TEST(RegistryUserFile, TwoStoresOfOneProgramSeeEachOthersKeys)
{
    Registry writer(makeUserBackend());
    Registry reader(makeUserBackend());
    EXPECT_FALSE(reader.keyExists(kConfig));
    writer.openKey(kConfig, true)->writeInteger("CPU Speed", 1400);
    ASSERT_TRUE(reader.openKeyReadOnly("software\\halvex\\kivo4\\config"));
    EXPECT_EQ(reader.openKeyReadOnly(kConfig)->readInteger("cpu speed"), 1400);

    writer.deleteKey(kConfig);
    EXPECT_FALSE(reader.keyExists(kConfig));
    writer.backend().createKey({"Software", "Halvex", "Kivo4", "CONFIG"});
    writer.openKey(kConfig, true)->writeInteger("CPU Speed", 2000);
    const auto key = reader.openKeyReadOnly(kConfig);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->path().toString(), "Software\\Halvex\\Kivo4\\CONFIG");
    EXPECT_EQ(key->readInteger("CPU Speed"), 2000);
}

TEST(RegistryAcrossPrograms, WritesOfTwoProgramsToDifferentValuesAreBothKept)
{
    Registry reg(makeUserBackend());
    auto key = reg.openKey(kConfig, true);
    key->writeString("Mine", "kept");
    EXPECT_EQ(runPeer("write"), "written");
    key->writeString("Also Mine", "kept too");
    EXPECT_EQ(key->readString("Mine"), "kept");
    EXPECT_EQ(key->readString("Shared"), "from the peer");
    EXPECT_EQ(runPeer("read"), "from the peer|42");
}

TEST(RegistryAcrossPrograms, TwoProgramsWritingAtTheSameTimeLoseNoValue)
{
    Registry reg(makeUserBackend());
    reg.openKey(kConfig, true);
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kPeerConfigVar, kivo::test::homeFolder() + "/.config");
    env.insert(kPeerActionVar, "burst");
    peer.setProcessEnvironment(env);
    peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RegistryPeer.Act"});
    ASSERT_TRUE(peer.waitForStarted());
    // This program keeps writing while the other one runs (each write replaces the whole file,
    // so the count is kept small).
    int mine = 0;
    while (peer.state() != QProcess::NotRunning && mine < 150) {
        reg.openKey(kConfig, true)->writeInteger(QStringLiteral("Mine %1").arg(mine), mine);
        ++mine;
        peer.waitForFinished(0);
    }
    if (peer.state() != QProcess::NotRunning) {
        ASSERT_TRUE(kivo::test::hasEnded(peer, 60000));
    }
    EXPECT_GT(mine, 1);
    EXPECT_TRUE(peer.readAllStandardOutput().contains("PEER:burst done"));
    auto key = reg.openKeyReadOnly(kConfig);
    for (int i = 0; i < mine; ++i)
        EXPECT_EQ(key->readInteger(QStringLiteral("Mine %1").arg(i)), i);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(key->readInteger(QStringLiteral("Peer %1").arg(i)), i);
}
