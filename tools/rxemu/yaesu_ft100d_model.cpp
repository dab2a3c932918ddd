#include "tools/rxemu/yaesu_ft100d_model.h"

namespace kivo::rxemu {

namespace {

constexpr int kCommandLength = 5;

// Tens of hertz of four packed-BCD bytes, lowest digits first; -1 when a nibble is no digit.
std::int64_t bcdTens(const QByteArray& c)
{
    std::int64_t tens = 0;
    for (int k = 3; k >= 0; --k) {
        const auto b = static_cast<std::uint8_t>(c[k]);
        const int high = b >> 4, low = b & 15;
        if (high > 9 || low > 9)
            return -1;
        tens = tens * 100 + high * 10 + low;
    }
    return tens;
}

} // namespace

YaesuFt100dModel::YaesuFt100dModel()
    : YaesuFt100dModel(Options {})
{
}

YaesuFt100dModel::YaesuFt100dModel(Options options)
    : options_(options)
{
}

QByteArray YaesuFt100dModel::receive(const QByteArray& bytes)
{
    pending_ += bytes;
    QByteArray out;
    while (pending_.size() >= kCommandLength) {
        const QByteArray command = pending_.left(kCommandLength);
        pending_.remove(0, kCommandLength);
        remember(command);
        out += answer(command);
    }
    return out;
}

QByteArray YaesuFt100dModel::statusRecord(const Vfo& vfo) const
{
    const std::int64_t units = options_.frequencyInQuarterSteps ? vfo.frequencyHz * 4 / 5 : vfo.frequencyHz / 10;
    QByteArray r(16, '\0');
    for (int i = 0; i < 4; ++i)
        r[1 + i] = static_cast<char>((units >> (8 * (3 - i))) & 0xFF);
    r[5] = static_cast<char>(((vfo.filter & 15) << 4) | (vfo.mode & 7));
    r[15] = static_cast<char>(vfo.filter);
    return r;
}

QByteArray YaesuFt100dModel::statusFrame() const
{
    QByteArray frame = statusRecord(current());
    if (options_.statusLength > 16)
        frame += statusRecord(state_.vfos[state_.vfoB ? 0 : 1]);
    return frame;
}

QByteArray YaesuFt100dModel::meterFrame() const
{
    QByteArray frame(9, '\0');
    frame[3] = static_cast<char>(state_.smeter & 0xFF);
    return frame;
}

QByteArray YaesuFt100dModel::flagsFrame() const
{
    QByteArray frame(8, '\0');
    frame[0] = static_cast<char>((state_.split ? 0x01 : 0) | (state_.transmitted ? 0x80 : 0));
    frame[1] = static_cast<char>(state_.vfoB ? 0x04 : 0);
    return frame;
}

QByteArray YaesuFt100dModel::answer(const QByteArray& c)
{
    const auto p4 = static_cast<std::uint8_t>(c[3]);
    switch (static_cast<std::uint8_t>(c[4])) {
    case 0x01: // split
        if (p4 <= 1)
            state_.split = p4 == 1;
        return QByteArray();
    case 0x05: // VFO A or B
        if (p4 <= 1)
            state_.vfoB = p4 == 1;
        return QByteArray();
    case 0x0A: // frequency
        if (const std::int64_t tens = bcdTens(c); tens >= 0)
            current().frequencyHz = tens * 10;
        return QByteArray();
    case 0x0C: // mode
        if (p4 <= 7)
            current().mode = p4;
        return QByteArray();
    case 0x0F: // transmitter on or off
        if (p4 == 1)
            state_.transmitted = true;
        return QByteArray();
    case 0x8C: // filter
        if (p4 <= 3)
            current().filter = p4;
        return QByteArray();
    case 0x10:
        return statusFrame();
    case 0xF7:
        return meterFrame();
    case 0xFA:
        return p4 == 1 ? flagsFrame() : QByteArray();
    default:
        return QByteArray();
    }
}

} // namespace kivo::rxemu
