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

#include <csignal>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kivo::test {

QString homeFolder()
{
    return qEnvironmentVariable("HOME");
}

void useBuildTreeEnvironment()
{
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
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // QSettings keeps the user-scope folder it found first; point it at this HOME.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
}

namespace {

std::vector<std::function<void()>>& freshHomeSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

} // namespace

void addFreshHomeStep(std::function<void()> step)
{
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
    b.reserve(static_cast<qsizetype>(values.size()));
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

int runBuiltProgram(const QString& name, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programFolder() + u'/' + name, arguments);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool hasEnded(QProcess& program, int timeoutMs)
{
    return program.state() == QProcess::NotRunning || program.waitForFinished(timeoutMs);
}

bool endApplicationWhen(const std::function<bool()>& pred, int timeoutMs)
{
    bool held = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pred()) {
            held = true;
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
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write("#!/bin/sh\n" + body);
    f.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

bool processGone(long long pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return true;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return status.open(QIODevice::ReadOnly) && status.readAll().contains("State:\tZ");
}

void endProgram(QProcess& program)
{
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    program.waitForFinished();
}

QString sqliteTool(const QString& file, const QString& command, SqliteOpen open)
{
    QStringList arguments{QStringLiteral("-batch")};
    if (open == SqliteOpen::ReadOnly)
        arguments << QStringLiteral("-readonly");
    arguments << file << command;
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), arguments);
    QString failure;
    if (!tool.waitForStarted(kGenerousWaitMs))
        failure = tool.errorString();
    else if (!tool.waitForFinished(60000))
        failure = QStringLiteral("no end within a minute");
    else if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        failure = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    if (tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished();
    }
    if (!failure.isNull()) {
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
    if (folder.isEmpty())
        return true;
    QCoreApplication::processEvents();
    if (!QDir().mkpath(folder))
        return false;
    const QString file = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".png") : name;
    return widget.grab().save(QDir(folder).filePath(file));
}

std::string caseName(std::size_t index, std::string_view text)
{
    std::string name = std::to_string(index) + '_';
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain)
            name += c;
        else if (name.back() != '_')
            name += '_';
    }
    if (text.empty())
        name += "empty";
    return name;
}

QByteArray fileContents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

unsigned fileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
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

} // namespace kivo::test
