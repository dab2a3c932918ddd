/*
 * Sends radio 1's frequency to an outside spectrum program over a serial port, as a CI-V frame.
 * CivFrequencyFrame builds the bytes. TSpectraSupport owns the port and uses open_ to track
 * whether frames may go out. TSpectraOutput owns at most one TSpectraSupport, built from the
 * settings; it passes radio window and tuning events to it and reports every failure through
 * report. InstallSpectraOutput hangs the output off the main frame and wires the host's radio
 * notifications to it, and SpectraOutput finds it again by its object name.
 */
#include "shell/dialogs/k4_spectra_support.h"

#include "platform/rtl/kivo_exceptions.h"
#include "platform/serial/serial_port.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_settings.h"
#include "shell/host/main_host.h"
#include "shell/bases/k4_station_select.h"

#include <QMainWindow>

namespace kivo::shell {

namespace {

constexpr char kPreamble = char(0xFE);
constexpr char kToController = char(0xE0);
constexpr char kFromTransceiver = char(0x4A);
constexpr char kFrequencyCommand = char(0x05);
constexpr char kEndOfMessage = char(0xFD);
constexpr int kFrequencyBytes = 5;

kivo::serial::PortConfig spectraPortConfig()
{
    kivo::serial::PortConfig config;
    // Fixed at 9600 baud, 8N1, no flow control, with DTR and RTS raised; none of it comes from the
    // settings.
    config.baudRate = 9600;
    config.dataBits = QSerialPort::Data8;
    config.parity = QSerialPort::NoParity;
    config.stopBits = QSerialPort::OneStop;
    config.flowControl = QSerialPort::NoFlowControl;
    config.dtr = true;
    config.rts = true;
    return config;
}

} // namespace

QByteArray CivFrequencyFrame(qint64 hz)
{
    QByteArray frame;
    // Six framing bytes (two preambles, two addresses, the command and the end byte) plus the five
    // BCD bytes.
    frame.reserve(6 + kFrequencyBytes);
    frame.append(kPreamble).append(kPreamble).append(kToController).append(kFromTransceiver).append(kFrequencyCommand);
    // A negative frequency becomes 0. Only five digit pairs are taken, so any digits above the
    // tenth are dropped.
    qint64 rest = hz < 0 ? 0 : hz;
    for (int i = 0; i < kFrequencyBytes; ++i) {
        const int r = static_cast<int>(rest % 100);
        // Two decimal digits per byte, tens in the upper nibble, lowest pair first: 14074000 Hz
        // gives 0x00, 0x40, 0x07, 0x14, 0x00.
        frame.append(static_cast<char>((r / 10) * 16 + r % 10));
        rest /= 100;
    }
    frame.append(kEndOfMessage);
    return frame;
}

TSpectraSupport::TSpectraSupport(const QString& portName, QObject* parent)
    : QObject(parent)
    , portName_(portName)
    , port_(std::make_unique<kivo::serial::SerialPort>())
{
    // What the spectrum program sends is read and dropped (SerialPort delivers it to no one).
    connect(port_.get(), &kivo::serial::SerialPort::failed, this, [this](const QString& error) {
        // Failures while not marked open are ignored. Clearing open_ before emitting means a burst
        // of failures is reported once, and RadioTuned writes nothing until Open succeeds again.
        if (!open_)
            return;
        open_ = false;
        emit portFailed(error);
    });
}

TSpectraSupport::~TSpectraSupport()
{
    // Closes without purging, unlike Close; this runs when ApplySettings replaces or drops the
    // object.
    if (port_->isOpen())
        port_->close();
}

void TSpectraSupport::Open()
{
    // Reopening goes through Close, so pending bytes are purged before the new open.
    if (port_->isOpen())
        Close();
    if (!port_->openWith(portName_, spectraPortConfig())) {
        open_ = false;
        throw kivo::InOutError(QStringLiteral("The spectrum program's port %1 cannot be opened: %2")
                                   .arg(portName_, port_->errorString()));
    }
    open_ = true;
}

void TSpectraSupport::Close()
{
    if (port_->isOpen()) {
        port_->purge();
        port_->close();
    }
    open_ = false;
}

void TSpectraSupport::SendFrequency(qint64 hz)
{
    if (!port_->write(CivFrequencyFrame(hz))) {
        // The error text is read before Close runs, so the message carries what the port said
        // about the write.
        const QString error = port_->errorString();
        Close();
        throw kivo::InOutError(QStringLiteral("The frequency could not be written to the spectrum program's port %1: %2")
                                   .arg(portName_, error));
    }
}

TSpectraOutput::TSpectraOutput(QObject* parent)
    : QObject(parent)
{
}

TSpectraOutput::~TSpectraOutput() = default;

void TSpectraOutput::ApplySettings(bool radio1Open)
{
    const bool on = GetSpectraVueSupport();
    const QString portName = GetSpectraVueSupportPort();
    // Option off or no port name: the current port, if any, is destroyed and with it closed.
    if (!on || portName.isEmpty()) {
        support_.reset();
        return;
    }
    // The same port name keeps the current object and its open state; a closed port is not
    // reopened here.
    if (support_ && support_->PortName() == portName)
        return;
    // Assigning destroys the previous port, closing it, before the new one is connected.
    support_ = std::make_unique<TSpectraSupport>(portName);
    connect(support_.get(), &TSpectraSupport::portFailed, this,
            [this](const QString& error) { report(QStringLiteral("SpectraSupport"), error); });
    // Opens the new port at once when radio 1 is already open.
    RadiosChanged(radio1Open);
}

void TSpectraOutput::RadiosChanged(bool radio1Open)
{
    if (!support_)
        return;
    // An open failure is reported rather than thrown, so callers from signal handlers never see an
    // exception.
    if (radio1Open && !support_->isOpen()) {
        try {
            support_->Open();
        } catch (const kivo::Error& e) {
            report(QStringLiteral("RadiosChanged"), e.message());
        }
    } else if (!radio1Open && support_->isOpen()) {
        support_->Close();
    }
}

void TSpectraOutput::RadioTuned(int slot, qint64 hz)
{
    // Only slot 1 is forwarded, and only while open; after a failure the port stays silent.
    if (slot != 1 || !support_ || !support_->isOpen())
        return;
    try {
        support_->SendFrequency(hz);
    } catch (const kivo::Error& e) {
        report(QStringLiteral("RadioTuned"), e.message());
    }
}

void TSpectraOutput::report(const QString& where, const QString& message)
{
    if (reporter_) {
        reporter_(where, message);
        return;
    }
    // With no reporter set, the message is thrown as InOutError inside RunGuarded with the Show
    // report kind, so it takes the program's guarded error path.
    kivo::RunGuarded(where, kivo::TErrorReport::Show, [&] { throw kivo::InOutError(message); });
}

namespace {

bool radio1Open(const kivo::shell::TRadioRouting& main)
{
    // A host without radio slots counts as radio 1 closed.
    return main.radioSlots() && main.radioSlots()->IsOpen(1);
}

} // namespace

TSpectraOutput* InstallSpectraOutput(kivo::shell::TMainHost& main)
{
    // Parented directly to the frame, because SpectraOutput searches only direct children for this
    // object name.
    auto* output = new TSpectraOutput(&main.frame());
    output->setObjectName(QStringLiteral("SpectraOutput"));
    main.whenRadioWindowsChanged(output, [output, &main] { output->RadiosChanged(radio1Open(main)); });
    // The host reports hz as int; here it widens to qint64.
    main.whenRadioFrequencyChanged(output, [output](int slot, int hz) { output->RadioTuned(slot, hz); });
    // The settings are read here at install time; this function does not call ApplySettings again
    // later.
    output->ApplySettings(radio1Open(main));
    return output;
}

TSpectraOutput* SpectraOutput(const kivo::shell::TToolWindows& main)
{
    return main.frame().findChild<TSpectraOutput*>(QStringLiteral("SpectraOutput"), Qt::FindDirectChildrenOnly);
}

} // namespace kivo::shell

#include "moc_k4_spectra_support.cpp"
