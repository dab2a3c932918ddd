#pragma once

// Comma-text lists: the one-line list form in which the suite keeps short lists in settings
// and files. Items are separated by commas; an item that holds a blank, a control character,
// a comma or a double quote is written in double quotes with its quotes doubled. An empty item
// is written as nothing between its commas, except in a list of that one item, which is "".
// On reading, blanks also separate unquoted items, and a comma that ends the text ends the
// list with an empty item.

#include <QString>
#include <QStringList>

namespace kivo::rtl {

QString toCommaText(const QStringList& items);
QStringList fromCommaText(const QString& text);

} // namespace kivo::rtl
