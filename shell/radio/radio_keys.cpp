#include "shell/radio/radio_keys.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/rtl/number_format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo::radio {

using namespace kivo::drivers;

const std::array<TFrequencyStep, kStepCount> kFrequencySteps{{
    {"1 Hz", 1, "#,##0.000"},
    {"10 Hz", 10, "#,##0.00"},
    {"100 Hz", 100, "#,##0.0"},
    {"1.0 kHz", 1000, "#,##0.0"},
    {"5.0 kHz", 5000, "#,##0.0"},
    {"9.0 kHz", 9000, "#,##0.0"},
    {"10 kHz", 10000, "#,##0.0"},
}};

const TFrequencyStep& FrequencyStep(int index)
{
    return kFrequencySteps[std::clamp(index, 0, kStepCount - 1)];
}

QString FrequencyText(std::int32_t hz, int stepIndex)
{
    return rtl::formatFloat(QLatin1String(FrequencyStep(stepIndex).pattern), hz / 1000.0);
}

int NeighbourStep(int index, int direction)
{
    return std::clamp(index + (direction < 0 ? -1 : 1), 0, kStepCount - 1);
}

std::int32_t SteppedFrequency(std::int32_t hz, int stepIndex, int direction)
{
    const std::int64_t next = std::int64_t(hz) + std::int64_t(direction < 0 ? -1 : 1) * FrequencyStep(stepIndex).hz;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(next, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// ---- TFrequencyEntry --------------------------------------------------------------------------

bool TFrequencyEntry::append(QChar ch)
{
    if (!ch.isDigit() && ch != separator_)
        return false;
    // Only the ten ASCII digits: other scripts' digits are no part of a frequency.
    if (ch.isDigit() && (ch < u'0' || ch > u'9'))
        return false;
    text_ += ch;
    return true;
}

void TFrequencyEntry::backspace()
{
    text_.truncate(kReadLength);
    text_.chop(1);
}

bool TFrequencyEntry::clear()
{
    const bool had = !text_.isEmpty();
    text_.clear();
    return had;
}

TFrequencyEntry::Result TFrequencyEntry::read() const
{
    Result r;
    QString s = text_.left(kReadLength);
    s.replace(separator_, u'.');
    bool ok = false;
    const double value = s.isEmpty() ? 0.0 : QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(value)) {
        r.kind = Result::NotANumber;
        r.message = text_.isEmpty() ? QStringLiteral("Type a frequency first") : QStringLiteral("\"%1\" is not a frequency").arg(text_);
        return r;
    }
    const double kHz = value <= kHighestMHzEntry ? value * 1000.0 : value;
    const double hz = std::nearbyint(kHz * 1000.0);
    if (hz < 1.0) {
        r.kind = Result::OutOfRange;
        r.message = QStringLiteral("The frequency must be above 0");
        return r;
    }
    if (hz > double(std::numeric_limits<std::int32_t>::max())) {
        r.kind = Result::OutOfRange;
        r.message = QStringLiteral("%1 kHz is above the highest frequency that can be tuned")
                        .arg(rtl::formatFloat(QStringLiteral("#,##0.###"), kHz));
        return r;
    }
    r.kind = Result::Tune;
    r.hz = static_cast<std::int32_t>(hz);
    return r;
}

// ---- Keys -----------------------------------------------------------------------------------

namespace {

struct ModeKey {
    int key;
    int mode;
};

constexpr ModeKey kModeKeys[] = {
    {Qt::Key_A, gmAM},        {Qt::Key_C, gmCW},          {Qt::Key_D, gmData},     {Qt::Key_F, gmFM},
    {Qt::Key_I, gmISB},       {Qt::Key_L, gmLSB},         {Qt::Key_S, gmAMSync},   {Qt::Key_T, gmAMSyncUpper},
    {Qt::Key_U, gmUSB},       {Qt::Key_W, gmWFM},         {Qt::Key_X, gmFax},      {Qt::Key_Y, gmAMSLower},
};

} // namespace

TKeyCommand KeyCommandFor(QChar ch, int key, bool keypad, QChar separator)
{
    using A = TKeyAction;
    if (!ch.isNull()) {
        if (ch >= u'0' && ch <= u'9')
            return {A::AppendDigit, ch.unicode()};
        if (ch == separator)
            return {A::AppendSeparator, 0};
        return {};
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return {A::AppendDigit, '0' + (key - Qt::Key_0)};
    for (const ModeKey& m : kModeKeys)
        if (m.key == key)
            return {A::Mode, m.mode};
    switch (key) {
    case Qt::Key_Backspace: return {A::Backspace, 0};
    case Qt::Key_Return:
    case Qt::Key_Enter: return {A::Enter, 0};
    case Qt::Key_Escape: return {A::ClearEntry, 0};
    case Qt::Key_PageUp: return {A::AnalogStep, -1};
    case Qt::Key_PageDown: return {A::AnalogStep, 1};
    case Qt::Key_Left: return {A::FrequencyStep, -1};
    case Qt::Key_Right: return {A::FrequencyStep, 1};
    case Qt::Key_Comma:
    case Qt::Key_Period:
    case Qt::Key_Delete: // the keypad's decimal key without Num Lock
        return key == Qt::Key_Delete && !keypad ? TKeyCommand{} : TKeyCommand{A::AppendSeparator, 0};
    case Qt::Key_Asterisk: return keypad ? TKeyCommand{A::RecallFirst, 0} : TKeyCommand{};
    case Qt::Key_Plus: return keypad ? TKeyCommand{A::ChooseStep, 1} : TKeyCommand{};
    case Qt::Key_Minus: return keypad ? TKeyCommand{A::ChooseStep, -1} : TKeyCommand{};
    default: return {};
    }
}

} // namespace kivo::radio
