/*
 * Works out the wizard's page order and, for its window, the driver classes, the installed
 * receivers and the radio assignments. Driver classes come from creating each enumerated receiver
 * class and asking it for its model name. TakeGrid checks the grid rows and keeps them only in
 * memory; SaveInstalledReceivers then writes that kept list and the port choices to the current
 * user's settings. RegisterDriver runs the registration program in the background through a
 * TRegistrationRun held in registration_, then reloads the classes. Assignments map combo-box
 * positions to records: position 0 is "*None", positions 1..n follow installed_ in order, and "*"
 * items are stored by name alone.
 */
#include "shell/rxsetup/rx_setup_model.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/common/receiver_name.h"
#include "drivers/common/driver_files.h"
#include "drivers/common/recontr_common.h"
#include "platform/app/user_folder.h"
#include "platform/com/com_loader.h"
#include "platform/com/com_ptr.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/activity_log.h"
#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"
#include "core/registration_run.h"

#include <QFileInfo>

namespace kivo::rxsetup {

// Receivers has no caption of its own, so it and any value not listed get the general receiver
// caption.
QString RxSetupCaption(TRxSetupKind kind)
{
    switch (kind) {
    case TRxSetupKind::DCOMServer:
        return QStringLiteral("KIVO 4 DCOM Server Configuration");
    case TRxSetupKind::TCPServer:
        return QStringLiteral("KIVO 4 TCP Server Configuration");
    case TRxSetupKind::Receivers:
        break;
    }
    return QStringLiteral("KIVO 4 Receiver Configuration");
}

// ---- Pages and routes --------------------------------------------------------------------------

TRxSetupRoute RouteAfterIntro(TIntroChoice choice, int installedCount)
{
    switch (choice) {
    case TIntroChoice::ChangeAssignments:
        // With no receiver installed there is nothing to assign, so the user is sent through the
        // receivers page first.
        return installedCount > 0 ? TRxSetupRoute::RadioRoute : TRxSetupRoute::SetupRoute;
    case TIntroChoice::NewReceiver:
        return TRxSetupRoute::SetupRoute;
    case TIntroChoice::ManualDrivers:
        return TRxSetupRoute::ManualRoute;
    }
    return TRxSetupRoute::RadioRoute;
}

// Each list starts with tabIntro so the intro page also finds its successor. For example,
// ManualRoute with tabDrivers is found at position 1 and gives tabReceivers. A page that is not on
// the route, such as tabDrivers on SetupRoute, gives nothing, and so does the last page.
std::optional<TRxSetupPage> NextPage(TRxSetupRoute route, TRxSetupPage page)
{
    using P = TRxSetupPage;
    // Each route after the intro page.
    QList<P> pages;
    switch (route) {
    case TRxSetupRoute::RadioRoute:
        pages = {P::tabIntro, P::tabAssignments};
        break;
    case TRxSetupRoute::SetupRoute:
        pages = {P::tabIntro, P::tabReceivers, P::tabAssignments};
        break;
    case TRxSetupRoute::ManualRoute:
        pages = {P::tabIntro, P::tabDrivers, P::tabReceivers, P::tabAssignments};
        break;
    }
    const qsizetype at = pages.indexOf(page);
    if (at < 0 || at + 1 >= pages.size())
        return std::nullopt;
    return pages[at + 1];
}

// ---- Driver classes -------------------------------------------------------------------------------

QString TDriverClass::listText() const
{
    return Description + QStringLiteral("   (") + drivers::GetFileVersionInfoItem(File, drivers::FileVersionIndex) + QLatin1Char(')');
}

// ---- Assignments ----------------------------------------------------------------------------

bool IsRemoteMarker(const QString& text)
{
    return text == QLatin1String(kRemoteDirectDCOM) || text == QLatin1String(kRemoteDirectDPlay)
        || text == QLatin1String(kRemoteDirectTCPIP);
}

bool AssignmentsComplete(const TAssignmentChoice& radioOne, const std::optional<TAssignmentChoice>& radioTwo)
{
    // A receiver or "*None" is always complete; a remote marker needs an address that is not all
    // blanks. A missing radio two counts as complete.
    const auto complete = [](const TAssignmentChoice& c) { return !IsRemoteMarker(c.text) || !c.address.trimmed().isEmpty(); };
    return complete(radioOne) && (!radioTwo || complete(*radioTwo));
}

bool SameReceiverTwice(const TAssignmentChoice& chosen, const TAssignmentChoice& other)
{
    // All "*" items may be chosen for both radios. Receivers are compared by position, which works
    // because both combo boxes hold the same items. For example, index 2 "R1" on both radios gives
    // true, while "*None" at index 0 on both gives false.
    return !chosen.text.contains(u'*') && chosen.index == other.index;
}

// ---- The wizard's working tables ------------------------------------------------------------------

TRxSetupModel::TRxSetupModel(TRxSetupKind kind, bool dcomAvailable)
    : kind_(kind), dcomAvailable_(dcomAvailable), ports_(TSerialPortChoices::current())
{
}

// release() gives up ownership, so the unique_ptr does not delete the run; what happens to it next
// is left to abandon().
TRxSetupModel::~TRxSetupModel()
{
    // A registration under way is not cut short (the program may be writing the registry);
    // nobody hears its end.
    if (registration_)
        registration_.release()->abandon();
}

void TRxSetupModel::LoadReceiverClasses()
{
    // The list is cleared first, so a failed enumeration leaves it empty rather than holding the
    // previous load.
    classes_.clear();
    radio::TReceiverClassTable table{};
    int count = 0;
    try {
        count = radio::EnumReceiverClasses(table);
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("Loading Receiver Classes"));
        return;
    }
    // A class that fails keeps an empty Description and the loop goes on. SortReceiverClasses
    // returns how many sorted entries are kept.
    for (int i = 0; i < count; ++i) {
        try {
            com::ComPtr<drivers::IK4Receiver90> driver;
            com::check(com::createInstance(table[i].CLSID, driver),
                       QStringLiteral("Create the driver %1").arg(com::guidToString(table[i].CLSID)));
            QString name;
            com::check(driver->GetModelName(&name), QStringLiteral("GetModelName"));
            // Model names are cut to 128 characters.
            table[i].Description = name.left(128);
        } catch (const std::exception& e) {
            LogError(e, QStringLiteral("Loading Receiver Classes"));
            table[i].Description.clear();
        }
    }
    radio::TReceiverClassTable sorted{};
    const int usable = radio::SortReceiverClasses(table, count, sorted);
    for (int i = 0; i < usable; ++i)
        classes_.append({sorted[i].CLSID, sorted[i].Description, radio::GetInprocServerPath(sorted[i].CLSID)});
}

QStringList TRxSetupModel::driverDescriptions() const
{
    QStringList list;
    for (const TDriverClass& c : classes_)
        list << c.Description;
    return list;
}

bool TRxSetupModel::RegisterDriver(const QString& file, bool doRegister, std::function<void(const TRegistrationResult&)> done)
{
    if (registering())
        return false;
    // registration_ is set before the run starts, so registering() reports true until the finished
    // handler clears it.
    registration_ = std::make_unique<TRegistrationRun>();
    TRegistrationRun* run = registration_.get();
    // The run is the connection's context object, so the handler cannot fire once the run has been
    // destroyed.
    QObject::connect(run, &TRegistrationRun::finished, run, [this, run, file, doRegister, done = std::move(done)](bool ok, const QString& error) {
        // The application ends: the step goes no further (the model deletes the run).
        if (run->endedWithApplication())
            return;
        // The run is done with once this returns; `done` may start the next one.
        run->deleteLater();
        (void)registration_.release();
        TRegistrationResult result;
        result.ok = ok;
        const QString name = QFileInfo(file).fileName();
        // For example, the file "C:/d/drv.dll" registered with ok gives "The driver "drv.dll" was
        // registered."; a failure appends the program's error after a blank line.
        result.message = result.ok
            ? (doRegister ? QStringLiteral("The driver \"%1\" was registered.") : QStringLiteral("The driver \"%1\" was removed.")).arg(name)
            : (doRegister ? QStringLiteral("The driver \"%1\" could not be registered.\n\n%2")
                          : QStringLiteral("The driver \"%1\" could not be removed.\n\n%2"))
                  .arg(name, error);
        // Only the first line goes to the log, without the error text.
        LogText(result.message.section(u'\n', 0, 0));
        // The classes are reloaded so that the drivers list and the grid's driver choices reflect
        // the change.
        LoadReceiverClasses();
        if (done)
            done(result);
    });
    // The program runs in the plug-in's own folder; an empty registrationTool_ means the default
    // program.
    run->start({file}, QFileInfo(file).absolutePath(), doRegister, registrationTool_);
    return true;
}

bool TRxSetupModel::registering() const
{
    return registration_ != nullptr;
}

const TDriverClass* TRxSetupModel::classByDescription(const QString& description) const
{
    for (const TDriverClass& c : classes_) {
        if (c.Description == description)
            return &c;
    }
    return nullptr;
}

void TRxSetupModel::LoadInstalledReceivers()
{
    installed_ = radio::ReadInstalledReceivers();
}

QList<TReceiverRow> TRxSetupModel::gridRows() const
{
    QList<TReceiverRow> rows;
    for (const TReceiverEntry& e : installed_)
        rows.append({e.Name, e.Description, ports_.textOf(e.Port)});
    return rows;
}

std::optional<TReceiverRow> TRxSetupModel::newReceiverRow() const
{
    if (classes_.isEmpty())
        return std::nullopt;
    // The port column shows the text for port number 1.
    return TReceiverRow{QStringLiteral("NEW"), classes_.first().Description, ports_.textOf(1)};
}

std::optional<TGridProblem> TRxSetupModel::TakeGrid(const QList<TReceiverRow>& rows)
{
    // The row reported is the first one beyond the limit (0-based): with a limit of N and N+1
    // rows, that is row N.
    if (rows.size() > radio::kReceiverClassTableSize)
        return TGridProblem{int(radio::kReceiverClassTableSize), TGridColumn::Name,
                            QStringLiteral("At most %1 receivers can be installed.").arg(radio::kReceiverClassTableSize)};
    // The port numbers given to typed devices count only when the whole grid is taken.
    TSerialPortChoices ports = ports_;
    QList<TReceiverEntry> entries;
    QStringList names;
    for (int i = 0; i < rows.size(); ++i) {
        const TReceiverRow& row = rows[i];
        TReceiverEntry e;
        e.Name = row.Name.trimmed();
        // `names` holds only the earlier rows, so of two equal names the second row is the one
        // reported.
        const QString nameProblem = drivers::ReceiverNameProblem(e.Name, names);
        if (!nameProblem.isEmpty())
            return TGridProblem{i, TGridColumn::Name, nameProblem};
        // The driver is found by its description; if two classes share a description, the first
        // one is taken.
        const TDriverClass* driver = classByDescription(row.Driver);
        if (!driver)
            return TGridProblem{i, TGridColumn::Driver,
                                row.Driver.isEmpty() ? QStringLiteral("Choose a driver for the receiver \"%1\".").arg(e.Name)
                                                     : QStringLiteral("The driver \"%1\" of the receiver \"%2\" is not installed: choose another.")
                                                           .arg(row.Driver, e.Name)};
        e.ClassID = driver->CLSID;
        e.Description = driver->Description;
        QString portError;
        const std::optional<int> port = ports.resolve(row.Port, portError);
        if (!port)
            return TGridProblem{i, TGridColumn::Port, portError};
        e.Port = *port;
        names << e.Name;
        entries << e;
    }
    // installed_ and ports_ change only when every row has passed; any problem leaves both as they
    // were.
    installed_ = entries;
    ports_ = ports;
    return std::nullopt;
}

QStringList ReceiversWithAnotherDriver(const QList<TReceiverEntry>& saved, const QList<TReceiverEntry>& kept)
{
    QStringList names;
    // Names are compared exactly. A name is added once for each saved entry with that name and a
    // different class.
    for (const TReceiverEntry& now : kept)
        for (const TReceiverEntry& before : saved)
            if (before.Name == now.Name && before.ClassID != now.ClassID)
                names << now.Name;
    return names;
}

QStringList TRxSetupModel::SaveInstalledReceivers()
{
    // The saved list is read before it is overwritten, so that driver changes can be found
    // afterwards.
    const QList<TReceiverEntry> saved = radio::ReadInstalledReceivers();
    ports_.saveNewSettings();
    registry::KeyContents list;
    for (const TReceiverEntry& e : installed_) {
        registry::KeyContents receiver;
        receiver.values = {{QStringLiteral("ClassID"), registry::Value::fromString(com::guidToString(e.ClassID))},
                           {QStringLiteral("Description"), registry::Value::fromString(e.Description)},
                           {QStringLiteral("Port"), registry::Value::fromInteger(e.Port)}};
        list.subKeys.append({e.Name, receiver});
    }
    // The whole key is replaced with the current list, so receivers removed in the grid disappear.
    // If this throws, the rest of the function is skipped.
    registry::Registry::currentUser().replaceKey(settings_keys::kReceiversInstalled, list);
    // Once kept, the typed devices are ports like the others.
    ports_ = TSerialPortChoices::current();

    // The files of a receiver whose driver changed belong to the old driver. Should they stay
    // (a file that cannot be moved), the new driver finds them not its own and sets them aside.
    QStringList notes;
    const QString folder = kivo::userFolder();
    // installed_ is the list just written, compared against what was there before.
    for (const QString& name : ReceiversWithAnotherDriver(saved, installed_)) {
        try {
            const QStringList kept = drivers::setAsideInstanceFiles(
                {drivers::instanceFilePath(folder, name, QString::fromLatin1(drivers::ControlTableExtension)),
                 drivers::instanceFilePath(folder, name, QString::fromLatin1(drivers::UserSettingsExtension))});
            if (!kept.isEmpty())
                notes << QStringLiteral("The receiver \"%1\" has another driver: its saved controls are kept as \"%2\"")
                             .arg(name, kept.join(QStringLiteral("\", \"")));
        } catch (const std::exception& e) {
            // A failure for one receiver becomes a note, and the remaining receivers are still
            // handled.
            notes << QStringLiteral("The receiver \"%1\" has another driver: %2").arg(name, QString::fromUtf8(e.what()));
        }
    }
    return notes;
}

QStringList TRxSetupModel::assignmentItems() const
{
    // "*None" comes first, so that combo position i (from 1) is installed_[i-1].
    QStringList items{QString::fromLatin1(radio::kNoReceiverName)};
    for (const TReceiverEntry& e : installed_)
        items << e.Name;
    // Only the DCOM marker is offered. A kept DPlay or TCP/IP marker is not in the items, so
    // ReadAssignment turns it into "*None".
    if (kind_ == TRxSetupKind::Receivers && dcomAvailable_)
        items << QString::fromLatin1(kRemoteDirectDCOM);
    return items;
}

registry::KeyPath TRxSetupModel::assignmentKey(int slot) const
{
    // The server kinds have a single radio and ignore `slot`.
    switch (kind_) {
    case TRxSetupKind::DCOMServer:
        return radio::ServerDCOMRadioKey();
    case TRxSetupKind::TCPServer:
        return radio::ServerTCPRadioKey();
    case TRxSetupKind::Receivers:
        break;
    }
    return radio::AssignedRadioKey(slot);
}

TAssignmentChoice TRxSetupModel::ReadAssignment(int slot) const
{
    const QStringList items = assignmentItems();
    TAssignmentChoice choice{0, items.first(), QString()};
    TReceiverEntry entry;
    if (!radio::ReadReceiverEntry(assignmentKey(slot), entry))
        return choice;
    const qsizetype at = items.indexOf(entry.Name);
    // A kept name that is not among the items, for example a receiver since removed, falls back to
    // "*None" at position 0.
    if (at < 0)
        return choice;
    choice.index = int(at);
    choice.text = entry.Name;
    if (IsRemoteMarker(entry.Name)) {
        // Remote markers keep their server address in the entry's Description field.
        choice.address = entry.Description;
        choice.useTls = entry.UseTls;
    }
    return choice;
}

TReceiverEntry TRxSetupModel::AssignmentRecord(const TAssignmentChoice& choice) const
{
    // "*" items are kept by name. A remote marker adds its address, cut to the Description
    // capacity, and its TLS flag.
    if (choice.text.contains(u'*')) {
        TReceiverEntry record;
        record.Name = choice.text;
        if (IsRemoteMarker(choice.text)) {
            record.Description = choice.address.left(TReceiverEntry::kDescriptionCapacity);
            record.UseTls = choice.useTls;
        }
        return record;
    }
    // The items are "*None" and then the installed receivers.
    const int at = choice.index - 1;
    // A position outside the installed receivers is kept as "*None".
    if (at < 0 || at >= installed_.size())
        return TReceiverEntry{QString::fromLatin1(radio::kNoReceiverName), QUuid(), QString(), 0};
    return installed_[at];
}

void TRxSetupModel::SaveAssignments(const TAssignmentChoice& radioOne, const std::optional<TAssignmentChoice>& radioTwo) const
{
    radio::WriteReceiverEntry(assignmentKey(1), AssignmentRecord(radioOne));
    // Radio one is always written. Radio two is written only for the main program's receivers and
    // when a choice for it is given.
    if (hasRadioTwo() && radioTwo)
        radio::WriteReceiverEntry(assignmentKey(2), AssignmentRecord(*radioTwo));
}

} // namespace kivo::rxsetup
