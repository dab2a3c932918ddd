#include "tools/rxemu/command_text.h"

namespace kivo::rxemu {

CommandCutter::CommandCutter(char terminator, const QByteArray& skipped, int maxLength)
    : terminator_(terminator)
    , skipped_(skipped)
    , maxLength_(maxLength)
{
}

QList<QByteArray> CommandCutter::feed(const QByteArray& bytes)
{
    QList<QByteArray> commands;
    for (char c : bytes) {
        if (c == terminator_) {
            commands.append(line_);
            line_.clear();
        } else if (skipped_.contains(c)) {
            continue;
        } else if (line_.size() < maxLength_) {
            line_.append(c);
        }
    }
    return commands;
}

bool allDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

QByteArray digits(std::int64_t value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

} // namespace kivo::rxemu
