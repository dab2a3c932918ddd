/*
 * Reads the K index and the solar fluxes from the bulletins' sentences into text and joins them in
 * the summary line. It also reads the three values back from that line through short fixed windows
 * after each label. The helpers keep every number within ASCII digits and a range; text that does
 * not fit gives "---", an empty flux or kUnknownValue. Trim and SqueezeBlanks are also used by the
 * HF and report code.
 */
#include "netcompanion/report/report_text.h"

#include "platform/rtl/number_format.h"

#include <QRegularExpression>

#include <functional>
#include <optional>

namespace kivo::net {

namespace {

// A K index outside 0 to 9, or a flux outside 0 to 349, counts as unreadable.
constexpr int kMaxKIndex = 9;
constexpr int kMaxFlux = 349;

// Every character that is not a digit becomes a blank; then the blanks around go.
QString digitsOnly(QString text)
{
    for (QChar& c : text) {
        // Digits outside ASCII are blanked as well, so later checks and toInt see only '0' to '9'.
        if (!c.isDigit() || c.unicode() > 0x7f)
            c = QLatin1Char(' ');
    }
    return Trim(text);
}

// A whole number 0 to `max` written in decimal digits alone.
std::optional<int> wholeNumber(const QString& text, int max)
{
    // Rejects a sign, a blank inside the text, or empty text before toInt can read it.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // ok is false for a value too large for an int, e.g. "99999999999".
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > max)
        return std::nullopt;
    return value;
}

// The K index as a bulletin writes it: "3", "2.33", "three".
std::optional<int> kIndexOf(const QString& text)
{
    if (const auto whole = wholeNumber(text, kMaxKIndex))
        return whole;
    // One or two digits, a point and more digits: "2.33" is rounded with kivo::rtl::roundHalfAway
    // to 2, while "12.7" falls outside 0 to 9.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,2}\\.[0-9]+$"));
    if (decimal.match(text).hasMatch()) {
        const auto rounded = kivo::rtl::roundHalfAway(text.toDouble());
        if (rounded >= 0 && rounded <= kMaxKIndex)
            return static_cast<int>(rounded);
        return std::nullopt;
    }
    // A word's position in this list is its value; toUpper lets "three" match "THREE".
    static const QStringList words{"ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};
    const qsizetype word = words.indexOf(text.toUpper());
    if (word >= 0)
        return static_cast<int>(word);
    return std::nullopt;
}

// The pointer points into `lines` and is valid only while that list lives unchanged; callers use
// it at once.
const QString* firstLineWith(const QStringList& lines, const std::function<bool(const QString&)>& holds)
{
    for (const QString& line : lines) {
        if (holds(line))
            return &line;
    }
    return nullptr;
}

// Reads only `length` characters after the first `label`, with non-digits blanked. In "K:3
// Flux:157    (Average Flux:145)", "K:" gives "3" and "Flux:" gives "157". An empty flux leaves "
// " after "Flux:", and "K:---" leaves "-", so both give kUnknownValue.
int valueAfter(const QString& summary, const QString& label, qsizetype length)
{
    const qsizetype at = summary.indexOf(label);
    if (at < 0)
        return kUnknownValue;
    const QString digits = digitsOnly(summary.mid(at + label.size(), length));
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok && !digits.isEmpty() ? value : kUnknownValue;
}

} // namespace

QString SqueezeBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only U+0020 counts; tabs and other blanks stay as they are.
        if (i > 0 && text.at(i) == u' ' && text.at(i - 1) == u' ')
            continue;
        out += text.at(i);
    }
    return out;
}

QString TrimLeft(const QString& text)
{
    qsizetype from = 0;
    // Every code unit up to U+0020 is dropped, which covers control characters as well as the
    // space.
    while (from < text.size() && text.at(from).unicode() <= u' ')
        ++from;
    return text.mid(from);
}

QString Trim(const QString& text)
{
    qsizetype to = text.size();
    while (to > 0 && text.at(to - 1).unicode() <= u' ')
        --to;
    return TrimLeft(text.left(to));
}

QString KText(const QStringList& lines)
{
    // The first line with either phrase wins, whichever bulletin it is in.
    const QString* found = firstLineWith(lines, [](const QString& line) {
        return line.contains(QStringLiteral("Boulder K-index"))
            || line.contains(QStringLiteral(" estimated planetary K-index"));
    });
    if (!found)
        return QStringLiteral("---");
    // The value follows "was " and ends the sentence before its period.
    QString text = *found;
    const qsizetype was = text.indexOf(QStringLiteral("was"));
    // The cut skips "was " when the line has "was"; without it, the first three characters go. The
    // chop then drops the sentence's period: "... was 2.33." leaves "2.33", which gives "2".
    text.remove(0, was < 0 ? 3 : was + 4);
    text.chop(1);
    const auto k = kIndexOf(Trim(text));
    return k ? QString::number(*k) : QStringLiteral("---");
}

QString FluxText(const QStringList& lines)
{
    QString flux;
    if (const QString* line = firstLineWith(lines, [](const QString& l) { return l.contains(QStringLiteral("Solar flux")); })) {
        // "Solar flux 157 and estimated planetary A-index 8."
        QString text = line->mid(10);
        const qsizetype andAt = text.indexOf(QStringLiteral("and"));
        text = andAt < 0 ? QString() : text.left(andAt);
        if (const auto value = wholeNumber(digitsOnly(text), kMaxFlux))
            flux = QString::number(*value);
    }
    QString mean;
    if (const QString* line = firstLineWith(lines, [](const QString& l) {
            return l.toUpper().contains(QStringLiteral("90 DAY MEAN"));
        })) {
        // "90 Day Mean        27 Mar 145": the value is the last of the line.
        const auto value = wholeNumber(digitsOnly(line->right(4)), kMaxFlux);
        mean = value ? QString::number(*value) : QStringLiteral("---");
    }
    // E.g. "157    (Average Flux:145)"; with neither line found it is "    (Average Flux:)".
    return flux + QStringLiteral("    (Average Flux:") + mean + QLatin1Char(')');
}

QString SummaryLine(const QString& kText, const QString& fluxText)
{
    return QStringLiteral("K:") + kText + QStringLiteral("  Flux:") + fluxText;
}

TPropValues SummaryValues(const QString& summary)
{
    TPropValues values;
    // The one-character window matches a K index of 0 to 9, and the three-character windows match
    // fluxes of up to 349.
    values.KIndex = valueAfter(summary, QStringLiteral("K:"), 1);
    values.Flux = valueAfter(summary, QStringLiteral("Flux:"), 3);
    values.AverageFlux = valueAfter(summary, QStringLiteral("Average Flux:"), 3);
    return values;
}

} // namespace kivo::net
