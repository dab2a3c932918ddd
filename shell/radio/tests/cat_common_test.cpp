// The host half of driver discovery and receiver assignment: the driver classes of the receiver
// category as the registration program leaves them, their order by description, and the
// receiver records in the settings.

#include "drivers/host/cat_common.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/common/cat_common.h"
#include "drivers/common/receiver_name.h"
#include "drivers/common/tests/test_driver.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_loader.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

using namespace kivo::radio;
using kivo::com::guidToString;
using kivo::drivers::r8ab::CLSID_KivoR8AB;
using kivo::drivers::test::CLSID_KivoTestReceiver;
using kivo::registry::KeyPath;
using kivo::registry::Registry;

namespace {

int regsvr(const QStringList& args)
{
    return kivo::test::runBuiltProgram("kivo4regsvr", args);
}

QString r8Plugin()
{
    return QFileInfo(kivo::test::programFolder() + "/kivo_r8ab.so").canonicalFilePath();
}

QString testPlugin()
{
    return QFileInfo(QStringLiteral(KIVO_TEST_PLUGIN_FILE)).canonicalFilePath();
}

// A class registered without a plug-in file behind it.
void registerClass(const QUuid& clsid, const QString& description, bool receiver)
{
    kivo::com::ClassEntry entry;
    entry.clsid = clsid;
    entry.description = description;
    entry.inprocServer = QStringLiteral("/nowhere/driver.so");
    kivo::com::ClassRegistry classes;
    classes.registerClass(entry);
    if (receiver)
        classes.registerClassCategories(clsid, {kivo::drivers::CATID_ReceiverSupportModule});
}

QUuid id(int n)
{
    return QUuid(0x10000000u + n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

TReceiverClassTable table(std::initializer_list<TReceiverClassEntry> entries)
{
    TReceiverClassTable t{};
    std::copy(entries.begin(), entries.end(), t.begin());
    return t;
}

KeyPath assigned1()
{
    return AssignedRadioKey(1);
}

std::optional<kivo::registry::RegKey> key(const KeyPath& path)
{
    return Registry::currentUser().openKey(path, true);
}

} // namespace

// ---- Driver classes ------------------------------------------------------------------------

TEST(ReceiverClasses, TheRegisteredDriversAreFoundWithTheirFilesAndSortedByModelName)
{
    // The registration program must succeed for both plug-ins before enumeration; "-q" is passed
    // to each run.
    ASSERT_EQ(regsvr({"-q", r8Plugin()}), 0);
    ASSERT_EQ(regsvr({"-q", testPlugin()}), 0);

    // Entry 7 is given a description so the loop below can show that enumeration resets the whole
    // table, not only the entries it fills.
    TReceiverClassTable found{};
    found[7].Description = "left over";
    // The result is the number of classes found. Their order is not fixed, which is why the ids
    // are checked with contains rather than by position.
    ASSERT_EQ(EnumReceiverClasses(found), 2);
    const QList<QUuid> ids{found[0].CLSID, found[1].CLSID};
    EXPECT_TRUE(ids.contains(CLSID_KivoR8AB));
    EXPECT_TRUE(ids.contains(CLSID_KivoTestReceiver));
    for (const TReceiverClassEntry& entry : found)
        EXPECT_TRUE(entry.Description.isEmpty()) << "the caller asks each class for its name; the rest is zeroed";
    // Entries past the returned count come back default, with a null class id.
    EXPECT_TRUE(found[2].CLSID.isNull());

    // GetInprocServerPath is compared with canonical paths, so both sides must name the same file
    // in the same resolved form. An unknown class id gives an empty string.
    EXPECT_EQ(GetInprocServerPath(CLSID_KivoR8AB), r8Plugin());
    EXPECT_EQ(GetInprocServerPath(CLSID_KivoTestReceiver), testPlugin());
    EXPECT_EQ(GetInprocServerPath(QUuid::createUuid()), "");

    // As the set-up wizard does: each class's model name becomes its description.
    for (int i = 0; i < 2; ++i) {
        kivo::com::ComPtr<kivo::drivers::IK4Receiver90> driver;
        // On failure, the loader's last error is printed with the assertion so the missing plug-in
        // or symbol can be seen.
        ASSERT_EQ(kivo::com::createInstance(found[i].CLSID, driver), kivo::com::S_OK) << qPrintable(kivo::com::lastLoaderError());
        ASSERT_EQ(driver->GetModelName(&found[i].Description), kivo::com::S_OK);
    }
    TReceiverClassTable sorted;
    // SortReceiverClasses(source, count, dest) returns how many entries it wrote. Here "Drake  R8A
    // R8B" comes before "Kivo Test Receiver" because D sorts before K.
    ASSERT_EQ(SortReceiverClasses(found, 2, sorted), 2);
    EXPECT_EQ(sorted[0].Description, "Drake  R8A R8B");
    EXPECT_EQ(sorted[0].CLSID, CLSID_KivoR8AB);
    EXPECT_EQ(sorted[1].Description, "Kivo Test Receiver");
    EXPECT_EQ(sorted[1].CLSID, CLSID_KivoTestReceiver);

    // Unregistered, a driver leaves the category.
    ASSERT_EQ(regsvr({"-q", "-u", testPlugin()}), 0);
    // Once the test plug-in is unregistered, only the R8 class is still enumerated.
    TReceiverClassTable again{};
    ASSERT_EQ(EnumReceiverClasses(again), 1);
    EXPECT_EQ(again[0].CLSID, CLSID_KivoR8AB);
}

TEST(ReceiverCategory, AnEmptyCategoryLeavesTheTableAsItWas)
{
    // This test registers no receiver class first. Enumeration then returns 0 and leaves entry 0
    // as it was, unlike the non-empty case, which clears every entry.
    TReceiverClassTable t{};
    t[0] = {id(1), "kept"};
    EXPECT_EQ(EnumReceiverClasses(t), 0);
    EXPECT_EQ(t[0].Description, "kept");
    EXPECT_EQ(t[0].CLSID, id(1));
}

TEST(ReceiverCategory, OnlyTheFirstFiftyClassesAreSeen)
{
    // 51 classes are registered, but enumeration stops at 50. The 51st is dropped rather than
    // overrunning the table.
    for (int n = 0; n < 51; ++n)
        registerClass(id(n), QString("Driver %1").arg(n), true);
    // A class outside the category is never counted.
    registerClass(id(99), "Not a receiver", false);
    TReceiverClassTable t{};
    ASSERT_EQ(EnumReceiverClasses(t), 50);
    for (const TReceiverClassEntry& e : t)
        EXPECT_NE(e.CLSID, id(99));
}

TEST(ReceiverCategory, SortingKeepsEveryDescribedClassReachable)
{
    // count is how many source entries the sort may look at. order lists the expected result as
    // "description n", where n comes from id(n).
    struct Case {
        const char* what;
        TReceiverClassTable source;
        int count;
        QStringList order; // description and the n of its id(n)
    };
    // 140 characters is longer than the 128-character cut checked at the end of this test.
    const QString longName(140, 'x');
    // In "equal descriptions", id(2) comes first in the source, yet "Drake R8 1" is expected
    // before "Drake R8 2", so a tie is not left in source order. With a count of 80 and one filled
    // entry, the empty descriptions after it are dropped, so one entry is written.
    const Case cases[] = {
        {"without regard to case", table({{id(1), "gamma"}, {id(2), "Beta"}, {id(3), "alpha"}}), 3, {"alpha 3", "Beta 2", "gamma 1"}},
        // Two drivers that give one model name both stay, each with its own class.
        {"equal descriptions", table({{id(2), "Drake R8"}, {id(1), "Drake R8"}, {id(3), "AOR"}}), 3,
         {"AOR 3", "Drake R8 1", "Drake R8 2"}},
        {"an empty description is dropped", table({{id(1), "b"}, {id(2), ""}, {id(3), "a"}}), 3, {"a 3", "b 1"}},
        {"only the first count entries", table({{id(1), "b"}, {id(2), "a"}, {id(3), "0"}}), 2, {"a 2", "b 1"}},
        {"a count beyond the table", table({{id(1), "b"}}), 80, {"b 1"}},
        {"a name with an equals sign is kept whole", table({{id(1), "S"}, {id(2), "R=8"}}), 2, {"R=8 2", "S 1"}},
        {"nothing", table({}), 0, {}},
    };
    for (const Case& c : cases) {
        TReceiverClassTable dest;
        // A stale entry 49 shows that every entry past the written ones is reset to default, not
        // left over from before.
        dest[49].Description = "stale";
        const int written = SortReceiverClasses(c.source, c.count, dest);
        ASSERT_EQ(written, c.order.size()) << c.what;
        QStringList order;
        for (int i = 0; i < written; ++i)
            order << QString("%1 %2").arg(dest[i].Description).arg(dest[i].CLSID.data1 - 0x10000000u);
        EXPECT_EQ(order, c.order) << c.what;
        for (int i = written; i < kReceiverClassTableSize; ++i)
            EXPECT_EQ(dest[i], TReceiverClassEntry{}) << c.what << ": entry " << i;
    }
    TReceiverClassTable dest;
    // A description longer than 128 characters is cut to its first 128.
    ASSERT_EQ(SortReceiverClasses(table({{id(1), longName}}), 1, dest), 1);
    EXPECT_EQ(dest[0].Description, longName.left(128));
}

// ---- Receiver records -----------------------------------------------------------------------

TEST(ReceiverEntry, WrittenAndReadBackWithItsFourValues)
{
    // A record has four values: name, class id, description and port. The port is stored as an
    // integer, not as text.
    const TReceiverEntry r8{"R8", CLSID_KivoR8AB, "on the desk", 3};
    WriteReceiverEntry(assigned1(), r8);
    auto k = key(assigned1());
    EXPECT_EQ(k->readString("Name"), "R8");
    // The class id is written as an upper-case GUID string in braces.
    EXPECT_EQ(k->readString("ClassID"), "{BEF0DC3B-7AD2-4BC9-91B3-9A138E2DF947}");
    EXPECT_EQ(k->readString("Description"), "on the desk");
    EXPECT_EQ(k->valueType("Port"), kivo::registry::ValueType::Integer);
    EXPECT_EQ(k->readInteger("Port"), 3);

    TReceiverEntry read;
    ASSERT_TRUE(ReadReceiverEntry(assigned1(), read));
    EXPECT_EQ(read, r8);
    // ReadAssignedRadio(n) gives the record of radio n, or nullopt where none was written, as for
    // radio 2 here.
    EXPECT_EQ(ReadAssignedRadio(1), r8);
    EXPECT_EQ(ReadAssignedRadio(2), std::nullopt);
    // The keys the programs share.
    EXPECT_EQ(AssignedRadioKey(2).toString(), "Software\\Halvex\\Kivo4\\Receivers\\Assigned\\Radio 2");
    // These paths are fixed strings that more than one program reads, so changing them breaks the
    // sharing.
    EXPECT_EQ(ServerDCOMRadioKey().toString(), "Software\\Halvex\\Kivo4\\Servers\\DCOM Radio 1");
    EXPECT_EQ(ServerTCPRadioKey().toString(), "Software\\Halvex\\Kivo4\\Servers\\TCP Radio 1");
    // A class id in lower case is read as well.
    k->writeString("ClassID", "{bef0dc3b-7ad2-4bc9-91b3-9a138e2df947}");
    ASSERT_TRUE(ReadReceiverEntry(assigned1(), read));
    // A lower-case class id is accepted as the same id.
    EXPECT_EQ(read.ClassID, CLSID_KivoR8AB);
}

TEST(ReceiverEntry, AnUnusableRecordReadsAsNoReceiver)
{
    struct Case {
        const char* what;
        std::function<void(kivo::registry::RegKey&)> damage;
    };
    // Any one of these damages makes the whole record unreadable. A name of "*None" marks a slot
    // that has no radio assigned.
    const Case cases[] = {
        {"an empty class id", [](auto& k) { k.writeString("ClassID", ""); }},
        {"a class id without braces", [](auto& k) { k.writeString("ClassID", "BEF0DC3B-7AD2-4BC9-91B3-9A138E2DF947"); }},
        {"a class id that is no id", [](auto& k) { k.writeString("ClassID", "{R8}"); }},
        {"a class id that is a number", [](auto& k) { k.writeInteger("ClassID", 8); }},
        {"no class id", [](auto& k) { k.deleteValue("ClassID"); }},
        {"no name", [](auto& k) { k.deleteValue("Name"); }},
        {"no description", [](auto& k) { k.deleteValue("Description"); }},
        {"no port", [](auto& k) { k.deleteValue("Port"); }},
        {"a port that is text", [](auto& k) { k.writeString("Port", "COM1"); }},
        {"the empty assignment", [](auto& k) { k.writeString("Name", "*None"); }},
    };
    for (const Case& c : cases) {
        // A good record is written again on each pass, so every case damages exactly one value.
        WriteReceiverEntry(assigned1(), {"R8", CLSID_KivoR8AB, "desk", 2});
        auto k = key(assigned1());
        c.damage(*k);
        TReceiverEntry read;
        EXPECT_FALSE(ReadReceiverEntry(assigned1(), read)) << c.what;
        EXPECT_EQ(ReadAssignedRadio(1), std::nullopt) << c.what;
    }
    TReceiverEntry read;
    // Reading a key that does not exist fails, and the next line checks that the read does not
    // create the key.
    EXPECT_FALSE(ReadReceiverEntry(AssignedRadioKey(2), read)) << "a missing key";
    EXPECT_FALSE(Registry::currentUser().keyExists(AssignedRadioKey(2))) << "reading creates nothing";
}

TEST(ReceiverEntry, FieldsReadBeforeAFailureStay)
{
    // A "*None" record is refused only after all four values are read, so read still holds them
    // afterwards.
    WriteReceiverEntry(assigned1(), {"*None", CLSID_KivoR8AB, "unassigned", 0});
    TReceiverEntry read;
    EXPECT_FALSE(ReadReceiverEntry(assigned1(), read));
    EXPECT_EQ(read, (TReceiverEntry{"*None", CLSID_KivoR8AB, "unassigned", 0})) << "all four were read";

    // With Description deleted, reading stops there. Name and ClassID are replaced, while
    // Description and Port keep "old text" and 9.
    key(assigned1())->deleteValue("Description");
    TReceiverEntry partly{"old", {}, "old text", 9};
    EXPECT_FALSE(ReadReceiverEntry(assigned1(), partly));
    EXPECT_EQ(partly, (TReceiverEntry{"*None", CLSID_KivoR8AB, "old text", 9}));
}

TEST(ReceiverEntry, OverlongTextsAreCutOnReading)
{
    // On reading, a 40-character name is cut to 32 characters and a 200-character description to
    // 128.
    const QString name(40, 'N');
    const QString description(200, 'd');
    WriteReceiverEntry(assigned1(), {name, CLSID_KivoR8AB, description, 1});
    TReceiverEntry read;
    ASSERT_TRUE(ReadReceiverEntry(assigned1(), read));
    EXPECT_EQ(read.Name, name.left(32));
    EXPECT_EQ(read.Description, description.left(128));
}

TEST(ReceiverEntry, AValueTheStoreCannotKeepRaises)
{
    // A folder is made at the settings file's own path, so the store cannot write its file. Both
    // writers must then throw RegistryWriteError.
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, "Halvex", "Kivo4").fileName();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_THROW(WriteReceiverEntry(assigned1(), {"R8", CLSID_KivoR8AB, "", 1}), kivo::registry::RegistryWriteError);
    EXPECT_THROW(WriteInstalledReceiver({"R8", CLSID_KivoR8AB, "", 1}), kivo::registry::RegistryWriteError);
}

TEST(InstalledReceivers, AreKeptUnderTheirNamesWithoutANameValue)
{
    // An installed receiver's key is named after the receiver under Installed, and the key holds
    // no Name value.
    WriteInstalledReceiver({"R8", CLSID_KivoR8AB, "bench", 2});
    WriteInstalledReceiver({"Club R8B", CLSID_KivoTestReceiver, "", 5});
    const auto k = Registry::currentUser().openKeyReadOnly("Software\\Halvex\\Kivo4\\Receivers\\Installed\\R8");
    ASSERT_TRUE(k);
    EXPECT_FALSE(k->valueExists("Name"));
    EXPECT_EQ(k->readString("ClassID"), guidToString(CLSID_KivoR8AB));
    EXPECT_TRUE(kivo::ReceiversInstalled());

    const QList<TReceiverEntry> installed = ReadInstalledReceivers();
    ASSERT_EQ(installed.size(), 2);
    EXPECT_TRUE(installed.contains(TReceiverEntry{"R8", CLSID_KivoR8AB, "bench", 2}));
    EXPECT_TRUE(installed.contains(TReceiverEntry{"Club R8B", CLSID_KivoTestReceiver, "", 5}));
    // A new receiver may not take a name that is installed already.
    EXPECT_FALSE(kivo::drivers::ReceiverNameProblem("club r8b", InstalledReceiverNames()).isEmpty());
    EXPECT_TRUE(kivo::drivers::ReceiverNameProblem("R8 2", InstalledReceiverNames()).isEmpty());
}

TEST(InstalledReceivers, ANameTheRuleRefusesNeverBecomesAKey)
{
    // Refused names here: empty, containing a slash or backslash, "..", "*None", and one of 33
    // characters. The error's message must equal ReceiverNameProblem for that name.
    for (const char* name : {"", "a/b", "a\\b", "..", "*None", "123456789012345678901234567890123"}) {
        try {
            WriteInstalledReceiver({name, CLSID_KivoR8AB, "", 1});
            ADD_FAILURE() << name << " was written";
        } catch (const kivo::OperationError& e) {
            EXPECT_EQ(e.message(), kivo::drivers::ReceiverNameProblem(name)) << name;
        }
    }
    // Because every name was refused, not even the parent Installed key was created.
    EXPECT_FALSE(Registry::currentUser().keyExists(kivo::settings_keys::kReceiversInstalled));
}

TEST(InstalledReceivers, AnOddRecordKeepsItsNameAndEmptyFields)
{
    // A 40-character key name is read back cut to 32 characters. A ClassID stored as an integer
    // reads as a null id, a text Port reads as 0, and the missing Description reads as empty.
    const KeyPath odd = kivo::settings_keys::kReceiversInstalled.child(QString(40, 'x'));
    key(odd)->writeInteger("ClassID", 3);
    key(odd)->writeString("Port", "COM3");
    const QList<TReceiverEntry> installed = ReadInstalledReceivers();
    ASSERT_EQ(installed.size(), 1);
    EXPECT_EQ(installed[0], (TReceiverEntry{QString(32, 'x'), QUuid(), "", 0}));
}
