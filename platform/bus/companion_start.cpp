#include "platform/bus/companion_start.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <signal.h>

#include <cerrno>
#include <utility>

namespace kivo::bus {

namespace {

constexpr int kPollMs = 100;

bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

CompanionStart::CompanionStart(QString service, QString program, QStringList arguments, QObject* parent)
    : QObject(parent)
    , service_(std::move(service))
    , program_(std::move(program))
    , arguments_(std::move(arguments))
{
}

CompanionStart::~CompanionStart() = default;

QString CompanionStart::programPath() const
{
    const QString folder = folder_.isEmpty() ? QCoreApplication::applicationDirPath() : folder_;
    return QDir(folder).filePath(program_);
}

CompanionStart::TResult CompanionStart::Ensure(std::function<void(const QString& error)> done)
{
    lastError_.clear();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        lastError_ = bus.lastError().message();
        return NoBus;
    }
    QDBusConnectionInterface* names = bus.interface();
    if (names->isServiceRegistered(service_).value() || names->activatableServiceNames().value().contains(service_))
        return Ready;
    if (poll_) {
        waiting_ << std::move(done);
        return Starting;
    }
    const QFileInfo file(programPath());
    if (!file.isFile() || !file.isExecutable())
        return Missing;
    qint64 pid = 0;
    if (!QProcess::startDetached(file.absoluteFilePath(), arguments_, file.absolutePath(), &pid)) {
        lastError_ = QStringLiteral("%1 could not be started").arg(file.absoluteFilePath());
        waiting_ << std::move(done);
        QTimer::singleShot(0, this, [this] { finish(lastError_); });
        return Starting;
    }
    pid_ = pid;
    waitedMs_ = 0;
    waiting_ << std::move(done);
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &CompanionStart::poll);
    poll_->start();
    return Starting;
}

void CompanionStart::poll()
{
    waitedMs_ += kPollMs;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.interface() && bus.interface()->isServiceRegistered(service_).value()) {
        finish(QString());
        return;
    }
    const QString path = programPath();
    // A companion that ended without taking its name (another session's, a broken one).
    if (pid_ > 0 && processGone(pid_)) {
        finish(QStringLiteral("%1 ended without taking the name %2 on the session bus").arg(path, service_));
        return;
    }
    if (waitedMs_ >= timeoutMs_)
        finish(QStringLiteral("%1 did not take the name %2 on the session bus within %3 seconds")
                   .arg(path, service_)
                   .arg(timeoutMs_ / 1000));
}

void CompanionStart::finish(const QString& error)
{
    if (poll_) {
        poll_->deleteLater();
        poll_ = nullptr;
    }
    pid_ = 0;
    const QList<std::function<void(const QString&)>> waiting = std::exchange(waiting_, {});
    for (const auto& done : waiting)
        if (done)
            done(error);
}

} // namespace kivo::bus

#include "moc_companion_start.cpp"
