#pragma once

// The main program's side of the data support wizard kivo4dsi, a program of its own that the
// session bus starts on the first call (or, where the bus has no activation file for it, this
// program starts from its own folder, platform/bus/companion_start.h): the New command asks it to run for this window, and
// when the wizard closes it calls DatabaseCreated() on this window's bus object, which the
// main window hears as TRadioMessages::databaseCreated. Only the wizard that owns the wizard's
// name can tell it, and only while a request waits. The wizard's answer, the database to open,
// is the setting "Newly Created Database", which the request empties first, so that a wizard
// closed without a new database opens nothing.
//
// The same object is the main window's one object on the bus (/KIVO4MF): Publish() puts it
// there at the start, with the main program's name, and Close() is the program updater's
// request to close the window before it replaces the suite's files.

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>

class TRadioMessages;

namespace kivo::bus {
class CompanionStart;
}

namespace kivo::shell {

class TDataWizardClient : public QObject, protected QDBusContext {
    Q_OBJECT
    // bus::kMainWindowInterface (a class info takes only a literal)
    Q_CLASSINFO("D-Bus Interface", "org.kivo4.KIVO4MF")
public:
    enum TRequest {
        Requested,    // the wizard is asked; failed() tells when the call fails
        NotInstalled, // no wizard on this computer (nor beside this program)
        NoBus,        // the session bus cannot be reached
    };

    // `messages` hears the wizard's close.
    explicit TDataWizardClient(TRadioMessages* messages, QObject* parent = nullptr);
    ~TDataWizardClient() override;

    // Whether the window can close now, asked before a Close() from the bus is taken.
    void setCanClose(std::function<bool()> canClose) { canClose_ = std::move(canClose); }
    // Puts this object on the session bus and takes the main program's name there
    // (bus::kMainProgramService); false when either cannot be done (the program runs without).
    bool Publish();
    // Asks the wizard to run for this window (asynchronous: the window stays free).
    TRequest Request();
    // The wizard is needed no longer (after its close was heard).
    void Release();
    // Where the wizard's program is looked for when the bus cannot start it.
    kivo::bus::CompanionStart& companionStart() { return *start_; }
    // A request waits for the wizard's close.
    bool waiting() const { return waiting_; }
    // The wizard that took the request (its unique bus name), once it answered.
    QString wizard() const { return wizard_; }
    // Why the last Request() did not ask (NoBus), for the message.
    QString lastError() const { return lastError_; }

public slots:
    // The wizard's close, called over the bus.
    Q_SCRIPTABLE void DatabaseCreated();
    // Another program asks the main window to close, as the user's close would: answered at
    // once, closeRequested() follows; an error answer when the window cannot close now.
    Q_SCRIPTABLE void Close();

signals:
    // The main window is asked to close (its close query may refuse).
    void closeRequested();
    // The call to the wizard failed (the wizard cannot start, or refused).
    void failed(const QString& message);

private:
    bool exportWindow();
    void sendRequest();

    TRadioMessages* messages_;
    kivo::bus::CompanionStart* start_;
    bool exported_ = false;
    bool named_ = false; // owns bus::kMainProgramService
    std::function<bool()> canClose_;
    bool waiting_ = false;
    QString wizard_; // the unique bus name of the wizard that answered
    QString lastError_;
};

} // namespace kivo::shell
