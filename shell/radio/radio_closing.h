#pragma once

// The parts of a radio connection's close that go on after the window has closed: each owns
// what it still needs (the port, the sinks, the driver or the link to the radio server), runs
// its pauses through the event loop, and deletes itself when it is done. A program that ends
// before then finishes them at once, without the pauses.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/host/radio_serial.h"
#include "platform/com/com_ptr.h"
#include "platform/remote/kivo4server_TLB.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>

namespace kivo::remote {
class RemoteLink;
}

namespace kivo::radio {

class TEventHandlerRx;
class TEventHandlerSerial;
class TEventHandlerServer;

// How a closing part reports: a line, or an error with where it was caught.
struct TClosingLog {
    std::function<void(const QString& line)> text;
    std::function<void(const std::exception& error, const QString& where)> error;
};

// A local driver whose DetachSerial left closing commands to write (S_FALSE): the port stays
// open, both sinks stay attached and the driver is held until the driver's notice that they
// are written (Notify(0, 17, 0)) or kLongestWaitMs have passed; then Detach, and the port
// closes once what was written has left.
class TSerialDetachWait : public QObject {
    Q_OBJECT
public:
    static constexpr int kLongestWaitMs = 3000;

    // Takes `port` over (it becomes this object's child; what the driver sends goes to it).
    static TSerialDetachWait* start(TRadioSerial* port, com::ComPtr<drivers::IK4Receiver90> driver,
                                    com::ComPtr<TEventHandlerRx> rxSink, com::ComPtr<TEventHandlerSerial> serialSink,
                                    TClosingLog log);
    // Finishes at once what is left.
    ~TSerialDetachWait() override;

signals:
    // The driver is detached and the port closed.
    void finished();

private:
    TSerialDetachWait(TRadioSerial* port, com::ComPtr<drivers::IK4Receiver90> driver, com::ComPtr<TEventHandlerRx> rxSink,
                      com::ComPtr<TEventHandlerSerial> serialSink, TClosingLog log);
    void finish();

    TRadioSerial* port_;
    com::ComPtr<drivers::IK4Receiver90> driver_;
    com::ComPtr<TEventHandlerRx> rxSink_;
    com::ComPtr<TEventHandlerSerial> serialSink_;
    TClosingLog log_;
    bool done_ = false;
};

// The radio server's part of closing: the audio off (ActivateAudio(0)) at once, a pause,
// Activate(0) when the receiver was activated and another pause, DisconnectServer when events
// came by callbacks, then the link goes. A link that breaks meanwhile ends it at once.
class TRemoteClosing : public QObject {
    Q_OBJECT
public:
    static constexpr int kAudioOffPauseMs = 200;
    static constexpr int kDeactivatePauseMs = 500;

    struct Steps {
        bool activated = false;    // Activate(0) is due
        bool useCallbacks = false; // DisconnectServer is due
    };
    // Takes the link over; `pause` makes the pauses (a timer when empty).
    static TRemoteClosing* start(std::unique_ptr<remote::RemoteLink> client, com::ComPtr<remote::IK4Server80> server,
                                 com::ComPtr<TEventHandlerServer> sink, Steps steps, TRadioSerial::Pause pause,
                                 TClosingLog log);
    // Makes what is left at once, without the pauses.
    ~TRemoteClosing() override;
    // Every closing still under way makes what is left at once (a new connection to a radio
    // server comes: the server serves one listener at a time).
    static void finishAllNow();

signals:
    // The link is closed.
    void finished();

private:
    TRemoteClosing(std::unique_ptr<remote::RemoteLink> client, com::ComPtr<remote::IK4Server80> server,
                   com::ComPtr<TEventHandlerServer> sink, Steps steps, TRadioSerial::Pause pause, TClosingLog log);
    void finishNow();
    bool linkUp() const;
    // One call of the closing; false when it failed (logged; a broken link is noted).
    bool call(com::HRESULT hr, const char* what);
    void afterPause(int ms, void (TRemoteClosing::*step)());
    void deactivate();
    void disconnectServer();
    void finish();

    std::unique_ptr<remote::RemoteLink> client_;
    com::ComPtr<remote::IK4Server80> server_;
    com::ComPtr<TEventHandlerServer> sink_;
    Steps steps_;
    TRadioSerial::Pause pause_;
    TClosingLog log_;
    bool wasUp_ = false;
    bool linkLost_ = false;
    bool failed_ = false;
    bool done_ = false;
};

} // namespace kivo::radio
