#pragma once

// TFTDX5000: the protocol object of the Yaesu FT-950/2000/3000/5000/9000 driver. It switches
// the radio on, identifies the model, reads every setting once, polls the S-meter and follows
// what the radio reports of its own changes while its panel lock is off. The model selects
// only tables (kivo_ftdx5000_support); the protocol is the same for all five radios.

#include "drivers/common/driver_protocol.h"
#include "drivers/common/parse_input.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_support.h"

#include <array>

namespace kivo::drivers::ftdx5000 {

class TFTDX5000 : public TDriverProtocol {
public:
    static constexpr int kConnectTimeoutMs = 2000;

    TFTDX5000(const QString& instanceName, DriverClock& clock);

    const ModelTable& model() const { return *model_; }
    // The model a new protocol object talks to until the radio identifies itself.
    static const ModelTable& startModel() { return modelTable(Model::FTDX3000); }
    int rememberedStep(int modeItem) const;
    int lastReportedStep() const { return lastReportedStep_; }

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
    std::span<const TControlPreset> controlPresets() const override { return presets(); }
    QByteArray pollRequest() const override { return SignalPoll; }
    void commandTick() override;
    void closingCommands() override;
    QByteArray commandTerminator() const override { return QByteArrayLiteral(";"); }
    int userSettingsSize() const override { return TFtdxUserSettings::kSize; }
    void readUserSettings(const QByteArray& record) override;
    QByteArray userSettingsRecord() const override;
    void tableReady() override;

private:
    // Every command goes through here: traced, then queued while the command timer runs or
    // written at once. A transmit command never leaves the driver.
    void send(const QByteArray& command, CommandRole role = CommandRole::Plain);
    void handle(const QString& text);
    void powerAnswer(const Answer& answer);
    void modeAnswer(int item);
    void setLock(int item);

    const ModelTable* model_;
    TParseInput cutter_;
    QStringList answers_; // cut, not yet handled
    bool handlingAnswers_ = false;

    int lockItem_ = 1;
    int offOnExit_ = 1;
    std::array<int, ModeCount + 1> steps_ {}; // remembered step by mode item 1..12
    int lastReportedStep_ = 0;
};

} // namespace kivo::drivers::ftdx5000
