/*
 * Decides whether Next may leave the place, update and sound pages, and turns the receiver page's
 * three texts into a receiver entry. Both Problem() and SaveFirstReceiver() build that entry
 * through take(), each on its own copy of the port choices. Problem() only reports the first
 * failing check. SaveFirstReceiver() also writes the settings and then reloads the port choices.
 * Driver descriptions stay empty until LoadDriverList() has run.
 */
#include "shell/dialogs/k4_qswiz_model.h"

#include "drivers/common/receiver_name.h"
#include "platform/registry/registry.h"
#include "platform/rtl/kivo_exceptions.h"
#include "core/kivo4_settings.h"

namespace kivo::shell {

bool QSLocationComplete(bool skip, const QString& locationName)
{
    return skip || !locationName.isEmpty();
}

bool QSUpdatesComplete(bool skip, bool propagationAutoUpdate, const QString& eMail)
{
    // With propagation updates off, the page is complete even with no address; on and not skipped,
    // an empty address keeps Next disabled.
    return !propagationAutoUpdate || skip || !eMail.isEmpty();
}

bool QSMixerComplete(bool skip, const QString& waveIn, const QString& source)
{
    return skip || (!waveIn.isEmpty() && !source.isEmpty());
}

bool QSAudioWarning(const QString& waveIn, const QString& source)
{
    // Skip plays no part here, so a skipped sound page can still show the warning.
    return waveIn.isEmpty() || source.isEmpty();
}

// ---- The first receiver

TQSFirstReceiver::TQSFirstReceiver()
    : TQSFirstReceiver(rxsetup::TSerialPortChoices::current())
{
}

TQSFirstReceiver::TQSFirstReceiver(rxsetup::TSerialPortChoices ports)
    : setup_(rxsetup::TRxSetupKind::Receivers, false), ports_(std::move(ports))
{
}

void TQSFirstReceiver::LoadDriverList()
{
    setup_.LoadReceiverClasses();
}

QStringList TQSFirstReceiver::driverDescriptions() const
{
    return setup_.driverDescriptions();
}

QList<rxsetup::TPortChoice> TQSFirstReceiver::portChoices() const
{
    return ports_.choices();
}

QString TQSFirstReceiver::take(const TQSReceiverChoice& choice, rxsetup::TSerialPortChoices& ports,
                               radio::TReceiverEntry& entry) const
{
    // Cleared first so no field from an earlier call survives; a failed check leaves the fields
    // set before it.
    entry = radio::TReceiverEntry{};
    entry.Name = choice.Name.trimmed();
    // The receiver installed here before may be saved again under its own name.
    QStringList others = radio::InstalledReceiverNames();
    // Without this, saving again under the same name would clash with the receiver this wizard
    // installed.
    others.removeAll(installed_);
    const QString nameProblem = drivers::ReceiverNameProblem(entry.Name, others);
    if (!nameProblem.isEmpty())
        return nameProblem;

    if (choice.Port.trimmed().isEmpty())
        return QStringLiteral("Choose the serial port the receiver is connected to.");
    QString portError;
    // Resolving can give a typed device a new number inside `ports`, which is why callers pass a
    // copy.
    const std::optional<int> port = ports.resolve(choice.Port, portError);
    if (!port)
        return portError;
    entry.Port = *port;

    bool found = false;
    // There is no break, so if two classes share a description the last one wins.
    for (const rxsetup::TDriverClass& c : setup_.classes()) {
        if (c.Description == choice.Driver) {
            entry.ClassID = c.CLSID;
            entry.Description = c.Description;
            found = true;
        }
    }
    if (!found)
        return choice.Driver.isEmpty() ? QStringLiteral("Choose the KIVO driver of the receiver.")
                                       : QStringLiteral("The driver \"%1\" is not installed: choose another.").arg(choice.Driver);
    return QString();
}

QString TQSFirstReceiver::Problem(const TQSReceiverChoice& choice) const
{
    // A typed device is only given its number when the receiver is saved.
    rxsetup::TSerialPortChoices ports = ports_;
    radio::TReceiverEntry entry;
    return take(choice, ports, entry);
}

radio::TReceiverEntry TQSFirstReceiver::SaveFirstReceiver(const TQSReceiverChoice& choice)
{
    // A copy, so a failing take() leaves ports_ unchanged.
    rxsetup::TSerialPortChoices ports = ports_;
    radio::TReceiverEntry entry;
    const QString problem = take(choice, ports, entry);
    if (!problem.isEmpty())
        throw OperationError(problem);
    ports.saveNewSettings();
    // Under an unchanged name the old key is simply overwritten by the next write.
    if (!installed_.isEmpty() && installed_ != entry.Name)
        registry::Registry::currentUser().deleteKey(settings_keys::kReceiversInstalled.child(installed_));
    radio::WriteInstalledReceiver(entry);
    installed_ = entry.Name;
    radio::WriteReceiverEntry(radio::AssignedRadioKey(1), entry);
    radio::WriteReceiverEntry(radio::AssignedRadioKey(2), radio::TReceiverEntry{QString::fromLatin1(radio::kNoReceiverName), {}, {}, 0});
    // Once kept, a typed device is a port like the others.
    ports_ = rxsetup::TSerialPortChoices::current();
    return entry;
}

} // namespace kivo::shell
