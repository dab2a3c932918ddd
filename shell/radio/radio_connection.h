#pragma once

// The connection of a radio window to its receiver, without the window: the connection kind
// chosen from the receiver entry, the driver created by class and named after the entry, the
// host's call order up to the running receiver, the two callback sinks (driver events and
// serial output), the host's reaction to every Notify code, the serial port of a local driver,
// and each way of closing. The window (TRadio, kivo_radio.h) shows what this reports through
// its signals and asks it to close; tests drive it without a window.
//
// Everything runs on the GUI thread, and nothing here waits: the build is a chain of steps, each
// one started by a timer once the pause before it is over (the driver's events and the port's
// data arrive between the steps, through the event loop), and it ends with built(ok). Two
// rules keep the steps safe:
//   - the driver stays alive for the whole of every call into it and every callback from it;
//   - a close asked for while a call or callback is under way, or while the receiver is being
//     connected, waits until it has returned (whenIdle); a connect that is under way gives up
//     at once (its pending step is dropped) and ends with built(false).
// What a close leaves to finish after the window has gone (closing commands the driver still
// writes, the radio server's part) belongs to small objects that own what they need
// (radio_closing.h).

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/common/control_table.h"
#include "receiver/serial_needs.h"
#include "platform/com/com_ptr.h"
#include "platform/remote/kivo4server_TLB.h"
#include "platform/remote/link/remote_link.h"
#include "drivers/host/cat_common.h"
#include "drivers/host/radio_serial.h"
#include "shell/radio/kivo_radio_1.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace kivo::radio {

class TEventHandlerRx;
class TEventHandlerServer;
class TEventHandlerSerial;
struct TClosingLog;

// How a radio window reaches its receiver, from markers anywhere in the entry's name (tested in
// the order Dcom, DirectPlay, TcpIp).
enum class TConnectionKind {
    Local = 0,      // the driver in this process, on a serial port of this computer
    TcpIp = 1,      // "*Remote Direct TCP/IP": refused
    Dcom = 2,       // "*Remote Direct DCOM", "*Remote Lobby DCOM": through the radio server
    DirectPlay = 3, // "*Remote Direct DPlay", "*Remote Lobby DPlay": refused
};
TConnectionKind ConnectionKindOf(const QString& entryName);

// What the connection needs from the program around it.
struct TRadioServices {
    // A line of the activity log.
    std::function<void(const QString& line)> log;
    // Whether a line given to `log` is kept now (the activity log is open). The trace lines
    // made for every report of the receiver are not made while it answers false; without one
    // every line is made and given.
    std::function<bool()> logKept;
    // An error for the activity log, with where it was caught.
    std::function<void(const std::exception& error, const QString& where)> logError;
    // Calls `next` after `ms` milliseconds through the event loop (nothing waits meanwhile),
    // never once `context` is gone. Without one a single-shot timer does it.
    TRadioSerial::Pause pause;
    // The driver's options dialog: gets the option description and the driver's model short
    // name (its caption), returns the text to set (the description unchanged when the user does
    // not confirm). Without one the description is set unchanged.
    std::function<QString(const QString& spec, const QString& modelShortName)> editOptions;
    // Makes the driver of a class; without one the class registry makes it.
    std::function<com::HRESULT(const QUuid& classId, com::ComPtr<drivers::IK4Receiver90>& driver)> createDriver;
    // A receiver on another computer: the password its radio server asks for (typed into a
    // masked field); nothing when the user cancels. Without one no password can be given.
    std::function<std::optional<QString>()> askPassword;
    // After a wrong password: true to type it again ("Incorrect Password.", Abort or Retry).
    std::function<bool()> retryPassword;
};

// How a radio window reaches a radio server, from the settings.
struct TRemoteOptions {
    // "Use Callbacks": events and audio pushed by the server; otherwise polled every 250 ms.
    bool useCallbacks = true;
    // The audio format asked of the server (a TWaveFormatRec), "Preferred Server Codec".
    QByteArray wantedFormat;
    // The user name the server is told when the receiver is activated.
    QString userName;
    // Times of the link (every call has its timeout).
    remote::RemoteTimes times;
};

// Where a remote entry's radio server listens, from the entry's Description: "host",
// "host:port", "[v6 address]" or "[v6 address]:port"; the default port when none is given.
// Nothing for an empty or malformed text.
std::optional<remote::RemoteLinkOptions> ServerAddressOf(const QString& description);
// The file of radio server certificates the user trusts besides the system's authorities (a
// server that made its own certificate): "Radio Servers.pem" in the user folder.
QString TrustedServerCertificatesFile();

class TRadioConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttachPauseMs = 200;  // after Attach, before the first GetState
    static constexpr int kStateRetries = 7;     // more GetState calls while the table has no controls
    static constexpr int kStateRetryMs = 2000;

    TRadioConnection(int slot, const TReceiverEntry& entry, TRadioServices services, QObject* parent = nullptr);
    // Releases what is left as a close without contact would (no driver command).
    ~TRadioConnection() override;

    int slot() const { return slot_; }
    const TReceiverEntry& entry() const { return entry_; }
    TConnectionKind kind() const { return kind_; }
    // "Use Alt Serial Device": the alternate reading of the line settings for every receiver.
    void setUseAlternatePort(bool use) { useAlternatePort_ = use; }
    bool useAlternatePort() const { return useAlternatePort_; }
    // How a receiver on another computer is reached (set before Connect).
    void setRemoteOptions(const TRemoteOptions& options) { remoteOptions_ = options; }
    const TRemoteOptions& remoteOptions() const { return remoteOptions_; }

    // ---- Opening
    // The connection of the entry's kind: for a local receiver the driver, named, with its
    // options set. False with failureText() ("Create Normal Connection Failed", ...); the
    // reason is in the log.
    bool Connect();
    QString failureText() const { return failure_; }
    // Starts the build: Attach, the table (asked again while it holds no controls), the serial
    // port, the model, Run(1), the about text, Command(0, 12, 0), each step after the pause
    // before it. Ends with built(ok); a failure is logged with "BuildtheForm" and its text kept
    // in buildError(), also when a close came meanwhile. False, and no built(), when nothing is
    // built (no driver, closed, or a build already under way).
    bool Build();
    bool building() const { return building_; }
    QString buildError() const { return buildError_; }

    // ---- Closing
    // The driver's part of closing (after contact or a failed connect: Command(0, 1, 0), Run(0)
    // unless the connect failed; always DetachSerial and Detach), then the port. Once only.
    void Close();
    bool closed() const { return closed_; }
    // Whether a close was asked for (it may still wait for whenIdle).
    bool abandoned() const { return abandoned_; }
    // Whether a call into the driver, a callback from it or a step of the build is under way:
    // a close must wait for whenIdle. A build that waits between its steps is not busy: a
    // close then ends it at once.
    bool busy() const { return depth_ > 0 || steps_ > 0; }
    // Runs `action` once nothing is under way (queued after the last call has returned; at
    // once, queued, when nothing is). A build under way is asked to give up.
    void whenIdle(std::function<void()> action);

    // ---- A receiver on another computer
    // The format of the audio the server sends (what Inquire answered).
    const QByteArray& remoteAudioFormat() const { return remoteFormat_; }
    bool polling() const;
    // Whether the link to the radio server is up.
    bool linkUp() const;
    // The poll timer's tick: one NCB call at a time; a tick while one is out does nothing.
    void PollServer();
    // One NCB result: the audio packets, then the events of the record, then the level. A
    // record that is not a whole, consistent one is logged and its events skipped.
    void NCBDone(com::HRESULT result, const remote::TNCBResult& ncb);
    // One audio packet from the server: passed on when Size matches the data.
    void ServerAudio(const QByteArray& data, std::int32_t size);

    // ---- State
    bool connected() const { return connected_; }
    bool connectFailed() const { return connectFailed_; }
    bool hasDriver() const { return static_cast<bool>(driver_); }
    int lastSignalLevel() const { return lastSignal_; }
    bool signalDisplayOn() const { return signalDisplay_; }
    bool autoMode() const { return autoMode_; }
    bool binaryMode() const { return binaryMode_; }
    bool portOpen() const;
    QString devicePath() const;
    QString serialError() const { return serialError_; }
    // The table as the driver gave it last (GetState), and the model built from it.
    const drivers::TControlTable& table() const { return *table_; }
    TK4ControlsContainer& model() { return model_; }
    const TK4ControlsContainer& model() const { return model_; }
    TRadioSerial* serialPort() const { return serial_; }

    // ---- Calls into the driver (0 and S_OK without a driver)
    std::int32_t GetFrequency();
    std::int32_t GetModeIndex();
    QString GetInstanceName();
    QString GetAboutText();
    QString modelShortName() const { return modelShortName_; }
    // The memory channels (record c at byte c * 121); raise on failure.
    QByteArray GetAllMemories();
    void SetAllMemories(const QByteArray& channels);
    void SetMemory(std::int32_t channel, const QByteArray& record);
    com::HRESULT SetFrequency(std::int32_t hz);
    com::HRESULT SetModeIndex(std::int32_t mode);
    com::HRESULT Command(std::int32_t kind, std::int32_t id, std::int32_t value);
    // A frequency step 0..6: the model's step and Command(0, 6, n); other values are ignored.
    void SelectStep(int index);
    // The driver's automatic step: the flag and Command(0, 8, on).
    void SetAutoMode(bool on);

    // ---- Driver events (the sinks call these)
    void DriverSignal(std::int32_t level);
    void RxOnUpdateStatus(std::int32_t kind, std::int32_t id, std::int32_t value);
    void DriverMessage(std::int32_t kind, const QString& text);
    com::HRESULT SerialSendText(const QString& text, std::int32_t count);
    com::HRESULT SerialSendBytes(std::int32_t value, const QByteArray& bytes, std::int32_t count);
    // What the port read: to the driver as text or bytes, as AttachSerial asked.
    void SerialRxChar(const QByteArray& block);

    // A call into the driver or a callback from it: counted while it runs, the driver kept.
    class Call;

signals:
    // The build ended: connected as far as the host goes (the receiver's first contact may
    // come later), or not (buildError()).
    void built(bool ok);
    // The remote audio is wanted (on the receiver's first contact) or no longer (closing).
    void remoteAudioWanted(bool on);
    // One packet of the remote receiver's audio.
    void remoteAudio(const QByteArray& packet);
    // The link to the radio server broke (closed, silent or timed out): the window reports
    // `text` and closes.
    void linkLost(const QString& text);
    // A level to show (only while the signal display is on).
    void signalLevel(int level);
    void firstContact();
    // Notify 0/2: the receiver reports this frequency (above 0); the model holds it.
    void frequencyReported(int hz);
    // Notify 0/3/3.
    void memoriesRead();
    // Notify 0/4: reading memory channel `channel`.
    void memoryProgress(int channel);
    // The step index changed (from the driver's Notify 0/6 or SelectStep).
    void stepChanged(int index);
    // Notify 0/7: a long operation started (true) or ended (false).
    void busyChanged(bool busy);
    void autoModeChanged(bool on);
    // Notify 0/9: the receiver did not answer; the connection is marked failed. The window
    // reports it and closes.
    void connectFailure(const QString& instanceName);
    void meterMuted(bool muted);
    void meterLatency(int ms);
    // Notify 0/14: the model's controls are locked or unlocked but `except`; hideMeter for a
    // negative value (the meter hides when locking, shows when unlocking).
    void lockChanged(bool locked, int except, bool hideMeter);
    // Notify 0/15: levels are kept but no longer shown.
    void signalDisplayOff();
    // A control's value came from the driver (Notify kind 1 or 2).
    void controlReported(int control);
    // The model was built from the table (the build, or the driver's Notify 0/16).
    void tableLoaded();
    // The port failed while the receiver was in use.
    void portFailed(const QString& error);

private:
    friend class Call;
    bool ConnectLocal();
    void BuildLocal();
    void buildLocalAfterAttach();
    void serialOpened(const QString& error);
    void openedPort(const QString& error);
    bool ConnectRemote();
    void BuildRemote();
    void buildRemoteAfterAttach();
    // The next step of the build after `ms`; dropped if the build ended meanwhile.
    void buildStep(int ms, void (TRadioConnection::*step)());
    // Runs one step: a close asked for meanwhile, or an error, ends the build.
    void runStep(void (TRadioConnection::*step)());
    void finishBuild(const std::exception* error);
    // A close asked for while the build waits: the build ends now.
    void giveUpBuild();
    TClosingLog closingLog() const;
    // The server's part of closing; `tell` false from the destructor (nobody is told).
    void CloseRemote(bool tell = true);
    bool loginToServer(const remote::RemoteLinkOptions& where);
    void onLinkEnded(remote::ClientEnd reason);
    void noteLinkResult(com::HRESULT hr);
    // Reads the table until it has controls (each try after its pause), builds the model from
    // it, and starts the receiver.
    void readTable();
    void readTableAgain();
    // Run(1), the about text, Command(0, 12, 0); the build ends.
    void Start();
    // The port, opened as the driver needs; the build goes on once it is open.
    void CreateSerial();
    void readState(const char* what);
    void reloadTable();
    void loadModel();
    void check(com::HRESULT hr, const QString& what);
    void log(const QString& line) const;
    // Whether a trace line made now would be kept (services' logKept).
    bool tracing() const;
    void logError(const std::exception& e, const QString& where) const;
    void throwIfAbandoned();
    void releaseDriver(bool detach);
    void leave();
    void lock(std::int32_t value);
    void onPortFailed(const QString& error);
    // Runs `body` on the driver as a counted call; S_OK without a driver.
    template <class Body>
    com::HRESULT callDriver(Body&& body);

    const int slot_;
    const TReceiverEntry entry_;
    const TConnectionKind kind_;
    TRadioServices services_;
    bool useAlternatePort_ = false;

    com::ComPtr<drivers::IK4Receiver90> driver_;
    com::ComPtr<drivers::IK4Serial90> serialDriver_;
    com::ComPtr<TEventHandlerRx> rxSink_;
    com::ComPtr<TEventHandlerSerial> serialSink_;
    TRadioSerial* serial_ = nullptr;
    bool serialAttached_ = false;
    QByteArray heldBack_; // read before AttachSerial

    std::unique_ptr<drivers::TControlTable> table_;
    TK4ControlsContainer model_;

    QString failure_;
    QString serialError_;
    QString modelShortName_;
    // What the driver needs of its serial port (read with the short name).
    drivers::TSerialNeeds serialNeeds_;
    int depth_ = 0;
    int steps_ = 0; // steps of the build on the stack
    bool building_ = false;
    // The build's pending step goes with it.
    QPointer<QObject> buildRun_;
    int tableTries_ = 0;
    QString buildError_;
    bool modelLoaded_ = false;
    bool abandoned_ = false;
    bool closed_ = false;
    bool connected_ = false;
    bool connectFailed_ = false;
    bool binaryMode_ = false;
    bool signalDisplay_ = true;
    bool autoMode_ = false;
    bool portReported_ = false;
    int lastSignal_ = 0;
    std::vector<std::function<void()>> idleActions_;

    // A receiver on another computer.
    TRemoteOptions remoteOptions_;
    std::unique_ptr<remote::RemoteLink> client_;
    com::ComPtr<remote::IK4Server80> server_;
    com::ComPtr<TEventHandlerServer> serverSink_;
    QTimer* pollTimer_ = nullptr;
    QByteArray remoteFormat_;
    QString serverName_;
    bool activated_ = false;
    bool linkLost_ = false;
};

class TRadioConnection::Call {
public:
    explicit Call(TRadioConnection& c);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    QPointer<TRadioConnection> connection_;
    com::ComPtr<drivers::IK4Receiver90> keep_;
};

template <class Body>
com::HRESULT TRadioConnection::callDriver(Body&& body)
{
    if (!driver_)
        return com::S_OK;
    // A link given up fails every call at once instead of waiting for its timeout again.
    if (linkLost_)
        return remote::RPC_E_DISCONNECTED;
    Call call(*this);
    const com::HRESULT hr = body(*driver_);
    noteLinkResult(hr);
    return hr;
}

} // namespace kivo::radio
