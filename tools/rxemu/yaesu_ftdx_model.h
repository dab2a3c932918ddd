#pragma once

// A Yaesu FT-950, FT-2000, FTDX3000, FTDX5000 or FTDX9000 as its CAT port shows it: every
// command is a two-letter name followed by its parameters and ended by ";". A command without
// its setting parameter reads the setting, and the radio answers with the same name and the
// value ("AG0;" -> "AG0128;"); a command with a value sets it and is not answered. A command
// the radio does not know, or a value it does not take, is answered with "?;". While the
// radio is off it answers only the power query ("PS0;") and wakes with "PS1;". With auto
// information on ("AI1;") it reports what its operator changes on the panel.
//
// The models differ by their identification number and their number of antenna sockets.

#include "tools/rxemu/command_text.h"
#include "tools/rxemu/receiver_model.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace kivo::rxemu {

class YaesuFtdxModel : public ReceiverModel {
public:
    enum class Model { FT950, FT2000, FTDX3000, FTDX5000, FTDX9000 };

    struct ModelInfo {
        Model model;
        const char* name;       // "FTDX5000"
        const char* identifier; // the "ID" answer's four digits
        int antennas;
    };
    static const ModelInfo& info(Model model);

    struct State {
        bool powered = true;
        bool autoInformation = false;
        std::int64_t frequencyA = 14'250'000;
        std::int64_t frequencyB = 7'000'000;
        char mode = '2';    // "1".."9", "A".."C"
        int afGain = 0;     // 0..255
        int rfGain = 255;   // 0..255
        int squelch = 0;    // 0..255
        int nbLevel = 0;    // 0..255
        int nrLevel = 8;    // 0..15
        int shift = 0;      // -1000..1000 Hz
        int agc = 4;        // 0 off, 1 fast, 2 mid, 3 slow, 4 auto (answered 4..6 while automatic)
        int agcAnswerAuto = 4;
        int width = 0;      // 0 normal, 1 narrow
        int preamp = 0;     // 0 IPO, 1 amp 1, 2 amp 2
        int attenuator = 0; // 0..3: off, 6, 12, 18 dB
        int beatCancel = 0;
        int noiseReduction = 0;
        int noiseBlanker = 0; // 0 off, 1 on, 2 wide
        int antenna = 1;
        int lock = 0;         // 0 unlocked
        int roofing = 0;
        int smeter = 100;     // raw S-meter 0..255
        bool transmitted = false; // a transmit command arrived: a receiver driver never sends one
    };

    explicit YaesuFtdxModel(Model model);

    // Commands end with ";"; each is remembered without it.
    QByteArray receive(const QByteArray& bytes) override;
    QString description() const override;

    State& state() { return state_; }
    const State& state() const { return state_; }
    Model model() const { return model_; }

    // The operator's side of the radio: what it sends when auto information is on (nothing
    // otherwise).
    QByteArray turnDial(std::int64_t hz);
    QByteArray pressMode(char code);

private:
    QByteArray answer(const QByteArray& command);
    QByteArray information() const;

    Model model_;
    State state_;
    CommandCutter cutter_;
};

} // namespace kivo::rxemu
