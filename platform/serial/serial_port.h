#pragma once

// A receiver's serial port as a host opens it: line settings from the seven ordinals, bytes
// written as the driver hands them over, and what the port reads delivered by signal on the
// thread that owns the port (the GUI thread).
//
// Pseudo-terminals (receiver emulators, serial bridges) refuse the modem-line ioctls; those
// failures are remembered as warnings and never fail the open.

#include "platform/serial/serial_line.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QStringList>

namespace kivo::serial {

class SerialPort : public QObject {
    Q_OBJECT
public:
    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    // Opens `device` (a path, or a port number / "COMn" text, see devicePathForPort). False
    // with errorString() when the device does not exist, cannot be opened or the settings
    // cannot be applied; an already open port is closed first.
    bool open(const QString& device, const LineSettings& settings);
    bool open(int portNumber, const LineSettings& settings);
    // The same with the port settings given (serial_line.h maps ordinals onto them).
    bool openWith(const QString& device, const PortConfig& config);
    // Sets other port settings on the open port; false with errorString() when refused.
    bool reconfigure(const PortConfig& config);
    // Closes the port after what was written has left (at most a second).
    void close();
    bool isOpen() const;

    // Writes the bytes; false when the port is closed or the write fails. One byte at a time
    // (each written and sent before the next) while writeByteByByte is set.
    bool write(const QByteArray& bytes);
    void setWriteByteByByte(bool on) { byteByByte_ = on; }
    bool writeByteByByte() const { return byteByByte_; }
    // Drops what waits to be sent and what was received but not yet delivered.
    void purge();
    // Blocks until the bytes written so far have left, at most `ms` milliseconds.
    bool flush(int ms = 1000);

    // While off, the port does not wake the thread for what arrives: the bytes wait in the
    // device until readWaiting() takes them, or until wake-ups are on again (what waits is then
    // delivered from the event loop as ever). On after every open.
    void setReadWakeups(bool on);
    bool readWakeups() const { return readWakeups_; }
    // Delivers (received) what waits in the device and the port's buffer before it returns. A
    // device that is gone or fails turns the wake-ups on, so that the port reports it (failed).
    void readWaiting();

    QString devicePath() const { return path_; }
    // The open device's descriptor (-1 when closed), for a look at the line settings the
    // device really has (termios).
    qintptr handle() const { return port_->isOpen() ? port_->handle() : -1; }
    QString errorString() const { return error_; }
    // What the port could not do without failing the open (modem lines on a pseudo-terminal).
    QStringList warnings() const { return warnings_; }

signals:
    void received(const QByteArray& bytes);
    // `count` bytes left for the device in one write.
    void bytesWritten(qint64 count);
    // The port failed while open (device removed, read error); the port is closed.
    void failed(const QString& error);

private:
    bool applyConfig(const PortConfig& config);
    void onReadyRead();
    // Hands on what is pending, unless a delivery is under way further up the stack.
    void deliverPending();
    // Sets the port's read notifier as readWakeups_ says (the port turns it on whenever it is
    // read through).
    void applyReadWakeups();
    void onError(QSerialPort::SerialPortError error);
    // Whether the open device has gone: its file removed, or hung up by its far end.
    bool deviceGone() const;

    QSerialPort* port_ = nullptr;
    QString path_;
    QString error_;
    QStringList warnings_;
    QByteArray pending_;
    bool delivering_ = false;
    bool byteByByte_ = false;
    bool pseudoTerminal_ = false;
    bool applyingLines_ = false;
    bool readWakeups_ = true;
};

} // namespace kivo::serial
