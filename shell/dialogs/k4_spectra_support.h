#pragma once

// The spectrum-program output: an outside spectrum display follows radio 1's frequency, read
// from a serial port (normally one end of a virtual null-modem pair) on which this program
// reports each new frequency as an Icom transceiver does, in a CI-V frame.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kivo::serial {
class SerialPort;
}

namespace kivo::shell {

// The CI-V frame that reports `hz`: FE FE, to E0 from 4A, command 05, the frequency as ten
// BCD digits with the lowest two first (higher digit in the upper half of each byte), FD.
// Only the lowest ten decimal digits of `hz` fit; a negative frequency is sent as 0.
QByteArray CivFrequencyFrame(qint64 hz);

// The serial port the frames go out on: 9600 baud, 8 data bits, no parity, one stop bit, no
// flow control, DTR and RTS on. What the other end sends is read and dropped.
class TSpectraSupport : public QObject {
    Q_OBJECT
public:
    // Configures the port; it is not opened.
    explicit TSpectraSupport(const QString& portName, QObject* parent = nullptr);
    ~TSpectraSupport() override;

    // Closes the port when open, then opens it; a port that cannot be opened raises
    // kivo::InOutError.
    void Open();
    // Drops what waits in either direction and closes the port.
    void Close();
    bool isOpen() const { return open_; }
    QString PortName() const { return portName_; }
    // Writes the frame of `hz` once; a failing write closes the port and raises
    // kivo::InOutError (the frame is not repeated).
    void SendFrequency(qint64 hz);

signals:
    // The open port failed by itself (its device went away); the port is closed.
    void portFailed(const QString& error);

private:
    QString portName_;
    std::unique_ptr<kivo::serial::SerialPort> port_;
    bool open_ = false;
};

// Radio 1's frequency to the spectrum program while the option is on: the port opens when
// radio 1 opens and closes when it closes; each frequency radio 1 reports while the port is
// open is written; radio 2's never are. A port that fails is reported once: it is closed then,
// so later tunes write nothing until radio 1 opens it again.
class TSpectraOutput : public QObject {
    Q_OBJECT
public:
    // How an error reaches the user (the program's error handler by default).
    using Reporter = std::function<void(const QString& where, const QString& message)>;

    explicit TSpectraOutput(QObject* parent = nullptr);
    ~TSpectraOutput() override;

    // Creates the port from the settings ("Spectra Vue Support" and its port) and, with radio 1
    // open, opens it. A changed port name closes the old port first; the option off drops it.
    void ApplySettings(bool radio1Open);
    // Radio windows opened or closed.
    void RadiosChanged(bool radio1Open);
    // Radio `slot` reported `hz`.
    void RadioTuned(int slot, qint64 hz);

    // The port, or null while the option is off.
    TSpectraSupport* support() const { return support_.get(); }
    void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }

private:
    void report(const QString& where, const QString& message);

    std::unique_ptr<TSpectraSupport> support_;
    Reporter reporter_;
};

} // namespace kivo::shell

namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo::shell {

// Gives the main window its spectrum-program output (object name "SpectraOutput"), set up from
// the settings and following the window's radio 1. Returns it.
TSpectraOutput* InstallSpectraOutput(kivo::shell::TMainHost& main);
// The main window's output, or null before it was installed.
TSpectraOutput* SpectraOutput(const kivo::shell::TToolWindows& main);

} // namespace kivo::shell
