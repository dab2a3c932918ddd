/*
 * Converts the filter dialog's choices to the filter text and back. BuildFilterText gathers one
 * Item per chosen control, holding both its condition and its shown value, then joins the
 * expressions with " AND " and the shown items into a comma text. ReadFilterChoices reads only the
 * shown part, through SplitFilterText, and lays every item that parses over a base. Frequency and
 * time go through the function pointers in setup.Conversions. setup.DateFormat is used both to
 * write and to read dates.
 */
#include "database/definition/db_filter_build.h"

#include "database/definition/db_filter_text.h"
#include "platform/rtl/comma_text.h"
#include "platform/rtl/number_format.h"

namespace kivo::database {

namespace {

// Doubles single quotes, so O'Neil becomes 'O''Neil'.
QString quoted(QString text)
{
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

// A field name as the expression reader takes it: plain, or in double quotes.
QString fieldName(const QString& name)
{
    // Any character other than a letter, digit or '_' puts the whole name in double quotes.
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != u'_')
            return u'"' + name + u'"';
    return name;
}

QString hourText(const TFilterConversions& conversions, int hour, int form)
{
    // Hour 7 becomes 700. Without formatTime, or when it gives nothing, the fallback is
    // zero-padded to four digits: "0700".
    const int hhmm = hour * 100;
    if (conversions.formatTime)
        if (const auto text = conversions.formatTime(hhmm, form, QStringLiteral(".")))
            return *text;
    return QStringLiteral("%1").arg(hhmm, 4, 10, QChar(u'0'));
}

struct Item {
    QString name;
    QString expression; // the condition
    QString shown;      // its name=value item
};

} // namespace

QString FilterDateFormat(const QString& localeShortFormat)
{
    QString format = localeShortFormat.isEmpty() ? QStringLiteral("dd/MM/yyyy") : localeShortFormat;
    // "dd/MM/yy" becomes "dd/MM/yyyy"; a form that already has "yyyy" is kept.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QDate ReadFilterDate(const QString& text, const QString& format)
{
    QDate date = QDate::fromString(text.trimmed(), format);
    if (!date.isValid())
        date = QDate::fromString(text.trimmed(), Qt::ISODate);
    return date;
}

TFilterChoices DefaultFilterChoices(const TFilterDialogSetup& setup, const QDate& today)
{
    TFilterChoices c;
    // One empty pick per list keeps Picks indexed like PickLists.
    for (int i = 0; i < setup.PickLists.size(); ++i)
        c.Picks << QString();
    c.DateStart = today;
    c.DateStop = today;
    return c;
}

std::optional<QString> FilterLimitError(const TFilterChoices& choices)
{
    // Only checked when both limits are ticked; equal limits are rejected too.
    if (choices.FreqLowOn && choices.FreqHighOn && choices.FreqLowKHz >= choices.FreqHighKHz)
        return QStringLiteral("Upper Frequency must exceed Lower Frequency for Filtering");
    return std::nullopt;
}

QString FrequencyLimitText(int kHz, int unit)
{
    // Enough decimals for a kHz limit in MHz (5250 kHz is 5.25, not 5.3), and always "." so
    // the text reads the same in every locale.
    switch (unit) {
    case 0:
        // Computed in 64 bits before conversion to text.
        return QString::number(qint64(kHz) * 1000);
    case 2:
        return rtl::formatFloat(QStringLiteral("0.###"), kHz / 1000.0);
    default:
        return QString::number(kHz);
    }
}

QString BuildFilterText(const TFilterDialogSetup& setup, const TFilterChoices& choices)
{
    QList<Item> items;
    // Bounded by both lists, so a short Picks covers only its own entries.
    for (int i = 0; i < setup.PickLists.size() && i < choices.Picks.size(); ++i) {
        const QString& value = choices.Picks[i];
        if (value.isEmpty())
            continue;
        const QString& field = setup.PickLists[i].Field;
        // The expression holds the quoted value, while the shown item holds it bare.
        items << Item{field, fieldName(field) + u'=' + quoted(value), value};
    }
    if (setup.HasDate) {
        if (choices.DateStartOn) {
            // The dates keep their quotes in the shown part too; ReadFilterChoices strips them
            // again.
            const QString date = quoted(choices.DateStart.toString(setup.DateFormat));
            items << Item{QStringLiteral("DATESTART"), QStringLiteral("DATESTART=") + date, date};
        }
        if (choices.DateStopOn) {
            const QString date = quoted(choices.DateStop.toString(setup.DateFormat));
            items << Item{QStringLiteral("DATESTOP"), QStringLiteral("DATESTOP=") + date, date};
        }
    }
    if (choices.FreqLowOn) {
        const QString limit = FrequencyLimitText(choices.FreqLowKHz, setup.FrequencyUnit);
        items << Item{QStringLiteral("FREQGTE"), QStringLiteral("FREQGTE=") + limit, limit};
    }
    if (choices.FreqHighOn) {
        const QString limit = FrequencyLimitText(choices.FreqHighKHz, setup.FrequencyUnit);
        items << Item{QStringLiteral("FREQLT"), QStringLiteral("FREQLT=") + limit, limit};
    }
    // Start and stop items need the setup to have those fields; frequency items need only the
    // tick.
    if (setup.HasStart && choices.StartOn) {
        const QString hour = hourText(setup.Conversions, choices.StartHour, setup.StartForm);
        items << Item{QStringLiteral("STARTGTE"), QStringLiteral("STARTGTE=") + hour, hour};
    }
    if (setup.HasStop && choices.StopOn) {
        const QString hour = hourText(setup.Conversions, choices.StopHour, setup.StopForm);
        items << Item{QStringLiteral("ENDLT"), QStringLiteral("ENDLT=") + hour, hour};
    }
    // Nothing chosen gives "" rather than a lone separator.
    if (items.isEmpty())
        return {};
    QStringList expression, shown;
    for (const Item& item : items) {
        expression << item.expression;
        shown << item.name + u'=' + item.shown;
    }
    return expression.join(QStringLiteral(" AND ")) + kFilterSeparator + rtl::toCommaText(shown);
}

// `c` is the base, taken by value. Items that fail to read leave its values as they are; an empty
// shown part returns it unchanged.
TFilterChoices ReadFilterChoices(const TFilterDialogSetup& setup, const QString& text, TFilterChoices c)
{
    const QString shown = SplitFilterText(text).Shown;
    if (shown.isEmpty())
        return c;
    // Padding keeps c.Picks[i] below in range.
    while (c.Picks.size() < setup.PickLists.size())
        c.Picks << QString();
    const TFilterConversions& conv = setup.Conversions;
    for (const QString& item : rtl::fromCommaText(shown)) {
        const qsizetype eq = item.indexOf(u'=');
        // Skips items with no '=' or an empty name.
        if (eq <= 0)
            continue;
        const QString name = item.left(eq);
        const QString value = item.mid(eq + 1);
        if (name == u"FREQGTE" || name == u"FREQLT") {
            bool ok = false;
            const double number = value.toDouble(&ok);
            // -999 marks a value that did not read or a missing freqToHz. A result of 5250000 Hz
            // is truncated to 5250 kHz.
            const int hz = ok && conv.freqToHz ? conv.freqToHz(setup.FrequencyUnit, float(number)) : -999;
            if (hz < 0)
                continue;
            if (name == u"FREQGTE") {
                c.FreqLowKHz = hz / 1000;
                c.FreqLowOn = true;
            } else {
                c.FreqHighKHz = hz / 1000;
                c.FreqHighOn = true;
            }
        } else if (name == u"STARTGTE" || name == u"ENDLT") {
            const bool start = name == u"STARTGTE";
            const int hhmm = conv.parseTime ? conv.parseTime(value, start ? setup.StartForm : setup.StopForm) : -1;
            if (hhmm < 0)
                continue;
            (start ? c.StartHour : c.StopHour) = hhmm / 100;
            (start ? c.StartOn : c.StopOn) = true;
        } else if (name == u"DATESTART" || name == u"DATESTOP") {
            QString date = value;
            // Undoes quoted(): the outer quotes go and doubled quotes become single.
            if (date.size() >= 2 && date.startsWith(u'\'') && date.endsWith(u'\''))
                date = date.mid(1, date.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
            const QDate read = ReadFilterDate(date, setup.DateFormat);
            if (!read.isValid())
                continue;
            (name == u"DATESTART" ? c.DateStart : c.DateStop) = read;
            (name == u"DATESTART" ? c.DateStartOn : c.DateStopOn) = true;
        } else {
            for (int i = 0; i < setup.PickLists.size(); ++i) {
                // A value is taken only if it is one of the list's values, matched exactly; every
                // list on that field gets it.
                if (setup.PickLists[i].Field == name && setup.PickLists[i].Values.contains(value))
                    c.Picks[i] = value;
            }
        }
    }
    return c;
}

} // namespace kivo::database
