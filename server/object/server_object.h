#pragma once

// The radio server object K4Server80: one per connected client. It negotiates with the client
// (Inquire), lends it the served receiver's driver (its IK4Receiver90, made on the first
// request), starts and stops serving (Activate: the driver's serial side on the server's port)
// and the audio (ActivateAudio), and hands a polling client its events and audio (NCB).
//
// The receiver is lent to one client at a time: the first object to ask holds the session, and
// another client gets Inquire answered and every other call refused, until the first lets go.
// A client that disconnects or vanishes has its object released: the server then stops
// serving as the client itself would have (audio, the driver's Command(0, 1, 0), Run(0) and
// Detach, Activate(0)), and the driver goes.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_object.h"
#include "server/object/server_state.h"

#include <QTimer>

#include <functional>

namespace kivo::server {

class TServedReceiver;

class TK4Server80 final : public com::ComImplements<IK4Server80, com::IErrorText> {
public:
    // A server object on the process's state (which outlives it). One made `inquireOnly` (for a
    // client that came while another is served) answers Inquire and never takes the session.
    static com::ComPtr<TK4Server80> create(TServerState& state, bool inquireOnly = false);

    // IK4Receiver90 and IK4Serial90 are answered by the served driver (GetReceiver,
    // GetSerial); the rest by the object itself.
    HRESULT QueryInterface(const QUuid& iid, void** object) override;

    HRESULT Activate(std::int32_t Value, const QString& UserName) override;
    HRESULT ReadControls(QByteArray* Value) override;
    HRESULT ConnectServer(IK4Server80Events* Value) override;
    HRESULT ActivateAudio(std::int32_t Value) override;
    // The stream format the client gets: the one it wants (WaveFormat, a TWaveFormatRec) when
    // the codecs make it from the capture format, else "Server Audio Format". A client the
    // receiver is not lent to is answered and changes nothing.
    HRESULT Inquire(QString* RadioName, std::int32_t* Platform, bool* LoginNeeded, const QByteArray& WaveFormat,
                    bool aUseCallbacks, QByteArray* StreamFormat) override;
    HRESULT InstallRxInt(std::int32_t Value) override;
    HRESULT DisconnectServer() override;
    HRESULT CheckAlive(std::int32_t Value) override;
    HRESULT NCB(TNCBResult* NCB1) override;

    HRESULT GetErrorText(QString* text) override;

    // The client is gone (its connection closed or went silent): everything it left running
    // stops and the session is free. The object answers nothing afterwards. The driver's
    // closing commands still go out first: the port closes and the session is free once they
    // did (at most kClosingLimitMs later). A client that never held the session goes at once
    // and touches nothing of the served client's.
    void ClientGone();
    // Whether the port is kept open for the driver's closing commands.
    bool WaitsForDriverClosing() const { return closingWait_ != nullptr; }
    // Every closing of `state` (of every state when null) that still waits for the driver's
    // commands is finished now, its port closed and its wait freed: the program ends (no loop
    // will run the waits) or the state goes.
    static void FinishClosings(const TServerState* state = nullptr);

    static constexpr int kClosingLimitMs = 3000;
    static constexpr int kClosingPollMs = 20;

    bool HoldsSession() const { return state_.SessionOwner() == this; }
    // Whether the client's driver runs (Run(1) without Run(0) since) and has its sink attached.
    bool ReceiverRunning() const;
    bool ReceiverAttached() const;

private:
    TK4Server80(TServerState& state, bool inquireOnly);
    bool claim();
    ~TK4Server80() override;

    // The served driver's receiver interface, made on the first request; null when the
    // served class cannot be made.
    drivers::IK4Receiver90* GetReceiver();
    drivers::IK4Serial90* GetSerial();
    // A new instance of the served class; null (logged) when it cannot be made.
    com::ComPtr<drivers::IK4Receiver90> makeDriver(const char* where);
    // Runs a member that needs the session: refused (E_ACCESSDENIED) while another client
    // holds it, or once this client is gone.
    template <class Body>
    HRESULT serve(const char* member, Body&& body);
    HRESULT fail(HRESULT hr, const QString& text);
    void startServing();
    // Ends serving; the port closes and the serial side is detached once the driver's closing
    // commands went out (`waitForDriver`), else at once.
    void stopServing(bool waitForDriver = true);
    void leave(bool mayWait);
    // Runs `rest` once the driver has handed its closing commands to the port (Run(0) starts
    // them; DetachSerial answers S_FALSE while some are left) or kClosingLimitMs passed; at
    // once when none are left or this object does not hold the session. The object lives
    // until then. A second call while one waits runs its `rest` after the first's.
    void afterDriverClosing(std::function<void()> rest);
    void finishClosing(bool programEnds = false);

    TServerState& state_;
    const bool inquireOnly_;
    bool gone_ = false;
    QString lastError_;
    com::ComPtr<drivers::IK4Receiver90> driver_;
    com::ComPtr<drivers::IK4Serial90> secondSerial_;
    com::ComPtr<TServedReceiver> receiver_;
    std::function<void()> closingRest_;
    QTimer* closingWait_ = nullptr;
    bool dying_ = false; // in the destructor: nothing waits any more
};

} // namespace kivo::server
