#pragma once

// The four space-weather bulletins as the report shows them: each bulletin's header lines
// ("# ..." comments, ":Product:" and ":Issued:") rewritten into a heading and a rule of "-",
// and the NOAA scale codes of the WWV message written as words. Each function takes the
// bulletin file's lines and gives the report's lines. A bulletin too short for its heading
// keeps the lines it has, without the rule.

#include <QString>
#include <QStringList>

namespace kivo::net {

// "wwv.txt", the geophysical alert message.
QStringList WwvLines(QStringList lines);
// "sgarf.txt", the report of solar-geophysical activity.
QStringList SgarfLines(QStringList lines);
// "3-day-forecast.txt".
QStringList ForecastLines(QStringList lines);
// "27-day-outlook.txt".
QStringList OutlookLines(QStringList lines);

// The rule of bulletin `index` (0 to 3, in the order the files are fetched) applied to
// `lines`; an index out of range gives the lines as they are.
QStringList BulletinLines(int index, const QStringList& lines);

// For each scale R, S and G in turn: the first of the codes R1 to R5 (S1 to S5, G1 to G5) in
// `line` is written as "minor", "moderate", "strong", "severe" or "extreme".
QString ScaleNames(QString line);

} // namespace kivo::net
