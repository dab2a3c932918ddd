#pragma once

// What the update run and the one-second clock need of the window that holds the companion's
// state: the kept UTC time, the settings record's fields they read and the two times they
// write, whether the user or the session bus started the process, the user folder, and the
// desk lines of the overlay. The window implements it.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kivo::net {

// The settings record's fields that the clock and the run read. Times are UTC; an invalid
// QDateTime (or the record's 0) means never.
struct TRunSettings {
    bool UpdatePropagation = true;     // update the report when it is due
    bool SyncClock = false;            // "Synchronize PC Clock with Time Standard"
    int SyncInterval = 2;              // 0 every 10 minutes, 1 every 20, 2 every 30, any other every hour
    bool UpdateOnlyIfConnected = true; // no scheduled run while offline
    bool HangUp = true;                // close a dial-up connection a run opened
    QDateTime LastPropagationUpdate;   // the last successful report update
    QDateTime LastClockSync;           // the last synchronisation, or the end of a failed pass
    bool ShowOnDesktop = true;         // the overlay is shown
    bool ShowSeconds = true;           // the overlay's time line has seconds
};

// The two settings the overlay's lines need at every tick.
struct TDeskSettings {
    bool ShowOnDesktop = true;
    bool ShowSeconds = true;
};

class ICompanionRunHost {
public:
    virtual ~ICompanionRunHost() = default;

    virtual TRunSettings RunSettings() const = 0;
    // What the clock reads every second; the whole RunSettings() only when a new minute asks
    // what is due. A host answers it without converting the stored times.
    virtual TDeskSettings DeskSettings() const
    {
        const TRunSettings s = RunSettings();
        return {s.ShowOnDesktop, s.ShowSeconds};
    }
    virtual void SetLastPropagationUpdate(const QDateTime& utc) = 0;
    virtual void SetLastClockSync(const QDateTime& utc) = 0;
    // The registry value "Last Propagation Update Time" that the main program reads (local
    // time), written at the end of every propagation step.
    virtual void SetLastPropagationUpdateTime(const QDateTime& local) = 0;

    // The kept UTC time: log lines, the report and the stored times use it.
    virtual QDateTime KeptUtc() const = 0;
    virtual void SetKeptUtc(const QDateTime& utc) = 0;

    // True when the user started the program, false when the session bus did.
    virtual bool Standalone() const = 0;
    // The user folder, ending in a separator: "propagation.txt" lies there.
    virtual QString UserFolder() const = 0;
    // The lines the overlay shows in turn (may be empty).
    virtual QStringList DeskLines() const = 0;
};

} // namespace kivo::net
