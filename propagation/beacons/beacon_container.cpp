#include "propagation/beacons/beacon_container.h"

#include "platform/records/date_time.h"
#include "platform/registry/registry.h"
#include "propagation/beacons/beacon_list.h"

#include <QTimer>

namespace kivo::propagation {

namespace {

const QString kBeaconsKey = QStringLiteral("Beacons");
const QString kConfigValue = QStringLiteral("Beacons Config");

std::optional<registry::KeyPath> configKey(const QString& root)
{
    const registry::KeyPath rootPath(root);
    if (rootPath.isEmpty())
        return std::nullopt;
    return rootPath.child(kBeaconsKey);
}

// The stored value when it is one whole record.
bool holdsRecord(const registry::RegKey& key)
{
    return key.valueType(kConfigValue) == registry::ValueType::Binary
        && key.dataSize(kConfigValue) == TBeaconConfigRec::kSize;
}

// A stored value that is not a whole record (written by something else, or cut short) is
// copied to the first free name of "Beacons Config.bad", "Beacons Config.bad.1" ... before the
// new record takes its place, so that it can still be looked at.
void keepDamagedValue(registry::RegKey& key)
{
    if (!key.valueExists(kConfigValue) || holdsRecord(key))
        return;
    QString aside = kConfigValue + QStringLiteral(".bad");
    for (int n = 1; key.valueExists(aside); ++n)
        aside = kConfigValue + QStringLiteral(".bad.%1").arg(n);
    switch (key.valueType(kConfigValue)) {
    case registry::ValueType::String:
        key.writeString(aside, key.readString(kConfigValue));
        break;
    case registry::ValueType::Integer:
        key.writeInteger(aside, key.readInteger(kConfigValue));
        break;
    default:
        key.writeBinary(aside, key.readBinary(kConfigValue, key.dataSize(kConfigValue)));
        break;
    }
}

} // namespace

int SlotSecond(double dayCount)
{
    const QDateTime t = records::fromDayCount(dayCount, Qt::UTC);
    if (!t.isValid())
        return 0;
    return (t.time().minute() % 3) * 60 + t.time().second();
}

TBeaconContainer::TBeaconContainer(QObject* parent)
    : QObject(parent)
    , monitorTimer_(new QTimer(this))
    , slotClock_(new QTimer(this))
{
    connect(monitorTimer_, &QTimer::timeout, this, &TBeaconContainer::MonitorTick);
    slotClock_->setInterval(kSlotClockInterval);
    connect(slotClock_, &QTimer::timeout, this, &TBeaconContainer::SlotClockTick);
}

TBeaconContainer::~TBeaconContainer()
{
    monitorTimer_->stop();
    slotClock_->stop();
}

void TBeaconContainer::SetRegistryRoot(const QString& root)
{
    registryRoot_ = root;
    LoadConfig();
}

void TBeaconContainer::SetBeaconFolder(const QString& folder)
{
    beaconFolder_ = folder;
    if (folder.isEmpty())
        return;
    beacons_ = {};
    beaconsLoaded_ = false;
    beacons_ = ReadBeaconList(folder);
    beaconsLoaded_ = true;
}

void TBeaconContainer::SetConfig(const TBeaconConfigRec& config)
{
    config_ = config;
    scheduled_ = config_.ScheduleRecording;
    SaveConfig();
}

void TBeaconContainer::StartMonitor() {}

void TBeaconContainer::StopMonitor() {}

void TBeaconContainer::SlotClockTick()
{
    if (!timeSource_)
        return;
    lastTime_ = timeSource_();
    slotSecond_ = SlotSecond(lastTime_);
}

void TBeaconContainer::MonitorTick() {}

void TBeaconContainer::LoadConfig()
{
    config_ = TBeaconConfigRec::Defaults();
    if (const auto path = configKey(registryRoot_)) {
        const auto key = registry::Registry::currentUser().openKeyReadOnly(*path);
        if (key && holdsRecord(*key)) {
            if (const auto stored = TBeaconConfigRec::decode(key->readBinary(kConfigValue, TBeaconConfigRec::kSize)))
                config_ = *stored;
        }
    }
    scheduled_ = config_.ScheduleRecording;
}

void TBeaconContainer::SaveConfig()
{
    // Without a root the settings have no key of their own: nothing is written, never a
    // "Beacons" key at the top of the user's tree.
    const auto path = configKey(registryRoot_);
    if (!path)
        return;
    registry::Registry& reg = registry::Registry::currentUser();
    auto key = reg.openKey(*path, true);
    keepDamagedValue(*key);
    key->writeBinary(kConfigValue, config_.encode());
    if (!reg.backend().lastWriteOk())
        throw registry::RegistryWriteError(
            QStringLiteral("The beacon settings could not be stored in \"%1\"").arg(path->toString()));
}

} // namespace kivo::propagation

#include "moc_beacon_container.cpp"
