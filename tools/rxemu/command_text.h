#pragma once

// The text commands of the receivers that end every command with one character (the Drake's
// CR, the CAT ";"): the host's bytes cut into commands as the receiver's short command buffer
// cuts them, and the digit fields of their parameters.

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace kivo::rxemu {

class CommandCutter {
public:
    // Commands end with `terminator`; the characters of `skipped` are dropped wherever they
    // come; a command keeps its first `maxLength` characters (the rest up to its terminator is
    // lost, as in the receiver's buffer).
    CommandCutter(char terminator, const QByteArray& skipped, int maxLength);

    // The commands that `bytes` complete, in order, without their terminator (a command may
    // come in any number of pieces).
    QList<QByteArray> feed(const QByteArray& bytes);
    // True when no command is begun.
    bool idle() const { return line_.isEmpty(); }

private:
    char terminator_;
    QByteArray skipped_;
    int maxLength_;
    QByteArray line_;
};

// True for a text of one or more of the digits 0-9 and nothing else.
bool allDigits(const QByteArray& text);
// `value` in decimal, zeros in front up to `width` digits.
QByteArray digits(std::int64_t value, int width);

} // namespace kivo::rxemu
