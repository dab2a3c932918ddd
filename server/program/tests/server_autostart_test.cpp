/*
 * Checks the autostart entry that makes the desktop start the server at login. Program paths
 * holding blanks, shell characters, percent signs, quotes, backslashes, new lines or non-ASCII
 * text must come back unchanged from the entry's Exec line and must not add lines to it. The tests
 * write the entry under the test's home folder, check it with desktop-file-validate, and count it
 * as enabled only when the desktop would run it. They also delete it and expect an error when the
 * autostart folder cannot be made.
 */
#include "server/program/server_autostart.h"

#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using kivo::server::TServerAutostart;

namespace {

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty, so a missing entry shows up as an empty
    // comparison.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What desktop-file-validate says of an entry; empty when it finds nothing wrong.
QString validate(const QString& path)
{
    // Runs the freedesktop validator as a separate process, so the check follows the desktop's own
    // rules.
    QProcess p;
    p.start(QStringLiteral("desktop-file-validate"), {path});
    // This is also false when the tool cannot be started. The returned text is then non-empty and
    // the test fails rather than passing unchecked.
    if (!p.waitForFinished(10000))
        return QStringLiteral("desktop-file-validate did not run");
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    // Output is returned only on a non-zero exit code, since the tool may print hints for an entry
    // it still accepts.
    return p.exitCode() == 0 ? QString() : out;
}

} // namespace

TEST(ServerAutostart, ProgramPathsComeBackFromTheExecLineWhateverTheyHold)
{
    struct Case {
        const char* what;
        QString program;
        QString execLine; // as written in the file; empty: not checked
    };
    // Inside quotes a dollar, backquote, quote or backslash takes a backslash, and the file's own
    // string escaping doubles that backslash. So "$" appears as \\$ in the file. A percent sign is
    // doubled so "%u" is not read as a field code.
    const Case cases[] = {
        {"a plain path", "/usr/bin/kivo4server", "Exec=/usr/bin/kivo4server --hidden"},
        {"a blank", "/home/ann/Kivo 4/kivo4server", "Exec=\"/home/ann/Kivo 4/kivo4server\" --hidden"},
        {"a dollar and a backquote", "/opt/$HOME/`id`/kivo4server", "Exec=\"/opt/\\\\$HOME/\\\\`id\\\\`/kivo4server\" --hidden"},
        {"a double quote", "/opt/say \"hi\"/kivo4server", ""},
        {"a backslash", "/opt/back\\slash/kivo4server", ""},
        {"a percent sign (a field code otherwise)", "/opt/100%u/kivo4server", "Exec=/opt/100%%u/kivo4server --hidden"},
        {"a semicolon and an ampersand", "/opt/a;b&c/kivo4server", ""},
        {"a new line", "/opt/two\nlines/kivo4server", ""},
        {"non-ASCII", "/home/jürgen/Empfänger/kivo4server", ""},
    };
    for (const Case& c : cases) {
        const QByteArray text = TServerAutostart::EntryText(c.program, {"--hidden"});
        EXPECT_EQ(TServerAutostart::ExecOf(text), (QStringList{c.program, "--hidden"})) << c.what << "\n" << text.toStdString();
        if (!c.execLine.isEmpty()) {
            EXPECT_TRUE(QString::fromUtf8(text).contains(c.execLine + "\n")) << c.what << "\n" << text.toStdString();
        }
        // A new line in the path must be escaped, not written out, or it could start a second key
        // line.
        EXPECT_EQ(text.count("\nExec="), 1) << c.what << ": the path cannot add lines";
    }
}

TEST(ServerAutostart, TheEntryIsWrittenReadBackAndDeleted)
{
    // The fresh home of the test: ~/.config/autostart, or $XDG_CONFIG_HOME/autostart.
    const QString path = TServerAutostart::EntryPath();
    EXPECT_TRUE(path.endsWith("/autostart/kivo4server.desktop")) << path.toStdString();
    EXPECT_TRUE(path.startsWith(kivo::test::homeFolder())) << path.toStdString();
    EXPECT_FALSE(TServerAutostart::Enabled());
    // Deleting an entry that does not exist is no error.
    EXPECT_NO_THROW(TServerAutostart::Disable()) << "nothing to delete is no error";

    const QString program = "/home/ann/Kivo 4/kivo4server";
    TServerAutostart::Enable(program, {"--hidden"});
    EXPECT_TRUE(TServerAutostart::Enabled());
    const QByteArray text = readFile(path);
    EXPECT_EQ(TServerAutostart::ExecOf(text), (QStringList{program, "--hidden"}));
    // Validation runs on the file as written, with the quoted path that holds a blank.
    EXPECT_EQ(validate(path), QString()) << text.toStdString();

    // An entry the desktop would not run does not count.
    for (const QByteArray& off : {QByteArray("Hidden=true\n"), QByteArray("X-GNOME-Autostart-enabled=false\n")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.left(text.indexOf("X-GNOME")) + off);
        f.close();
        EXPECT_FALSE(TServerAutostart::Enabled()) << off.toStdString();
    }

    // Enable with no arguments overwrites the edited entry. Disable then removes the file itself.
    TServerAutostart::Enable(program);
    TServerAutostart::Disable();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(TServerAutostart::Enabled());
}

TEST(ServerAutostart, AnEntryThatCannotBeWrittenIsAnError)
{
    // The autostart folder is a file.
    const QString folder = QFileInfo(TServerAutostart::EntryPath()).absolutePath();
    // The parent folder must exist so a plain file can be created where the autostart folder would
    // go. Making that folder then fails.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(TServerAutostart::Enable("/usr/bin/kivo4server"), kivo::InOutError);
    EXPECT_FALSE(TServerAutostart::Enabled());
}

TEST(ServerAutostart, TheInstalledMenuEntryIsValid)
{
    // The menu entry installed with the program is checked with the same validator as the
    // generated one.
    EXPECT_EQ(validate(QStringLiteral(KIVO_SERVER_DESKTOP_FILE)), QString());
}
