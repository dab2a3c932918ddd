#pragma once

// A Ten-Tec RX320 as its serial port shows it. Every command is a letter, a fixed number of
// raw parameter bytes (which may be 13 themselves) and a CR:
//   ?                      firmware query: "VER 1.03" CR
//   X                      signal query: "X", the A/D reading high byte, low byte, CR
//                          (0..10000, larger is stronger)
//   N c1 c2 f1 f2 b1 b2    tuning factors (coarse, fine, BFO), high bytes first
//   M m                    mode: '0' AM, '1' USB, '2' LSB, '3' CW
//   W n                    filter number 0..33
//   G g                    AGC: '1' slow, '2' medium, '3' fast
//   A x v, V x v, C x v    line, speaker, both volumes: attenuation v 0 (loudest)..63
// Commands that set something are not answered. A command the receiver does not understand
// (unknown letter, a parameter out of range, no CR where it belongs) is answered with "Z" CR.

#include "tools/rxemu/receiver_model.h"

#include <QList>

#include <cstdint>

namespace kivo::rxemu {

class TenTecRX320Model : public ReceiverModel {
public:
    struct State {
        bool tuned = false; // an "N" command came
        int coarse = 0;
        int fine = 0;
        int bfoFactor = 0;
        int mode = 0;   // 0 AM, 1 USB, 2 LSB, 3 CW
        int filter = 0; // 0..33
        int agc = 2;    // 1 slow, 2 medium, 3 fast
        int lineAttenuation = 63;
        int speakerAttenuation = 63;
        int signalRaw = 5000;
    };

    explicit TenTecRX320Model(const QByteArray& firmware = QByteArrayLiteral("VER 1.03"));

    // Each command is remembered with its parameters and without its CR.
    QByteArray receive(const QByteArray& bytes) override;
    QString description() const override { return QStringLiteral("Ten-Tec RX320"); }

    State& state() { return state_; }
    const State& state() const { return state_; }
    // The frequency that the tuning factors select, read back the way a host computes them:
    // the local oscillator (coarse and fine factor) less the mode's share of the offset that
    // the BFO factor carries. 0 before the first "N".
    std::int64_t tunedHz() const;
    // Both volumes at full attenuation.
    bool silent() const { return state_.lineAttenuation == 63 && state_.speakerAttenuation == 63; }

    // Commands answered with "Z".
    qint64 rejected() const { return rejected_; }

private:
    QByteArray execute(const QByteArray& command);

    QByteArray firmware_;
    State state_;
    QByteArray pending_;
    bool skipping_ = false; // dropping the rest of a command that made no sense, up to its CR
    qint64 rejected_ = 0;
};

} // namespace kivo::rxemu
