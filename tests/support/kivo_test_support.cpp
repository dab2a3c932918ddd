#include "tests/support/kivo_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QProcess>
#include <QTest>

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

void endProgram(QProcess& program)
{
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    program.waitForFinished();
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

} // namespace kivo::test
