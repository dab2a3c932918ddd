#include "tools/rxemu/drake_r8_model.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kivo::rxemu {

namespace {

constexpr char kAck[] = "\r\n";
constexpr int kMaxLine = 256; // a receiver's command buffer is short; longer lines are cut

char statusChar(int value)
{
    return static_cast<char>('0' + (value & 15));
}

} // namespace

DrakeR8Model::DrakeR8Model(Model model, bool vhfConverter, const QString& idText)
    : model_(model)
    , vhf_(vhfConverter)
    , cutter_('\r', QByteArray("\n\0", 2), kMaxLine)
{
    if (!idText.isEmpty())
        id_ = idText.toLatin1();
    else
        id_ = model == Model::R8A ? "R8A.1" : model == Model::R8B ? "R8B.13" : "R8";
    channels_.resize(model == Model::R8A ? 440 : model == Model::R8B ? 1000 : 100);
}

void DrakeR8Model::fillChannels(int count)
{
    static constexpr Mode kModes[] = {Mode::AM, Mode::USB, Mode::LSB, Mode::CW};
    for (int n = 0; n < count && n < channels_.size(); ++n) {
        MemoryChannel& c = channels_[n];
        c.used = true;
        c.settings = State {};
        c.settings.frequencyHz = 5'000'000 + 5'000 * n;
        c.settings.mode = kModes[n % 4];
        c.settings.filterCode = n % 5;
        c.settings.agc = n % 3 == 0 ? Agc::Slow : Agc::Fast;
        c.settings.notch = n % 7 == 0;
        c.label = "CH" + QByteArray::number(n);
    }
}

QString DrakeR8Model::description() const
{
    switch (model_) {
    case Model::R8A: return QStringLiteral("Drake R8A");
    case Model::R8B: return QStringLiteral("Drake R8B");
    case Model::R8: return QStringLiteral("Drake R8");
    }
    return QString();
}

QByteArray DrakeR8Model::receive(const QByteArray& bytes)
{
    QByteArray out;
    for (char b : bytes) {
        // "U" and "D" act at once, without a CR (front-panel steps).
        if (cutter_.idle() && (b == 'U' || b == 'D')) {
            remember(QByteArray(1, b));
            if (memoryChannel_ >= 0) {
                const int next = memoryChannel_ + (b == 'U' ? 1 : -1);
                memoryChannel_ = (next + channels_.size()) % channels_.size();
                if (state_.output)
                    out += sendChannel();
            }
            continue;
        }
        for (const QByteArray& line : cutter_.feed(QByteArray(1, b))) {
            remember(line);
            if (!mute_)
                out += answer(line);
        }
    }
    return out;
}

QByteArray DrakeR8Model::sendChannel()
{
    if (mute_)
        return {};
    if (channelLinesBeforeSilence == 0) {
        mute_ = true;
        return {};
    }
    if (channelLinesBeforeSilence > 0)
        --channelLinesBeforeSilence;
    return channelLine(memoryChannel_ >= 0 ? memoryChannel_ : 0) + "\r\n";
}

QByteArray DrakeR8Model::statusText() const
{
    return statusOf(state_);
}

QByteArray DrakeR8Model::statusOf(const State& s)
{
    const int agc = s.agc == Agc::Off ? 0 : s.agc == Agc::Fast ? 1 : 2;
    const int nb = s.blanker == Blanker::Off ? 0 : s.blanker == Blanker::Narrow ? 4 : 12;
    const int gain = s.gain == Gain::Normal ? 0 : s.gain == Gain::Atten ? 4 : 8;
    const int ant = s.antenna == Antenna::A1 ? 0 : s.antenna == Antenna::Converter ? 4 : 8;
    const int mode = static_cast<int>(s.mode);
    QByteArray t;
    t.append(statusChar(nb | agc));
    t.append(statusChar(gain | (s.notch ? 2 : 0)));
    t.append(statusChar(ant | (mode >> 1)));
    t.append(statusChar((s.filterCode & 7) | ((mode & 1) << 3)));
    t.append(statusChar((s.vfoA ? 8 : 0) | (s.sync ? 4 : 0) | (s.locked ? 2 : 0) | (s.displayMHz ? 1 : 0)));
    return t;
}

QByteArray DrakeR8Model::frequencyText(int width) const
{
    return frequencyOf(state_, width);
}

QByteArray DrakeR8Model::frequencyOf(const State& s, int width)
{
    const std::int64_t tens = (s.frequencyHz + 5) / 10; // the display resolves 10 Hz
    QByteArray number;
    if (s.displayMHz)
        number = QByteArray::number(tens / 100000) + '.' + QByteArray::number(tens % 100000).rightJustified(5, '0') + " MHz";
    else
        number = QByteArray::number(tens / 100) + '.' + QByteArray::number(tens % 100).rightJustified(2, '0') + " kHz";
    return number.rightJustified(width, ' ');
}

int DrakeR8Model::signalAt(std::int64_t hz) const
{
    int raw = state_.signalRaw;
    for (const Carrier& c : carriers) {
        const std::int64_t off = std::abs(hz - c.frequencyHz);
        if (off >= kCarrierReachHz)
            continue;
        const std::int64_t heard = c.raw - (c.raw - state_.signalRaw) * off / kCarrierReachHz;
        raw = std::max(raw, static_cast<int>(heard));
    }
    return raw;
}

std::optional<QList<DrakeR8Model::Carrier>> DrakeR8Model::parseCarriers(const QString& text)
{
    QList<Carrier> carriers;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u':');
        bool khzOk = false;
        bool rawOk = false;
        const double khz = parts.value(0).toDouble(&khzOk);
        const int raw = parts.value(1).toInt(&rawOk);
        if (parts.size() != 2 || !khzOk || !rawOk || khz < 0 || khz > 2'000'000 || raw < 0 || raw > 255)
            return std::nullopt;
        carriers.append({std::llround(khz * 1000), raw});
    }
    return carriers;
}

QByteArray DrakeR8Model::signalText() const
{
    const int faded = fading * (signalReadings_++ % 4);
    const int raw = model_ == Model::R8 ? 0 : std::max(signalAt(state_.frequencyHz) - faded, 0) & 0xFF;
    return QByteArray::number(raw, 16).toUpper().rightJustified(2, '0');
}

QByteArray DrakeR8Model::allText() const
{
    if (memoryChannel_ >= 0)
        return channelLine(memoryChannel_);
    // channel (5), status (5), frequency (14), label (9), signal (2)
    QByteArray t = " 000 ";
    t += statusText();
    t += frequencyText(14);
    t += " VFO     ";
    t += signalText();
    return t;
}

QByteArray DrakeR8Model::channelLine(int channel) const
{
    const MemoryChannel& c = channels_.at(channel);
    QByteArray t = "*" + digits(channel, 3) + " ";
    if (!c.used)
        return t + statusText() + QByteArray(14, ' ') + QByteArray(9, ' ') + signalText();
    t += statusOf(c.settings);
    t += frequencyOf(c.settings, 14);
    t += ' ' + c.label.left(7).leftJustified(7, ' ') + ' ';
    t += signalText();
    return t;
}

void DrakeR8Model::program(int channel)
{
    // A channel keeps the receiving settings; the panel lock is no part of it. Names are
    // given on the front panel, so a channel stored from the port has none.
    MemoryChannel& m = channels_[channel];
    m = MemoryChannel {true, state_, QByteArray()};
    m.settings.locked = false;
}

std::optional<int> DrakeR8Model::channelNumber(const QByteArray& text) const
{
    if (text.isEmpty() || text.size() > 3 || !allDigits(text))
        return std::nullopt;
    const int n = text.toInt();
    if (n >= channels_.size())
        return std::nullopt;
    return n;
}

QByteArray DrakeR8Model::timerText(int timer, bool on) const
{
    const Timer& t = state_.timers[timer];
    const int m = on ? t.onMinutes : t.offMinutes;
    return QByteArray::number(m / 60).rightJustified(2, '0') + ':' + QByteArray::number(m % 60).rightJustified(2, '0')
        + ' ' + (t.enabled ? 'E' : 'D');
}

QByteArray DrakeR8Model::answer(const QByteArray& c)
{
    State& s = state_;
    if (c.isEmpty())
        return QByteArray();
    auto reply = [](const QByteArray& text) { return text + "\r\n"; };

    // Memory channels.
    if (programPending_) {
        programPending_ = false;
        if (const std::optional<int> n = channelNumber(c)) {
            program(*n);
            return kAck;
        }
        return reply("?");
    }
    if (c == "PR") {
        programPending_ = true;
        return kAck;
    }
    if (c.startsWith("PR") && channelNumber(c.mid(2))) {
        program(*channelNumber(c.mid(2)));
        return kAck;
    }
    if (c == "C") {
        memoryChannel_ = std::max(memoryChannel_, 0);
        return kAck;
    }
    if (c.startsWith('C') && channelNumber(c.mid(1))) {
        memoryChannel_ = *channelNumber(c.mid(1));
        return kAck;
    }
    if (c == "F") {
        memoryChannel_ = -1;
        return kAck;
    }
    if (c == "RC")
        return reply("C" + digits(std::max(memoryChannel_, 0), 3));
    if (c == "EAY") {
        for (MemoryChannel& m : channels_)
            m = MemoryChannel {};
        return kAck;
    }
    if (c.startsWith("EC") && channelNumber(c.mid(2))) {
        channels_[*channelNumber(c.mid(2))] = MemoryChannel {};
        return kAck;
    }
    if (c == "CTF")
        return kAck;
    if (c.startsWith("BR") && c.size() == 9 && c[5] == ',' && allDigits(c.mid(2, 3)) && allDigits(c.mid(6, 3))) {
        const int from = c.mid(2, 3).toInt();
        const int to = std::min<int>(c.mid(6, 3).toInt(), channels_.size() - 1);
        QByteArray out;
        const int kept = memoryChannel_;
        for (int n = from; n <= to; ++n) {
            memoryChannel_ = n;
            out += sendChannel();
        }
        memoryChannel_ = kept;
        return out;
    }
    if (c == "OO") {
        s.output = true;
        return memoryChannel_ >= 0 ? kAck + sendChannel() : QByteArray(kAck);
    }

    if (c == "ID")
        return reply(id_);
    if (c == "RSS")
        return model_ == Model::R8 ? reply("?")
                                   : reply("S" + signalText());
    if (c == "RM")
        return reply("M" + statusText());
    if (c == "RF")
        return reply("F" + frequencyText(12));
    if (c == "RA")
        return reply(allText());
    if (c == "PO") { s.powered = true; return kAck; }
    if (c == "PF") { s.powered = false; return kAck; }

    if (c.startsWith('F') && allDigits(c.mid(1)) && c.size() <= 10) {
        s.frequencyHz = c.mid(1).toLongLong();
        return kAck;
    }
    if (c.size() == 2 && c[0] == 'M' && c[1] >= '1' && c[1] <= '6') {
        static constexpr Mode kModes[] = {Mode::USB, Mode::LSB, Mode::RTTY, Mode::CW, Mode::FM, Mode::AM};
        s.mode = kModes[c[1] - '1'];
        return kAck;
    }
    if (c == "SO" || c == "SF") {
        if (model_ == Model::R8 && c == "SO")
            return reply("?");
        s.sync = c == "SO";
        return kAck;
    }
    if (c.size() == 2 && c[0] == 'W') {
        switch (c[1]) {
        case '6': s.filterCode = 4; return kAck;
        case '4': s.filterCode = 3; return kAck;
        case '2': s.filterCode = 2; return kAck;
        case '1': s.filterCode = 1; return kAck;
        case '0': s.filterCode = 0; return kAck;
        default: break;
        }
    }
    if (c == "G+") { s.gain = Gain::Preamp; return kAck; }
    if (c == "G0") { s.gain = Gain::Normal; return kAck; }
    if (c == "G-") { s.gain = Gain::Atten; return kAck; }
    if (c == "AF") { s.agc = Agc::Fast; return kAck; }
    if (c == "AS") { s.agc = Agc::Slow; return kAck; }
    if (c == "AO") { s.agc = Agc::Off; return kAck; }
    if (c == "A1") { s.antenna = Antenna::A1; return kAck; }
    if (c == "A2") { s.antenna = Antenna::A2; return kAck; }
    if (c == "AC") {
        if (!vhf_)
            return reply("?");
        s.antenna = Antenna::Converter;
        return kAck;
    }
    if (c == "NF") { s.notch = false; return kAck; }
    if (c == "NO") { s.notch = true; return kAck; }
    if (c == "VA") { s.vfoA = true; return kAck; }
    if (c == "VB") { s.vfoA = false; return kAck; }
    if (c == "TF") { s.timerRelay = false; return kAck; }
    if (c == "TO") { s.timerRelay = true; return kAck; }
    if (c == "BF") { s.blanker = Blanker::Off; return kAck; }
    if (c == "BN") { s.blanker = Blanker::Narrow; return kAck; }
    if (c == "BW") { s.blanker = Blanker::Wide; return kAck; }
    if (c == "SM") { s.displayMHz = true; return kAck; }
    if (c == "SK") { s.displayMHz = false; return kAck; }
    if (c == "LO") { s.locked = true; return kAck; }
    if (c == "LF") { s.locked = false; return kAck; }
    if (c == "OF") { s.output = false; return kAck; }
    if (c.size() == 3 && (c.startsWith("TD") || c.startsWith("TE")) && (c[2] == '1' || c[2] == '2')) {
        s.timers[c[2] - '1'].enabled = c[1] == 'E';
        return kAck;
    }
    if (c.size() >= 3 && c[0] == 'T' && (c[1] == '1' || c[1] == '2') && (c[2] == 'O' || c[2] == 'F')) {
        const int timer = c[1] - '1';
        const bool on = c[2] == 'O';
        const QByteArray arg = c.mid(3);
        if (arg.isEmpty())
            return reply(timerText(timer, on));
        if (arg.size() == 4 && allDigits(arg)) {
            const int h = arg.left(2).toInt();
            const int m = arg.mid(2).toInt();
            if (h < 24 && m < 60) {
                (on ? s.timers[timer].onMinutes : s.timers[timer].offMinutes) = h * 60 + m;
                return kAck;
            }
        }
        return reply("?");
    }
    if ((c.startsWith("TU") || c.startsWith("TL")) && c.size() == 8 && allDigits(c.mid(2))) {
        (c[1] == 'U' ? s.utcClock : s.localClock) = QString::fromLatin1(c.mid(2));
        return kAck;
    }
    return reply("?");
}

} // namespace kivo::rxemu
