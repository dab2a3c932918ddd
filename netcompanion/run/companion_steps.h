#pragma once

// The steps of an update run (TCompanionRun): each one the companion's work on the network or
// on its files, and what the run needs to know of them. A step that takes time is
// asynchronous: it returns at once and calls its `done` exactly once, later, on the GUI
// thread (never from inside the call itself is allowed too, but not required). A step shows
// its own status-bar texts; it never writes the settings record (the run does that through
// its host, companion_run_host.h).

#include <QString>

#include <functional>

namespace kivo::net {

// What a run does; the flags combine.
enum TCompanionTask : int {
    ctSyncClock = 1,   // set the computer's clock from a time server
    ctPropagation = 2, // fetch the bulletins and the HF conditions, rebuild the report
};

class ICompanionSteps {
public:
    virtual ~ICompanionSteps() = default;

    // How many time servers the list holds now.
    virtual int TimeServerCount() const = 0;
    // Sets the clock from the server at `serverIndex` of the list; true when it was set.
    virtual void SyncClock(int serverIndex, std::function<void(bool synchronised)> done) = 0;

    // Fetches the four bulletins into the user folder; true when all four arrived.
    virtual void DownloadBulletins(std::function<void(bool fetched)> done) = 0;
    // Reads the HF-conditions page: its one-line summary (also kept in "GlobalHF"), or the
    // empty text when the page could not be read.
    virtual void ReadHFConditions(std::function<void(const QString& summary)> done) = 0;
    // Builds "propagation.txt" from the fetched bulletins and this run's HF summary (empty when
    // there is none), deletes the bulletins and refreshes the values and the desk lines, so
    // that the values are the new ones when it returns.
    virtual void BuildReport(const QString& hfSummary) = 0;

    // The uploads the command line switched on for this process.
    virtual bool ReportUploadOn() const = 0;
    virtual bool LinksUploadOn() const = 0;
    // Uploads "HLX2.txt" (rebuilt from the report and the links file) / "kivolinks.txt".
    virtual void UploadReport(std::function<void()> done) = 0;
    virtual void UploadLinks(std::function<void()> done) = 0;
};

} // namespace kivo::net
