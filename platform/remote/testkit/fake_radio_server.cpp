/*
 * Test doubles for the remote layer: FakeReceiver stands in for the receiver driver and
 * FakeServer80 for the server object, and nearly every member appends a line to its `calls` log
 * and answers from a few public fields. Receiver events reach the sink given to Attach, and audio
 * reaches the sink given to ConnectServer. FakeServer80 hands out its own FakeReceiver when asked
 * for IK4Receiver90. ActivateAudio(1) starts a timer whose every tick calls transmit(), so audio
 * flows only after ConnectServer has supplied a sink.
 */
#include "platform/remote/testkit/fake_radio_server.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace kivo::remote::testkit {

using com::S_OK;

HRESULT FakeReceiver::Attach(drivers::IK4Receiver90Events* Events)
{
    calls << QStringLiteral("Attach %1").arg(Events ? "sink" : "none");
    // Holds a reference to the sink so that Run and SetFrequency can raise events later; Detach
    // drops it.
    sink = com::ComPtr<drivers::IK4Receiver90Events>(Events);
    return S_OK;
}

HRESULT FakeReceiver::Detach()
{
    calls << QStringLiteral("Detach");
    sink = nullptr;
    return S_OK;
}

HRESULT FakeReceiver::Command(std::int32_t Kind, std::int32_t Id, std::int32_t Value)
{
    calls << QStringLiteral("Command %1 %2 %3").arg(Kind).arg(Id).arg(Value);
    return S_OK;
}

HRESULT FakeReceiver::GetState(QByteArray* Value)
{
    calls << QStringLiteral("GetState");
    // Value must not be null. The result is kStateBytes long, and byte i holds i % 251, so values
    // run 0 to 250 and then start over, and a receiver can check each byte against its position.
    Value->resize(kStateBytes);
    for (int i = 0; i < kStateBytes; ++i)
        (*Value)[i] = static_cast<char>(i % 251);
    return S_OK;
}

HRESULT FakeReceiver::Run(std::int32_t Value)
{
    calls << QStringLiteral("Run %1").arg(Value);
    // Only Run(1) raises the first-contact notification, and only while a sink is attached.
    if (Value == 1 && sink)
        sink->Notify(drivers::ckSystem, drivers::snFirstContact, 1);
    return S_OK;
}

HRESULT FakeReceiver::GetModelName(QString* Value)
{
    *Value = QStringLiteral("Test Receiver");
    return S_OK;
}

HRESULT FakeReceiver::GetFrequency(std::int32_t* Value)
{
    *Value = frequency;
    return S_OK;
}

HRESULT FakeReceiver::SetFrequency(std::int32_t Value)
{
    calls << QStringLiteral("SetFrequency %1").arg(Value);
    // A negative frequency is still logged but is refused before it is stored, so the old
    // frequency stays and no event is raised.
    if (Value < 0)
        return com::E_INVALIDARG;
    frequency = Value;
    if (sink) {
        // Each successful tune raises three events in this order: the frequency notification, a
        // signal level of 42, then a message that names the new frequency.
        sink->Notify(drivers::ckSystem, drivers::snFrequency, Value);
        sink->Signal(42);
        sink->Message(0, QStringLiteral("Tuned to %1 Hz").arg(Value));
    }
    return S_OK;
}

HRESULT FakeReceiver::GetModeIndex(std::int32_t* Value)
{
    *Value = modeIndex;
    return S_OK;
}

HRESULT FakeReceiver::SetModeIndex(std::int32_t Value)
{
    calls << QStringLiteral("SetModeIndex %1").arg(Value);
    modeIndex = Value;
    return S_OK;
}

HRESULT FakeReceiver::GetInstanceName(QString* Value)
{
    *Value = instanceName;
    return S_OK;
}

HRESULT FakeReceiver::SetInstanceName(const QString& Value)
{
    calls << QStringLiteral("SetInstanceName %1").arg(Value);
    instanceName = Value;
    return S_OK;
}

HRESULT FakeReceiver::GetAllMemories(QByteArray* Value)
{
    *Value = QByteArray(drivers::TMemoryChannelRec::kSize * 1000, '\x5A');
    return S_OK;
}

HRESULT FakeReceiver::SetAllMemories(const QByteArray& Value)
{
    calls << QStringLiteral("SetAllMemories %1").arg(Value.size());
    return S_OK;
}

HRESULT FakeReceiver::GetMemory(std::int32_t Index, QByteArray* Value)
{
    *Value = QByteArray(drivers::TMemoryChannelRec::kSize, static_cast<char>(Index));
    return S_OK;
}

HRESULT FakeReceiver::SetMemory(std::int32_t Index, const QByteArray& Value)
{
    calls << QStringLiteral("SetMemory %1 %2").arg(Index).arg(Value.size());
    return S_OK;
}

HRESULT FakeReceiver::GetOptionsSpec(QString* Value)
{
    *Value = QStringLiteral("Port Speed|9600");
    return S_OK;
}

HRESULT FakeReceiver::SetOptions(const QString& Value)
{
    calls << QStringLiteral("SetOptions %1").arg(Value);
    // Blocks the calling thread, checking every 10 ms, until the gate file exists. After 60000 ms
    // it goes on without the file.
    if (!optionsGate.isEmpty()) {
        QDeadlineTimer limit(60000);
        while (!QFileInfo::exists(optionsGate) && !limit.hasExpired())
            QThread::msleep(10);
    }
    // A nested event loop lets this thread keep handling its other events during the delay. The
    // options are stored only after both waits are over.
    if (optionsDelayMs > 0) {
        QEventLoop wait;
        QTimer::singleShot(optionsDelayMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    options = Value;
    return S_OK;
}

HRESULT FakeReceiver::GetModelShortName(QString* Value)
{
    *Value = QStringLiteral("R8B");
    return S_OK;
}

HRESULT FakeReceiver::GetAboutText(QString* Value)
{
    *Value = QStringLiteral("A receiver for tests");
    return S_OK;
}

FakeServer80::FakeServer80()
{
    // Every timer tick sends one packet, so the packet rate follows audioIntervalMs.
    QObject::connect(&audio_, &QTimer::timeout, [this] { transmit(); });
}

FakeServer80::~FakeServer80() = default;

HRESULT FakeServer80::QueryInterface(const QUuid& iid, void** object)
{
    // Forwards to the receiver's own QueryInterface, so the caller receives the receiver object
    // and not this server.
    if (iid == drivers::IK4Receiver90::IID) {
        calls << QStringLiteral("QueryInterface IK4Receiver90");
        return receiver->QueryInterface(iid, object);
    }
    return ComImplements::QueryInterface(iid, object);
}

HRESULT FakeServer80::Activate(std::int32_t Value, const QString& UserName)
{
    calls << QStringLiteral("Activate %1 %2").arg(Value).arg(UserName);
    return S_OK;
}

HRESULT FakeServer80::ReadControls(QByteArray* Value)
{
    calls << QStringLiteral("ReadControls");
    Value->clear();
    return S_OK;
}

HRESULT FakeServer80::ConnectServer(IK4Server80Events* Value)
{
    calls << QStringLiteral("ConnectServer %1").arg(Value ? "sink" : "none");
    sink = com::ComPtr<IK4Server80Events>(Value);
    return S_OK;
}

HRESULT FakeServer80::ActivateAudio(std::int32_t Value)
{
    calls << QStringLiteral("ActivateAudio %1").arg(Value);
    // The interval is read when audio starts, so a later change to audioIntervalMs only counts at
    // the next ActivateAudio(1). Any value other than 1 stops the timer.
    if (Value == 1)
        audio_.start(audioIntervalMs);
    else
        audio_.stop();
    return S_OK;
}

HRESULT FakeServer80::Inquire(QString* RadioName, std::int32_t* Platform, bool* LoginNeeded,
    const QByteArray& WaveFormat, bool aUseCallbacks, QByteArray* StreamFormat)
{
    calls << QStringLiteral("Inquire %1 %2").arg(WaveFormat.size()).arg(aUseCallbacks ? 1 : 0);
    *RadioName = QStringLiteral("DCOM Radio 1");
    *Platform = 1;
    *LoginNeeded = loginNeeded;
    *StreamFormat = WaveFormat.isEmpty() ? QByteArray(129, '\x01') : WaveFormat;
    return S_OK;
}

HRESULT FakeServer80::InstallRxInt(std::int32_t Value)
{
    calls << QStringLiteral("InstallRxInt %1").arg(Value);
    return S_OK;
}

HRESULT FakeServer80::DisconnectServer()
{
    calls << QStringLiteral("DisconnectServer");
    sink = nullptr;
    return S_OK;
}

HRESULT FakeServer80::CheckAlive(std::int32_t Value)
{
    calls << QStringLiteral("CheckAlive %1").arg(Value);
    // Sends Value - 1 packets in the loop and one more after it, so Value 5 gives 5 packets. A
    // Value of 1 or less sends none.
    for (std::int32_t i = 1; i < Value; ++i)
        transmit();
    if (Value > 1)
        transmit();
    return S_OK;
}

HRESULT FakeServer80::NCB(TNCBResult* NCB1)
{
    calls << QStringLiteral("NCB");
    *NCB1 = ncb;
    return S_OK;
}

void FakeServer80::transmit()
{
    // With no sink, nothing is sent and neither counter moves.
    if (!sink)
        return;
    // Bytes continue a counter that runs across packets and wraps at 256. With 2048-byte packets
    // every packet starts at 0; with 1000-byte packets the second one starts at 1000 - 768 = 232.
    QByteArray packet(audioPacketBytes, '\0');
    for (char& c : packet)
        c = static_cast<char>(nextByte_++);
    // The packet is counted before the call, so audioSent also includes the packets counted in
    // audioFailed.
    ++audioSent;
    if (com::failed(sink->OnAudio(packet, static_cast<std::int32_t>(packet.size()))))
        ++audioFailed;
}

} // namespace kivo::remote::testkit
