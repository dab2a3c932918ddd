#include "server/object/server_object.h"

#include "audio/codec/codec_format.h"
#include "audio/k4audio_format.h"
#include "receiver/serial_needs.h"
#include "drivers/common/recontr_common.h"
#include "platform/com/com_loader.h"
#include "platform/rtl/kivo_exceptions.h"
#include "server/object/served_receiver.h"
#include "drivers/host/radio_serial.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <vector>

namespace kivo::server {

using drivers::IK4Receiver90;
using drivers::IK4Serial90;

namespace {

const QString kOtherClient = QStringLiteral("The receiver is lent to another client");

// The server objects whose closing still waits for the driver's commands to go out.
std::vector<TK4Server80*>& closingServers()
{
    static std::vector<TK4Server80*> servers;
    return servers;
}

// The stream format of a client that wants `wanted` (a TWaveFormatRec, or empty): the wanted
// format when the codecs can make it from the capture format, else the configured one.
TWaveFormatRec chooseStreamFormat(const std::optional<TWaveFormatRec>& wanted, const TWaveFormatRec& configured)
{
    if (wanted
        && audio::codec::canConvert(audio::CodecFormatOf(TServerState::CaptureFormat()), audio::CodecFormatOf(*wanted)))
        return *wanted;
    return configured;
}

} // namespace

com::ComPtr<TK4Server80> TK4Server80::create(TServerState& state, bool inquireOnly)
{
    return com::ComPtr<TK4Server80>(new TK4Server80(state, inquireOnly));
}

TK4Server80::TK4Server80(TServerState& state, bool inquireOnly)
    : state_(state)
    , inquireOnly_(inquireOnly)
{
}

bool TK4Server80::claim()
{
    return !gone_ && !inquireOnly_ && state_.Claim(this);
}

TK4Server80::~TK4Server80()
{
    dying_ = true;
    leave(false);
}

HRESULT TK4Server80::QueryInterface(const QUuid& iid, void** object)
{
    if (iid == IK4Receiver90::IID || iid == IK4Serial90::IID) {
        if (!object)
            return com::E_POINTER;
        *object = nullptr;
        com::IUnknown* inner = nullptr;
        if (iid == IK4Receiver90::IID)
            inner = GetReceiver();
        else
            inner = GetSerial();
        if (!inner)
            return com::E_NOINTERFACE;
        return inner->QueryInterface(iid, object);
    }
    return ComImplements::QueryInterface(iid, object);
}

com::ComPtr<IK4Receiver90> TK4Server80::makeDriver(const char* where)
{
    const QUuid classId = state_.ServedEntry->ClassID;
    com::ComPtr<IK4Receiver90> made;
    const auto& create = state_.Services().createDriver;
    const HRESULT hr = create ? create(classId, made) : com::createInstance(classId, made);
    if (com::succeeded(hr) && made)
        return made;
    const QString why = create ? QString() : com::lastLoaderError();
    state_.LogError(com::ComError(com::failed(hr) ? hr : com::E_FAIL,
                                  QStringLiteral("The driver of class %1 cannot be created%2")
                                      .arg(com::guidToString(classId), why.isEmpty() ? QString() : ": " + why)),
                    QLatin1String(where));
    return {};
}

IK4Receiver90* TK4Server80::GetReceiver()
{
    if (receiver_)
        return receiver_.get();
    if (!state_.ServedEntry || !claim())
        return nullptr;
    driver_ = makeDriver("GetReceiver");
    if (!driver_)
        return nullptr;
    receiver_ = com::ComPtr<TServedReceiver>(new TServedReceiver(
        driver_, state_.ServedEntry->Name, [this] { return !gone_ && HoldsSession(); },
        [this](const QString& line) { state_.Log(line); }));
    return receiver_.get();
}

IK4Serial90* TK4Server80::GetSerial()
{
    // A second instance of the served class, which the serial bridge never uses.
    if (secondSerial_)
        return secondSerial_.get();
    if (!state_.ServedEntry || !claim())
        return nullptr;
    const com::ComPtr<IK4Receiver90> second = makeDriver("GetSerial");
    if (!second || com::failed(second.queryInterface(secondSerial_)))
        return nullptr;
    return secondSerial_.get();
}

HRESULT TK4Server80::fail(HRESULT hr, const QString& text)
{
    lastError_ = text;
    return hr;
}

template <class Body>
HRESULT TK4Server80::serve(const char* member, Body&& body)
{
    if (!claim())
        return fail(com::E_ACCESSDENIED, kOtherClient);
    lastError_.clear();
    return com::guarded(std::forward<Body>(body), [this, member](const std::exception& e) {
        lastError_ = describeError(e).message;
        state_.LogError(e, QLatin1String(member));
    });
}

HRESULT TK4Server80::GetErrorText(QString* text)
{
    if (!text)
        return com::E_POINTER;
    *text = lastError_;
    return com::S_OK;
}

// ---- Negotiation -------------------------------------------------------------------------

HRESULT TK4Server80::Inquire(QString* RadioName, std::int32_t* Platform, bool* LoginNeeded, const QByteArray& WaveFormat,
                             bool aUseCallbacks, QByteArray* StreamFormat)
{
    if (!RadioName || !Platform || !LoginNeeded || !StreamFormat)
        return com::E_POINTER;
    RadioName->clear();
    *Platform = 0;
    *LoginNeeded = state_.UsePassword;
    *StreamFormat = state_.ConfiguredFormat.toBytes();
    if (gone_)
        return fail(com::E_ACCESSDENIED, kOtherClient);
    std::optional<TWaveFormatRec> wanted;
    if (!WaveFormat.isEmpty()) {
        wanted = TWaveFormatRec::fromBytes(WaveFormat);
        if (!wanted)
            return fail(com::E_INVALIDARG, QStringLiteral("A wave format is %1 bytes, not %2")
                                               .arg(TWaveFormatRec::kSize)
                                               .arg(WaveFormat.size()));
    }
    if (!state_.ServedEntry)
        return com::S_OK;
    *RadioName = state_.ServedEntry->Name;
    *Platform = 1;
    const TWaveFormatRec chosen = chooseStreamFormat(wanted, state_.ConfiguredFormat);
    *StreamFormat = chosen.toBytes();
    if (claim()) {
        state_.UseCallbacks = aUseCallbacks;
        state_.StreamFormat = chosen;
        state_.CodecName = audio::codec::tagName(audio::CodecFormatOf(chosen).tag);
    }
    return com::S_OK;
}

// ---- Serving -----------------------------------------------------------------------------

HRESULT TK4Server80::Activate(std::int32_t Value, const QString& UserName)
{
    return serve("Activate", [&] {
        if (Value != 0)
            startServing();
        else
            stopServing();
        state_.ShowStatus(state_.Serving, UserName);
    });
}

void TK4Server80::startServing()
{
    // A port still open for the last closing is closed now; the rest of that closing is dropped.
    finishClosing();
    if (!driver_)
        throw com::ComError(com::E_FAIL, QStringLiteral("Activate before the receiver was obtained"));
    if (state_.Serving)
        stopServing(false);
    state_.Detached = false;
    state_.Serving = true;
    if (!state_.UseCallbacks) {
        state_.EventSink = com::ComPtr<TServerEventSink>(new TServerEventSink(&state_));
        com::check(driver_->Attach(state_.EventSink.get()), QStringLiteral("Attach"));
    }
    com::ComPtr<IK4Serial90> serial;
    if (com::succeeded(driver_.queryInterface(serial)))
        state_.DriverSerial = serial;
    QByteArray table;
    com::check(driver_->GetState(&table), QStringLiteral("GetState"));
    state_.ControlTable() = drivers::VariantToControlTable(table);
    QString shortName;
    com::check(driver_->GetModelShortName(&shortName), QStringLiteral("GetModelShortName"));
    const radio::TRadioSerial::Choice choice
        = radio::TRadioSerial::choose(drivers::serialNeedsOf(*driver_, shortName), state_.UseAltSerial);
    state_.AlternateSerial = choice.alternate;
    state_.Port().open(state_.ControlTable().SerialSettings, choice, state_.ServedEntry->Port);
    if (state_.DriverSerial) {
        state_.SerialSink = com::ComPtr<TServerSerialSink>(new TServerSerialSink(&state_));
        std::int32_t mode = 0;
        com::check(state_.DriverSerial->AttachSerial(state_.SerialSink.get(), &mode), QStringLiteral("AttachSerial"));
        state_.ByteSerialMode = mode == 1;
    }
    state_.AudioQueue.clear();
    state_.Log(QStringLiteral("Serving %1 on %2").arg(state_.ServedEntry->Name, state_.Port().devicePath()));
}

void TK4Server80::stopServing(bool waitForDriver)
{
    state_.Serving = false;
    state_.SerialBridge().Drop();
    // The port stays open (and the serial sink on it) while the driver still writes what its
    // Run(0) started: the receiver gets its closing commands as when the client closes itself.
    const auto detach = [this] {
        state_.Detached = true;
        if (state_.PortOpen()) {
            state_.Port().port().purge();
            state_.Port().close();
        }
        if (state_.DriverSerial) {
            com::ComPtr<IK4Serial90> serial = std::exchange(state_.DriverSerial, {});
            serial->DetachSerial();
            if (state_.SerialSink)
                state_.SerialSink->disconnect();
            state_.SerialSink = {};
        }
        if (state_.EventSink) {
            if (driver_)
                driver_->Detach();
            state_.EventSink->disconnect();
            state_.EventSink = {};
        }
    };
    if (waitForDriver)
        afterDriverClosing(detach);
    else
        detach();
}

void TK4Server80::afterDriverClosing(std::function<void()> rest)
{
    if (closingWait_) {
        closingRest_ = [first = std::move(closingRest_), rest = std::move(rest)] {
            first();
            rest();
        };
        return;
    }
    // Only the client that holds the session waits, and only for its own driver: the driver
    // on the port is the served client's, and its DetachSerial lets go of the port.
    const com::ComPtr<IK4Serial90> serial = state_.DriverSerial;
    const bool writing = !dying_ && HoldsSession() && serial && state_.PortOpen() && !state_.Detached
        && serial->DetachSerial() == com::S_FALSE;
    if (!writing) {
        rest();
        return;
    }
    closingRest_ = std::move(rest);
    closingWait_ = new QTimer;
    closingWait_->setInterval(kClosingPollMs);
    const QDeadlineTimer limit(kClosingLimitMs);
    const com::ComPtr<TK4Server80> keep(this); // released with the timer
    QObject::connect(closingWait_, &QTimer::timeout, closingWait_, [this, keep, serial, limit] {
        if (!limit.hasExpired() && serial->DetachSerial() == com::S_FALSE)
            return;
        finishClosing();
    });
    closingServers().push_back(this);
    closingWait_->start();
}

void TK4Server80::FinishClosings(const TServerState* state)
{
    for (;;) {
        const auto& servers = closingServers();
        const auto found = std::find_if(servers.rbegin(), servers.rend(),
                                        [state](const TK4Server80* server) { return !state || &server->state_ == state; });
        if (found == servers.rend())
            return;
        (*found)->finishClosing(true);
    }
}

void TK4Server80::finishClosing(bool programEnds)
{
    if (!closingWait_)
        return;
    std::erase(closingServers(), this);
    QTimer* wait = std::exchange(closingWait_, nullptr);
    wait->stop();
    const std::function<void()> rest = std::exchange(closingRest_, {});
    try {
        rest();
    } catch (const std::exception& e) {
        state_.LogError(e, QStringLiteral("ClientGone"));
    }
    // Last: the wait may hold the last reference to this object. Inside the wait's own timeout
    // it goes once the loop is back; at the program's end no loop runs, so it goes now.
    if (programEnds)
        delete wait;
    else
        wait->deleteLater();
}

HRESULT TK4Server80::ReadControls(QByteArray* Value)
{
    if (Value)
        Value->clear();
    return serve("ReadControls", [&] {
        if (!driver_)
            return;
        QByteArray table;
        com::check(driver_->GetState(&table), QStringLiteral("GetState"));
        state_.ControlTable() = drivers::VariantToControlTable(table);
    });
}

HRESULT TK4Server80::ConnectServer(IK4Server80Events* Value)
{
    return serve("ConnectServer", [&] { state_.ClientSink = com::ComPtr<IK4Server80Events>(Value); });
}

HRESULT TK4Server80::DisconnectServer()
{
    return serve("DisconnectServer", [&] { state_.ClientSink = {}; });
}

HRESULT TK4Server80::ActivateAudio(std::int32_t Value)
{
    return serve("ActivateAudio", [&] {
        if (!state_.StreamAudio || !state_.Audio)
            return;
        if (Value == 0) {
            state_.Audio->Stop();
        } else if (!state_.Audio->Running() && !state_.Audio->Start(state_.StreamFormat)) {
            throw OperationError(QStringLiteral("The audio capture cannot start"));
        }
    });
}

HRESULT TK4Server80::InstallRxInt(std::int32_t)
{
    return serve("InstallRxInt", [] {});
}

HRESULT TK4Server80::CheckAlive(std::int32_t)
{
    return serve("CheckAlive", [] {});
}

HRESULT TK4Server80::NCB(TNCBResult* NCB1)
{
    if (!NCB1)
        return com::E_POINTER;
    return serve("NCB", [&] {
        *NCB1 = TNCBResult{};
        NCB1->record = state_.Events.encode();
        state_.Events.clearButLevel();
        for (QByteArray& element : NCB1->packets)
            element = state_.AudioQueue.take().value_or(QByteArray());
    });
}

bool TK4Server80::ReceiverRunning() const
{
    return receiver_ && receiver_->running();
}

bool TK4Server80::ReceiverAttached() const
{
    return receiver_ && receiver_->attached();
}

void TK4Server80::ClientGone()
{
    leave(true);
}

void TK4Server80::leave(bool mayWait)
{
    if (gone_) {
        if (!mayWait)
            finishClosing(); // the object goes: nothing may run after it
        return;
    }
    gone_ = true;
    const auto step = [this](const char* what, auto&& body) {
        try {
            body();
        } catch (const std::exception& e) {
            state_.LogError(e, QLatin1String(what));
        }
    };
    const bool holds = HoldsSession();
    if (holds) {
        // As the client closes: audio first, then the driver's own closing while the port is
        // still open (its last commands reach the receiver and its table is saved), then the
        // serial side and the sinks.
        step("ClientGone", [&] {
            if (state_.Audio && state_.Audio->Running())
                state_.Audio->Stop();
        });
        if (receiver_ && driver_ && receiver_->running()) {
            step("ClientGone", [&] { driver_->Command(drivers::ckSystem, drivers::scSignalReports, 0); });
            step("ClientGone", [&] { driver_->Run(0); });
        }
    }
    const auto rest = [this, holds, step] {
        if (holds) {
            if (receiver_ && driver_ && receiver_->attached())
                step("ClientGone", [&] { driver_->Detach(); });
            // The driver's closing is over (or its time is up): the port closes now, before
            // the session is free for the next client, and nothing of this client waits on.
            if (state_.Serving || !state_.Detached)
                step("ClientGone", [&] { stopServing(false); });
            state_.ClientSink = {};
            state_.AudioQueue.clear();
            state_.Events = TNCBEventRec{};
            state_.ShowStatus(false, QString());
            state_.Release(this);
        }
        if (receiver_)
            receiver_->disconnect();
        receiver_ = {};
        driver_ = {};
        secondSerial_ = {};
    };
    // A client that never held the session has no closing to wait for: it goes at once.
    if (mayWait && holds)
        afterDriverClosing(rest);
    else
        rest();
}

} // namespace kivo::server
