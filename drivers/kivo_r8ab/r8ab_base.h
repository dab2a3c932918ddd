#pragma once

// TR8AB: the protocol object of the Drake R8A, R8B and R8 driver. It speaks the receivers'
// ASCII command set (commands end with CR, replies with CR LF and carry no name), keeps the
// table of the model in use, polls status and signal, and reports changes to the host. The
// model only selects tables (r8ab_support); the protocol code is the same for all three.

#include "drivers/common/driver_protocol.h"
#include "drivers/kivo_r8ab/r8ab_memory.h"
#include "drivers/kivo_r8ab/r8ab_support.h"

#include <array>

namespace kivo::drivers::r8ab {

class TR8AB : public TDriverProtocol {
public:
    static constexpr int kConnectTimeoutMs = 3500;
    static constexpr int kUserSettingsSize = TR8UserSettings::kSize;
    // A reading of the memory channels ends when the receiver sends no channel for this long.
    static constexpr int kMemoryReadTimeoutMs = 2000;
    // The pause after each channel written to the receiver (and after erasing them all).
    static constexpr int kChannelWriteMs = 100;

    TR8AB(const QString& instanceName, DriverClock& clock);

    // The options: model and VHF converter (before the table is built or loaded).
    void setOptions(const Options& options);
    const ModelTable& model() const { return *model_; }
    // The model a new protocol object talks to until the options say otherwise.
    static const ModelTable& startModel() { return modelTable(Model::R8B); }
    bool vhfConverter() const { return vhf_; }
    const QString& firmware() const { return firmware_; }
    bool autoSteps() const { return autoStep_; }
    int rememberedStep(int modeItem) const;
    int lockItem() const { return lockItem_; }

    // ---- Memory channels ----
    bool readingMemories() const { return readingMemories_; }
    // The channel array (FirstChannel + MemoryCount + 1 records of 121 bytes, channel c at c).
    QByteArray allMemories() const;
    // Record `index`; throws RangeError outside the array.
    QByteArray memory(std::int32_t index) const;
    // Copies whole records into the array from its start, empties the receiver's channels and
    // writes the used ones, with progress notifications.
    void setAllMemories(const QByteArray& bytes);
    // Writes one record to the receiver (an empty one erases its channel).
    void setMemory(const QByteArray& record);

    // ---- TDriverProtocol ----
    void buildDefaults(TControlTable& table) override;
    SerialMode serialMode() const override { return smText; }
    void connect() override;
    void tune(std::int32_t hz) override;
    void setMode(std::int32_t item) override;
    void setControl(int n, std::int32_t value, std::int32_t kind) override;
    QString modelText() const override;
    void receiveText(const QString& text) override;
    void systemCommand(std::int32_t id, std::int32_t value) override;
    QByteArray pollRequest() const override;
    // The answers to the poll (the signal, or the whole status while the controls are
    // unlocked) need no answer of the driver: they may wait for the next tick.
    bool pollAnswersMayWait() const override { return true; }
    void closingCommands() override;
    QByteArray commandTerminator() const override { return QByteArrayLiteral("\r"); }
    int userSettingsSize() const override { return kUserSettingsSize; }
    void readUserSettings(const QByteArray& record) override;
    QByteArray userSettingsRecord() const override;
    void tableReady() override;
    void writing(const QByteArray& bytes) override;

private:
    // Writes a command, through the queue while the command timer runs.
    void send(const QString& text);
    void handle(const Reply& reply);
    void identification(const QString& body);
    void applyStatus(QStringView text);
    void reportFrequency(QStringView text);
    void reportSignal(QStringView hex);
    void reportStepOfMode(int item);
    void setLock(int item);
    void writeSequence(const QList<Step>& steps);
    void listeningPreset(std::int32_t value);
    int controlItem(int control) const;
    void sizeChannels();
    void startReadingMemories();
    void channelReceived(QStringView body);
    void endReadingMemories(bool complete);
    void writeChannel(const TMemoryChannelRec& channel);

    const ModelTable* model_;
    bool vhf_ = false;
    bool readingMemories_ = false;
    QList<TMemoryChannelRec> channels_;
    std::unique_ptr<DriverTimer> memoryTimer_; // ends a reading that the receiver left
    int nextChannel_ = 0;                      // the channel a reading waits for
    bool pollingBeforeReading_ = false;
    bool pollingBeforeWriting_ = false; // while setAllMemories writes the channels
    bool timerBeforeReading_ = false;
    bool autoStep_ = false;
    QString firmware_;
    ReplyCutter cutter_;
    ReplyClassifier classifier_;
    bool handlingReplies_ = false;

    // The current item of each list control, as last commanded or reported (0 = not known).
    std::array<int, ControlCount + 1> items_ {};
    int lockItem_ = 0;
    int turnOffOnExit_ = 1;
    int setClockOnExit_ = 1;
    bool sync_ = false;
    bool furtherFlag_ = false;
    std::array<std::uint32_t, 4> timerValues_ {}; // controls 17, 18, 20, 21

    std::array<int, 10> steps_ {}; // remembered step by mode item 1..9
    int lastReportedStep_ = -1;

    struct Preset {
        int mode = 1;
        int agc = 1;
        int filter = 1;
        std::int32_t frequency = 1;
    } preset_;
};

} // namespace kivo::drivers::r8ab
