#include "tools/rxemu/yaesu_ftdx_model.h"

namespace kivo::rxemu {

namespace {

constexpr int kMaxCommand = 256; // longer commands are cut, as the radio's buffer is short
constexpr char kModeCodes[] = "123456789ABC";

const YaesuFtdxModel::ModelInfo kModels[] = {
    {YaesuFtdxModel::Model::FT950, "FT-950", "0310", 2},
    {YaesuFtdxModel::Model::FT2000, "FT-2000", "0251", 2},
    {YaesuFtdxModel::Model::FTDX3000, "FTDX3000", "0460", 3},
    {YaesuFtdxModel::Model::FTDX5000, "FTDX5000", "0362", 4},
    {YaesuFtdxModel::Model::FTDX9000, "FTDX9000", "0101", 4},
};

// A setting of the main receiver: read with its name and "0", set with its name, "0" and the
// value in `digits` digits (with a sign first where `isSigned`).
struct Setting {
    const char* name;
    int YaesuFtdxModel::State::*field;
    int digits;
    int min, max;
    bool isSigned = false;
};

using S = YaesuFtdxModel::State;
const Setting kSettings[] = {
    {"AG", &S::afGain, 3, 0, 255},
    {"RG", &S::rfGain, 3, 0, 255},
    {"SQ", &S::squelch, 3, 0, 255},
    {"NL", &S::nbLevel, 3, 0, 255},
    {"RL", &S::nrLevel, 2, 0, 15},
    {"IS", &S::shift, 4, -1000, 1000, true},
    {"GT", &S::agc, 1, 0, 4},
    {"NA", &S::width, 1, 0, 1},
    {"PA", &S::preamp, 1, 0, 2},
    {"RA", &S::attenuator, 1, 0, 3},
    {"BC", &S::beatCancel, 1, 0, 1},
    {"NR", &S::noiseReduction, 1, 0, 1},
    {"NB", &S::noiseBlanker, 1, 0, 2},
    {"AN", &S::antenna, 1, 1, 4}, // up to the model's sockets
    {"RF", &S::roofing, 1, 0, 9},
};

QByteArray formatted(int value, int width, bool isSigned)
{
    if (!isSigned)
        return digits(value, width);
    return (value < 0 ? "-" : "+") + digits(value < 0 ? -value : value, width);
}

} // namespace

const YaesuFtdxModel::ModelInfo& YaesuFtdxModel::info(Model model)
{
    for (const ModelInfo& m : kModels)
        if (m.model == model)
            return m;
    return kModels[3];
}

YaesuFtdxModel::YaesuFtdxModel(Model model)
    : model_(model)
    , cutter_(';', QByteArray("\r\n\0", 3), kMaxCommand)
{
}

QString YaesuFtdxModel::description() const
{
    return QStringLiteral("Yaesu ") + QLatin1String(info(model_).name);
}

QByteArray YaesuFtdxModel::receive(const QByteArray& bytes)
{
    QByteArray out;
    for (const QByteArray& line : cutter_.feed(bytes)) {
        remember(line);
        const QByteArray a = answer(line);
        if (!a.isEmpty())
            out += a + ';';
    }
    return out;
}

QByteArray YaesuFtdxModel::turnDial(std::int64_t hz)
{
    state_.frequencyA = hz;
    return state_.autoInformation ? "FA" + digits(hz, 8) + ';' : QByteArray();
}

QByteArray YaesuFtdxModel::pressMode(char code)
{
    state_.mode = code;
    return state_.autoInformation ? QByteArray("MD0") + code + ';' : QByteArray();
}

QByteArray YaesuFtdxModel::information() const
{
    // memory channel, VFO-A frequency, clarifier offset and switches, mode, VFO, tone,
    // simplex
    return "IF001" + digits(state_.frequencyA, 8) + "+0000" + "00" + state_.mode + "00000";
}

QByteArray YaesuFtdxModel::answer(const QByteArray& c)
{
    State& s = state_;
    if (c.isEmpty())
        return QByteArray();
    const QByteArray name = c.left(2);
    const QByteArray rest = c.mid(2);

    if (name == "PS") {
        if (rest.isEmpty())
            return s.powered ? "PS1" : "PS0";
        if (rest == "0" || rest == "1") {
            s.powered = rest == "1";
            return QByteArray();
        }
        return s.powered ? "?" : QByteArray();
    }
    if (!s.powered)
        return QByteArray(); // asleep: only the power command reaches it

    if (name == "ID" && rest.isEmpty())
        return QByteArray("ID") + info(model_).identifier;
    if (name == "IF" && rest.isEmpty())
        return information();
    if (name == "FA" || name == "FB") {
        std::int64_t& f = name == "FA" ? s.frequencyA : s.frequencyB;
        if (rest.isEmpty())
            return name + digits(f, 8);
        if (rest.size() == 8 && allDigits(rest)) {
            f = rest.toLongLong();
            return QByteArray();
        }
        return "?";
    }
    if (name == "MD") {
        if (rest == "0")
            return "MD0" + QByteArray(1, s.mode);
        if (rest.size() == 2 && rest[0] == '0' && QByteArray(kModeCodes).contains(rest[1])) {
            s.mode = rest[1];
            return QByteArray();
        }
        return "?";
    }
    if (name == "SM" && rest == "0")
        return "SM0" + digits(s.smeter & 0xFF, 3);
    if (name == "TX") {
        // Reading the transmit state is harmless; "TX1" and "TX2" would key the transmitter.
        if (rest.isEmpty())
            return "TX0";
        if (rest == "1" || rest == "2")
            s.transmitted = true;
        return rest.size() == 1 && rest[0] >= '0' && rest[0] <= '2' ? QByteArray() : "?";
    }
    if (name == "AI") {
        if (rest.isEmpty())
            return s.autoInformation ? "AI1" : "AI0";
        if (rest == "0" || rest == "1") {
            s.autoInformation = rest == "1";
            return QByteArray();
        }
        return "?";
    }
    if (name == "LK") {
        if (rest.isEmpty())
            return "LK" + QByteArray::number(s.lock);
        if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '7') {
            s.lock = rest[0] - '0';
            return QByteArray();
        }
        return "?";
    }
    // Switches the driver leaves alone: dual receive, clarifier, tuner, VFO select, split,
    // receive function.
    for (const char* simple : {"VS", "FT", "RT", "FR"}) {
        if (name != simple)
            continue;
        if (rest.isEmpty())
            return name + '0';
        return rest.size() == 1 && allDigits(rest) ? QByteArray() : "?";
    }
    if (name == "AC") {
        if (rest.isEmpty())
            return "AC000";
        return rest.size() == 3 && allDigits(rest) ? QByteArray() : "?";
    }
    if (name == "EX") {
        // Menu items: read with their three digits, set with a value after them.
        if (rest.size() == 3 && allDigits(rest))
            return "EX" + rest + '0';
        return rest.size() > 3 && allDigits(rest) ? QByteArray() : "?";
    }
    if (name == "SH") {
        if (rest == "0")
            return "SH000";
        return rest.size() == 3 && allDigits(rest) ? QByteArray() : "?";
    }
    for (const Setting& setting : kSettings) {
        if (name != setting.name)
            continue;
        if (rest.isEmpty() || rest[0] != '0')
            return "?";
        int& field = s.*setting.field;
        if (rest.size() == 1) {
            const int shown = setting.field == &S::agc && field == 4 ? s.agcAnswerAuto : field;
            return name + '0' + formatted(shown, setting.digits, setting.isSigned);
        }
        QByteArray value = rest.mid(1);
        int sign = 1;
        if (setting.isSigned) {
            if (value.isEmpty() || (value[0] != '+' && value[0] != '-'))
                return "?";
            sign = value[0] == '-' ? -1 : 1;
            value = value.mid(1);
        }
        const int max = setting.field == &S::antenna ? info(model_).antennas : setting.max;
        if (value.size() != setting.digits || !allDigits(value))
            return "?";
        const int v = sign * value.toInt();
        if (v < setting.min || v > max)
            return "?";
        field = v;
        return QByteArray();
    }
    return "?";
}

} // namespace kivo::rxemu
