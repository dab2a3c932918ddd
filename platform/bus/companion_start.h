#pragma once

// Starting a companion program of the suite that another program calls on the session bus.
// The bus starts a companion by its activation file, which exists only where the suite is
// installed; a suite run from its build folder has none. So when the bus can neither reach a
// running companion nor start one, the caller starts the companion's program from its own
// folder (the suite's programs lie side by side, built or installed) and waits until the
// companion owns its name on the bus.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

namespace kivo::bus {

class CompanionStart : public QObject {
    Q_OBJECT
public:
    enum TResult {
        Ready,    // the companion owns its name, or the bus starts it on the first call
        Starting, // its program was started; `done` tells when it owns its name (or why not)
        Missing,  // no activation file, and no program of that name in the folder
        NoBus,    // the session bus cannot be reached
    };
    // How long a started companion has to take its name.
    static constexpr int kDefaultStartTimeoutMs = 60 * 1000;

    // `service`: the companion's well-known name; `program`: its program's file name;
    // `arguments`: what its activation file gives it.
    CompanionStart(QString service, QString program, QStringList arguments, QObject* parent = nullptr);
    ~CompanionStart() override;

    // The folder the program is looked for in (this program's folder unless set).
    void setProgramFolder(const QString& folder) { folder_ = folder; }
    void setStartTimeout(int ms) { timeoutMs_ = ms; }

    // Makes sure the companion can be called. With Starting, `done` is called once, with an
    // empty text when the companion owns its name, else with why it does not; a second
    // Ensure() while one is starting waits for the same start. `done` is not called for the
    // other results.
    TResult Ensure(std::function<void(const QString& error)> done);
    // Why the last Ensure() gave NoBus.
    QString lastError() const { return lastError_; }
    QString programPath() const;

private:
    void poll();
    void finish(const QString& error);

    QString service_;
    QString program_;
    QStringList arguments_;
    QString folder_;
    int timeoutMs_ = kDefaultStartTimeoutMs;
    QString lastError_;
    qint64 pid_ = 0;
    int waitedMs_ = 0;
    QTimer* poll_ = nullptr;
    QList<std::function<void(const QString&)>> waiting_;
};

} // namespace kivo::bus
