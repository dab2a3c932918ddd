#pragma once

// Comma-text lists: the one-line list form in which the suite keeps short lists in settings
// and files. Items are separated by commas; an item that is empty or holds a blank, a
// control character, a comma or a double quote is written in double quotes with its quotes
// doubled. On reading, blanks also separate unquoted items.

#include <QString>
#include <QStringList>

namespace kivo::rtl {

QString toCommaText(const QStringList& items);
QStringList fromCommaText(const QString& text);

} // namespace kivo::rtl
