#include "tools/rxemu/rs_ek890_model.h"

#include <cstdlib>

namespace kivo::rxemu {

namespace {

bool isCodeLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

// A decimal number with an optional minus sign, nothing else.
bool readNumber(const QByteArray& text, std::int64_t* value)
{
    if (text.isEmpty() || text.size() > 12)
        return false;
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && (text[0] == '-' || (text[0] >= '0' && text[0] <= '9'));
}

} // namespace

QByteArray RsEk890Model::receive(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes) {
        if (c == '\n') {
            block_.clear();
            inBlock_ = true;
        } else if (c == '\r') {
            if (inBlock_)
                out += runBlock(block_);
            block_.clear();
            inBlock_ = false;
        } else if (inBlock_) {
            if (block_.size() < kMaxBlock)
                block_.append(c);
            else
                inBlock_ = false; // the receiver drops a block that is too long
        }
    }
    return out;
}

QByteArray RsEk890Model::runBlock(const QByteArray& block)
{
    QByteArray out;
    qsizetype i = 0;
    while (i < block.size()) {
        QByteArray code;
        while (i < block.size() && isCodeLetter(block[i]))
            code += block[i++];
        QByteArray parameter;
        while (i < block.size() && !isCodeLetter(block[i]))
            parameter += block[i++];
        if (code.isEmpty())
            continue;
        remember(code + parameter);
        out += command(code, parameter);
    }
    return out;
}

QByteArray RsEk890Model::answer(const QByteArray& code) const
{
    const State& s = state_;
    QByteArray value;
    if (code == "F")
        value = QByteArray::number(s.frequencyHz);
    else if (code == "I")
        value = QByteArray::number(s.mode);
    else if (code == "W")
        value = s.bandwidths.value(s.bandwidth).toLatin1();
    else if (code == "FIB")
        value = s.bandwidths.join(QLatin1Char(',')).toLatin1();
    else if (code == "R")
        value = QByteArray::number(s.agc);
    else if (code == "PB")
        value = QByteArray::number(s.passband);
    else if (code == "D")
        value = QByteArray::number(s.digitalGain);
    else if (code == "A")
        value = QByteArray::number(s.bfo);
    else if (code == "L")
        value = QByteArray::number(s.level);
    else if (code == "V" && !s.firmware.isEmpty())
        value = s.firmware.toLatin1();
    else
        return {};
    return '\n' + code + value + '\r';
}

QByteArray RsEk890Model::command(const QByteArray& code, const QByteArray& parameter)
{
    if (parameter == "?")
        return answer(code);
    State& s = state_;
    std::int64_t v = 0;
    if (code == "W") {
        // The first characters of a label name it ("W31" for "31", "W0." for "0.15").
        for (int k = 0; k < s.bandwidths.size(); ++k) {
            if (!parameter.isEmpty() && s.bandwidths[k].toLatin1().startsWith(parameter)) {
                s.bandwidth = k;
                break;
            }
        }
        return {};
    }
    if (!readNumber(parameter, &v))
        return {};
    if (code == "F" && v >= kMinHz && v <= kMaxHz)
        s.frequencyHz = v;
    else if (code == "I" && (v == 1 || v == 2 || v == 3 || v == 5))
        s.mode = static_cast<int>(v);
    else if (code == "R" && v >= 0 && v <= 3)
        s.agc = static_cast<int>(v);
    else if (code == "PB") {
        const double half = s.bandwidths.value(s.bandwidth).toDouble() * 10.0 / 2.0;
        if (std::abs(static_cast<double>(v)) <= half)
            s.passband = static_cast<int>(v);
    } else if (code == "D" && v >= 0 && v <= 120)
        s.digitalGain = static_cast<int>(v);
    else if (code == "A" && v >= -999 && v <= 999)
        s.bfo = static_cast<int>(v);
    return {};
}

} // namespace kivo::rxemu
