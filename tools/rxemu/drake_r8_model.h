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
// Unknown commands are answered with "?".

#include "tools/rxemu/command_text.h"
#include "tools/rxemu/receiver_model.h"

#include <QList>

#include <array>
#include <cstdint>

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

private:
    QByteArray answer(const QByteArray& command);
    QByteArray timerText(int timer, bool on) const;

    Model model_;
    bool vhf_;
    QByteArray id_;
    State state_;
    CommandCutter cutter_;
};

} // namespace kivo::rxemu
