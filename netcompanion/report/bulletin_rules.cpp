/*
 * Rewrites each downloaded bulletin's lines for the report. It strips header tags, drops comment
 * lines, and joins the first lines into a heading underlined with dashes. Each bulletin function
 * edits its own copy, walking backwards wherever it removes lines so that lines not yet visited
 * keep their indexes. BulletinLines picks the function by the bulletin's index.
 */
#include "netcompanion/report/bulletin_rules.h"

#include "netcompanion/report/report_text.h"

#include <array>

namespace kivo::net {

namespace {

const QString kWwvHeading = QStringLiteral("WWV Propagation Report ");

// Removes `count` characters where `what` first starts; false when `line` lacks it.
bool removeAt(QString& line, const QString& what, qsizetype count)
{
    // Only the first occurrence is touched, and `count` may differ from the length of `what`, so
    // the caller decides whether a trailing blank goes too.
    const qsizetype at = line.indexOf(what);
    if (at < 0)
        return false;
    line.remove(at, count);
    return true;
}

// The bulletin's first two lines become one heading, followed by a rule as long as it.
void joinHeading(QStringList& lines)
{
    if (lines.size() < 2)
        return;
    lines[0] += QLatin1Char(' ') + lines.at(1);
    lines[1] = QString(lines.at(0).size(), QLatin1Char('-'));
}

// The first character, when it is `mark`, becomes a blank, and leading blanks go.
void dropLeadingMark(QString& line, QChar mark)
{
    if (line.startsWith(mark)) {
        line[0] = QLatin1Char(' ');
        line = TrimLeft(line);
    }
}

// The first `mark` in `line` becomes a blank.
void blankFirst(QString& line, QChar mark)
{
    const qsizetype at = line.indexOf(mark);
    if (at >= 0)
        line[at] = QLatin1Char(' ');
}

} // namespace

QString ScaleNames(QString line)
{
    static const std::array<QString, 5> names{QStringLiteral("minor"), QStringLiteral("moderate"),
                                              QStringLiteral("strong"), QStringLiteral("severe"),
                                              QStringLiteral("extreme")};
    // For each letter, only the lowest level present is replaced, once: "G3 and R1" becomes
    // "strong and minor".
    for (const QChar scale : {u'R', u'S', u'G'}) {
        for (int level = 1; level <= 5; ++level) {
            const QString code = QString(scale) + QString::number(level);
            const qsizetype at = line.indexOf(code);
            if (at >= 0) {
                line.replace(at, code.size(), names[level - 1]);
                break;
            }
        }
    }
    return line;
}

QStringList WwvLines(QStringList lines)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        QString& line = lines[i];
        if (removeAt(line, QStringLiteral(":Issued:"), 8)) {
            line.prepend(kWwvHeading);
        } else if (line.contains(QStringLiteral(":Product:"))) {
            removeAt(line, QStringLiteral("wwv.txt"), 7);
            removeAt(line, QStringLiteral(":Product:"), 9);
            line.prepend(kWwvHeading);
        }
        // This removes the blank, the parenthesis and the eight characters after it, then ends the
        // line with a full stop.
        if (removeAt(line, QStringLiteral(" ("), 10))
            line += QLatin1Char('.');
        if (line.contains(QLatin1Char('#')))
            lines.removeAt(i);
    }
    // The rule is as long as whichever line is now first; ScaleNames then runs only on lines
    // containing " level ".
    if (!lines.isEmpty())
        lines.insert(1, QString(lines.at(0).size(), QLatin1Char('-')));
    for (QString& line : lines) {
        if (line.contains(QStringLiteral(" level ")))
            line = ScaleNames(line);
    }
    return lines;
}

QStringList SgarfLines(QStringList lines)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        QString& line = lines[i];
        if (removeAt(line, QStringLiteral(":Product: "), 9))
            line = TrimLeft(line);
        if (removeAt(line, QStringLiteral(":Issued: "), 8))
            line.prepend(QStringLiteral("Issued "));
        if (line.contains(QLatin1Char('#')))
            lines.removeAt(i);
    }
    joinHeading(lines);
    return lines;
}

QStringList ForecastLines(QStringList lines)
{
    for (QString& line : lines) {
        if (removeAt(line, QStringLiteral(":Product: "), 10)) {
            removeAt(line, QStringLiteral("daypre.txt"), 10);
            line = TrimLeft(line);
        }
        if (removeAt(line, QStringLiteral(":Issued: "), 9))
            line = TrimLeft(line);
    }
    if (!lines.isEmpty() && lines.at(0).isEmpty())
        lines.removeFirst();
    // The product's header: its name, issue time, notes and the first section's title.
    lines.remove(0, qMin<qsizetype>(6, lines.size()));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        // A leading # is handled before a leading colon, so "#:x" becomes ":x" and then "x".
        dropLeadingMark(lines[i], u'#');
        dropLeadingMark(lines[i], u':');
    }
    joinHeading(lines);
    return lines;
}

QStringList OutlookLines(QStringList lines)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        QString& line = lines[i];
        if (line.contains(QStringLiteral(":Product:")))
            line = QStringLiteral("27 Day Space Weather Outlook");
        if (removeAt(line, QStringLiteral(":Issued:"), 8))
            line.prepend(QStringLiteral("Issued "));
        // The two column-heading lines stay, without their comment mark.
        if (line.contains(QStringLiteral("Radio Flux")))
            blankFirst(line, u'#');
        if (line.contains(QStringLiteral("10.7 cm")))
            blankFirst(line, u'#');
    }
    // The column headings had their # blanked above, so they survive this removal.
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1Char('#')); });
    joinHeading(lines);
    return lines;
}

QStringList BulletinLines(int index, const QStringList& lines)
{
    // The index is the bulletin's place in kBulletins; any other index returns the lines
    // unchanged.
    switch (index) {
    case 0: return WwvLines(lines);
    case 1: return SgarfLines(lines);
    case 2: return ForecastLines(lines);
    case 3: return OutlookLines(lines);
    default: return lines;
    }
}

} // namespace kivo::net
