#include "platform/rtl/date_format.h"

#include <QLocale>

namespace kivo::rtl {

namespace {

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

// Counts how often the letter at `i` repeats (case-insensitive), at most `limit` times.
int runLength(const QString& p, int i, int limit)
{
    const QChar c = p.at(i).toLower();
    int n = 1;
    while (i + n < p.size() && n < limit && p.at(i + n).toLower() == c)
        ++n;
    return n;
}

bool startsWithNoCase(const QString& p, int i, const QString& what)
{
    return p.mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

void appendFormatted(QString& out, const QString& p, const QDateTime& dt, const DateFormatSettings& s, int depth)
{
    if (depth > 2) // a format that names itself must not loop
        return;
    const QDate date = dt.date();
    const QTime time = dt.time();
    const int weekday = date.dayOfWeek() % 7; // 0 = Sunday
    // A 12-hour clock applies when the pattern holds an am/pm marker anywhere.
    const bool twelveHour = p.contains(QStringLiteral("am/pm"), Qt::CaseInsensitive)
        || p.contains(QStringLiteral("a/p"), Qt::CaseInsensitive)
        || p.contains(QStringLiteral("ampm"), Qt::CaseInsensitive);
    int hour = time.hour();
    if (twelveHour) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    bool lastWasHour = false;
    int i = 0;
    const int n = static_cast<int>(p.size());
    while (i < n) {
        const QChar c = p.at(i);
        const QChar lc = c.toLower();
        if (c == u'\'' || c == u'"') {
            const int end = p.indexOf(c, i + 1);
            out += p.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (startsWithNoCase(p, i, QStringLiteral("am/pm"))) {
            const QString marker = time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            out += p.at(i).isUpper() ? marker.toUpper() : marker;
            i += 5;
            continue;
        }
        if (startsWithNoCase(p, i, QStringLiteral("a/p"))) {
            const QString m = time.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            out += p.at(i).isUpper() ? m.toUpper() : m;
            i += 3;
            continue;
        }
        if (startsWithNoCase(p, i, QStringLiteral("ampm"))) {
            out += time.hour() < 12 ? s.timeAmString : s.timePmString;
            i += 4;
            continue;
        }
        int len = 1;
        bool isHour = false;
        if (lc == u'd') {
            len = runLength(p, i, 6);
            switch (len) {
            case 1: out += QString::number(date.day()); break;
            case 2: out += twoDigits(date.day()); break;
            case 3: out += s.shortDayNames.value(weekday); break;
            case 4: out += s.longDayNames.value(weekday); break;
            case 5: appendFormatted(out, s.shortDateFormat, dt, s, depth + 1); break;
            default: appendFormatted(out, s.longDateFormat, dt, s, depth + 1); break;
            }
        } else if (lc == u'm') {
            len = runLength(p, i, 4);
            if (lastWasHour && len <= 2) {
                out += len == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            } else {
                switch (len) {
                case 1: out += QString::number(date.month()); break;
                case 2: out += twoDigits(date.month()); break;
                case 3: out += s.shortMonthNames.value(date.month() - 1); break;
                default: out += s.longMonthNames.value(date.month() - 1); break;
                }
            }
        } else if (lc == u'y') {
            len = runLength(p, i, 4);
            out += len <= 2 ? twoDigits(date.year() % 100) : QString::number(date.year()).rightJustified(4, u'0');
        } else if (lc == u'h') {
            len = runLength(p, i, 2);
            out += len == 1 ? QString::number(hour) : twoDigits(hour);
            isHour = true;
        } else if (lc == u'n') {
            len = runLength(p, i, 2);
            out += len == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
        } else if (lc == u's') {
            len = runLength(p, i, 2);
            out += len == 1 ? QString::number(time.second()) : twoDigits(time.second());
        } else if (lc == u'z') {
            len = runLength(p, i, 3);
            out += len < 3 ? QString::number(time.msec()) : QString::number(time.msec()).rightJustified(3, u'0');
        } else if (lc == u't') {
            len = runLength(p, i, 2);
            appendFormatted(out, len == 1 ? s.shortTimeFormat : s.longTimeFormat, dt, s, depth + 1);
        } else if (lc == u'c') {
            appendFormatted(out, s.shortDateFormat, dt, s, depth + 1);
            if (time.msecsSinceStartOfDay() != 0) {
                out += u' ';
                appendFormatted(out, s.longTimeFormat, dt, s, depth + 1);
            }
        } else if (c == u'/') {
            out += s.dateSeparator;
        } else if (c == u':') {
            out += s.timeSeparator;
        } else {
            out += c;
            // A separator between an hour and its minutes keeps the minutes reading.
            if (lastWasHour && !c.isLetter()) {
                ++i;
                continue;
            }
        }
        lastWasHour = isHour || (lastWasHour && (c == u':' || c == u' '));
        i += len;
    }
}

} // namespace

DateFormatSettings DateFormatSettings::system()
{
    const QLocale l = QLocale::system();
    DateFormatSettings s;
    s.shortDateFormat = patternFromQtFormat(l.dateFormat(QLocale::ShortFormat));
    s.longDateFormat = patternFromQtFormat(l.dateFormat(QLocale::LongFormat));
    s.shortTimeFormat = patternFromQtFormat(l.timeFormat(QLocale::ShortFormat));
    s.longTimeFormat = patternFromQtFormat(l.timeFormat(QLocale::LongFormat));
    s.timeAmString = l.amText();
    s.timePmString = l.pmText();
    // The separators are those the short formats use.
    for (QChar c : l.dateFormat(QLocale::ShortFormat))
        if (!c.isLetter()) {
            s.dateSeparator = c;
            break;
        }
    for (QChar c : l.timeFormat(QLocale::ShortFormat))
        if (!c.isLetter()) {
            s.timeSeparator = c;
            break;
        }
    for (int m = 1; m <= 12; ++m) {
        s.shortMonthNames[m - 1] = l.monthName(m, QLocale::ShortFormat);
        s.longMonthNames[m - 1] = l.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;
        s.shortDayNames[d] = l.dayName(qtDay, QLocale::ShortFormat);
        s.longDayNames[d] = l.dayName(qtDay, QLocale::LongFormat);
    }
    return s;
}

QString formatDateTime(const QString& pattern, const QDateTime& dt, const DateFormatSettings& settings)
{
    if (!dt.isValid())
        return {};
    QString out;
    appendFormatted(out, pattern, dt, settings, 0);
    return out;
}

QString patternFromQtFormat(const QString& qtFormat)
{
    QString out;
    const int n = static_cast<int>(qtFormat.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = qtFormat.at(i);
        if (c == u'\'') {
            const int end = qtFormat.indexOf(u'\'', i + 1);
            out += u'"' + qtFormat.mid(i + 1, (end < 0 ? n : end) - i - 1) + u'"';
            i = end < 0 ? n : end;
        } else if (c == u'M') {
            out += u'm';
        } else if (c == u'm') {
            out += u'n';
        } else if (c == u'H') {
            out += u'h';
        } else if ((c == u'A' || c == u'a') && i + 1 < n && qtFormat.at(i + 1).toLower() == u'p') {
            out += QStringLiteral("ampm");
            ++i;
        } else if (c == u't') {
            // the time zone has no letter here
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

} // namespace kivo::rtl
