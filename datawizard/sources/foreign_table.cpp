/*
 * Caps and deduplicates the report lines every reader adds through note(), and picks the reader
 * for a path by its suffix in any letter case.
 */
#include "datawizard/sources/foreign_table.h"

#include "datawizard/sources/dbase_table.h"
#include "datawizard/sources/paradox_table.h"

#include <QFileInfo>

namespace kivo::dsi {

void ForeignTable::note(const QString& line)
{
    // A damaged file can give the same complaint for every row: keep the report readable.
    constexpr qsizetype kMaxLines = 50;
    // An exact repeat is dropped. When the 50th line is reached, the next new line is replaced by
    // the closing notice, and anything after that is ignored.
    if (report_.size() > kMaxLines || report_.contains(line))
        return;
    if (report_.size() == kMaxLines)
        report_.append(QStringLiteral("Further problems are not listed."));
    if (report_.size() <= kMaxLines)
        report_.append(line);
}

ForeignTableOpening OpenForeignTable(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("dbf"))
        return OpenDbaseTable(path);
    if (suffix == QLatin1String("db"))
        return OpenParadoxTable(path);
    return {nullptr, QStringLiteral("\"%1\" is neither a dBase (.dbf) nor a Paradox (.db) table.")
                         .arg(QFileInfo(path).fileName())};
}

} // namespace kivo::dsi
