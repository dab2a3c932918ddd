#pragma once

// What the radio window's tests share: a driver that records the host's calls on their way to
// a real driver plug-in, the test plug-in's receiver answering on a pseudo-terminal, and the
// registration of a plug-in.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "receiver/serial_needs.h"
#include "drivers/common/testkit/plugin_under_test.h"
#include "platform/com/com_object.h"
#include "tools/rxemu/pty_endpoint.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>

// Texts as texts in the tests' failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "{\"" << l.join(QStringLiteral("\", \"")).toStdString() << "\"}";
}

class QSocketNotifier;
class TRadio;

namespace kivo::radio::test {

using com::ComPtr;
using com::HRESULT;
using drivers::IK4Receiver90;
using drivers::IK4Receiver90Events;
using drivers::IK4Serial90;
using drivers::IK4Serial90Events;

// Passes every call on to a real driver and notes it first ("Attach", "GetState",
// "Command(0,12,0)", "SetOptions(rg_R8B=Y)", ...). It keeps the host's sinks, so that a test
// can send the host any event through them.
class RecordingDriver final : public com::ComImplements<IK4Receiver90, IK4Serial90, drivers::IK4SerialNeeds90> {
public:
    static ComPtr<RecordingDriver> wrap(const ComPtr<IK4Receiver90>& inner);

    QStringList calls;
    ComPtr<IK4Receiver90Events> events;
    ComPtr<IK4Serial90Events> serialEvents;
    // The block sizes and values of ReceiveText and ReceiveBytes, in order.
    QList<QByteArray> received;
    // Changes the table GetState returns (a test's receiver that needs other line settings).
    std::function<void(QByteArray& state)> onState;
    // Called after a call was noted and before it is passed on.
    std::function<void(const QString& call)> onCall;
    ComPtr<IK4Receiver90> inner;
    ComPtr<IK4Serial90> innerSerial;

    HRESULT Attach(IK4Receiver90Events* Events) override;
    HRESULT Detach() override;
    HRESULT Command(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override;
    HRESULT GetState(QByteArray* Value) override;
    HRESULT Run(std::int32_t Value) override;
    HRESULT GetModelName(QString* Value) override;
    HRESULT GetFrequency(std::int32_t* Value) override;
    HRESULT SetFrequency(std::int32_t Value) override;
    HRESULT GetModeIndex(std::int32_t* Value) override;
    HRESULT SetModeIndex(std::int32_t Value) override;
    HRESULT GetInstanceName(QString* Value) override;
    HRESULT SetInstanceName(const QString& Value) override;
    HRESULT GetAllMemories(QByteArray* Value) override;
    HRESULT SetAllMemories(const QByteArray& Value) override;
    HRESULT GetMemory(std::int32_t Index, QByteArray* Value) override;
    HRESULT SetMemory(std::int32_t Index, const QByteArray& Value) override;
    HRESULT GetOptionsSpec(QString* Value) override;
    HRESULT SetOptions(const QString& Value) override;
    HRESULT GetModelShortName(QString* Value) override;
    HRESULT GetAboutText(QString* Value) override;
    HRESULT AttachSerial(IK4Serial90Events* Events, std::int32_t* Mode) override;
    HRESULT ReceiveText(const QString& Text) override;
    HRESULT DetachSerial() override;
    HRESULT ReceiveBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count) override;
    // Not noted: what statedNeeds says, else what the real driver states; a driver given
    // another short name is one of another model that states nothing (E_NOTIMPL).
    HRESULT GetSerialNeeds(drivers::TSerialNeeds* Value) override;

    // The mode AttachSerial reports, when a test wants another than the driver's.
    std::optional<std::int32_t> serialMode;
    // The model short name GetModelShortName reports, when a test wants another.
    std::optional<QString> shortName;
    // What the driver states it needs of its serial port, when a test wants it to state that.
    std::optional<drivers::TSerialNeeds> statedNeeds;
    // What DetachSerial answers, when a test wants another answer than the driver's (S_FALSE:
    // closing commands are still to be written); the driver is then not asked, and the test
    // gives the notice (snSerialDetached) when it wants.
    std::optional<HRESULT> detachSerialAnswer;

    // The calls noted so far without those a test does not follow (GetFrequency,
    // GetInstanceName, ReceiveText, ReceiveBytes).
    QStringList sequence() const;

private:
    void note(const QString& call);
};

// The test plug-in's receiver (drivers/common/tests/test_driver.h) on a pseudo-terminal:
// commands end with CR, replies with LF; "ID" -> "ID TEST 1.0", "F<hz>" -> "F<hz>", "S?" ->
// "S<level>". Silent, it reads and answers nothing.
class TestReceiver : public QObject {
    Q_OBJECT
public:
    TestReceiver();
    ~TestReceiver() override;

    QString device() const { return pty_.slavePath(); }
    bool silent = false;
    int level = 55;
    // Every byte the host wrote.
    QByteArray written;
    // Sends bytes to the host now.
    void send(const QByteArray& bytes);
    // Ends the receiver: the host's port sees the device go.
    void kill();

private:
    void readHost();

    rxemu::PtyEndpoint pty_;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray line_;
};

// Registers a plug-in file with the build's kivo4regsvr (the driver test kit's).
using drivers::testkit::registerPlugin;
// A maker of drivers for TRadioServices::createDriver: the class registry's driver, wrapped in a
// RecordingDriver that is kept in `driver`.
std::function<HRESULT(const QUuid& classId, ComPtr<IK4Receiver90>& out)> recordingDrivers(ComPtr<RecordingDriver>& driver);

// Builds the radio window's connection (BuildtheForm) and waits until the build is over: its
// error, empty when it succeeded.
QString buildRadio(TRadio& radio);

// Closes the radio window as the main window does, if it is still open, and waits until it has
// gone.
void closeRadio(QPointer<TRadio>& radio);

// The test plug-in of the build.
QString testPluginFile();

// Registers the build's R8 driver and assigns an R8B on port 1 to Radio 1 and none to Radio 2,
// as the receiver set-up would; false when the driver could not be registered.
bool assignR8BToRadio1();

} // namespace kivo::radio::test
