/*
 * Builds the lines that name an event in the recorder window's list and in the Record Now choice
 * box. Both start with the type prefix and the Label and differ only in the bracketed part.
 */
#include "audio/recorderwindow/rec_list_line.h"

#include "audio/recorder/rec_object.h"

namespace kivo::recorder {

QString RecTypePrefix(const TK4RecObject& event)
{
    switch (event.EventType()) {
    case TRecEventType::Spectrum: return QStringLiteral("SP: ");
    case TRecEventType::Channel: return QStringLiteral("CH: ");
    case TRecEventType::MultiChannel: return QStringLiteral("MU: ");
    case TRecEventType::Audio: return QStringLiteral("AU: ");
    // An event with no type gets an empty prefix.
    case TRecEventType::None: break;
    }
    return QString();
}

QString RecListLine(const TK4RecObject& event, const kivo::rtl::DateFormatSettings& settings)
{
    // The start is shown in UTC.
    const QDateTime start = event.Start().toUTC();
    // A nonzero weekday set shows the time followed by the weekday names; otherwise the date
    // follows the time.
    const QString when = event.Weekdays() != 0
                             ? kivo::rtl::formatDateTime(QStringLiteral("hhnn "), start, settings) + event.WeekdayNames()
                             : kivo::rtl::formatDateTime(QStringLiteral("hhnn ddddd"), start, settings);
    return RecTypePrefix(event) + event.Label() + QStringLiteral(" [") + when + u']';
}

QString RecChoiceLine(const TK4RecObject& event)
{
    return RecTypePrefix(event) + event.Label() + QStringLiteral(" [") + event.FrequencyText() + u']';
}

} // namespace kivo::recorder
