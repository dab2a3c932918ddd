#include "tools/rxemu/studio1_model.h"

namespace kivo::rxemu {

QByteArray Studio1Model::receive(const QByteArray& bytes)
{
    QByteArray out;
    for (const QByteArray& line : cutter_.feed(bytes)) {
        remember(line);
        out += answer(line);
    }
    return out;
}

QByteArray Studio1Model::statusLine() const
{
    const State& s = state_;
    // frequency, step, RIT offset, RIT, XIT, memory channel, receive, mode, VFO, scan, split,
    // tone, tone number, shift
    return "IF" + digits(s.vfo == 1 ? s.vfoBHz : s.vfoAHz, 11) + "     " + "+0000" + "0" + "0" + "000" + "0"
        + QByteArray::number(s.mode) + QByteArray::number(s.vfo) + "0" + "0" + "0" + "00" + "0" + ';';
}

QByteArray Studio1Model::answer(const QByteArray& c)
{
    State& s = state_;
    const QByteArray name = c.left(2);
    const QByteArray arg = c.mid(2);
    auto reply = [&](const QByteArray& value) { return name + value + ';'; };

    if (name == "TX") {
        ++transmitRequests_;
        return {};
    }
    if (name == "FA" || name == "FB") {
        std::int64_t& hz = name == "FA" ? s.vfoAHz : s.vfoBHz;
        if (arg.isEmpty())
            return reply(digits(hz, 11));
        if (allDigits(arg) && arg.size() <= 11) {
            hz = arg.toLongLong();
            return {};
        }
    } else if (name == "FR" || name == "FT") {
        if (arg.isEmpty())
            return reply(QByteArray::number(s.vfo));
        if (arg == "0" || arg == "1") {
            s.vfo = arg.toInt();
            return {};
        }
    } else if (name == "MD") {
        if (arg.isEmpty())
            return reply(QByteArray::number(s.mode));
        if (arg.size() == 1 && arg[0] >= '1' && arg[0] <= '9' && arg[0] != '8') {
            s.mode = arg.toInt();
            return {};
        }
    } else if (name == "AG" || name == "SQ") {
        int& level = name == "AG" ? s.volume : s.squelch;
        if (arg.isEmpty())
            return reply(digits(level, 3));
        if (arg == "0")
            return reply("0" + digits(level, 3));
        // Three digits, or the main receiver's "0" and three digits.
        const QByteArray value = arg.size() == 4 && arg[0] == '0' ? arg.mid(1) : arg;
        if (value.size() == 3 && allDigits(value) && value.toInt() <= 255) {
            level = value.toInt();
            return {};
        }
    } else if (name == "SM") {
        if (arg.isEmpty() || arg == "0")
            return reply(digits(s.signal, 5));
    } else if (c == "ID") {
        return "ID019;";
    } else if (c == "IF") {
        return statusLine();
    } else if (name == "AI") {
        if (arg.isEmpty())
            return "AI0;";
        return {};
    } else if (c == "PS") {
        return "PS1;";
    } else if (c == "SA") {
        return "SA0000000;";
    } else if (name == "RX") {
        return {};
    }
    return "?;";
}

} // namespace kivo::rxemu
