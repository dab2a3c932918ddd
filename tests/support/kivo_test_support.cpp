/*
 * Gives the test programs their shared ground: HOME and the XDG folders pointed at throw-away
 * folders, a list of steps run on each fresh home, waits that keep the event loop turning, the
 * running and ending of child programs and of the sqlite3 tool, and guards that lower the file
 * size limit, make a folder read-only or mount a tiny or unsyncable file system.
 * setFolderEnvironment has to come before anything reads those paths, and the fresh-home steps run
 * after it on each new home. Most guards undo in their destructors only what their constructors
 * managed, as recorded in ok_ or mounted_.
 */
#include "tests/support/kivo_test_support.h"
#include "tests/support/fresh_home.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <QFile>
#include <QSettings>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kivo::test {

QString homeFolder()
{
    // Read from the environment, so it is whatever home the latest setFolderEnvironment call set,
    // which is the current test case's own.
    return qEnvironmentVariable("HOME");
}

void useBuildTreeEnvironment()
{
    // Only unset variables are filled in, so ctest or a developer's shell can still choose another
    // platform or tree; the fallbacks are compiled-in values.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KIVO_PROGRAM_FOLDER"))
        qputenv("KIVO_PROGRAM_FOLDER", KIVO_BUILD_PROGRAM_FOLDER);
    if (qEnvironmentVariableIsEmpty("KIVO_SOURCE_DIR"))
        qputenv("KIVO_SOURCE_DIR", KIVO_BUILD_SOURCE_DIR);
}

void setFolderEnvironment(const QString& home)
{
    const QString config = home + "/.config";
    const QString data = home + "/.local/share";
    const QString cache = home + "/.cache";
    const QString runtime = home + "/runtime";
    for (const QString& dir : {config, data, cache, runtime})
        QDir().mkpath(dir);
    // The XDG rules want the runtime folder to be its owner's alone (0700), and Qt warns about one
    // that is not.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // QSettings keeps the user-scope folder it found first; point it at this HOME.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    // Both formats are pointed at the new folder, so settings land under this home whichever
    // format a QSettings uses.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
}

namespace {

std::vector<std::function<void()>>& freshHomeSteps()
{
    // A function-local static is built on first use, so steps registered from other files' static
    // initialisers find the vector ready whatever the order of initialisation.
    static std::vector<std::function<void()>> steps;
    return steps;
}

} // namespace

void addFreshHomeStep(std::function<void()> step)
{
    // Steps are not checked for duplicates: one added twice runs twice, in the order they were
    // added.
    freshHomeSteps().push_back(std::move(step));
}

void runFreshHomeSteps()
{
    for (const auto& step : freshHomeSteps())
        step();
}

QString programFolder()
{
    return qEnvironmentVariable("KIVO_PROGRAM_FOLDER");
}

QString sourceFolder()
{
    return qEnvironmentVariable("KIVO_SOURCE_DIR");
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray b;
    // Each value is cut to a char: 39 gives 0x27, 256 gives 0x00 and -1 gives 0xFF.
    b.reserve(static_cast<qsizetype>(values.size()));
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // Past the deadline the condition is asked once more, so the answer is the condition's own
        // state at the end and not just a timeout.
        if (deadline.hasExpired())
            return pred();
        // Events are handled for up to 10 ms, then a short wait, so the loop neither spins nor
        // starves timers and sockets.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

int runBuiltProgram(const QString& name, const QStringList& arguments)
{
    QProcess p;
    // The child writes into the test's own output, so its messages show up in the test log.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programFolder() + u'/' + name, arguments);
    if (!p.waitForFinished(60000))
        return -1;
    // A crash or a kill counts as -1, which no normal exit code (0 to 255) can be.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool hasEnded(QProcess& program, int timeoutMs)
{
    // The state is checked first because waitForFinished answers false for a program that has
    // already ended.
    return program.state() == QProcess::NotRunning || program.waitForFinished(timeoutMs);
}

bool endApplicationWhen(const std::function<bool()>& pred, int timeoutMs)
{
    // held and the timers live on this stack frame, and the lambdas capture them by reference;
    // both timers stop when the function returns.
    bool held = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pred()) {
            held = true;
            // quit only ends the exec below; the deadline timer's quit leaves held false, so a
            // timeout returns false.
            QCoreApplication::quit();
        }
    });
    poll.start(20);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::quit(); });
    deadline.start(timeoutMs);
    QCoreApplication::exec();
    return held;
}

QString writeScript(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // EXPECT rather than ASSERT, so a failed open marks the test failed but the path is still
    // returned.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    // The shebang line goes first, so body starts on the script's second line.
    f.write("#!/bin/sh\n" + body);
    f.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

bool processGone(long long pid)
{
    // Signal 0 only probes; any failure of kill, a refused permission included, counts as gone.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return true;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A zombie still answers kill, so its /proc state line tells it apart; a status file that
    // cannot be read counts as still running.
    return status.open(QIODevice::ReadOnly) && status.readAll().contains("State:\tZ");
}

void endProgram(QProcess& program)
{
    // terminate sends SIGTERM; after ten seconds SIGKILL follows, and the last wait reaps the
    // process.
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    program.waitForFinished();
}

QString sqliteTool(const QString& file, const QString& command, SqliteOpen open)
{
    // The command goes as one argument after the file; -readonly is added only for
    // SqliteOpen::ReadOnly.
    QStringList arguments{QStringLiteral("-batch")};
    if (open == SqliteOpen::ReadOnly)
        arguments << QStringLiteral("-readonly");
    arguments << file << command;
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), arguments);
    QString failure;
    // A null failure means success; the checks run in order: did it start, did it end, did it exit
    // with 0.
    if (!tool.waitForStarted(kGenerousWaitMs))
        failure = tool.errorString();
    else if (!tool.waitForFinished(60000))
        failure = QStringLiteral("no end within a minute");
    else if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        failure = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    // Only the timeout path can leave the tool running; it is killed and reaped before the result
    // is read.
    if (tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished();
    }
    if (!failure.isNull()) {
        // The failure is not fatal and is also returned, so a caller comparing the answer sees a
        // mismatch as well.
        ADD_FAILURE() << "sqlite3 " << qPrintable(file) << " \"" << qPrintable(command) << "\": " << qPrintable(failure);
        return QStringLiteral("failed: ") + failure;
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

bool screenshot(QWidget& widget, const QString& name)
{
    QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = qEnvironmentVariable("KIVO_SCREENSHOTS");
    // With neither variable set, nothing is grabbed and the call succeeds.
    if (folder.isEmpty())
        return true;
    QCoreApplication::processEvents();
    if (!QDir().mkpath(folder))
        return false;
    // "main" becomes "main.png" and "main.jpg" stays as it is; the save chooses the image format
    // from the suffix.
    const QString file = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".png") : name;
    return widget.grab().save(QDir(folder).filePath(file));
}

std::string caseName(std::size_t index, std::string_view text)
{
    // caseName(3, "Radio 1") goes "3_", then "3_Radio", the space adds '_' and "1" follows, giving
    // "3_Radio_1"; a run of other characters becomes a single '_'.
    std::string name = std::to_string(index) + '_';
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain)
            name += c;
        else if (name.back() != '_')
            name += '_';
    }
    // Only truly empty text gets "empty": text made only of punctuation gives just "N_".
    if (text.empty())
        name += "empty";
    return name;
}

QByteArray fileContents(const QString& path)
{
    QFile f(path);
    // The marker text stands in for the bytes, so a failed comparison shows why nothing matched.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

unsigned fileMode(const QString& path)
{
    struct stat st {};
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type; stat
    // follows symbolic links.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
    // Without this, a write past the limit would kill the process with SIGXFSZ; ignored, it fails
    // with EFBIG. The ignore stays in place after the guard ends.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    // Only the soft limit changes and the hard one stays, so the old soft value can be set back
    // later without privilege.
    old_ = limit.rlim_cur;
    limit.rlim_cur = rlim_t(bytes);
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit {};
    if (ok_ && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = rlim_t(old_);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
}

namespace {

// Sets or clears the immutable flag of the folder `path`.
bool setImmutable(const QByteArray& path, bool on)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read, changed and written back, so the folder's other attribute flags are
    // kept.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString& path)
    : path_(QFile::encodeName(path))
{
    // The superuser passes permission bits, so for it only the immutable flag keeps the folder
    // unchanged; anyone else gets mode 0555.
    ok_ = ::geteuid() == 0 ? setImmutable(path_, true) : ::chmod(path_.constData(), 0555) == 0;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (!ok_)
        return;
    if (::geteuid() == 0)
        setImmutable(path_, false);
    else
        ::chmod(path_.constData(), 0755);
}

namespace {

// Runs `program` with `arguments` to its end (a minute at most); empty when it succeeded, else
// what went wrong with its own words.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    // Both output streams are merged, so the failure message holds everything the tool printed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(60000))
        return program + QStringLiteral(" cannot be run: ") + p.errorString();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return program + QStringLiteral(" did not end within a minute");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed();
    return {};
}

// Mounts a tmpfs of `kilobytes` on `path`, the user's alone; empty when it was mounted.
QString mountTmpfs(const QByteArray& path, unsigned kilobytes)
{
    if (!QDir().mkpath(QFile::decodeName(path)))
        return QStringLiteral("cannot make the folder %1").arg(QFile::decodeName(path));
    // For 64 kilobytes the options read "size=64k,mode=0700", so the mount's root belongs to its
    // owner alone.
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
    if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        return QStringLiteral("a file system cannot be mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

const char* const kFillerName = "/.kivo-test-filler";

} // namespace

SmallFileSystem::SmallFileSystem(const QString& path, unsigned kilobytes)
    : path_(QFile::encodeName(path))
{
    whyNot_ = mountTmpfs(path_, kilobytes);
    ok_ = whyNot_.isEmpty();
}

SmallFileSystem::~SmallFileSystem()
{
    if (ok_)
        ::umount2(path_.constData(), MNT_DETACH);
}

unsigned long long SmallFileSystem::freeKilobytes() const
{
    struct statvfs st {};
    if (::statvfs(path_.constData(), &st) != 0)
        return 0;
    // Blocks free to an unprivileged user times the block size: 30 blocks of 4096 bytes give 120.
    // A failed statvfs gives 0, which stops leaveFree's loop.
    return (unsigned long long)st.f_bavail * st.f_frsize / 1024;
}

QString SmallFileSystem::path(const QString& name) const
{
    return QFile::decodeName(path_) + u'/' + name;
}

bool SmallFileSystem::removeFiller()
{
    // False also when there is no filler file.
    return ::unlink((path_ + kFillerName).constData()) == 0;
}

bool SmallFileSystem::leaveFree(unsigned kilobytes)
{
    if (!ok_)
        return false;
    // O_APPEND makes repeated calls grow the same filler file.
    const int fd = ::open((path_ + kFillerName).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(1024, 'f');
    bool ok = true;
    // A tmpfs counts its room in pages (4 KB on common machines): with 12 KB free and a target of
    // 10, one 1 KB write takes a whole page, 8 KB are left, and the call returns false because 8
    // is not 10.
    for (unsigned long long free = freeKilobytes(); ok && free > kilobytes; free = freeKilobytes())
        ok = ::write(fd, block.constData(), size_t(block.size())) == block.size();
    ::close(fd);
    return ok && freeKilobytes() == kilobytes;
}

UnsyncableFileSystem::UnsyncableFileSystem(const QString& path)
    : path_(QFile::encodeName(path))
    , backing_(QFile::encodeName(path) + ".backing")
{
    // The image's own blocks take about 60 KB of the tmpfs: some 100 KB are left for the
    // blocks of what is written, and the image offers megabytes.
    whyNot_ = mountTmpfs(backing_, 160);
    if (!whyNot_.isEmpty())
        return;
    const QString image = QFile::decodeName(backing_) + QStringLiteral("/disk.img");
    {
        QFile f(image);
        // Resizing makes a sparse file that takes no tmpfs room until it is written; the scope
        // closes the file before mkfs opens it.
        if (!f.open(QIODevice::WriteOnly) || !f.resize(8 * 1024 * 1024)) {
            whyNot_ = QStringLiteral("cannot make the image: ") + f.errorString();
            return;
        }
    }
    // -F lets mkfs work on a plain file and -q keeps it quiet.
    whyNot_ = runTool(QStringLiteral("mkfs.ext2"), {QStringLiteral("-q"), QStringLiteral("-F"), image});
    if (!whyNot_.isEmpty())
        return;
    if (!QDir().mkpath(QFile::decodeName(path_))) {
        whyNot_ = QStringLiteral("cannot make the folder ") + QFile::decodeName(path_);
        return;
    }
    // A loop device that goes when the file system is unmounted.
    whyNot_ = runTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, QFile::decodeName(path_)});
    // mounted_ is kept apart from ok_, so a failed chmod still leads to the unmount.
    mounted_ = whyNot_.isEmpty();
    ok_ = mounted_ && ::chmod(path_.constData(), 0700) == 0;
}

UnsyncableFileSystem::~UnsyncableFileSystem()
{
    // The loop mount goes first; the backing tmpfs is then detached without a check, which also
    // covers a constructor that stopped after mounting it.
    if (mounted_)
        runTool(QStringLiteral("umount"), {QFile::decodeName(path_)});
    ::umount2(backing_.constData(), MNT_DETACH);
}

} // namespace kivo::test
