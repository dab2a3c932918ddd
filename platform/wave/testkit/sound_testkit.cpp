#include "platform/wave/testkit/sound_testkit.h"

#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace kivo::test {

int soundThreadCount()
{
    int n = 0;
    for (const QString& t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/comm").arg(t));
        if (f.open(QIODevice::ReadOnly) && f.readAll().startsWith("kivo-wave"))
            ++n;
    }
    return n;
}

bool runSox(const QStringList& args, QString* output)
{
    QProcess p;
    p.start(QStringLiteral("sox"), args);
    if (!p.waitForFinished(30000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double bandLevelDb(const QString& file, int fromHz, int toHz, double fromSecond, double seconds, QString* soxOutput)
{
    QStringList args{file, QStringLiteral("-n")};
    if (seconds > 0)
        args << QStringLiteral("trim") << QString::number(fromSecond) << QString::number(seconds);
    args << QStringLiteral("sinc") << QStringLiteral("%1-%2").arg(fromHz).arg(toHz) << QStringLiteral("stat");
    QString text;
    const bool ok = runSox(args, &text);
    if (soxOutput)
        *soxOutput = text;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("RMS\\s+amplitude:\\s*([0-9.]+)")).match(text);
    if (!ok || !m.hasMatch())
        return -180.0;
    return 20 * std::log10(std::max(m.captured(1).toDouble(), 1e-9));
}

void writeAsoundrc(const QList<FileDevice>& devices)
{
    QString text;
    for (const FileDevice& d : devices) {
        text += QStringLiteral("pcm.%1 {\n    type file\n    slave.pcm \"%2\"\n    file \"%3\"\n")
                    .arg(d.name, d.slave, d.output);
        if (!d.input.isEmpty())
            text += QStringLiteral("    infile \"%1\"\n").arg(d.input);
        text += QStringLiteral("    format \"%1\"\n    hint { show on description \"Test device %2\" }\n}\n")
                    .arg(d.wav ? QStringLiteral("wav") : QStringLiteral("raw"), d.name);
    }
    QFile file(QDir(homeFolder()).filePath(QStringLiteral(".asoundrc")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

SoundServer::SoundServer()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", homeFolder());
    socket_ = QDir(runtime).filePath(QStringLiteral("kivo-pulse.sock"));
}

SoundServer::~SoundServer()
{
    if (running())
        endProgram(process_);
    qunsetenv("PULSE_SERVER");
}

bool SoundServer::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    QFile::remove(socket_);
    // Off the session bus: servers of tests that run side by side would claim the same name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=false"),
                             QStringLiteral("--disallow-module-loading=no"), QStringLiteral("--log-target=stderr"),
                             QStringLiteral("-L"),
                             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket_),
                             QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=kivo_null rate=11025"),
                             QStringLiteral("-L"), QStringLiteral("module-always-sink")});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("pulseaudio did not start: ") + process_.errorString();
        return false;
    }
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket_).toLocal8Bit());
    for (int i = 0; i < 300; ++i) { // 15 s: a loaded machine starts it slowly
        if (QFile::exists(socket_) && !pactl({QStringLiteral("info")}).isEmpty())
            return true;
        if (process_.state() != QProcess::Running)
            break;
        QThread::msleep(50);
    }
    error_ = QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(process_.readAll());
    return false;
}

void SoundServer::kill()
{
    if (running()) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool SoundServer::running() const
{
    return process_.state() == QProcess::Running;
}

QString SoundServer::pactl(const QStringList& args) const
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace kivo::test
