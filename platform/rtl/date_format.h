#pragma once

// Date and time texts from picture patterns as the suite writes them:
//   d dd       day of the month without / with a leading zero
//   ddd dddd   short / long day name
//   ddddd      the short date format;   dddddd  the long date format
//   m mm       month without / with a leading zero (minutes when h or hh comes just before)
//   mmm mmmm   short / long month name
//   yy yyyy    two- / four-digit year
//   h hh       hour;  n nn  minute;  s ss  second;  z zzz  milliseconds
//   t tt       the short / long time format;  c  the short date, then the long time unless
//              the time is midnight
//   am/pm a/p ampm   12-hour clock with its marker
//   /  the date separator;  :  the time separator
//   'x' "x"    literal text; any other character stands for itself
// Letters are taken without regard to case.

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kivo::rtl {

struct DateFormatSettings {
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QString timeAmString = QStringLiteral("AM");
    QString timePmString = QStringLiteral("PM");
    QStringList shortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QStringList longMonthNames{"January", "February", "March", "April", "May", "June",
                               "July", "August", "September", "October", "November", "December"};
    QStringList shortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    QStringList longDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

    // The formats, separators and names of the user's locale.
    static DateFormatSettings system();
};

// The wall-clock date and time of `dt` written with `pattern`; an invalid QDateTime gives an
// empty text.
QString formatDateTime(const QString& pattern, const QDateTime& dt,
                       const DateFormatSettings& settings = DateFormatSettings());

// A Qt date or time format ("dd/MM/yyyy", "HH:mm:ss AP") in the suite's pattern letters.
QString patternFromQtFormat(const QString& qtFormat);

} // namespace kivo::rtl
