#pragma once

// TRX320: the protocol object of the Ten-Tec RX320 driver. The RX320 has no command queue:
// every command is written at once, and a timer of its own polls the signal every 150 ms from
// the first contact. The driver keeps the radio's whole state (the receiver reports nothing
// but its firmware and its signal), mutes the audio itself for the mute control and the
// software squelch, recalls filter, AGC, shift, BFO and step per mode, and corrects the dial
// with a two-point calibration.

#include "drivers/common/driver_protocol.h"
#include "drivers/common/parse_input.h"
#include "drivers/kivo_rx320/rx320_support.h"

#include <memory>

namespace kivo::drivers::rx320 {

class TRX320 : public TDriverProtocol {
public:
    // The one model the driver talks to (what a new protocol object starts with too).
    const ModelTable& model() const { return modelTable(); }
    static const ModelTable& startModel() { return modelTable(); }
    static constexpr int kConnectTimeoutMs = 4000;
    static constexpr int kSecondAttemptMs = 400;
    static constexpr int kPollMs = 150;
    static constexpr int kUserSettingsSize = TRX320UserSettings::kSize;

    TRX320(const QString& instanceName, DriverClock& clock);
    ~TRX320() override;

    // ---- State, for the driver class and tests ----
    int filterItem() const { return filterItem_; }
    bool variableFilter() const { return variable_; }
    int bandwidthItem() const { return bandwidthItem_; }
    int agcItem() const { return agc_; }
    int bfo() const { return bfo_; }
    int shift() const { return shift_; }
    int muteState() const { return muteState_; }
    bool muted() const { return muted_; }
    int squelchItem() const { return squelch_; }
    int lastReading() const { return reading_; }
    int previousReading() const { return previousReading_; }
    bool autoMode() const { return autoMode_; }
    const QString& firmware() const { return firmware_; }
    const DialCalibration& calibration() const { return calibration_; }
    const TRX320ModeRecord& modeRecord(int mode) const { return modes_[std::clamp(mode, 1, ModeCount) - 1]; }
    DriverTimer& pollTimer() { return *pollTimer_; }
    const TParseInput& lineCutter() const { return *lines_; }
    // The factors of the current state; nothing when they do not fit the command.
    std::optional<TuningFactors> currentFactors() const;

    // ---- TDriverProtocol ----
    void buildDefaults(TControlTable& table) override;
    SerialMode serialMode() const override { return smBytes; }
    void connect() override;
    void disconnect() override;
    void tune(std::int32_t hz) override;
    void setMode(std::int32_t item) override;
    void setControl(int n, std::int32_t value, std::int32_t kind) override;
    QString modelText() const override;
    void receiveText(const QString& text) override;
    void receiveBytes(const QByteArray& bytes) override;
    void systemCommand(std::int32_t id, std::int32_t value) override;
    std::span<const TControlPreset> controlPresets() const override { return resetButtons(); }
    int userSettingsSize() const override { return kUserSettingsSize; }
    void readUserSettings(const QByteArray& record) override;
    QByteArray userSettingsRecord() const override;
    void tableReady() override;

    // A reply line without its CR, as the line cutter hands it on.
    void ParseLine(const QByteArray& line);

private:
    // Traces and writes a command with its CR (the poll is not traced).
    void send(const QByteArray& command, bool trace = true);
    void retune();
    void setModeItem(int item, bool always);
    void applyFilter(int item);
    void applyBandwidth(int item);
    void applyAgc(int item, bool always);
    void applyBfo(int value);
    void applyShift(int value);
    void applyVolume(int control, int value);
    void setMute(int value);
    void setMuted(bool muted);
    void recall(int mode);
    void resendAll();
    void recordCalibration(int point, int value);
    void firstContactSeen();
    void signalReply(const QByteArray& line);
    // A value the driver set itself: into the table (the old one kept as previous) and to the
    // host.
    void reportControl(int control, std::int32_t value);
    TRX320ModeRecord* currentRecord();
    int activeBandwidth() const;
    void poll();

    std::unique_ptr<TParseInput> lines_;
    std::unique_ptr<DriverTimer> pollTimer_;
    QString firmware_;

    int filterItem_ = 2; // the fixed filter, control 2 items 1..6
    bool variable_ = false;
    int bandwidthItem_ = 1;
    int agc_ = 0; // 0 until the receiver is told
    int bfo_ = 0;
    int shift_ = 0;
    int volLine_ = 0, volSpeaker_ = 0, volBoth_ = 0;
    int squelch_ = 1;
    int reading_ = WeakestReading;
    int previousReading_ = WeakestReading;
    int muteState_ = MuteOff;
    bool muted_ = false; // volumes turned down by the mute or the squelch
    int savedLine_ = 0, savedSpeaker_ = 0;
    bool autoMode_ = false;
    bool modeSent_ = false;
    int retunes_ = 0; // tune commands written, so a recall knows whether it retuned

    std::array<TRX320ModeRecord, ModeCount> modes_;
    DialCalibration calibration_;
};

} // namespace kivo::drivers::rx320
