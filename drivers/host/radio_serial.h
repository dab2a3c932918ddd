#pragma once

// The serial port of a radio window with a local driver: opened with the line settings of the
// driver's table on the entry's port number, written as the driver asks through its serial
// sink, and what it reads handed on in blocks.
//
// Two readings of the line settings exist (serial_line.h): the table's own, and the alternate
// port's, which the setting "Use Alt Serial Device" and some receivers choose. What a receiver
// needs (the alternate port, every byte written in a call of its own, what the alternate port
// sets differently) is the data its driver states (receiver/serial_needs.h); the port
// knows no receiver model. Characters are bytes in Latin-1 both ways.

#include "drivers/common/control_table.h"
#include "receiver/serial_needs.h"
#include "platform/com/com_base.h"
#include "platform/serial/serial_line.h"
#include "platform/serial/serial_port.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace kivo::radio {

class TRadioSerial : public QObject {
    Q_OBJECT
public:
    // The largest block handed on at once and written at once (the port's input buffer).
    static constexpr int kBlockSize = 4096;
    // Opening: one attempt, a pause, then at most three more, each with a longer pause.
    static constexpr int kOpenPauseMs = 200;
    static constexpr int kRetryPauseMs = 500;
    static constexpr int kOpenRetries = 3;

    // Calls `next` after `ms` milliseconds through the event loop, never once `context` is
    // gone; nothing waits meanwhile. Empty: a single-shot timer does it.
    using Pause = std::function<void(int ms, QObject* context, std::function<void()> next)>;
    // Sleeps `ms` milliseconds on the calling thread.
    using Sleep = std::function<void(int ms)>;
    using Log = std::function<void(const QString& line)>;
    // The end of an open: empty when the port is open, else why it is not.
    using Opened = std::function<void(const QString& error)>;

    // How the port serves a receiver: from what its driver states and the user's setting.
    struct Choice {
        bool alternate = false;  // the alternate port's reading of the line settings
        bool byteByByte = false; // one write call per byte
        serial::AlternateOverrides overrides; // on the alternate port
    };
    static Choice choose(const drivers::TSerialNeeds& needs, bool useAlternate);

    // `pause` makes the pauses between attempts to open; `log` writes the activity log.
    TRadioSerial(Pause pause, Log log, QObject* parent = nullptr);
    // A port whose pauses sleep on the calling thread (the radio server's, where no other
    // request may run while a port opens): every open is over before it returns.
    TRadioSerial(Sleep sleep, Log log, QObject* parent = nullptr);

    // Opens port `portNumber` (serial_line.h: a setting per number, else this machine's N-th
    // port) with `settings` read as `choice` says, and tells `done` the outcome: "Cannot Open
    // Serial Port" with the device's own reason when four attempts failed, or the reason a
    // setting cannot be made (told at once). Each attempt is followed by its pause before the
    // next step, made through the event loop. A port already open, or an open under way, is
    // closed first; close() stops an open under way (`done` is then not called).
    void open(const drivers::TSerialSettings& settings, const Choice& choice, int portNumber, Opened done);
    // The same, for a port made with Sleep: throws OperationError with the reason.
    void open(const drivers::TSerialSettings& settings, const Choice& choice, int portNumber);
    // Whether an open is under way.
    bool opening() const { return !opening_.isNull(); }
    // Sets other line settings on the open port; the reason when they cannot be set, else empty.
    QString reconfigure(const drivers::TSerialSettings& settings, const Choice& choice);
    // Stops an open under way, lets what was written leave (a second at most), drops what was
    // received and not yet read, and closes the port.
    void close();
    bool isOpen() const { return port_.isOpen(); }
    QString devicePath() const { return port_.devicePath(); }
    serial::SerialPort& port() { return port_; }

    // What the driver hands over through its serial sink. A count beyond the text or the array
    // is refused (E_INVALIDARG, nothing written); a write that fails, or a closed port, gives
    // E_WRITEFAULT.
    com::HRESULT SendText(const QString& text, std::int32_t count);
    com::HRESULT SendBytes(std::int32_t value, const QByteArray& bytes, std::int32_t count);

signals:
    // What the port read, at most kBlockSize bytes at a time, in order.
    void received(const QByteArray& block);
    // The port failed while open (the device went away); it is closed.
    void failed(const QString& error);

private:
    com::HRESULT write(const QByteArray& bytes);
    static serial::PortConfigResult configOf(const drivers::TSerialSettings& settings, const Choice& choice);
    void attempt(const QString& device, const serial::PortConfig& config, int retry, Opened done);
    void pause(int ms, std::function<void()> next);

    Pause pause_;
    // The open under way: its pending steps go with it.
    QPointer<QObject> opening_;
    Log log_;
    serial::SerialPort port_;
};

} // namespace kivo::radio
