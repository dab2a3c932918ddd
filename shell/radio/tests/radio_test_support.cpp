#include "shell/radio/tests/radio_test_support.h"

#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/com/com_loader.h"
#include "drivers/host/cat_common.h"
#include "shell/radio/kivo_radio.h"
#include "tests/support/kivo_test_support.h"

#include <QFileInfo>

#include <optional>
#include <QSocketNotifier>

#include <unistd.h>

namespace kivo::radio::test {

// ---- RecordingDriver -----------------------------------------------------------------------------

ComPtr<RecordingDriver> RecordingDriver::wrap(const ComPtr<IK4Receiver90>& inner)
{
    ComPtr<RecordingDriver> r(new RecordingDriver);
    r->inner = inner;
    inner.queryInterface(r->innerSerial);
    return r;
}

void RecordingDriver::note(const QString& call)
{
    calls << call;
    if (onCall)
        onCall(call);
}

QStringList RecordingDriver::sequence() const
{
    QStringList out;
    for (const QString& c : calls)
        if (c != QLatin1String("GetFrequency") && c != QLatin1String("GetInstanceName") && c != QLatin1String("GetModeIndex")
            && !c.startsWith(QLatin1String("Receive")))
            out << c;
    return out;
}

HRESULT RecordingDriver::Attach(IK4Receiver90Events* Events)
{
    note(QStringLiteral("Attach"));
    events = ComPtr<IK4Receiver90Events>(Events);
    return inner->Attach(Events);
}

HRESULT RecordingDriver::Detach()
{
    note(QStringLiteral("Detach"));
    return inner->Detach();
}

HRESULT RecordingDriver::Command(std::int32_t Kind, std::int32_t Id, std::int32_t Value)
{
    note(QStringLiteral("Command(%1,%2,%3)").arg(Kind).arg(Id).arg(Value));
    return inner->Command(Kind, Id, Value);
}

HRESULT RecordingDriver::GetState(QByteArray* Value)
{
    note(QStringLiteral("GetState"));
    const HRESULT hr = inner->GetState(Value);
    if (onState && com::succeeded(hr))
        onState(*Value);
    return hr;
}

HRESULT RecordingDriver::Run(std::int32_t Value)
{
    note(QStringLiteral("Run(%1)").arg(Value));
    return inner->Run(Value);
}

HRESULT RecordingDriver::GetModelName(QString* Value)
{
    note(QStringLiteral("GetModelName"));
    return inner->GetModelName(Value);
}

HRESULT RecordingDriver::GetFrequency(std::int32_t* Value)
{
    note(QStringLiteral("GetFrequency"));
    return inner->GetFrequency(Value);
}

HRESULT RecordingDriver::SetFrequency(std::int32_t Value)
{
    note(QStringLiteral("SetFrequency(%1)").arg(Value));
    return inner->SetFrequency(Value);
}

HRESULT RecordingDriver::GetModeIndex(std::int32_t* Value)
{
    note(QStringLiteral("GetModeIndex"));
    return inner->GetModeIndex(Value);
}

HRESULT RecordingDriver::SetModeIndex(std::int32_t Value)
{
    note(QStringLiteral("SetModeIndex(%1)").arg(Value));
    return inner->SetModeIndex(Value);
}

HRESULT RecordingDriver::GetInstanceName(QString* Value)
{
    note(QStringLiteral("GetInstanceName"));
    return inner->GetInstanceName(Value);
}

HRESULT RecordingDriver::SetInstanceName(const QString& Value)
{
    note(QStringLiteral("SetInstanceName(%1)").arg(Value));
    return inner->SetInstanceName(Value);
}

HRESULT RecordingDriver::GetAllMemories(QByteArray* Value)
{
    note(QStringLiteral("GetAllMemories"));
    return inner->GetAllMemories(Value);
}

HRESULT RecordingDriver::SetAllMemories(const QByteArray& Value)
{
    note(QStringLiteral("SetAllMemories"));
    return inner->SetAllMemories(Value);
}

HRESULT RecordingDriver::GetMemory(std::int32_t Index, QByteArray* Value)
{
    note(QStringLiteral("GetMemory(%1)").arg(Index));
    return inner->GetMemory(Index, Value);
}

HRESULT RecordingDriver::SetMemory(std::int32_t Index, const QByteArray& Value)
{
    note(QStringLiteral("SetMemory(%1)").arg(Index));
    return inner->SetMemory(Index, Value);
}

HRESULT RecordingDriver::GetOptionsSpec(QString* Value)
{
    note(QStringLiteral("GetOptionsSpec"));
    return inner->GetOptionsSpec(Value);
}

HRESULT RecordingDriver::SetOptions(const QString& Value)
{
    note(QStringLiteral("SetOptions(%1)").arg(Value));
    return inner->SetOptions(Value);
}

HRESULT RecordingDriver::GetModelShortName(QString* Value)
{
    note(QStringLiteral("GetModelShortName"));
    const HRESULT hr = inner->GetModelShortName(Value);
    if (shortName)
        *Value = *shortName;
    return hr;
}

HRESULT RecordingDriver::GetSerialNeeds(drivers::TSerialNeeds* Value)
{
    if (statedNeeds) {
        *Value = *statedNeeds;
        return com::S_OK;
    }
    const auto stating = inner.as<drivers::IK4SerialNeeds90>();
    if (shortName || !stating)
        return com::E_NOTIMPL;
    return stating->GetSerialNeeds(Value);
}

HRESULT RecordingDriver::GetAboutText(QString* Value)
{
    note(QStringLiteral("GetAboutText"));
    return inner->GetAboutText(Value);
}

HRESULT RecordingDriver::AttachSerial(IK4Serial90Events* Events, std::int32_t* Mode)
{
    note(QStringLiteral("AttachSerial"));
    serialEvents = ComPtr<IK4Serial90Events>(Events);
    const HRESULT hr = innerSerial->AttachSerial(Events, Mode);
    if (serialMode)
        *Mode = *serialMode;
    return hr;
}

HRESULT RecordingDriver::ReceiveText(const QString& Text)
{
    note(QStringLiteral("ReceiveText"));
    received << Text.toLatin1();
    return innerSerial->ReceiveText(Text);
}

HRESULT RecordingDriver::DetachSerial()
{
    note(QStringLiteral("DetachSerial"));
    // A test that answers for the driver also gives its notice (the real driver, not asked,
    // waits for nobody and gives none).
    if (detachSerialAnswer)
        return *detachSerialAnswer;
    return innerSerial->DetachSerial();
}

HRESULT RecordingDriver::ReceiveBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count)
{
    note(QStringLiteral("ReceiveBytes(%1,%2,%3)").arg(Value).arg(Bytes.size()).arg(Count));
    const auto block = drivers::serialBlock(Value, Bytes, Count);
    received << block.value_or(QByteArray());
    // The test driver reads text: hand it the same characters.
    return block ? innerSerial->ReceiveText(QString::fromLatin1(*block)) : com::E_INVALIDARG;
}

// ---- TestReceiver --------------------------------------------------------------------------------

TestReceiver::TestReceiver()
{
    if (!pty_.open())
        qFatal("no pseudo-terminal: %s", qPrintable(pty_.error()));
    notifier_ = new QSocketNotifier(pty_.masterFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TestReceiver::readHost);
}

TestReceiver::~TestReceiver() = default;

void TestReceiver::send(const QByteArray& bytes)
{
    if (pty_.masterFd() >= 0)
        (void)::write(pty_.masterFd(), bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TestReceiver::kill()
{
    delete notifier_;
    notifier_ = nullptr;
    pty_.close();
}

void TestReceiver::readHost()
{
    char buf[512];
    const ssize_t n = ::read(pty_.masterFd(), buf, sizeof buf);
    if (n <= 0)
        return;
    written.append(buf, n);
    for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\r') {
            line_ += buf[i];
            continue;
        }
        const QByteArray command = std::exchange(line_, {});
        if (silent)
            continue;
        if (command == "ID")
            send("ID TEST 1.0\n");
        else if (command.startsWith('F'))
            send(command + "\n");
        else if (command == "S?")
            send("S" + QByteArray::number(level) + "\n");
    }
}

// ---- Registration --------------------------------------------------------------------------------

std::function<HRESULT(const QUuid& classId, ComPtr<IK4Receiver90>& out)> recordingDrivers(ComPtr<RecordingDriver>& driver)
{
    return [&driver](const QUuid& classId, ComPtr<IK4Receiver90>& out) {
        ComPtr<IK4Receiver90> inner;
        const HRESULT hr = com::createInstance(classId, inner);
        if (com::failed(hr))
            return hr;
        driver = RecordingDriver::wrap(inner);
        out = ComPtr<IK4Receiver90>(driver.get());
        return com::S_OK;
    };
}

QString buildRadio(TRadio& radio)
{
    const QPointer<TRadio> alive(&radio);
    std::optional<bool> ok;
    const QMetaObject::Connection done = QObject::connect(&radio, &TRadio::built, [&ok](bool built) { ok = built; });
    radio.BuildtheForm();
    if (!kivo::test::waitUntil([&] { return ok.has_value() || !alive; })) {
        QObject::disconnect(done);
        return QStringLiteral("the build did not end");
    }
    if (!alive)
        return QStringLiteral("the window went while it was built");
    QObject::disconnect(done);
    return *ok ? QString() : radio.buildError();
}

void closeRadio(QPointer<TRadio>& radio)
{
    if (!radio)
        return;
    radio->Closing = true;
    radio->close();
    kivo::test::waitUntil([&radio] { return !radio; });
}

// ---- The test plug-in ----------------------------------------------------------------------------

QString testPluginFile()
{
    return QFileInfo(QStringLiteral(KIVO_TEST_PLUGIN_FILE)).canonicalFilePath();
}

bool assignR8BToRadio1()
{
    if (!registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"))
        return false;
    const TReceiverEntry r8b{"R8B", drivers::r8ab::CLSID_KivoR8AB, "", 1};
    WriteInstalledReceiver(r8b);
    WriteReceiverEntry(AssignedRadioKey(1), r8b);
    WriteReceiverEntry(AssignedRadioKey(2), {"*None", QUuid(), "", 0});
    return true;
}

} // namespace kivo::radio::test

#include "moc_radio_test_support.cpp"
