#pragma once

// TEK890: the protocol object of the Rohde & Schwarz EK890 driver. Commands go out as blocks
// (line feed, text, carriage return) through SendBytes, one every 100 ms once the receiver
// answered, with level queries in between while the host wants signal reports. Received bytes
// are cut at the carriage return and each line is handled by its beginning. On the first use
// of an instance the driver asks the receiver for its bandwidths and holds its controls back
// until the list has come.

#include "drivers/common/driver_protocol.h"
#include "drivers/common/parse_input.h"
#include "drivers/kivo_EK890/kivo_EK890_support.h"

#include <array>
#include <memory>
#include <optional>

namespace kivo::drivers::ek890 {

class TEK890 : public TDriverProtocol {
public:
    // The one model the driver talks to (what a new protocol object starts with too).
    const ModelTable& model() const { return modelTable(); }
    static const ModelTable& startModel() { return modelTable(); }
    static constexpr int kConnectTimeoutMs = 2000;
    static constexpr int kConnectPauseMs = 250;
    static constexpr int kMinLineLength = 3;
    static constexpr int kUserSettingsSize = TEK890UserSettings::kSize;
    // Reset values of the host's right-click on a control's button (Command 0/13).
    static constexpr TControlPreset kResetValues[] = {{ctlPassband, 0}, {ctlBfo, 0}};

    TEK890(const QString& instanceName, DriverClock& clock);
    ~TEK890() override;

    // First use of the instance: the table shows no controls until the receiver's bandwidth
    // list has come (the host asks for the table again meanwhile).
    void beginFirstUse();
    bool waitingForBandwidths() const { return heldCount_.has_value(); }
    // Asks the receiver for its bandwidth list.
    void queryBandwidths();
    // One reply line as the line cutter delivers it (without its carriage return).
    void parseLine(const QByteArray& line);

    const QString& firmware() const { return firmware_; }
    bool autoMode() const { return autoMode_; }
    int rememberedStep(int modeItem) const;
    std::int32_t levelReading() const { return level_; }
    // The receive buffer's size, which garbage must never grow without bound.
    int receiveBufferSize() const { return input_->bufferSize(); }

    // ---- TDriverProtocol ----
    void buildDefaults(TControlTable& table) override;
    SerialMode serialMode() const override { return smBytes; }
    void connect() override;
    void disconnect() override;
    void connectTimedOut() override;
    void tune(std::int32_t hz) override;
    void setMode(std::int32_t item) override;
    void setControl(int n, std::int32_t value, std::int32_t kind) override;
    QString modelText() const override;
    void receiveText(const QString&) override {} // the EK890 talks in bytes only
    void receiveBytes(const QByteArray& bytes) override;
    void systemCommand(std::int32_t id, std::int32_t value) override;
    std::span<const TControlPreset> controlPresets() const override { return kResetValues; }
    QByteArray pollRequest() const override;
    QByteArray commandTerminator() const override { return QByteArrayLiteral("\r"); }
    int userSettingsSize() const override { return kUserSettingsSize; }
    void readUserSettings(const QByteArray& record) override;
    QByteArray userSettingsRecord() const override;
    void tableReady() override;
    void writing(const QByteArray& bytes) override;

private:
    // Writes a command in its block, through the queue while the queue timer runs.
    void send(const QByteArray& text, CommandRole role = CommandRole::Plain);
    void handle(const Reply& reply);
    void takeBandwidthList(const QByteArray& text);
    QString bandwidthLabel() const;

    std::unique_ptr<TParseInput> input_;
    std::optional<std::int32_t> heldCount_; // the table's control count, held back at first use
    QString firmware_;
    bool autoMode_ = false;
    std::array<int, ModeItemCount + 1> steps_ {1, 1, 1, 1, 1}; // by mode item 1..4
    int bandwidthItem_ = 1;
    int agcItem_ = 1;
    std::int32_t passband_ = 0;
    std::int32_t digitalGain_ = 120;
    std::int32_t bfo_ = 0;
    std::int32_t level_ = 0;
};

} // namespace kivo::drivers::ek890
