/*
 * Tests how TBeaconContainer stores its settings, loads the beacon list and runs its slot clock.
 * Settings go to the value "Beacons Config" under the root's Beacons key and are checked through a
 * separate registry reader. A damaged value falls back to the defaults and is set aside on the
 * next save. With no root nothing is written, a failed list clears the table, and a clock tick
 * reads the injected time source.
 */
#include "propagation/beacons/beacon_container.h"

#include "platform/app/program_folders.h"
#include "platform/app/user_folder.h"
#include "platform/records/date_time.h"
#include "platform/registry/registry.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace kivo::propagation {
namespace {

using registry::Registry;

const QString kRoot = QString::fromLatin1(kSuiteConfigKey);
const QString kKey = kRoot + QStringLiteral("\\Beacons");
const QString kValue = QStringLiteral("Beacons Config");

// The value as another program would see it: the settings file read afresh.
registry::Value storedValue(const QString& name = kValue)
{
    Registry fresh(registry::makeUserBackend());
    const auto key = fresh.openKeyReadOnly(kKey);
    // A missing key, or a value of any type other than binary, text or integer, gives an empty
    // Value.
    if (!key)
        return {};
    const registry::ValueType type = key->valueType(name);
    if (type == registry::ValueType::Binary)
        return registry::Value::fromBinary(key->readBinary(name, 1 << 16));
    if (type == registry::ValueType::String)
        return registry::Value::fromString(key->readString(name));
    if (type == registry::ValueType::Integer)
        return registry::Value::fromInteger(key->readInteger(name));
    return {};
}

// These settings differ from the defaults in several fields, so stored defaults could not pass for
// them. MatrixIndex(17, 5) is 6 * 17 + 5 = 107, the last matrix byte.
TBeaconConfigRec someSettings()
{
    TBeaconConfigRec rec = TBeaconConfigRec::Defaults();
    rec.MonitorBands = {0, 1, 0, 1, 0};
    rec.MonitorLocations[3] = 1;
    rec.ScheduledMatrix[MatrixIndex(17, 5)] = 1;
    rec.PreferredRadio = TBeaconConfigRec::kRadio2;
    rec.FileName = QStringLiteral("beacons.txt");
    rec.FolderName = QDir::homePath();
    rec.ScheduleRecording = true;
    rec.StartTime = 0.75;
    return rec;
}

TEST(BeaconSettings, WithoutAStoredValueTheDefaultsApply)
{
    TBeaconContainer c;
    c.SetRegistryRoot(kRoot);
    EXPECT_EQ(c.GetConfig(), TBeaconConfigRec::Defaults());
    EXPECT_FALSE(c.Scheduled());
    // Loading writes nothing.
    EXPECT_FALSE(Registry::currentUser().keyExists(kKey));
}

TEST(BeaconSettings, SavedSettingsAreReadBackByTheNextWindow)
{
    const TBeaconConfigRec rec = someSettings();
    {
        TBeaconContainer c;
        c.SetRegistryRoot(kRoot);
        c.SetConfig(rec);
        EXPECT_EQ(c.GetConfig(), rec);
        EXPECT_TRUE(c.Scheduled());
    }
    const registry::Value stored = storedValue();
    ASSERT_EQ(stored.type, registry::ValueType::Binary);
    EXPECT_EQ(stored.data.size(), 560);
    EXPECT_EQ(stored.data, rec.encode());

    TBeaconContainer next;
    next.SetRegistryRoot(kRoot);
    EXPECT_EQ(next.GetConfig(), rec);
    EXPECT_TRUE(next.Scheduled());

    // The settings live in the user's own configuration folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_TRUE(config.startsWith(test::homeFolder())) << config.toStdString();
}

// A stored value that is not one whole record gives the defaults; it is kept under a name of
// its own when the settings are next saved, every earlier copy too.
TEST(BeaconSettings, ADamagedValueGivesTheDefaultsAndIsKeptAside)
{
    const QByteArray good = someSettings().encode();
    struct DamageCase {
        const char* name;
        registry::Value value;
    };
    // Wrong sizes in both directions, an empty value and values of the wrong type all count as
    // damaged.
    const DamageCase cases[] = {
        {"short", registry::Value::fromBinary(good.left(559))},
        {"long", registry::Value::fromBinary(good + QByteArray(40, '\x7f'))},
        {"empty", registry::Value::fromBinary({})},
        {"a text", registry::Value::fromString(QStringLiteral("560 bytes"))},
        {"a number", registry::Value::fromInteger(560)},
    };
    for (const DamageCase& d : cases) {
        SCOPED_TRACE(d.name);
        // Each case starts with an older copy already under "Beacons Config.bad". The damaged
        // value must therefore go to the next free name, ".bad.1", without overwriting that copy.
        Registry::currentUser().deleteKey(kKey);
        auto key = Registry::currentUser().openKey(kKey, true);
        key->writeBinary(QStringLiteral("Beacons Config.bad"), QByteArray("older"));
        switch (d.value.type) {
        case registry::ValueType::Binary:
            key->writeBinary(kValue, d.value.data);
            break;
        case registry::ValueType::String:
            key->writeString(kValue, d.value.text);
            break;
        default:
            key->writeInteger(kValue, d.value.integer);
            break;
        }

        TBeaconContainer c;
        c.SetRegistryRoot(kRoot);
        // The damaged value is still in the store here; the .bad.1 check below shows it is moved
        // aside only by the save.
        EXPECT_EQ(c.GetConfig(), TBeaconConfigRec::Defaults());

        const TBeaconConfigRec rec = someSettings();
        c.SetConfig(rec);
        EXPECT_EQ(storedValue().data, rec.encode());
        EXPECT_EQ(storedValue(QStringLiteral("Beacons Config.bad")).data, QByteArray("older"));
        // The whole Value is compared, so the moved copy must keep its type as well as its data.
        EXPECT_EQ(storedValue(QStringLiteral("Beacons Config.bad.1")), d.value);

        // A whole record is simply replaced.
        c.SetConfig(TBeaconConfigRec::Defaults());
        EXPECT_EQ(storedValue(QStringLiteral("Beacons Config.bad.2")).type, registry::ValueType::None);
    }
}

TEST(BeaconSettings, WithoutARootNothingIsWritten)
{
    TBeaconContainer c;
    const TBeaconConfigRec rec = someSettings();
    // Without a root the settings are kept in memory only.
    c.SetConfig(rec);
    EXPECT_EQ(c.GetConfig(), rec);

    // An empty root counts as no root and resets the settings to the defaults, dropping the ones
    // set above.
    c.SetRegistryRoot(QString());
    EXPECT_EQ(c.GetConfig(), TBeaconConfigRec::Defaults());
    c.SetConfig(rec);

    EXPECT_FALSE(Registry::currentUser().keyExists(QStringLiteral("Beacons")));
    EXPECT_FALSE(Registry::currentUser().keyExists(kKey));
    // An empty list of top-level keys shows that no key was created at all, not just that the two
    // named ones are absent.
    EXPECT_TRUE(Registry::currentUser().subKeyNames(QString()).isEmpty());
}

// The settings do not depend on the beacon list: a list that cannot be read leaves the table
// empty and says so, and the settings still load and save under the root.
TEST(BeaconSettings, LoadAndSaveWhenTheListCannotBeRead)
{
    const TBeaconConfigRec rec = someSettings();
    Registry::currentUser().openKey(kKey, true)->writeBinary(kValue, rec.encode());

    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    TBeaconContainer c;
    // The empty folder has no BEACONS1.CSV, so reading the list fails with InOutError.
    EXPECT_THROW(c.SetBeaconFolder(empty.path()), InOutError);
    EXPECT_FALSE(c.BeaconsLoaded());
    c.SetOutputFolder(QDir::homePath());
    c.SetRegistryRoot(kRoot);
    EXPECT_EQ(c.GetConfig(), rec);

    TBeaconConfigRec changed = rec;
    changed.Metric = TBeaconConfigRec::kMetricRatio;
    c.SetConfig(changed);
    EXPECT_EQ(storedValue().data, changed.encode());
}

TEST(BeaconList, AListThatFailsAfterAGoodOneLeavesNoTable)
{
    TBeaconContainer c;
    c.SetBeaconFolder(shippedDataFolder());
    ASSERT_TRUE(c.BeaconsLoaded());
    // The last of the 18 beacons in the shipped data folder.
    EXPECT_EQ(c.Beacons()[17].Call, "YV5B");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile bad(dir.filePath(QStringLiteral("BEACONS1.CSV")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The data line's fields 3 and 4 are 1 and 2, and field 5 is "three", which fails conversion.
    bad.write("Call,Location\nX,Y,1,2,three\n");
    bad.close();
    EXPECT_THROW(c.SetBeaconFolder(dir.path()), ConvertError);
    // The earlier good table is not kept after a failure: every entry reads as zero.
    EXPECT_FALSE(c.BeaconsLoaded());
    EXPECT_EQ(c.Beacons(), TBeaconTable {});
}

TEST(BeaconClock, NothingRunsAndATickFollowsTheTimeSource)
{
    TBeaconContainer c;
    EXPECT_FALSE(c.MonitorTimer()->isActive());
    EXPECT_FALSE(c.SlotClock()->isActive());
    EXPECT_EQ(c.SlotClock()->interval(), 300);
    c.StartMonitor();
    EXPECT_FALSE(c.Monitoring());
    // With no beacon list and no time source, StartMonitor is expected to start neither timer.
    EXPECT_FALSE(c.MonitorTimer()->isActive());
    EXPECT_FALSE(c.SlotClock()->isActive());

    // Without a time source a tick changes nothing.
    c.SlotClockTick();
    EXPECT_EQ(c.LastTime(), 0);

    const double t = records::toDayCount(QDate(2026, 12, 14), QTime(12, 4, 30));
    c.SetTimeSource([t] { return t; });
    c.SlotClockTick();
    // 12:04:30 is 43470 seconds into the day, and 43470 mod 180 (the 3-minute cycle) is 90, which
    // matches the expected slot second.
    EXPECT_EQ(c.LastTime(), t);
    EXPECT_EQ(c.LastSlotSecond(), 90);
}

} // namespace
} // namespace kivo::propagation
