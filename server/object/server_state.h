#pragma once

// What every server object of the radio server's process shares: the one receiver it lends,
// the one client session, how that client takes its events and audio, the driver's serial
// side while serving, the event record and the audio queue of a polling client.
//
// The server window owns the one state of the process; server objects (one per connected
// client) read and write it. Everything runs on the GUI thread, so nothing locks.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/common/control_table.h"
#include "platform/com/com_ptr.h"
#include "platform/remote/kivo4server_TLB.h"
#include "server/object/audio_packet_queue.h"
#include "drivers/host/ncb_event_rec.h"
#include "server/object/server_serial_bridge.h"
#include "server/object/server_sinks.h"
#include "core/kivo4_common.h"
#include "drivers/host/cat_common.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kivo::radio {
class TRadioSerial;
}

namespace kivo::server {

using remote::IK4Server80;
using remote::IK4Server80Events;
using remote::TNCBResult;

class TK4Server80;

// The server's audio capture (the capture pipeline in the server's mode): started and stopped
// by the serving client; it hands every converted packet to TServerState::TransmitData.
class TServerAudio {
public:
    virtual ~TServerAudio() = default;
    // Starts the capture, its packets in `streamFormat`; false when it cannot start.
    virtual bool Start(const TWaveFormatRec& streamFormat) = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
};

// What the state needs from the program around it.
struct TServerServices {
    // Makes the driver of the served class; without one the class registry makes it.
    std::function<com::HRESULT(const QUuid& classId, com::ComPtr<drivers::IK4Receiver90>& driver)> createDriver;
    // The status line of the server window: serving `user` (true) or waiting (false).
    std::function<void(bool serving, const QString& user)> status;
    // Activity log: a trace line, an error with where it was caught. Without them the
    // program's activity log takes them.
    std::function<void(const QString& line)> log;
    std::function<void(const std::exception& error, const QString& where)> logError;
};

class TServerState {
public:
    // The capture format: PCM, mono, 11025 samples per second, 16 bits.
    static TWaveFormatRec CaptureFormat() { return TWaveFormatRec::defaultFormat(); }

    explicit TServerState(TServerServices services = {});
    ~TServerState();
    TServerState(const TServerState&) = delete;
    TServerState& operator=(const TServerState&) = delete;

    // ---- Settings the window reads and gives
    // The receiver lent (Servers\DCOM Radio 1); nothing when none is assigned.
    std::optional<radio::TReceiverEntry> ServedEntry;
    // "Use Password": clients log in before anything is served (the login itself is the
    // transport's; the password never reaches this state).
    bool UsePassword = false;
    // "Stream Audio" and "Use Alt Serial Device".
    bool StreamAudio = true;
    bool UseAltSerial = false;
    // "Server Audio Format": the stream format when the client wants none the codecs can make.
    TWaveFormatRec ConfiguredFormat = TWaveFormatRec::defaultFormat();
    // The capture; without one ActivateAudio(1) starts nothing.
    TServerAudio* Audio = nullptr;

    // ---- The session
    // The server object whose client the receiver is lent to; null while none.
    TK4Server80* SessionOwner() const { return owner_; }
    // True when `object` holds the session or took it now (no other one did).
    bool Claim(TK4Server80* object);
    void Release(TK4Server80* object);

    com::ComPtr<IK4Server80Events> ClientSink;
    bool UseCallbacks = false;
    TWaveFormatRec StreamFormat = TWaveFormatRec::defaultFormat();
    QString CodecName = QStringLiteral("PCM");

    // ---- Serving
    bool Serving = false;
    bool Detached = true;
    bool ByteSerialMode = false;
    bool AlternateSerial = false;
    com::ComPtr<drivers::IK4Serial90> DriverSerial;
    com::ComPtr<TServerSerialSink> SerialSink;
    com::ComPtr<TServerEventSink> EventSink;
    drivers::TControlTable& ControlTable() { return *table_; }
    // The served receiver's port (made on first use).
    radio::TRadioSerial& Port();
    bool PortOpen() const;
    // What the port reads, on its way to the driver (server_serial_bridge.h).
    TServerSerialBridge& SerialBridge() { return bridge_; }

    // ---- The polling client's record and queue
    TNCBEventRec Events;
    TAudioPacketQueue AudioQueue;

    // One captured packet of `size` bytes: raised as OnAudio on the client's sink with
    // callbacks, queued for the next poll without; a failure is logged as "TransmitData" and
    // never stops the capture.
    void TransmitData(const char* data, int size);

    // ---- The program around it
    const TServerServices& Services() const { return services_; }
    void Log(const QString& line) const;
    void LogError(const std::exception& error, const QString& where) const;
    void ShowStatus(bool serving, const QString& user) const;

private:
    TServerServices services_;
    TK4Server80* owner_ = nullptr;
    std::unique_ptr<drivers::TControlTable> table_;
    std::unique_ptr<radio::TRadioSerial> port_;
    TServerSerialBridge bridge_;
};

} // namespace kivo::server
