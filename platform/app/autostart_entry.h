#pragma once

// A program's "start at log-on" choice as an XDG autostart entry: a desktop entry file in the
// user's autostart folder ($XDG_CONFIG_HOME/autostart, ~/.config/autostart without it), which
// the desktop runs at log-on. Whether autostart is on is read back from that file, so a check
// mark tells the truth at every start.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kivo {

class AutostartEntry {
public:
    // `fileName` is the entry's file name ("kivo4net.desktop"); `name` and `comment` are what
    // the desktop's session settings show.
    AutostartEntry(QString fileName, QString name, QString comment);

    // The entry's file.
    QString path() const;
    // True when the entry exists and the desktop would run it (not Hidden, not disabled).
    bool enabled() const;
    // Writes the entry running `program` with `arguments` (a program path with blanks, quotes or
    // dollars is quoted as the desktop entry format asks), at once, the file (and any folder made
    // for it) the user's alone. Raises kivo::InOutError when the file cannot be written.
    void enable(const QString& program, const QStringList& arguments = {}) const;
    // Deletes the entry; raises kivo::InOutError when it exists and cannot be deleted.
    void disable() const;

    // The entry's text.
    QByteArray text(const QString& program, const QStringList& arguments) const;

    // One argument of an Exec line: as it is when it needs no quoting, else in double quotes
    // with `"`, `` ` ``, `$` and `\` escaped; `%` doubled (field codes); then escaped once more
    // as a desktop entry's string value.
    static QString execArgument(const QString& argument);
    // The arguments of an entry's Exec line, quoting and escapes undone; empty when the entry
    // has none or it cannot be read.
    static QStringList execOf(const QByteArray& entryText);
    // The value of `key` in the entry's "[Desktop Entry]" group; null when missing.
    static QString valueOf(const QByteArray& entryText, const QString& key);

private:
    QString fileName_;
    QString name_;
    QString comment_;
};

} // namespace kivo
