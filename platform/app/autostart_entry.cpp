/*
 * Writes, reads back and deletes an XDG autostart desktop entry for one program. Writing builds
 * the Exec line argument by argument through execArgument (percent doubling, quoting, then string
 * escapes) and writes the text after making the folder private. Reading goes the other way:
 * valueOf finds a key in the [Desktop Entry] group, unescapeValue undoes the string escapes, and
 * execOf splits, unquotes and halves the percent signs. enabled requires a readable file, Hidden
 * not true, the GNOME enabled key not false and a non-empty Exec.
 */
#include "platform/app/autostart_entry.h"

#include "platform/app/file_writer.h"
#include "platform/app/user_folder.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kivo {

namespace {

// Characters that make an Exec argument need quotes.
bool needsQuotes(const QString& argument)
{
    // An empty argument must be quoted, else it would vanish when execOf splits the line on
    // blanks.
    if (argument.isEmpty())
        return true;
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // Any control character below 0x20 forces quotes too.
    for (QChar c : argument)
        if (reserved.contains(c) || c.unicode() < 0x20)
            return true;
    return false;
}

// A string value's escapes: "\\", "\s", "\n", "\t", "\r".
QString escapeValue(const QString& text)
{
    // Spaces are left as they are here, though unescapeValue also reads \s back as a space.
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeValue(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone backslash at the end of the text is kept as it is.
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // An unknown escape keeps only its second character, so \q gives q.
        switch (text[++i].unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += text[i];
        }
    }
    return out;
}

} // namespace

AutostartEntry::AutostartEntry(QString fileName, QString name, QString comment)
    : fileName_(std::move(fileName))
    , name_(std::move(name))
    , comment_(std::move(comment))
{
}

QString AutostartEntry::valueOf(const QByteArray& entryText, const QString& key)
{
    bool inGroup = false;
    // Lines are trimmed before matching, and any other group heading ends the match, so an Exec
    // under a [Desktop Action] group is ignored.
    for (const QByteArray& raw : entryText.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 skips lines that begin with '='; the first match wins, and a key with a locale
        // suffix such as Name[xx] does not match Name.
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

QString AutostartEntry::path() const
{
    // $XDG_CONFIG_HOME, else ~/.config.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/") + fileName_);
}

bool AutostartEntry::enabled() const
{
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.readAll();
    // A file that cannot be opened counts as disabled, and so does one whose Exec yields no
    // arguments.
    return valueOf(text, QStringLiteral("Hidden")) != QLatin1String("true")
        && valueOf(text, QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false")
        && !execOf(text).isEmpty();
}

QString AutostartEntry::execArgument(const QString& argument)
{
    QString arg = argument;
    // Percent is doubled before quoting, so 50% becomes 50%%; needsQuotes checks the undoubled
    // argument, which gives the same answer since % is not in its reserved set.
    arg.replace(QLatin1Char('%'), QLatin1String("%%"));
    if (needsQuotes(argument)) {
        QString quoted = QStringLiteral("\"");
        for (QChar c : arg) {
            // Inside the quotes these four characters get a backslash, so a$b becomes "a\$b".
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = quoted + QLatin1Char('"');
    }
    // The string escapes double that backslash again: a$b is stored as "a\\$b", and execOf undoes
    // both layers back to a$b.
    return escapeValue(arg);
}

QByteArray AutostartEntry::text(const QString& program, const QStringList& arguments) const
{
    // The program is quoted and escaped the same way as each argument.
    QStringList exec {execArgument(program)};
    for (const QString& a : arguments)
        exec << execArgument(a);
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n");
    text += QStringLiteral("Name=") + escapeValue(name_) + QLatin1Char('\n');
    text += QStringLiteral("Comment=") + escapeValue(comment_) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + exec.join(QLatin1Char(' ')) + QLatin1Char('\n');
    text += QStringLiteral("Icon=kivo4\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

QStringList AutostartEntry::execOf(const QByteArray& entryText)
{
    const QString exec = unescapeValue(valueOf(entryText, QStringLiteral("Exec")));
    QStringList args;
    QString current;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally; a backslash at the
            // very end is kept.
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                current += exec[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            // A quote also starts an argument, so "" yields an empty one, and a quote inside a
            // word joins both parts: ab"c d" gives the single argument abc d.
            quoted = inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args << current;
    // Percent halving comes last, after unquoting, undoing the doubling that execArgument does
    // first.
    for (QString& a : args)
        a.replace(QLatin1String("%%"), QLatin1String("%"));
    return args;
}

void AutostartEntry::enable(const QString& program, const QStringList& arguments) const
{
    const QString path = this->path();
    // "~/.config/autostart" holds commands run at every log-in: a folder made here is the
    // user's alone, whatever the umask.
    if (!makePrivateFolder(QFileInfo(path).absolutePath()))
        throw InOutError(QStringLiteral("Cannot create the autostart folder of %1").arg(path));
    FileWriteError error;
    if (!writeFile(path, text(program, arguments), &error))
        throw InOutError(error.text);
}

void AutostartEntry::disable() const
{
    const QString path = this->path();
    // A missing file is no error, so disabling twice succeeds.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw InOutError(QStringLiteral("Cannot delete %1").arg(path));
}

} // namespace kivo
