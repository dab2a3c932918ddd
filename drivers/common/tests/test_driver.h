#pragma once

// A small receiver driver used by the tests of the driver base and, built as a plug-in, by the
// tests of registration and loading. Its "receiver" speaks a plain text protocol: commands end
// with CR, replies with LF: "ID" -> "ID TEST", "F<hz>", "M<item>", "C<n>=<v>", "S?" -> "S<level>".

#include "drivers/common/driver_object.h"

namespace kivo::drivers::test {

inline constexpr QUuid CLSID_KivoTestReceiver{0xD0C7E5A1, 0x4B6F, 0x4C39, 0x9B, 0x8E, 0x2F, 0x1A, 0x7C, 0x3E, 0x5D, 0x90};
inline constexpr QUuid LIBID_KivoTestReceiver{0xD0C7E5A2, 0x4B6F, 0x4C39, 0x9B, 0x8E, 0x2F, 0x1A, 0x7C, 0x3E, 0x5D, 0x90};
inline constexpr char TestReceiverDescription[] = "Kivo Test Receiver Driver";

// The test driver's ".usr": the step and the number of connects, two int32.
struct TTestUserSettings {
    static constexpr int kSize = 8;
    std::int32_t Step = 0;
    std::int32_t Connects = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Step);
        f(r.Connects);
    }
};

class TTestProtocol : public TDriverProtocol {
public:
    static constexpr int kConnectMs = 2000;
    static constexpr int kSecondAttemptMs = 500;
    static constexpr int kUserSettingsSize = TTestUserSettings::kSize;

    using TDriverProtocol::TDriverProtocol;

    void buildDefaults(TControlTable& t) override;
    SerialMode serialMode() const override { return smText; }
    void connect() override;
    void tune(std::int32_t hz) override;
    void setMode(std::int32_t item) override;
    void setControl(int n, std::int32_t value, std::int32_t kind) override;
    QString modelText() const override { return QStringLiteral("Test receiver\rFirmware %1").arg(firmware_); }
    void receiveText(const QString& text) override;
    // With failPoll set the poll request raises an error (an error inside a timer's work).
    QByteArray pollRequest() const override;
    // Command(0, 13, n) writes "P<n>" at once, past the queue.
    void systemCommand(std::int32_t id, std::int32_t value) override;
    void writing(const QByteArray& bytes) override { message(QStringLiteral("TEST SS: ") + QString::fromLatin1(bytes).trimmed()); }
    void closingCommands() override { sendCommand("OFF"); }
    QByteArray commandTerminator() const override { return "\r"; }
    int userSettingsSize() const override { return kUserSettingsSize; }
    void readUserSettings(const QByteArray& record) override;
    QByteArray userSettingsRecord() const override;

    std::int32_t connects = 0; // kept in the ".usr"
    // The receiver's memory channels 0..6 (record c at byte c * 121; 1 and 2 in use):
    // Command(0, 3) "reads" them and says so at once (Notify 0/3/3).
    static constexpr int kMemoryCount = 5;
    static constexpr int kFirstChannel = 1;
    QByteArray& memoryChannels();
    bool failPoll = false;
    // Whether the answers to the poll may wait for the next tick.
    bool answersMayWait = false;
    bool pollAnswersMayWait() const override { return answersMayWait; }
    // The controls come only with the receiver's "CTRL" report (none in the defaults).
    bool lateControls = false;
    QList<std::pair<int, std::int32_t>> setterCalls;

private:
    void reply(const QString& line);
    QString buffer_;
    QString firmware_;
    QByteArray memories_;
};

class TKivoTestReceiver : public TDriverObject {
public:
    using TDriverObject::TDriverObject;

    static TKivoTestReceiver* make(DriverClock& clock = DriverClock::current()) { return new TKivoTestReceiver(clock); }

protected:
    std::shared_ptr<TDriverProtocol> createProtocol() override
    {
        return std::make_shared<TTestProtocol>(instanceName(), clock());
    }
    QString modelName() const override { return QStringLiteral("Kivo Test Receiver"); }
    QString modelShortName() const override { return QStringLiteral("TEST"); }
    QString optionsSpec() override { return options(); }
    bool keepsLinks() const override { return true; }
    QByteArray allMemories() override { return testProtocol().memoryChannels(); }
    void setAllMemories(const QByteArray& channels) override { testProtocol().memoryChannels() = channels; }
    void setMemory(std::int32_t index, const QByteArray& record) override
    {
        QByteArray& m = testProtocol().memoryChannels();
        const qsizetype at = qsizetype(index) * TMemoryChannelRec::kSize;
        if (index >= 0 && record.size() == TMemoryChannelRec::kSize && at + record.size() <= m.size())
            m.replace(at, record.size(), record);
    }
    // Options "late controls": the table holds no controls until the receiver reports them.
    void applyOptions(TDriverProtocol& p) override
    {
        static_cast<TTestProtocol&>(p).lateControls = options() == QLatin1String("late controls");
    }

private:
    TTestProtocol& testProtocol() const { return *static_cast<TTestProtocol*>(protocol()); }
};

} // namespace kivo::drivers::test
