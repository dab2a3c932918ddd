#pragma once

// "Load at Startup" of the radio server: an XDG autostart entry, kivo4server.desktop in the
// user's autostart folder ($XDG_CONFIG_HOME/autostart, ~/.config/autostart without it), which
// the desktop runs at log-on. Whether autostart is on is read back from that file, so the
// check mark tells the truth at every start.

#include <QString>
#include <QStringList>

namespace kivo::server {

class TServerAutostart {
public:
    // The entry's file.
    static QString EntryPath();
    // True when the entry exists and the desktop would run it (not Hidden, not disabled).
    static bool Enabled();
    // Writes the entry running `program` with `arguments` (a program path with blanks, quotes or
    // dollars is quoted as the desktop entry format asks). Raises kivo::InOutError when the file
    // cannot be written.
    static void Enable(const QString& program, const QStringList& arguments = {});
    // Deletes the entry; raises kivo::InOutError when it exists and cannot be deleted.
    static void Disable();

    // The entry's text.
    static QByteArray EntryText(const QString& program, const QStringList& arguments);
    // One argument of an Exec line: as it is when it needs no quoting, else in double quotes
    // with `"`, `` ` ``, `$` and `\` escaped; `%` doubled (field codes); then escaped once more
    // as a desktop entry's string value.
    static QString ExecArgument(const QString& argument);
    // The arguments of an entry's Exec line, quoting and escapes undone; empty when the entry
    // has none or it cannot be read.
    static QStringList ExecOf(const QByteArray& entryText);
};

} // namespace kivo::server
