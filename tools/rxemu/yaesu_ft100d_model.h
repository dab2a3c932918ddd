#pragma once

// A Yaesu FT-100D as its CAT port shows it: every command is five bytes, four parameters and
// an opcode (sent in that order); the radio answers only the commands that ask for data, with
// a frame of fixed length:
//   10h           status: 16 bytes (band, frequency big-endian, mode and filter, ...)
//   F7h           meter: 9 bytes, the S-meter in byte 3
//   00 00 00 01 FAh  flags: 8 bytes, split in bit 0 of byte 0, VFO B in bit 2 of byte 1
// and takes, among others, 0Ah (frequency, packed BCD in tens of hertz, lowest digits first),
// 0Ch (mode), 8Ch (filter), 05h (VFO A or B), 01h (split). Unknown opcodes are ignored, as
// the radio ignores them.
//
// Where the published descriptions of the radio differ, the emulator can follow either: the
// status frame may carry a second 16-byte record, and its frequency may count in units of
// 1.25 Hz instead of 10 Hz.

#include "tools/rxemu/receiver_model.h"

#include <QList>

#include <array>
#include <cstdint>

namespace kivo::rxemu {

class YaesuFt100dModel : public ReceiverModel {
public:
    struct Options {
        int statusLength = 16;               // 16, or 32 with the other VFO's record
        bool frequencyInQuarterSteps = false; // the status counts 1.25 Hz units, not 10 Hz
    };

    struct Vfo {
        std::int64_t frequencyHz = 14'250'000;
        int mode = 1;   // 0 LSB, 1 USB, 2 CW, 3 CWR, 4 AM, 5 DIG, 6 FM, 7 WFM
        int filter = 0; // 0 2.4 kHz, 1 6.0, 2 0.5, 3 0.3
    };

    struct State {
        std::array<Vfo, 2> vfos {Vfo {}, Vfo {7'000'000, 0, 0}};
        bool vfoB = false;
        bool split = false;
        int smeter = 100;         // raw reading 0..255
        bool transmitted = false; // a transmit command arrived: a receiver driver never sends one
    };

    YaesuFt100dModel();
    explicit YaesuFt100dModel(Options options);

    // Commands are five bytes each, and remembered so.
    QByteArray receive(const QByteArray& bytes) override;
    QString description() const override { return QStringLiteral("Yaesu FT-100D"); }

    State& state() { return state_; }
    const State& state() const { return state_; }
    Vfo& current() { return state_.vfos[state_.vfoB ? 1 : 0]; }
    const Vfo& current() const { return state_.vfos[state_.vfoB ? 1 : 0]; }

    // Reply frames (public for the tests of the host side).
    QByteArray statusFrame() const;
    QByteArray meterFrame() const;
    QByteArray flagsFrame() const;

private:
    QByteArray answer(const QByteArray& command);
    QByteArray statusRecord(const Vfo& vfo) const;

    Options options_;
    State state_;
    QByteArray pending_;
};

} // namespace kivo::rxemu
