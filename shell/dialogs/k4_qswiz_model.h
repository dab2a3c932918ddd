#pragma once

// What the quick-start wizard (k4_qswiz.h) decides without its widgets: its pages, when Next
// may leave each of them, and the first receiver it sets up as radio 1.

#include "drivers/host/cat_common.h"
#include "shell/rxsetup/rx_setup_model.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kivo::shell {

// The pages in their order.
enum class TQSPage { tIntro = 0, tLocation = 1, tUpdates = 2, tReceiver = 3, tMixer = 4, tClosing = 5 };
inline constexpr int kQSPageCount = 6;

// ---- When Next may leave a page (the welcome and closing pages always)

// The home place: skipped, or named.
bool QSLocationComplete(bool skip, const QString& locationName);
// The updates: skipped, or no propagation values fetched, or an e-mail address to fetch them
// with.
bool QSUpdatesComplete(bool skip, bool propagationAutoUpdate, const QString& eMail);
// The sound devices: skipped, or an input device and a source chosen.
bool QSMixerComplete(bool skip, const QString& waveIn, const QString& source);
// Whether the sound page warns that no device or no source was found: exactly when one of the
// two boxes is empty.
bool QSAudioWarning(const QString& waveIn, const QString& source);

// ---- The first receiver

// The receiver page as the user filled it in: the texts of the name box, the serial box and the
// driver box.
struct TQSReceiverChoice {
    QString Name;
    QString Port;
    QString Driver;
};

// The receiver the wizard sets up. It becomes an installed receiver and radio 1, and radio 2
// becomes none, whatever was assigned before. A name by the receiver-name rule and a driver
// are required, and a serial port: one of this computer's, one kept in the settings, or a
// device typed in (a USB adapter that is not plugged in yet, a pseudo-terminal), which gets a
// port number of its own. Saved again under another name (the user went back and changed it),
// the receiver this wizard installed before is taken out again.
class TQSFirstReceiver {
public:
    // On this computer's serial ports (and those kept in the settings), or on `ports`.
    TQSFirstReceiver();
    explicit TQSFirstReceiver(rxsetup::TSerialPortChoices ports);

    // Asks every class of the receiver category for its model name; a class that cannot be
    // made or does not answer is logged ("Loading Receiver Classes") and left out. Sorted.
    void LoadDriverList();
    QStringList driverDescriptions() const;
    // The serial ports offered: this computer's devices and those kept in the settings.
    QList<rxsetup::TPortChoice> portChoices() const;

    // Why the choice cannot be saved, as a sentence for the user; empty when it can.
    QString Problem(const TQSReceiverChoice& choice) const;
    // Installs the receiver, keeps the device of a typed port, and assigns the receiver to radio
    // 1 and none to radio 2; returns the receiver. OperationError with Problem() when the choice
    // cannot be saved; RegistryWriteError when the settings cannot be written.
    radio::TReceiverEntry SaveFirstReceiver(const TQSReceiverChoice& choice);
    // The name of the receiver this wizard installed; empty while none.
    const QString& installedName() const { return installed_; }

private:
    // The receiver the choice makes, its port resolved through `ports`: empty, or the problem.
    QString take(const TQSReceiverChoice& choice, rxsetup::TSerialPortChoices& ports, radio::TReceiverEntry& entry) const;

    rxsetup::TRxSetupModel setup_; // the driver classes
    rxsetup::TSerialPortChoices ports_;
    QString installed_;
};

} // namespace kivo::shell
