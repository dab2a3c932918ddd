#include "core/registration_run.h"

#include "platform/app/program_folders.h"

#include <QCoreApplication>
#include <QProcess>

namespace kivo {

namespace {

// Sets `process` up to run `program` for `files` in `folder`.
void prepare(QProcess& process, const QString& program, const QStringList& files, const QString& folder, bool doRegister)
{
    QStringList arguments{QStringLiteral("-q")};
    if (!doRegister)
        arguments << QStringLiteral("-u");
    arguments << files;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    // Its messages on the error output say why it failed; they become part of the error.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
}

// Why the run of `program` that `process` made failed, or empty when it succeeded.
QString failureOf(QProcess& process, const QString& program, const QStringList& files)
{
    if (process.error() == QProcess::FailedToStart)
        return QStringLiteral("The registration program \"%1\" could not be started: %2").arg(program, process.errorString());
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("The registration program \"%1\" crashed").arg(program);
    if (process.exitCode() != 0) {
        QString error = QStringLiteral("The registration program \"%1\" failed with exit status %2 for \"%3\"")
                            .arg(program)
                            .arg(process.exitCode())
                            .arg(files.join(QStringLiteral("\", \"")));
        const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        if (!said.isEmpty())
            error += QStringLiteral(": ") + said.left(1000);
        return error;
    }
    return QString();
}

} // namespace

QString DefaultRegistrationTool()
{
    return programFolder() + QStringLiteral("kivo4regsvr");
}

// ---------------------------------------------------------------------------------------
// TRegistrationRun

TRegistrationRun::TRegistrationRun(QObject* parent)
    : QObject(parent)
{
}

TRegistrationRun::~TRegistrationRun()
{
    if (!isRunning())
        return;
    // The one who waited is gone: the program is not left behind, and nobody is told.
    ended_ = true;
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(2000);
}

void TRegistrationRun::start(const QStringList& files, const QString& folder, bool doRegister, const QString& tool)
{
    if (started_)
        return;
    started_ = true;
    program_ = tool.isEmpty() ? DefaultRegistrationTool() : tool;
    files_ = files;
    process_ = std::make_unique<QProcess>();
    prepare(*process_, program_, files, folder, doRegister);
    connect(process_.get(), &QProcess::finished, this, [this] { programEnded(); });
    connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            programEnded();
    });
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { applicationEnds(); });
    process_->start();
}

void TRegistrationRun::abandon()
{
    disconnect(this, &TRegistrationRun::finished, nullptr, nullptr);
    if (!isRunning() || !QCoreApplication::instance()) {
        delete this;
        return;
    }
    setParent(QCoreApplication::instance());
    connect(this, &TRegistrationRun::finished, this, &QObject::deleteLater);
}

void TRegistrationRun::programEnded()
{
    if (ended_)
        return;
    const QString error = failureOf(*process_, program_, files_);
    // A program that could not be started may say so inside start(): the caller hears it from
    // the event loop all the same.
    end(error.isEmpty(), error, false);
}

void TRegistrationRun::applicationEnds()
{
    if (!isRunning())
        return;
    endedWithApplication_ = true;
    ended_ = true;
    // Do not leave the program behind.
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(2000);
    // The event loop is over: said at once.
    end(false, QStringLiteral("The registration program \"%1\" was stopped because the program ends").arg(program_), true);
}

void TRegistrationRun::end(bool ok, const QString& error, bool now)
{
    ended_ = true;
    if (now)
        emit finished(ok, error);
    else
        QMetaObject::invokeMethod(this, [this, ok, error] { emit finished(ok, error); }, Qt::QueuedConnection);
}

} // namespace kivo

#include "moc_registration_run.cpp"
