#include "tools/rxemu/tentec_rx320_model.h"

#include <algorithm>

namespace kivo::rxemu {

namespace {

constexpr char kRejected[] = "Z\r";
constexpr int kMaxUnknown = 64; // an unknown command longer than this is dropped unanswered

// Parameter bytes of a command letter; -1 for a letter the receiver does not know.
int parameterCount(char letter)
{
    switch (letter) {
    case '?':
    case 'X':
        return 0;
    case 'M':
    case 'W':
    case 'G':
        return 1;
    case 'A':
    case 'V':
    case 'C':
        return 2;
    case 'N':
        return 6;
    default:
        return -1;
    }
}

int byteAt(const QByteArray& b, int i)
{
    return static_cast<std::uint8_t>(b[i]);
}

} // namespace

TenTecRX320Model::TenTecRX320Model(const QByteArray& firmware)
    : firmware_(firmware)
{
}

QByteArray TenTecRX320Model::receive(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes) {
        if (skipping_) {
            skipping_ = c != '\r';
            continue;
        }
        if (pending_.isEmpty() && c == '\r')
            continue; // a bare CR is no command
        pending_.append(c);
        const int params = parameterCount(pending_[0]);
        if (params < 0) {
            // An unknown command: answered once its CR arrives.
            if (c == '\r') {
                remember(pending_.chopped(1));
                ++rejected_;
                out += kRejected;
                pending_.clear();
            } else if (pending_.size() > kMaxUnknown) {
                pending_.clear();
                skipping_ = true;
            }
            continue;
        }
        if (pending_.size() < params + 2)
            continue;
        const QByteArray command = pending_.left(params + 1);
        pending_.clear();
        remember(command);
        if (c != '\r') {
            // No CR after the parameters: the receiver lost track of this command.
            ++rejected_;
            out += kRejected;
            skipping_ = true;
            continue;
        }
        out += execute(command);
    }
    return out;
}

QByteArray TenTecRX320Model::execute(const QByteArray& c)
{
    State& s = state_;
    const auto reject = [this] {
        ++rejected_;
        return QByteArray(kRejected);
    };
    switch (c[0]) {
    case '?':
        return firmware_ + '\r';
    case 'X': {
        const int raw = std::clamp(s.signalRaw, 0, 0xFFFF);
        QByteArray r("X");
        r.append(static_cast<char>(raw >> 8));
        r.append(static_cast<char>(raw & 0xFF));
        r.append('\r');
        return r;
    }
    case 'N':
        s.tuned = true;
        s.coarse = byteAt(c, 1) << 8 | byteAt(c, 2);
        s.fine = byteAt(c, 3) << 8 | byteAt(c, 4);
        s.bfoFactor = byteAt(c, 5) << 8 | byteAt(c, 6);
        return {};
    case 'M':
        if (c[1] < '0' || c[1] > '3')
            return reject();
        s.mode = c[1] - '0';
        return {};
    case 'W':
        if (byteAt(c, 1) > 33)
            return reject();
        s.filter = byteAt(c, 1);
        return {};
    case 'G':
        if (c[1] < '1' || c[1] > '3')
            return reject();
        s.agc = c[1] - '0';
        return {};
    case 'A':
    case 'V':
    case 'C': {
        const int attenuation = byteAt(c, 2);
        if (attenuation > 63)
            return reject();
        if (c[0] != 'V')
            s.lineAttenuation = attenuation;
        if (c[0] != 'A')
            s.speakerAttenuation = attenuation;
        return {};
    }
    default:
        return reject();
    }
}

std::int64_t TenTecRX320Model::tunedHz() const
{
    const State& s = state_;
    if (!s.tuned)
        return 0;
    // In half hertz: fine = (T mod 2500) x 5.46, bfo = (offset + 8000) x 2.73 (truncated).
    const std::int64_t local2 = std::int64_t(s.coarse - 18000) * 5000 + (std::int64_t(s.fine) * 200 + 273) / 546 + 2500;
    const std::int64_t offset2 = (std::int64_t(s.bfoFactor) * 200 + 272) / 273 - 16000;
    const int m = s.mode == 1 ? 1 : (s.mode == 2 || s.mode == 3) ? -1 : 0;
    return (local2 - m * offset2) / 2;
}

} // namespace kivo::rxemu
