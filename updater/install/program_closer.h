#pragma once

// Closing the suite's programs before their files are replaced, and starting them again
// afterwards. The main program and the network companion each own a name on the session bus
// and answer Close() on their window's object, closing as the user's close would (the main
// window's close query may refuse). The closer asks, then waits, without blocking, until the
// name leaves the bus; a program that has not left within the bound has not closed.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QTimer;

namespace kivo::update {

// Where a program of the suite is reached on the session bus.
struct TProgramOnBus {
    QString service;   // its well-known name
    QString path;      // the object that answers Close()
    QString interface;
};
// The main program kivo4 and the network companion kivo4net.
TProgramOnBus MainProgramOnBus();
TProgramOnBus CompanionOnBus();

class TProgramCloser : public QObject {
    Q_OBJECT
public:
    enum TResult {
        Closed,        // it ran, was asked, and has left the bus
        WasNotRunning, // nobody owned the name: nothing was asked
        DidNotClose,   // it refused, or was still there when the bound was reached
    };
    Q_ENUM(TResult)

    static constexpr std::chrono::milliseconds kDefaultBound{60000};

    explicit TProgramCloser(QDBusConnection bus, QObject* parent = nullptr);
    ~TProgramCloser() override;

    // How long a program may take to leave the bus after Close().
    void setBound(std::chrono::milliseconds bound) { bound_ = bound; }
    std::chrono::milliseconds bound() const { return bound_; }

    // Asks `program` to close; finished() tells the outcome once, always after Close() has
    // returned. A program is never started by the asking. One request at a time: false (and
    // no finished()) while one runs.
    bool Close(const TProgramOnBus& program);
    bool busy() const { return busy_; }

signals:
    // `reason` says why for DidNotClose (and is empty otherwise).
    void finished(kivo::update::TProgramCloser::TResult result, const QString& reason);

private:
    void finish(TResult result, const QString& reason = QString());
    void finishLater(TResult result, const QString& reason);
    void askToClose();

    QDBusConnection bus_;
    std::chrono::milliseconds bound_ = kDefaultBound;
    TProgramOnBus program_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer* timer_ = nullptr;
    bool busy_ = false;
    bool asked_ = false;
    quint64 request_ = 0; // answers that arrive after their request has ended are dropped
};

// Starts `programFolder` + `name` ("kivo4net", "kivo4") on its own, without arguments. False
// (with the reason) when it cannot be started.
bool RestartProgram(const QString& programFolder, const QString& name, QString* error = nullptr);

} // namespace kivo::update
