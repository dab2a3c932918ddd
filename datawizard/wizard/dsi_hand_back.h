#pragma once

// Who the wizard works for and what its close does, without the bus. A wizard the session bus
// started (the switch "AUTOMATION" or "EMBEDDING") serves the one program that asks it with
// code 800: that caller is told once when the user closes the wizard, and the wizard stays
// until the caller lets it go. A wizard the user started serves nobody and simply closes.
//
// The answer is the setting "Newly Created Database": emptied when a caller attaches and
// written only by Finish, so a wizard closed without Finish never names a database, least of
// all one an earlier run left there.

#include <QString>
#include <QStringList>

namespace kivo::dsi {

// The program's switches: what the bus or the user asked for. "REGSERVER" and "UNREGSERVER"
// (with a leading '/' or '-', in any case) only ask for a registration, which the installed
// activation file stands for; "AUTOMATION" and "EMBEDDING" mark a start by the bus.
struct TDsiStart {
    bool Registration = false; // REGSERVER or UNREGSERVER: nothing to run
    bool ByBus = false;        // AUTOMATION or EMBEDDING

    static TDsiStart parse(const QStringList& arguments);
};

class TDsiHandBack {
public:
    explicit TDsiHandBack(bool startedByBus)
        : startedByBus_(startedByBus) {}

    enum class TRequest {
        Attached, // code 800 from the first caller (or the caller again)
        Ignored,  // another code: nothing changes
        Refused,  // code 800 while another caller is attached
    };
    // Request(Code, ...) from the bus peer `sender`.
    TRequest request(int code, const QString& sender);

    enum class TClose {
        Close,    // the window closes and the program ends
        HandBack, // the close is refused: the caller is told (when there is one) and lets go
    };
    // The user (or Finish) asks the window to close.
    TClose closeRequested();

    // Release from `sender`: true when it is the caller's (the program then ends).
    bool release(const QString& sender) const { return !caller_.isEmpty() && sender == caller_; }

    bool startedStandalone() const { return !startedByBus_; }
    // The caller's bus name; empty while none attached.
    const QString& caller() const { return caller_; }
    bool handedBack() const { return handedBack_; }

private:
    bool startedByBus_;
    QString caller_;
    bool handedBack_ = false;
};

// "Newly Created Database" as Finish writes it: the new database when there is one and the
// user wants it opened, else nothing.
QString NewlyCreatedValue(const QString& latestDatabase, bool openInKivo);

} // namespace kivo::dsi
