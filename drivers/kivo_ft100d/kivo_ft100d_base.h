#pragma once

// TFT100D: the protocol object of the Yaesu FT-100D driver. The radio takes five-byte binary
// commands and answers only the requests that ask for data, with frames of fixed length; the
// driver remembers with every command which reply it asked for, so that the frame cutter
// (TFT1000Parser) knows the length of the next frame. While connected, commands leave one
// every 100 ms, between meter reads.

#include "drivers/common/driver_protocol.h"
#include "drivers/kivo_ft100d/kivo_ft100d_support.h"

#include <array>

namespace kivo::drivers::ft100d {

class TFT100D : public TDriverProtocol {
public:
    // The one model the driver talks to (what a new protocol object starts with too).
    const ModelTable& model() const { return modelTable(); }
    static const ModelTable& startModel() { return modelTable(); }
    static constexpr int kConnectTimeoutMs = 4000;

    TFT100D(const QString& instanceName, DriverClock& clock);

    bool autoMode() const { return autoMode_; }
    int rememberedStep(int modeItem) const;
    const TFT1000Parser& parser() const { return parser_; }

    // ---- TDriverProtocol ----
    void buildDefaults(TControlTable& table) override;
    SerialMode serialMode() const override { return smBytes; }
    void connect() override;
    void tune(std::int32_t hz) override;
    void setMode(std::int32_t item) override;
    void setControl(int n, std::int32_t value, std::int32_t kind) override;
    QString modelText() const override { return QStringLiteral("Yaesu FT100D"); }
    // The FT-100D's data arrives as bytes only.
    void receiveText(const QString&) override {}
    void receiveBytes(const QByteArray& bytes) override;
    void systemCommand(std::int32_t id, std::int32_t value) override;
    void commandTick() override;
    int userSettingsSize() const override { return TFt100dUserSettings::kSize; }
    void readUserSettings(const QByteArray& record) override;
    QByteArray userSettingsRecord() const override;
    void tableReady() override;

    // A frame the cutter took, with the kind of reply it was cut for.
    void ParseFrame(ReplyKind kind, const QByteArray& frame);

private:
    // Queued while the queue timer runs (connected), else sent at once.
    void send(const Command& command, CommandRole role = CommandRole::Plain);
    // Tells the frame cutter what reply comes, traces the command and writes its five bytes.
    void transmit(const Command& command);
    void recallStep(int item);

    TFT1000Parser parser_;
    bool autoMode_ = false;
    std::array<int, 13> steps_ {}; // remembered step by mode item 1..12
};

} // namespace kivo::drivers::ft100d
