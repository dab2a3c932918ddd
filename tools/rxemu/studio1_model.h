#pragma once

// The Studio 1 SDR program as its CAT port shows it: Kenwood TS-2000 style commands of two
// letters and digits ended by ";". Settings are taken silently, a command with no digits is a
// query and is answered in the same form:
//   FA, FB   frequency of VFO A or B, 11 digits      FR, FT   VFO: 0 A, 1 B
//   MD       mode: 1 LSB, 2 USB, 3 CW, 4 FM, 5 AM, 6 FSK, 7 CW-R, 9 FSK-R
//   AG, SQ   volume and squelch 0..255, as 3 digits (or "AG0" / "SQ0" + 3 digits, the
//            TS-2000's form for the main receiver, answered in the same form)
//   SM, SM0  signal reading 0..30, answered as "SM" + 5 digits
//   ID       "ID019"   IF   the TS-2000 status line   AI, PS, SA   as a TS-2000 in receive
// The program never transmits: TX is refused (and counted). Anything else is answered "?;".

#include "tools/rxemu/command_text.h"
#include "tools/rxemu/receiver_model.h"

#include <QList>

#include <cstdint>

namespace kivo::rxemu {

class Studio1Model : public ReceiverModel {
public:
    static constexpr int kMaxCommand = 64; // a longer command keeps only its start

    struct State {
        std::int64_t vfoAHz = 10'000'000;
        std::int64_t vfoBHz = 7'000'000;
        int vfo = 0; // 0 A, 1 B
        int mode = 5;
        int volume = 128;
        int squelch = 0;
        int signal = 15; // 0..30
    };

    Studio1Model() = default;

    // Commands end with ";"; each is remembered without it.
    QByteArray receive(const QByteArray& bytes) override;
    QString description() const override { return QStringLiteral("Studio 1 SDR"); }

    State& state() { return state_; }
    const State& state() const { return state_; }
    // Transmit requests received (and refused).
    int transmitRequests() const { return transmitRequests_; }

private:
    QByteArray answer(const QByteArray& command);
    QByteArray statusLine() const;

    State state_;
    CommandCutter cutter_ {';', "\r\n", kMaxCommand};
    int transmitRequests_ = 0;
};

} // namespace kivo::rxemu
