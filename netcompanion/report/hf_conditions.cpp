/*
 * Turns three latitude conditions into the one-line HF summary, reads those conditions from the HF
 * page, and splits a summary back into the parts the report and the overlay show.
 * HfSummaryFromPage finds the heading, takes the line three below it and passes its three words to
 * HfSummary. HfConditionsLine and HfReportLines both split the summary at its first "IPS", so they
 * work on any summary that HfSummary built.
 */
#include "netcompanion/report/hf_conditions.h"

#include "netcompanion/report/report_text.h"
#include "platform/app/text_bounds.h"

#include <algorithm>

namespace kivo::net {

namespace {

const QString kIps = QStringLiteral("IPS");
// Measured from the blank after "IPS  ". For "Normal", "Fair-normal" and "Fair" that part is 51
// characters, so it becomes "Low Lat: Normal   Mid: Fair-normal   Hi: Fair".
constexpr qsizetype kLongConditions = 50;
constexpr qsizetype kConditionsBelowHeading = 3;

} // namespace

QString HfSummary(const QString& low, const QString& mid, const QString& high)
{
    const auto shown = [](const QString& condition) {
        return condition.isEmpty() ? QStringLiteral("-") : condition;
    };
    // "IPS" is followed by three blanks, and the length test skips only five characters, so the
    // measured part starts with one blank.
    QString conditions = QStringLiteral("IPS   Low Latitude: ") + shown(low) + QStringLiteral("   Mid: ") + shown(mid)
        + QStringLiteral("   Hi: ") + shown(high);
    // The overlay and the status window have room for about 50 characters.
    if (conditions.mid(QStringLiteral("IPS  ").size()).size() > kLongConditions)
        conditions.replace(QStringLiteral("Latitude"), QStringLiteral("Lat"));
    // Kept in the settings: a page that puts megabytes where the conditions belong gives a
    // short text all the same.
    return BoundedSettingsText(QStringLiteral("Global HF Propagation Conditions ") + conditions);
}

QString HfSummaryFromPage(const QString& page)
{
    // Splitting on '\n' and then dropping a trailing '\r' reads pages with either line ending the
    // same way.
    QStringList lines = page.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    const auto heading = std::find_if(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.contains(QStringLiteral("Global Propagation Now"), Qt::CaseInsensitive);
    });
    if (heading == lines.cend())
        return {};
    // When the heading is one of the page's last three lines, this index runs past the end and the
    // page gives no summary.
    const qsizetype at = (heading - lines.cbegin()) + kConditionsBelowHeading;
    if (at >= lines.size())
        return {};
    // "   Normal       Fair-normal     Fair": the page indents and aligns its columns.
    const QStringList conditions =
        SqueezeBlanks(Trim(lines.at(at).left(kMaxKeptLineLength))).replace(u' ', u',').split(u',');
    return HfSummary(conditions.value(0), conditions.value(1), conditions.value(2));
}

QString HfConditionsLine(const QString& summary)
{
    const qsizetype at = summary.indexOf(kIps);
    // The part after "IPS" still has its leading blanks, which Trim removes in the next line.
    const QString conditions = at < 0 ? summary : summary.mid(at + kIps.size());
    return Trim(conditions) + QStringLiteral("  (IPS)");
}

QStringList HfReportLines(const QString& summary)
{
    const qsizetype at = summary.indexOf(kIps);
    // A summary without "IPS" gives a single report line.
    if (at < 0)
        return {Trim(summary)};
    // The first line keeps the blank before "IPS" ("Global HF Propagation Conditions "); the
    // second is "Low Lat: Normal ...  (IPS)".
    return {summary.left(at), HfConditionsLine(summary)};
}

} // namespace kivo::net
