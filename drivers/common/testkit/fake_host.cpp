#include "drivers/common/testkit/fake_host.h"

#include "drivers/common/driver_protocol.h"
#include "drivers/common/recontr_common.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>


namespace kivo::drivers::testkit {

std::function<void(std::int32_t, std::int32_t, std::int32_t)> FakeHost::echoFirstContact(IK4Receiver90* driver)
{
    return [driver](std::int32_t kind, std::int32_t id, std::int32_t value) {
        if (kind == ckSystem && id == snFirstContact && value == 1) {
            EXPECT_EQ(driver->Command(ckSystem, scEcho, 1), com::S_OK);
            EXPECT_EQ(driver->Command(ckSystem, scSignalReports, 1), com::S_OK);
        }
    };
}

com::ComPtr<FakeHost> FakeHost::create()
{
    return com::ComPtr<FakeHost>(new FakeHost);
}

HRESULT FakeHost::QueryInterface(const QUuid& iid, void** object)
{
    if (iid == IK4SerialHold::IID && !offersHold) {
        if (object)
            *object = nullptr;
        return com::E_NOINTERFACE;
    }
    return ComImplements::QueryInterface(iid, object);
}

HRESULT FakeHost::HoldReceived(std::int32_t Hold)
{
    holding_ = Hold == 1;
    calls_.append({HostCall::Hold, 0, 0, Hold, {}, {}});
    return com::S_OK;
}

HRESULT FakeHost::DeliverHeld()
{
    calls_.append({HostCall::DeliverHeld, 0, 0, 0, {}, {}});
    if (onDeliverHeld)
        onDeliverHeld();
    return com::S_OK;
}

HRESULT FakeHost::Signal(std::int32_t Level)
{
    calls_.append({HostCall::Signal, 0, 0, Level, {}, {}});
    return com::S_OK;
}

HRESULT FakeHost::Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value)
{
    calls_.append({HostCall::Notify, Kind, Id, Value, {}, {}});
    if (hostReaction)
        hostReaction(Kind, Id, Value);
    if (onNotify)
        onNotify(Kind, Id, Value);
    return com::S_OK;
}

HRESULT FakeHost::Message(std::int32_t Kind, const QString& Text)
{
    calls_.append({HostCall::Message, Kind, 0, 0, Text, {}});
    return com::S_OK;
}

HRESULT FakeHost::SendText(const QString& Text, std::int32_t Count)
{
    if (Count < 0 || Count > Text.size())
        return com::E_INVALIDARG;
    const QByteArray bytes = Text.left(Count).toLatin1();
    calls_.append({HostCall::SendText, 0, 0, 0, {}, bytes});
    if (onWrite)
        onWrite(bytes);
    return writeResult;
}

HRESULT FakeHost::SendBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count)
{
    const auto block = serialBlock(Value, Bytes, Count);
    if (!block)
        return com::E_INVALIDARG;
    calls_.append({HostCall::SendBytes, 0, 0, 0, {}, *block});
    if (onWrite)
        onWrite(*block);
    return writeResult;
}

QList<QByteArray> FakeHost::writes() const
{
    QList<QByteArray> out;
    for (const HostCall& c : calls_)
        if (c.type == HostCall::SendText || c.type == HostCall::SendBytes)
            out << c.bytes;
    return out;
}

QByteArray FakeHost::written() const
{
    QByteArray out;
    for (const QByteArray& w : writes())
        out += w;
    return out;
}

QList<Notification> FakeHost::notifications() const
{
    QList<Notification> out;
    for (const HostCall& c : calls_)
        if (c.type == HostCall::Notify)
            out.append({c.kind, c.id, c.value});
    return out;
}

bool FakeHost::notified(std::int32_t kind, std::int32_t id, std::int32_t value) const
{
    return notifications().contains(Notification{kind, id, value});
}

int FakeHost::count(HostCall::Type type) const
{
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [type](const HostCall& c) { return c.type == type; }));
}

QStringList FakeHost::messages() const
{
    QStringList out;
    for (const HostCall& c : calls_)
        if (c.type == HostCall::Message)
            out << c.text;
    return out;
}

QList<std::int32_t> FakeHost::levels() const
{
    QList<std::int32_t> out;
    for (const HostCall& c : calls_)
        if (c.type == HostCall::Signal)
            out << c.value;
    return out;
}

// ---- HostSession ---------------------------------------------------------------------------

HostSession::HostSession(IK4Receiver90* receiver, FakeHost* host)
    : receiver_(receiver)
    , host_(host)
{
    host_->hostReaction = [this](std::int32_t kind, std::int32_t id, std::int32_t) {
        if (kind == ckSystem && id == snControlsChanged)
            step("GetState", receiver_->GetState(&state_));
    };
}

HostSession::~HostSession()
{
    host_->hostReaction = nullptr;
}

bool HostSession::step(const char* name, HRESULT hr)
{
    steps_ << QStringLiteral("%1=%2").arg(QLatin1String(name), com::succeeded(hr) ? QStringLiteral("S_OK") : com::hresultText(hr));
    if (com::failed(hr) && failed_.isEmpty())
        failed_ = QLatin1String(name);
    return com::succeeded(hr);
}

bool HostSession::attach(const QString& instanceName, const QString& options, const std::function<void(int ms)>& pause)
{
    pause_ = pause;
    if (!step("QueryInterface(IK4Serial90)", receiver_->QueryInterface(IK4Serial90::IID, serial_.put())))
        return false;
    if (!step("SetInstanceName", receiver_->SetInstanceName(instanceName)))
        return false;
    if (!step("GetOptionsSpec", receiver_->GetOptionsSpec(&optionsSpec_)))
        return false;
    if (!optionsSpec_.isEmpty() && !options.isEmpty() && !step("SetOptions", receiver_->SetOptions(options)))
        return false;
    if (!step("Attach", receiver_->Attach(host_)))
        return false;
    if (pause)
        pause(200);
    if (!step("GetState", receiver_->GetState(&state_)))
        return false;
    return step("AttachSerial", serial_->AttachSerial(host_, &mode_));
}

bool HostSession::open(const QString& instanceName, const std::function<void(int ms)>& pause, const QString& options)
{
    if (!attach(instanceName, options, pause))
        return false;
    for (int tries = 0; !stateHoldsControls(); ++tries) {
        if (tries == kStateRetries)
            return step("Cannot Load CTFile in BuildForm", com::E_FAIL);
        if (pause)
            pause(kStateRetryMs);
        if (!step("GetState", receiver_->GetState(&state_)))
            return false;
    }
    if (!step("Run(1)", receiver_->Run(1)))
        return false;
    if (!step("GetAboutText", receiver_->GetAboutText(&about_)))
        return false;
    return step("Command(0,12,0)", receiver_->Command(ckSystem, scListeningPreset, 0));
}

bool HostSession::stateHoldsControls()
{
    const auto table = TControlTable::decode(state_);
    return table && table->ControlCount > 0;
}

bool HostSession::close(bool skipRun)
{
    bool ok = true;
    if (!skipRun) {
        ok = step("Command(0,1,0)", receiver_->Command(ckSystem, scSignalReports, 0)) && ok;
        ok = step("Run(0)", receiver_->Run(0)) && ok;
    }
    if (serial_) {
        const HRESULT hr = serial_->DetachSerial();
        ok = step("DetachSerial", hr) && ok;
        const auto noticed = [this] { return host_->notified(ckSystem, snSerialDetached, 0); };
        for (int waited = 0; hr == com::S_FALSE && !noticed() && waited < kDetachWaitMs; waited += 10)
            pause(10);
        if (hr == com::S_FALSE && !noticed())
            ok = step("Notify(0,17,0)", com::E_FAIL) && ok;
    }
    ok = step("Detach", receiver_->Detach()) && ok;
    return ok;
}

void HostSession::pause(int ms)
{
    if (pause_) {
        pause_(ms);
        return;
    }
    kivo::test::waitUntil([] { return false; }, ms);
}

HRESULT HostSession::receive(const QByteArray& bytes)
{
    if (!serial_ || mode_ < 0)
        return com::E_UNEXPECTED;
    if (mode_ != smBytes)
        return serial_->ReceiveText(QString::fromLatin1(bytes));
    if (bytes.size() == 1)
        return serial_->ReceiveBytes(static_cast<std::uint8_t>(bytes[0]), QByteArray(), 1);
    return serial_->ReceiveBytes(0, bytes, static_cast<std::int32_t>(bytes.size()));
}

} // namespace kivo::drivers::testkit
