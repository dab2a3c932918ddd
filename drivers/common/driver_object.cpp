#include "drivers/common/driver_object.h"

#include "drivers/common/driver_files.h"
#include "drivers/common/recontr_common.h"

#include "platform/app/data_files.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/kivo_version.h"
#include "platform/app/user_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace kivo::drivers {

// The version block of every driver file, read back by GetFileVersionInfoItem: a marker, then
// "Name=value" items each ending with a zero byte, then an empty item.
__attribute__((used)) const char kivoDriverVersionBlock[] =
    "\x01KIVO-VERSION-INFO-BEGIN\x01"
    "CompanyName=" KIVO_COMPANY_NAME "\0"
    "FileDescription=" KIVO_PRODUCT_NAME " receiver driver\0"
    "FileVersion=" KIVO_FILE_VERSION "\0"
    "LegalCopyright=" KIVO_LEGAL_COPYRIGHT "\0"
    "ProductName=" KIVO_PRODUCT_NAME "\0"
    "ProductVersion=" KIVO_PRODUCT_VERSION "\0"
    "Comments=" KIVO_COMMENTS "\0";

namespace {

com::ComError notAttached()
{
    return com::ComError(com::E_UNEXPECTED, QStringLiteral("The driver is not attached"));
}

} // namespace

TDriverObject::TDriverObject(DriverClock& clock)
    : clock_(clock)
{
}

TDriverObject::~TDriverObject()
{
    // Released without Run(0): the protocol object stops at once, so nothing reaches the host
    // any more; its files are not written. Released while closing: the rest is dropped.
    if (protocol_)
        protocol_->shutdown();
    endClosing(false);
}

TDriverProtocol& TDriverObject::receivingProtocol() const
{
    if (protocol_)
        return *protocol_;
    if (closing_)
        return *closing_;
    throw notAttached();
}

TDriverProtocol& TDriverObject::needProtocol() const
{
    if (protocol_)
        return *protocol_;
    if (deferredOn_)
        return *deferredOn_;
    throw notAttached();
}

QString TDriverObject::userFolder() const
{
    // Never the current directory: without an absolute "User Folder" the suite's data folder,
    // the same whichever program hosts the driver.
    const QString folder = kivo::userFolder();
    makePrivateFolder(folder);
    return folder;
}

QString TDriverObject::controlTablePath() const
{
    return instanceFilePath(userFolder(), instanceName_, QString::fromLatin1(ControlTableExtension));
}

QString TDriverObject::userSettingsPath() const
{
    return instanceFilePath(userFolder(), instanceName_, QString::fromLatin1(UserSettingsExtension));
}

QString TDriverObject::driverVersion() const
{
    return GetFileVersionInfoItem(ownModuleFile(), FileVersionIndex);
}

HRESULT TDriverObject::GetErrorText(QString* text)
{
    if (!text)
        return com::E_POINTER;
    *text = com::ownedCopy(lastError_);
    return com::S_OK;
}

// ---- IK4Receiver90 -------------------------------------------------------------------------

HRESULT TDriverObject::Attach(IK4Receiver90Events* Events)
{
    return member("Attach", [&] {
        if (protocol_)
            throw com::ComError(com::E_UNEXPECTED, QStringLiteral("The driver is already attached"));
        // A new start while the last one still closes: the rest of its closing is dropped.
        endClosing(false);
        checkInstanceName(instanceName_);
        protocol_ = createProtocol();
        TDriverProtocol& p = *protocol_;
        p.setEventsSink(Events);
        applyOptions(p);
        setAsideAnotherDriversFiles(p);
        if (const int size = p.userSettingsSize(); size > 0)
            if (const auto record = loadUserSettingsFile(userSettingsPath(), size))
                p.readUserSettings(*record);
        loadOrBuildTable(p);
    });
}

void TDriverObject::setAsideAnotherDriversFiles(TDriverProtocol& p)
{
    const QString path = controlTablePath();
    const std::optional<TControlTable> saved = loadControlTableFile(path);
    if (!saved)
        return; // missing or damaged: loadOrBuildTable deals with it
    TControlTable defaults;
    initDefaultTable(defaults);
    p.buildDefaults(defaults);
    const QString difference = differentControls(*saved, defaults);
    if (difference.isEmpty())
        return;
    // Another driver's table (the receiver's driver was changed): its line settings, items and
    // values would be sent to this receiver as this driver's. It is kept aside with the other
    // driver's ".usr", and this driver starts from its defaults.
    const QStringList kept = setAsideInstanceFiles({path, userSettingsPath()});
    p.message(QStringLiteral("%1: the saved controls are another driver's (%2); they are kept as \"%3\" and this "
                             "driver's defaults take their place")
                  .arg(instanceName_, difference, kept.join(QStringLiteral("\", \""))));
}

void TDriverObject::loadOrBuildTable(TDriverProtocol& p)
{
    const QString path = controlTablePath();
    QString why;
    if (auto table = loadControlTableFile(path, &why)) {
        p.table() = std::move(*table);
        p.tableReady();
        return;
    }
    if (const QFileInfo info(path); (info.exists() || info.isSymLink()) && !info.isDir()) {
        // The refused file stays beside the defaults (an earlier copy is never replaced), so
        // the user can still look at it or restore it. A folder in its place is left alone:
        // writing the defaults then fails.
        const QString kept = setAsideDamagedFile(path);
        if (kept.isEmpty())
            throw InOutError(QStringLiteral("Cannot keep the refused \"%1\" aside (%2); it is left as it is").arg(path, why));
        p.message(QStringLiteral("%1: the saved controls cannot be used (%2); they are kept as \"%3\" and the defaults take their place")
                      .arg(instanceName_, why, kept));
    }
    initDefaultTable(p.table());
    p.buildDefaults(p.table());
    p.table().recount();
    p.tableReady();
    saveControlTableFile(path, p.table());
}

HRESULT TDriverObject::Detach()
{
    return member("Detach", [&] {
        // The host hears nothing more. The closing commands that Run(0) started still go out
        // (a host may detach right after Run(0)); a new Attach or the release drops them.
        if (closing_)
            closing_->setEventsSink(nullptr);
        if (protocol_)
            protocol_->setEventsSink(nullptr);
    });
}

HRESULT TDriverObject::Command(std::int32_t Kind, std::int32_t Id, std::int32_t Value)
{
    return changing("Command", [=, this] {
        TDriverProtocol& p = needProtocol();
        if (Kind == ckSystem) {
            p.systemCommand(Id, Value);
            return;
        }
        if (Kind != ckControl && Kind != ckSettings)
            return;
        if (!TControlTable::isControlNumber(Id))
            throw RangeError(QStringLiteral("Control %1 is not a control number 1..50").arg(Id));
        if (Kind == ckSettings && !acceptsSettingsCommands())
            return;
        TControlTable& t = p.table();
        TControlBlock& block = t.control(Id);
        const bool list = block.Kind != ckRange;
        // A list control takes only the items it offers: its value indexes the driver's tables.
        const int first = std::max(block.Min, 1);
        const int last = std::min(block.Max, TControlBlock::kItemCount);
        if (isListKind(block.Kind) && (Value < first || Value > last))
            throw RangeError(QStringLiteral("Item %1 of control %2 is not one of its items %3..%4").arg(Value).arg(Id).arg(first).arg(last));
        // A command that the receiver does not get (a value it has no command for, a full
        // queue) leaves the table as it was.
        const std::int32_t oldButton = t.ButtonControl, oldAux = t.AuxControl;
        const std::int32_t oldPrev = block.PrevValue, oldValue = block.Value;
        if (list)
            t.ButtonControl = Id;
        else
            t.AuxControl = Id;
        block.PrevValue = block.Value;
        block.Value = Value;
        std::int32_t setterValue = Value;
        if (Kind == ckControl && block.Kind == ckItemValueByLabel && passesItemValues())
            setterValue = block.itemValue(Value);
        try {
            p.setControl(Id, setterValue, Kind);
        } catch (...) {
            TControlTable& now = p.table();
            now.ButtonControl = oldButton;
            now.AuxControl = oldAux;
            now.control(Id).PrevValue = oldPrev;
            now.control(Id).Value = oldValue;
            throw;
        }
        if (keepsLinks()) {
            TControlBlock& changed = p.table().control(Id);
            if (TControlTable::isControlNumber(changed.LinkOwner)) {
                TControlBlock& owner = p.table().control(changed.LinkOwner);
                owner.ActiveLink = FindLinkSlot(Id, owner);
            }
        }
    });
}

HRESULT TDriverObject::GetState(QByteArray* Value)
{
    return member("GetState", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        *Value = com::ownedCopy(ControlTableToVariant(needProtocol().table()));
    });
}

HRESULT TDriverObject::Run(std::int32_t Value)
{
    return member("Run", [&] {
        TDriverProtocol& p = needProtocol();
        if (Value == 1) {
            p.connect();
            return;
        }
        p.disconnect();
        if (protocol_.get() != &p)
            return; // freed meanwhile by a call from inside the disconnect's first steps
        // The files as the host leaves the receiver are saved now (a failure keeps the
        // protocol object); the closing sequence goes on on the driver's timers, the
        // protocol object with it, and what it changes is saved at its end.
        saveFiles(p, false);
        closing_ = std::move(protocol_);
        if (!closing_->sequenceRunning()) {
            endClosing(true);
            return;
        }
        closing_->onSequenceEnd = [this] {
            const com::ComPtr<IK4Receiver90> keep(this); // the host may release it when told
            endClosing(true);
        };
    });
}

void TDriverObject::saveFiles(TDriverProtocol& p, bool onlyChanged)
{
    const QByteArray table = ControlTableToVariant(p.table());
    if (!onlyChanged || table != savedTable_) {
        saveControlTableFile(controlTablePath(), p.table());
        savedTable_ = table;
    }
    if (p.userSettingsSize() <= 0)
        return;
    const QByteArray record = p.userSettingsRecord();
    if (!record.isEmpty() && (!onlyChanged || record != savedSettings_)) {
        saveUserSettingsFile(userSettingsPath(), record);
        savedSettings_ = record;
    }
}

void TDriverObject::endClosing(bool ran)
{
    const std::shared_ptr<TDriverProtocol> p = std::exchange(closing_, {});
    const bool hostWaits = std::exchange(detachWaits_, false);
    if (!p)
        return;
    p->onSequenceEnd = nullptr;
    try {
        saveFiles(*p, true);
    } catch (const std::exception& e) {
        const ErrorDescription d = describeError(e);
        p->message(QStringLiteral("%1: %2: %3").arg(instanceName_, d.className, d.message));
    }
    if (ran && hostWaits) {
        p->setSerialSink(nullptr);
        p->notify(ckSystem, snSerialDetached, 0);
    }
    p->shutdown();
}

HRESULT TDriverObject::GetModelName(QString* Value)
{
    return member("GetModelName", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        *Value = com::ownedCopy(modelName());
    });
}

HRESULT TDriverObject::GetModelShortName(QString* Value)
{
    return member("GetModelShortName", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        *Value = com::ownedCopy(modelShortName());
    });
}

HRESULT TDriverObject::GetSerialNeeds(TSerialNeeds* Value)
{
    return member("GetSerialNeeds", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        *Value = serialNeeds();
        Value->Overrides.approximation = com::ownedCopy(Value->Overrides.approximation);
    });
}

HRESULT TDriverObject::GetFrequency(std::int32_t* Value)
{
    return member("GetFrequency", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        *Value = needProtocol().frequency;
    });
}

HRESULT TDriverObject::SetFrequency(std::int32_t Value)
{
    return member("SetFrequency", [&] {
        TDriverProtocol& p = needProtocol();
        // No receiver tunes to 0 Hz or below (-999 is the suite's "missing number").
        if (Value <= 0)
            throw RangeError(QStringLiteral("%1 Hz is not a frequency").arg(Value));
        p.tune(Value);
        p.table().Frequency = Value;
    });
}

HRESULT TDriverObject::GetModeIndex(std::int32_t* Value)
{
    return member("GetModeIndex", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        const TDriverProtocol& p = needProtocol();
        *Value = p.table().genericModeOf(p.modeItem);
    });
}

HRESULT TDriverObject::SetModeIndex(std::int32_t Value)
{
    return member("SetModeIndex", [&] {
        TDriverProtocol& p = needProtocol();
        if (Value < 0 || Value > 12)
            throw RangeError(QStringLiteral("Mode %1 is not a generic mode 0..12").arg(Value));
        const std::int32_t item = p.table().modeMap(Value);
        // A generic mode that this receiver does not have selects nothing.
        if (item > 0)
            p.setMode(item);
    });
}

HRESULT TDriverObject::GetInstanceName(QString* Value)
{
    return member("GetInstanceName", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        *Value = com::ownedCopy(instanceName_);
    });
}

HRESULT TDriverObject::SetInstanceName(const QString& Value)
{
    return member("SetInstanceName", [&] {
        checkInstanceName(Value);
        instanceName_ = Value;
    });
}

HRESULT TDriverObject::GetAllMemories(QByteArray* Value)
{
    return member("GetAllMemories", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        needProtocol();
        *Value = com::ownedCopy(allMemories());
    });
}

HRESULT TDriverObject::SetAllMemories(const QByteArray& Value)
{
    return changing("SetAllMemories", [=, this] {
        needProtocol();
        setAllMemories(Value);
    });
}

HRESULT TDriverObject::GetMemory(std::int32_t Index, QByteArray* Value)
{
    return member("GetMemory", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        needProtocol();
        *Value = com::ownedCopy(memory(Index));
    });
}

HRESULT TDriverObject::SetMemory(std::int32_t Index, const QByteArray& Value)
{
    return changing("SetMemory", [=, this] {
        needProtocol();
        setMemory(Index, Value);
    });
}

HRESULT TDriverObject::GetOptionsSpec(QString* Value)
{
    return member("GetOptionsSpec", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        *Value = com::ownedCopy(optionsSpec());
    });
}

HRESULT TDriverObject::SetOptions(const QString& Value)
{
    return member("SetOptions", [&] {
        options_ = Value;
        storeOptions(Value);
    });
}

HRESULT TDriverObject::GetAboutText(QString* Value)
{
    return member("GetAboutText", [&] {
        if (!Value)
            throw com::ComError(com::E_POINTER, QString());
        const TDriverProtocol& p = needProtocol();
        *Value = com::ownedCopy(p.modelText() + QLatin1Char('\r') + modelName() + QStringLiteral(" Driver Version ") + driverVersion());
    });
}

// ---- IK4Serial90 ---------------------------------------------------------------------------

HRESULT TDriverObject::AttachSerial(IK4Serial90Events* Events, std::int32_t* Mode)
{
    return member("AttachSerial", [&] {
        if (!Mode)
            throw com::ComError(com::E_POINTER, QString());
        TDriverProtocol& p = needProtocol();
        p.setSerialSink(Events);
        *Mode = p.serialMode();
    });
}

HRESULT TDriverObject::DetachSerial()
{
    bool closing = false;
    const HRESULT hr = member("DetachSerial", [&] {
        // Closing commands still to be written: the serial sink stays until the last one went
        // to it, and then the host hears snSerialDetached.
        if (closing_ && closing_->sequenceRunning()) {
            detachWaits_ = closing = true;
            return;
        }
        if (protocol_)
            protocol_->setSerialSink(nullptr);
    });
    return hr == com::S_OK && closing ? com::S_FALSE : hr;
}

HRESULT TDriverObject::ReceiveText(const QString& Text)
{
    return member("ReceiveText", [&] {
        TDriverProtocol& p = receivingProtocol();
        const TDriverProtocol::OwnWork own(p);
        p.receiveText(Text);
    });
}

HRESULT TDriverObject::ReceiveBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count)
{
    return member("ReceiveBytes", [&] {
        TDriverProtocol& p = receivingProtocol();
        const TDriverProtocol::OwnWork own(p);
        const auto block = serialBlock(Value, Bytes, Count);
        if (!block)
            throw RangeError(QStringLiteral("%1 bytes announced, %2 received").arg(Count).arg(Bytes.size()));
        p.receiveBytes(*block);
    });
}

} // namespace kivo::drivers
