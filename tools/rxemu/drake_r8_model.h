#pragma once

// A Drake R8A, R8B or R8 as its serial port shows it: commands are ASCII texts ended by CR,
// replies end with CR LF. Commands that set something are answered with a bare CR LF; the
// read commands answer with texts that the host tells apart by their length:
//   ID   identification ("R8A.1", "R8B.13", "R8")
//   RSS  signal: "S" + two hex digits (not on the R8)
//   RM   status: "M" + five status characters
//   RF   frequency: "F" + 12 characters ("10.00000 MHz" or "10000.00 kHz")
//   RA   everything: 35 characters (channel, status, frequency, label, signal)
//   T1O, T1F, T2O, T2F   a timer time: "hh:mm E" (E enabled, D disabled)
// Memory channels (440 on the R8A, 1000 on the R8B, 100 on the R8):
//   Cnnn  memory mode at channel nnn; C alone memory mode; F alone back to the VFO
//   RC    the channel: "C" + three digits
//   U, D  (bare, without CR) the next or previous channel in memory mode; with the automatic
//         output on ("OO") the receiver then sends the channel line
//   OO    in memory mode also sends the channel line at once
//   PR    then a line of the channel number (or PRnnn): store the VFO's settings there
//   ECnnn empty one channel; EAY empty every channel
//   BRaaa,bbb  send the channel lines of channels aaa..bbb (those the receiver has)
// A channel line has the "RA" format with "*" and the channel number in front; an empty
// channel shows blanks for its frequency and label.
// Unknown commands are answered with "?".

#include "tools/rxemu/command_text.h"
#include "tools/rxemu/receiver_model.h"

#include <QList>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::rxemu {

class DrakeR8Model : public ReceiverModel {
public:
    enum class Model { R8A, R8B, R8 };
    // Receiver modes as the "M" commands select them.
    enum class Mode { LSB = 0, USB = 1, RTTY = 2, CW = 3, FM = 4, AM = 5 };
    enum class Agc { Off, Fast, Slow };
    enum class Gain { Normal, Atten, Preamp };
    enum class Antenna { A1, A2, Converter };
    enum class Blanker { Off, Narrow, Wide };

    struct Timer {
        bool enabled = false;
        int onMinutes = 0;  // minutes after midnight
        int offMinutes = 0;
    };

    struct State {
        bool powered = true;
        std::int64_t frequencyHz = 10'000'000;
        Mode mode = Mode::AM;
        bool sync = false;
        int filterCode = 4; // 4 = 6.0 kHz, 3 = 4.0, 2 = 2.3, 1 = 1.8, 0 = 0.5
        Gain gain = Gain::Normal;
        Agc agc = Agc::Slow;
        Antenna antenna = Antenna::A1;
        bool notch = false;
        bool vfoA = true;
        bool timerRelay = false;
        Blanker blanker = Blanker::Off;
        bool displayMHz = true;
        bool locked = false;
        bool output = true; // automatic status output ("OO" / "OF")
        std::array<Timer, 2> timers {};
        QString utcClock;   // last "TU" time, hhnnss
        QString localClock; // last "TL" time, hhnnss
        int signalRaw = 0x55;
    };

    // A station on the air: the receiver hears it within kCarrierReachHz of its frequency,
    // strongest on it.
    struct Carrier {
        std::int64_t frequencyHz = 0;
        int raw = 0; // the raw reading on the station's frequency, 0..255
        bool operator==(const Carrier&) const = default;
    };
    static constexpr int kCarrierReachHz = 3000;
    // Stations as "kHz:raw,kHz:raw" ("9505:200,9550:150"); nothing for any other text.
    static std::optional<QList<Carrier>> parseCarriers(const QString& text);

    struct MemoryChannel {
        bool used = false;
        State settings;
        QByteArray label; // up to 7 characters
    };

    explicit DrakeR8Model(Model model, bool vhfConverter = false, const QString& idText = QString());

    // Command lines end with a CR; each is remembered without it, empty lines included.
    QByteArray receive(const QByteArray& bytes) override;
    QString description() const override;

    State& state() { return state_; }
    const State& state() const { return state_; }
    Model model() const { return model_; }

    // Reply texts without CR LF (public for tests of the host side).
    QByteArray statusText() const;
    QByteArray frequencyText(int width) const;
    QByteArray allText() const;
    QByteArray channelLine(int channel) const;

    // The band the receiver hears; without stations every frequency reads signalRaw.
    QList<Carrier> carriers;
    // The raw reading at `hz`: the strongest station within reach, falling linearly from its
    // reading on its frequency to signalRaw at kCarrierReachHz away, else signalRaw.
    int signalAt(std::int64_t hz) const;

    QList<MemoryChannel>& channels() { return channels_; }
    const QList<MemoryChannel>& channels() const { return channels_; }
    // The channel in use in memory mode; -1 in VFO mode.
    int memoryChannel() const { return memoryChannel_; }
    // Fills channels 0..count-1 with settings of their own (frequency 5 MHz + 5 kHz x n,
    // label "CH" + n), for demonstrations and tests.
    void fillChannels(int count);
    // When >= 0: after this many channel lines the receiver answers nothing any more, as one
    // that was switched off in the middle of a reading.
    int channelLinesBeforeSilence = -1;
    // A fading signal: each signal reading is lower than the one before by this many raw
    // units, for three readings, then the fourth is back at the full reading (0: no fading).
    int fading = 0;

private:
    QByteArray answer(const QByteArray& command);
    QByteArray timerText(int timer, bool on) const;
    static QByteArray statusOf(const State& s);
    static QByteArray frequencyOf(const State& s, int width);
    QByteArray signalText() const;
    // The line of a channel step ("U"/"D") or of "OO" in memory mode; empty when silent.
    QByteArray sendChannel();
    std::optional<int> channelNumber(const QByteArray& digits) const;
    void program(int channel);

    Model model_;
    mutable int signalReadings_ = 0; // the readings given so far, for the fading
    bool vhf_;
    QByteArray id_;
    State state_;
    CommandCutter cutter_;
    QList<MemoryChannel> channels_;
    int memoryChannel_ = -1;
    bool programPending_ = false;
    bool mute_ = false;
};

} // namespace kivo::rxemu
