#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;
class QWidget;

#include <cstddef>
#include <initializer_list>
#include <functional>
#include <string>
#include <string_view>

// Helpers shared by every test program of the suite.
namespace kivo::test {

// The folder of the test's own HOME; every test case gets a fresh one, so no test reads or
// writes the user's files or another test's. XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME
// and XDG_RUNTIME_DIR lie below it.
QString homeFolder();

// The environment a test program of the build tree runs in, where the caller gave none: the
// offscreen platform, KIVO_PROGRAM_FOLDER and KIVO_SOURCE_DIR naming the build tree.
void useBuildTreeEnvironment();

// Makes `home` the HOME of this process, with its XDG folders below it (made when missing), and
// points QSettings at it; before Qt reads any of them.
void setFolderEnvironment(const QString& home);

// The build tree's program folder (where kivo4, the plug-ins and kivo4dsx are built).
QString programFolder();

// The top of the source tree, for fixtures kept beside the tests.
QString sourceFolder();

// Bytes given by their values, for binary protocols: bytesOf({'X', 39, 16, 13}).
QByteArray bytesOf(std::initializer_list<int> values);

// A deadline for waiting on something that is sure to come: generous, so that a machine busy
// with other work passes too; a wait ends as soon as its condition holds.
inline constexpr int kGenerousWaitMs = 30000;

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = kGenerousWaitMs);

// Runs the application's event loop (QCoreApplication::exec, as a program's main does) and ends
// it the way a program ends (QCoreApplication::quit) as soon as pred() holds, or after
// timeoutMs; returns whether pred() held. What waits for the application's end
// (aboutToQuit) runs before this returns.
bool endApplicationWhen(const std::function<bool()>& pred, int timeoutMs = kGenerousWaitMs);

// Runs the program `name` of the build tree's program folder (kivo4regsvr ...) with `arguments`,
// its output passed on, and waits for its end: its exit status, or -1 when it did not end
// normally within a minute.
int runBuiltProgram(const QString& name, const QStringList& arguments);

// Ends a program that a test started: asks it to end, and kills it when it has not after ten
// seconds.
void endProgram(QProcess& program);

// True once `program` has ended, waiting up to `timeoutMs` for it. QProcess::waitForFinished
// answers false for a program whose end the event loop has already taken in, which a test that
// waited on something else meanwhile cannot rule out.
bool hasEnded(QProcess& program, int timeoutMs = kGenerousWaitMs);

// Writes a shell script with the lines `body` to `path` (its folder made) and makes it
// executable: a stand-in for a program the code under test runs. Returns `path`.
QString writeScript(const QString& path, const QByteArray& body);

// Whether the process `pid` runs no more: gone, or a zombie that nobody has reaped yet. For a
// program that a test did not start itself (a child of a program under test).
bool processGone(long long pid);

// The bytes of the file `path`, or "<unreadable>" when it cannot be read.
QByteArray fileContents(const QString& path);
// The permission bits of `path` (0 when it is not there).
unsigned fileMode(const QString& path);

// While it lives, no file of this process may grow past `bytes` (RLIMIT_FSIZE, SIGXFSZ
// ignored): a write beyond fails as on a full disk, for the superuser too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    unsigned long long old_ = 0;
    bool ok_ = false;
};

// While it lives, nobody may make or remove a file in the folder `path`, the superuser
// included (an immutable folder for the superuser, no write permission for anyone else).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ok() const { return ok_; }

private:
    QByteArray path_;
    bool ok_ = false;
};

// While it lives, a file system of its own of `kilobytes` (a tmpfs, made the user's alone) is
// mounted on the folder `path` (made when missing), so that a test can leave a few kilobytes
// free on it: a disk nearly full, where a write succeeds in part and then fails. Mounting needs
// the superuser (or a mount namespace of its own); ok() is false and whyNot() tells why where
// it is not allowed, and the test then skips.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& path, unsigned kilobytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool ok() const { return ok_; }
    const QString& whyNot() const { return whyNot_; }

    // The file or folder `name` on the file system.
    QString path(const QString& name) const;
    // Fills the file system with a file of its own until exactly `kilobytes` stay free; false
    // when it cannot (less than that is free already).
    bool leaveFree(unsigned kilobytes);
    // Removes that file: the room it took is free again.
    bool removeFiller();
    // The kilobytes free now.
    unsigned long long freeKilobytes() const;

private:
    QByteArray path_;
    bool ok_ = false;
    QString whyNot_;
};

// While it lives, a file system whose sync fails for real is mounted on the folder `path`: an
// ext2 file system in an image far larger than the tmpfs that holds it, so that writes are
// taken into the page cache but fsync() fails once their blocks cannot be stored (as on a
// thin-provisioned or failing disk). Needs the superuser and a free loop device; ok() and
// whyNot() as for SmallFileSystem.
class UnsyncableFileSystem {
public:
    explicit UnsyncableFileSystem(const QString& path);
    ~UnsyncableFileSystem();
    UnsyncableFileSystem(const UnsyncableFileSystem&) = delete;
    UnsyncableFileSystem& operator=(const UnsyncableFileSystem&) = delete;
    bool ok() const { return ok_; }
    const QString& whyNot() const { return whyNot_; }

private:
    QByteArray path_;
    QByteArray backing_;
    bool mounted_ = false;
    bool ok_ = false;
    QString whyNot_;
};

// How the sqlite3 tool opens a database file.
enum class SqliteOpen { ReadWrite, ReadOnly };

// The sqlite3 tool's answer to `command` on the database file `file` ("|" between values, one
// row a line, trimmed). A tool that cannot be run, does not end within a minute or ends with an
// error fails the calling test with the tool's own message, and the answer is "failed: " and
// that message.
QString sqliteTool(const QString& file, const QString& command, SqliteOpen open = SqliteOpen::ReadWrite);

// Keeps a picture of `widget` for a person to look at, when KIVO_SCREENSHOT_DIR (or
// KIVO_SCREENSHOTS) names a folder: pending events are handled first, the folder is made, and
// the picture is saved there as `name` (".png" added when it has no suffix). False only when a
// picture was wanted and could not be saved.
bool screenshot(QWidget& widget, const QString& name);

// A readable name for case `index` of a table of parameterised cases, made from a text that
// tells the case ("Radio 1" -> "3_Radio_1"): GoogleTest takes letters, digits and '_' only, and
// the number keeps two texts that differ only in other characters apart.
std::string caseName(std::size_t index, std::string_view text);

} // namespace kivo::test
