/*
 * Checks a proposed file name against shared rules in a fixed order and returns the first rule
 * broken, so a control character is reported before any other fault.
 */
#include "platform/app/file_name_rules.h"

#include <QString>

namespace kivo {

namespace {

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    // The C0 controls below 0x20, plus 0x7F through 0x9F: a tab (0x09) or line feed (0x0A) is
    // caught here.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

} // namespace

FileNameFault FileNameFaultOf(QStringView name, QStringView suffix)
{
    for (QChar c : name)
        if (isControl(c))
            return FileNameFault::ControlCharacter;
    if (name.isEmpty())
        return FileNameFault::Empty;
    if (name == u"." || name == u"..")
        return FileNameFault::DotName;
    if (name.contains(u'/') || name.contains(u'\\'))
        return FileNameFault::Separator;
    // Counts UTF-8 bytes, not characters: 100 two-byte letters (200 bytes) plus the 4-byte ".ctr"
    // gives 204, within 255.
    if (name.toUtf8().size() + suffix.toUtf8().size() > kMaxFileNameBytes)
        return FileNameFault::TooLong;
    return FileNameFault::None;
}

} // namespace kivo
