#include "platform/rtl/comma_text.h"

namespace kivo::rtl {

namespace {

bool needsQuotes(const QString& item)
{
    for (QChar c : item)
        if (c.unicode() <= u' ' || c == u',' || c == u'"')
            return true;
    return false;
}

bool isBlank(QChar c)
{
    return c.unicode() <= u' ';
}

} // namespace

QString toCommaText(const QStringList& items)
{
    // A list of one empty item is written as "" so that it reads back as one item; an empty
    // item among others is nothing between two commas.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(items.size());
    for (const QString& item : items) {
        if (needsQuotes(item)) {
            QString quoted = item;
            quoted.replace(u'"', QStringLiteral("\"\""));
            parts << u'"' + quoted + u'"';
        } else {
            parts << item;
        }
    }
    return parts.join(u',');
}

QStringList fromCommaText(const QString& text)
{
    QStringList items;
    const int n = static_cast<int>(text.size());
    int p = 0;
    auto skipBlanks = [&] {
        while (p < n && isBlank(text.at(p)))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (text.at(p) == u'"') {
            ++p;
            while (p < n) {
                if (text.at(p) == u'"') {
                    if (p + 1 < n && text.at(p + 1) == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            while (p < n && !isBlank(text.at(p)) && text.at(p) != u',')
                item += text.at(p++);
        }
        items << item;
        skipBlanks();
        if (p < n && text.at(p) == u',') {
            ++p;
            if (p == n)
                items << QString(); // a comma that ends the text ends with an empty item
            skipBlanks();
        }
    }
    return items;
}

} // namespace kivo::rtl
