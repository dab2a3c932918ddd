#pragma once

// The program kivo4net put together: its start switches, the one companion per session (its
// name on the session bus), and the window with the update run's steps and the companion's
// object on the bus, wired to each other.

#include "netcompanion/window/k4_net1.h"
#include "platform/dialup/network_manager_dial_up.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <memory>

namespace kivo::net {

class TCompanionSteps;
class TK4Net90;

// The command line of kivo4net.
struct TKivoNetSwitches {
    bool Automation = false;     // started by the session bus ("--automation"; also "-automation",
                                 // "/automation", "automation" and "embedding", any case)
    bool Unregister = false;     // "unregserver": nothing to undo, the program ends at once
    QStringList UploadArguments; // everything else, for the upload switches
};
TKivoNetSwitches ParseKivoNetSwitches(const QStringList& arguments);

// One companion per session: the companion's name on the session bus.
enum class TCompanionClaim {
    First,         // this process holds the name now
    AnotherRaised, // another companion holds it and was asked to come to the front
    NoBus,         // the session bus cannot be reached: the companion runs without it
};
// Takes the name, or (with `raise`) asks its holder to raise its window. A bus-started
// companion does not ask: the bus started it because nobody held the name.
TCompanionClaim ClaimCompanionName(QDBusConnection bus, bool raise);

// Asks the companion that holds the name to come to the front; false when none answers.
bool RaiseRunningCompanion(QDBusConnection bus);

// The window (with its steps and run) and the object on the bus, as one program.
class TKivoNetProgram : public QObject {
    Q_OBJECT
    // bus::kNetCompanionWindowInterface (a class info takes only a literal)
    Q_CLASSINFO("D-Bus Interface", "org.kivo4.frmKivoNet")
public:
    // `bus` is the session bus; a disconnected one runs the companion without its object.
    TKivoNetProgram(TKivoNetStart start, QDBusConnection bus, QObject* parent = nullptr);
    ~TKivoNetProgram() override;

    // Puts the companion's object and window on the bus (false with the reason when it
    // cannot), then starts the clock of a companion the user started.
    bool Publish(QString* error = nullptr);
    void Start();

    TfrmKivoNet& Window() { return *window_; }
    TCompanionSteps& Steps() { return *steps_; }

public slots:
    // Shows the window and brings it to the front.
    Q_SCRIPTABLE void Raise();
    // Ends the companion as its Exit command does, with the saves (the program updater asks so
    // before it replaces the suite's files). Answered at once; the companion ends afterwards.
    Q_SCRIPTABLE void Close();

signals:
    // The window has closed and saved: the program ends.
    void ended();

private:
    QDBusConnection bus_;
    // Before the window: the window's run uses it to its end.
    std::unique_ptr<dialup::TNetworkManagerDialUp> dialUp_;
    std::unique_ptr<TfrmKivoNet> window_;
    std::unique_ptr<TCompanionSteps> steps_;
    std::unique_ptr<TK4Net90> service_;
    bool windowPublished_ = false;
};

} // namespace kivo::net
