#pragma once

// The registration program kivo4regsvr that registers and unregisters server plug-ins, run
// from the programs of the suite: TRegistrationRun runs it without blocking the thread it lives
// on and says when it ended.
//
// The program is run with "-q" and the files (or "-q" "-u" and the files to unregister) in a
// working folder. A run succeeds only when the program ran and ended with exit status 0;
// otherwise the error says why: not started, crashed, the exit status with what the program
// wrote to its error output, or stopped because the application ends.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace kivo {

// The registration program: "kivo4regsvr" in the program folder.
QString DefaultRegistrationTool();

// One run of the registration program. finished() follows start() exactly once, always from
// the event loop (never inside start()), unless the run is destroyed first: then the program is
// killed and nothing is said. When the application ends while the program runs, the program is
// killed and finished(false, "... was stopped because the program ends") is said at once, with
// endedWithApplication() true, so that a caller can tell not to go on with its next step.
class TRegistrationRun : public QObject {
    Q_OBJECT
public:
    explicit TRegistrationRun(QObject* parent = nullptr);
    ~TRegistrationRun() override;

    // Starts the program `tool` (DefaultRegistrationTool() when empty) for `files` in the
    // working folder `folder`. A run is started once.
    void start(const QStringList& files, const QString& folder, bool doRegister, const QString& tool = QString());

    // For an owner that goes while the program runs and would rather it finished than be
    // killed part way (it may be writing the registry): nobody is told any more, the run
    // belongs to the application and deletes itself once the program ended; the application
    // ending first kills the program. A run not running is deleted at once.
    void abandon();

    bool isRunning() const { return started_ && !ended_; }
    bool endedWithApplication() const { return endedWithApplication_; }

signals:
    // `error` is empty when `ok`.
    void finished(bool ok, const QString& error);

private:
    void programEnded();
    void applicationEnds();
    void end(bool ok, const QString& error, bool now);

    std::unique_ptr<QProcess> process_;
    QString program_;
    QStringList files_;
    bool started_ = false;
    bool ended_ = false;
    bool endedWithApplication_ = false;
};

} // namespace kivo
