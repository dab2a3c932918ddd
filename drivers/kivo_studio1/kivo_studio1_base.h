#pragma once

// TStudio1: the protocol object of the Studio 1 SDR driver. It talks to the program's CAT
// interface in text: commands of two letters and digits ended by ";", one every 100 ms once
// the program answered, and between them a fixed cycle of queries (the signal at every other
// turn, then the VFO, its frequency, the mode, the volume and the squelch). It never sends the
// transmit command.

#include "drivers/common/driver_protocol.h"
#include "drivers/kivo_studio1/kivo_studio1_support.h"

#include <array>

namespace kivo::drivers::studio1 {

class TStudio1 : public TDriverProtocol {
public:
    // The one model the driver talks to (what a new protocol object starts with too).
    const ModelTable& model() const { return modelTable(); }
    static const ModelTable& startModel() { return modelTable(); }
    static constexpr int kConnectTimeoutMs = 2000;
    static constexpr int kConnectPauseMs = 250;
    static constexpr int kDisconnectPauseMs = 60;
    static constexpr int kPollCycle = 10;
    static constexpr int kUserSettingsSize = TStudio1UserSettings::kSize;
    // Reset values of the host's right-click on a control's button (Command 0/13).
    static constexpr TControlPreset kResetValues[] = {{ctlVolume, 0}, {ctlSquelch, 0}};

    TStudio1(const QString& instanceName, DriverClock& clock);

    int vfoItem() const { return vfoItem_; }
    bool autoMode() const { return autoMode_; }
    int pollCounter() const { return pollCounter_; }
    qsizetype pendingText() const { return cutter_.pending(); }
    // One reply without its semicolon.
    void parseReply(const QString& reply);

    // ---- TDriverProtocol ----
    void buildDefaults(TControlTable& table) override;
    SerialMode serialMode() const override { return smText; }
    void connect() override;
    void disconnect() override;
    void connectTimedOut() override;
    void tune(std::int32_t hz) override;
    void setMode(std::int32_t item) override;
    void setControl(int n, std::int32_t value, std::int32_t kind) override;
    QString modelText() const override { return QStringLiteral("Studio 1 SDR\r"); }
    void receiveText(const QString& text) override;
    void systemCommand(std::int32_t id, std::int32_t value) override;
    std::span<const TControlPreset> controlPresets() const override { return kResetValues; }
    void commandTick() override;
    // Its idle ticks query the program in turn whether or not signal reports are on.
    IdleTick idleTick() const override { return IdleTick::DriverOwn; }
    QByteArray commandTerminator() const override { return QByteArrayLiteral(";"); }
    int userSettingsSize() const override { return kUserSettingsSize; }
    void readUserSettings(const QByteArray& record) override;
    QByteArray userSettingsRecord() const override;
    void tableReady() override;
    void writing(const QByteArray& bytes) override;

private:
    // Writes a command, through the queue while the poll timer runs; never the transmit
    // command.
    void send(const QString& text, CommandRole role = CommandRole::Plain);
    void handle(const Reply& reply);

    ReplyCutter cutter_;
    int vfoItem_ = VfoA;
    std::int32_t volume_ = 0;
    std::int32_t squelch_ = 0;
    std::int32_t level_ = 0;
    bool autoMode_ = false;
    bool closing_ = false; // the disconnect drains the queue: no more queries
    // Each driver object runs its own poll cycle, so two programs on two ports are both
    // polled in full.
    int pollCounter_ = 0;
    TStudio1UserSettings perMode_;
};

} // namespace kivo::drivers::studio1
