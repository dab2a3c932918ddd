#pragma once

// A server object and a receiver for the remote layer's tests and benchmarks: they answer
// every member from a few fields, write what they were asked into a call log, raise the
// receiver's events when tuned, and send audio packets of a chosen size while audio is on.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_object.h"
#include "platform/remote/kivo4server_TLB.h"

#include <QStringList>
#include <QTimer>

namespace kivo::remote::testkit {

class FakeReceiver final : public com::ComImplements<drivers::IK4Receiver90> {
public:
    // Every member is written here ("SetFrequency 6000000").
    QStringList calls;
    std::int32_t frequency = 0;
    std::int32_t modeIndex = 0;
    QString instanceName;
    QString options;
    com::ComPtr<drivers::IK4Receiver90Events> sink;
    // A file whose coming SetOptions waits for, holding the server's thread (a driver slow to
    // answer, for as long as the test wants); none when empty. It waits a minute at most.
    QString optionsGate;
    // How long SetOptions takes while the server's thread goes on with everything else (a call
    // answered late, the connection kept); 0: at once.
    int optionsDelayMs = 0;

    static constexpr int kStateBytes = 310014;

    HRESULT Attach(drivers::IK4Receiver90Events* Events) override;
    HRESULT Detach() override;
    HRESULT Command(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override;
    HRESULT GetState(QByteArray* Value) override;
    HRESULT Run(std::int32_t Value) override;
    HRESULT GetModelName(QString* Value) override;
    HRESULT GetFrequency(std::int32_t* Value) override;
    // Tunes and reports the new frequency (Notify 0/2) with a signal level and a message.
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
};

class FakeServer80 final : public com::ComImplements<IK4Server80> {
public:
    FakeServer80();
    ~FakeServer80() override;

    QStringList calls;
    com::ComPtr<FakeReceiver> receiver{new FakeReceiver};
    com::ComPtr<IK4Server80Events> sink;
    bool loginNeeded = true;
    // Audio sent while ActivateAudio(1) is in force: packets of this size at this interval,
    // and how many OnAudio calls have been made (and how many failed).
    int audioPacketBytes = 2048;
    int audioIntervalMs = 20;
    qint64 audioSent = 0;
    qint64 audioFailed = 0;
    // What NCB hands out.
    TNCBResult ncb;

    // Gives out the receiver for IK4Receiver90.
    HRESULT QueryInterface(const QUuid& iid, void** object) override;

    HRESULT Activate(std::int32_t Value, const QString& UserName) override;
    HRESULT ReadControls(QByteArray* Value) override;
    HRESULT ConnectServer(IK4Server80Events* Value) override;
    HRESULT ActivateAudio(std::int32_t Value) override;
    HRESULT Inquire(QString* RadioName, std::int32_t* Platform, bool* LoginNeeded, const QByteArray& WaveFormat,
        bool aUseCallbacks, QByteArray* StreamFormat) override;
    HRESULT InstallRxInt(std::int32_t Value) override;
    HRESULT DisconnectServer() override;
    // With Value above 1, sends that many audio packets at once (for benchmarks).
    HRESULT CheckAlive(std::int32_t Value) override;
    HRESULT NCB(TNCBResult* NCB1) override;

    // Sends one packet now (what the capture's TransmitData does).
    void transmit();

private:
    QTimer audio_;
    std::uint8_t nextByte_ = 0;
};

} // namespace kivo::remote::testkit
