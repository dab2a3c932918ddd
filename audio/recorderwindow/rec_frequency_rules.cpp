/*
 * Fills the two frequency editors' fields from a frequency text and checks what they hold on OK.
 * Both read the text through items, which splits on ";" and drops blank items. Each check returns
 * either the new text, joined with ";", or the index of the first field in error with a message.
 */
#include "audio/recorderwindow/rec_frequency_rules.h"

#include "audio/recorderwindow/rec_event_check.h"

namespace kivo::recorder {

namespace {

// "100; ;200;" gives "100" and "200": items are trimmed and blank ones dropped.
QStringList items(const QString& frequencyText)
{
    QStringList out;
    for (const QString& item : frequencyText.split(u';'))
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

} // namespace

QStringList SpectrumFields(const QString& frequencyText)
{
    const QStringList all = items(frequencyText);
    if (all.size() < 3)
        return {QString(), QString(), QString()};
    // Items after the third are dropped.
    return all.mid(0, 3);
}

TFreqResult CheckSpectrum(const QString& start, const QString& stop, const QString& step)
{
    const auto a = ParseKhz(start);
    if (!a)
        return TFreqRefusal{0, QStringLiteral("Error in Start - ") + start};
    const auto b = ParseKhz(stop);
    if (!b)
        return TFreqRefusal{1, QStringLiteral("Error in Stop - ") + stop};
    const auto s = ParseKhz(step);
    if (!s)
        return TFreqRefusal{2, QStringLiteral("Error in Step -") + step};
    // A stop equal to the start passes.
    if (*b < *a)
        return TFreqRefusal{1, QStringLiteral("Stop Frequency Must be Above Start Frequency")};
    if (*s < kMinSpectrumStepKhz || *s > kMaxSpectrumStepKhz)
        return TFreqRefusal{2, QStringLiteral("Step Size must be 0.1 kHz to 250 kHz")};
    // The text is rebuilt from the trimmed entries as typed, not from the parsed numbers.
    return start.trimmed() + u';' + stop.trimmed() + u';' + step.trimmed();
}

QStringList MultiChannelFields(const QString& frequencyText)
{
    QStringList fields = items(frequencyText).mid(0, kMultiChannelFields);
    while (fields.size() < kMultiChannelFields)
        fields << QString();
    return fields;
}

TFreqResult CheckMultiChannel(const QStringList& fields)
{
    QStringList filled;
    // Blank fields are skipped, so gaps close up: "", "7100", "", "9500" gives "7100;9500".
    for (int i = 0; i < fields.size() && i < kMultiChannelFields; ++i) {
        const QString text = fields.at(i).trimmed();
        if (text.isEmpty())
            continue;
        if (!ParseKhz(text))
            return TFreqRefusal{i, QStringLiteral("Error in - ") + fields.at(i)};
        filled << text;
    }
    if (filled.isEmpty())
        return TFreqRefusal{0, QStringLiteral("You Must Include at Least One Frequency")};
    return filled.join(u';');
}

} // namespace kivo::recorder
