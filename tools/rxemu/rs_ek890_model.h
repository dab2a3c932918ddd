#pragma once

// A Rohde & Schwarz EK890 as its serial port shows it. The host sends command blocks: a line
// feed, one or more commands, a carriage return. A command is a code of capital letters and
// its parameter (digits, a minus sign, a label, or "?" for a query). Settings are taken
// silently; every query is answered with a block of its own: line feed, code, value, CR.
//   F    frequency in Hz (10 kHz .. 30 MHz)       I    mode: 1 AM, 2 USB, 3 LSB, 5 CW
//   W    bandwidth, by the first characters of one of the receiver's bandwidth labels
//   FIB  the list of bandwidth labels, comma separated (query only)
//   R    AGC: 0 normal, 1 DGC, 3 fast             PB   passband tuning, within half the bandwidth
//   D    digital gain 0..120                      A    BFO -999..999
//   L    level reading (query only)               V    firmware text (query only)
// Anything else, and blocks longer than a receiver takes, are ignored.

#include "tools/rxemu/receiver_model.h"

#include <QList>
#include <QStringList>

#include <cstdint>

namespace kivo::rxemu {

class RsEk890Model : public ReceiverModel {
public:
    static constexpr int kMaxBlock = 150; // characters between line feed and carriage return
    static constexpr std::int64_t kMinHz = 10'000;
    static constexpr std::int64_t kMaxHz = 30'000'000;

    struct State {
        std::int64_t frequencyHz = 10'000'000;
        int mode = 1;
        QStringList bandwidths {QStringLiteral("06"), QStringLiteral("31"), QStringLiteral("60"), QStringLiteral("80")};
        int bandwidth = 1;      // index into bandwidths
        int agc = 0;
        int passband = 0;
        int digitalGain = 120;
        int bfo = 0;
        int level = 20;         // the reading that "L?" answers
        QString firmware;       // "V?" answers nothing while it is empty
    };

    RsEk890Model() = default;

    // Each command of a block is remembered as its code and parameter.
    QByteArray receive(const QByteArray& bytes) override;
    QString description() const override { return QStringLiteral("Rohde & Schwarz EK890"); }

    State& state() { return state_; }
    const State& state() const { return state_; }

private:
    QByteArray runBlock(const QByteArray& block);
    QByteArray command(const QByteArray& code, const QByteArray& parameter);
    QByteArray answer(const QByteArray& code) const;

    State state_;
    QByteArray block_;
    bool inBlock_ = false;
};

} // namespace kivo::rxemu
