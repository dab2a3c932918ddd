#pragma once

// What an update run takes from the settings at its start and gives back at its end: the
// channel and whether the run rolls back to the production version, the update server, the
// program folder and its check, the lines that open the update log, "Repeat Rollback" after
// the downloads and the stamps of a complete run.
//
// The values live in the settings store (core/kivo4_settings.def); the run reaches
// them through TUpdateSettingsStore, so that this layer stays free of widgets and the run is
// tested over TMemoryUpdateSettings. update_settings_store.h has the store's own.

#include "platform/rtl/date_format.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kivo::update {

// ---------------------------------------------------------------------------------------------
// The values

class TUpdateSettingsStore {
public:
    virtual ~TUpdateSettingsStore() = default;

    virtual bool BetaModeEnabled() = 0;           // "Beta Mode Enabled"
    virtual bool LastUpdateWasBeta() = 0;         // "Last Update Was Beta" (absent: false)
    virtual void SetLastUpdateWasBeta(bool value) = 0;
    virtual bool RepeatRollback() = 0;            // "Repeat Rollback" (absent: false)
    virtual void SetRepeatRollback(bool value) = 0;
    virtual std::int32_t LastWebUpdate() = 0;     // "Last Web Update" (absent: -1)
    virtual void SetLastWebUpdate(std::int32_t value) = 0;
    virtual void SetLastWebUpdateTime(double dayCount) = 0; // "Last Web Update Time", local
    virtual QString ProgramFolder() = 0;          // "Program Folder"
    virtual void SetProgramFolder(const QString& folder) = 0;
    virtual QString UpdateServer() = 0;           // "Update Server": "host" or "host:port"
    virtual QString UpdatePublicKey() = 0;        // "Update Public Key": base64 of 32 bytes
};

// The values in memory, each with the store's default: for tests and for callers that
// prepare a run without the settings store.
class TMemoryUpdateSettings : public TUpdateSettingsStore {
public:
    bool betaModeEnabled = false;
    bool lastUpdateWasBeta = false;
    bool repeatRollback = false;
    std::int32_t lastWebUpdate = -1;
    double lastWebUpdateTime = 0;
    QString programFolder;
    QString updateServer;
    QString updatePublicKey;

    bool BetaModeEnabled() override { return betaModeEnabled; }
    bool LastUpdateWasBeta() override { return lastUpdateWasBeta; }
    void SetLastUpdateWasBeta(bool value) override { lastUpdateWasBeta = value; }
    bool RepeatRollback() override { return repeatRollback; }
    void SetRepeatRollback(bool value) override { repeatRollback = value; }
    std::int32_t LastWebUpdate() override { return lastWebUpdate; }
    void SetLastWebUpdate(std::int32_t value) override { lastWebUpdate = value; }
    void SetLastWebUpdateTime(double dayCount) override { lastWebUpdateTime = dayCount; }
    QString ProgramFolder() override { return programFolder; }
    void SetProgramFolder(const QString& folder) override { programFolder = folder; }
    QString UpdateServer() override { return updateServer; }
    QString UpdatePublicKey() override { return updatePublicKey; }
};

// ---------------------------------------------------------------------------------------------
// The channel

struct TUpdateChannel {
    QString remoteFolder; // "pub/kivo4update" or "pub/kivo4updatebeta"
    QString listName;     // "k4up.ini" or "k4upbeta.ini"

    bool IsBeta() const;
    // The list's detached signature: the list's name + ".sig".
    QString SignatureName() const;
};

TUpdateChannel ProductionChannel();
TUpdateChannel BetaChannel();

struct TChannelChoice {
    TUpdateChannel channel;
    bool rollback = false;
};

// The beta channel when "Beta Mode Enabled"; it clears "Repeat Rollback" and never rolls
// back. On the production channel the run rolls back when "Last Update Was Beta" or "Repeat
// Rollback" is set.
TChannelChoice ChooseChannel(TUpdateSettingsStore& settings);

// ---------------------------------------------------------------------------------------------
// The server

inline constexpr int kDefaultUpdatePort = 921;

struct TUpdateServer {
    QString host;
    int port = kDefaultUpdatePort;
    // Why the setting gives no server: "No Update Server Set" for an empty one, "Update Server
    // Not Valid: " and the text for one that is not "host" or "host:port" (a port 1 .. 65535;
    // an IPv6 address in brackets, "[::1]:2121"). Empty when host and port hold the server.
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};

TUpdateServer ParseUpdateServer(const QString& text);

// ---------------------------------------------------------------------------------------------
// The program folder

// The main program's file, whose presence beside the updater makes its folder the program
// folder.
inline constexpr char kMainProgramFile[] = "kivo4";
// The run's private folder in the program folder.
inline constexpr char kTempUpdateFolder[] = "temp_update/";

struct TFolderCheck {
    QString programFolder; // with a trailing '/', its case kept
    bool ok = false;
    bool settingWritten = false; // "Program Folder" was written with programFolder
};

// "Program Folder" when it is set: the check passes when it is the updater's own folder (both
// as cleaned paths, with regard to case). When it is empty the updater's folder is the program
// folder; the check passes, and the setting is written, only when the main program lies there.
TFolderCheck CheckProgramFolder(TUpdateSettingsStore& settings, const QString& updaterFolder);

// The program folder + "temp_update/".
QString TempUpdateFolderOf(const QString& programFolder);

// ---------------------------------------------------------------------------------------------
// The log

struct TStartLogInput {
    QString fileVersion;          // the updater's own "FileVersion"
    bool launchedFromKivo = false; // "/RUN" was given
    QDateTime now;
    TChannelChoice choice;
    QString tempFolder;           // empty when it could not be made
    TFolderCheck folder;
};

// The lines that open the update log:
//   "Update <version> Launched from Kivo" or "Update <version> Standalone"
//   "Update Time: <date time>"             (the suite's "c" picture, as the file stamps)
//   "Beta Update" or "Production Update"
//   "Rolling Back To Production Version"   when rolling back
//   "Temp Update Folder: <folder>" or "Temp Update Folder Not Found"
//   "! Possible Folder Structure Error", "ProgramPath: <folder>"   after a failed check
// (the component reports that follow a failed check are the installer's).
QStringList StartLogLines(const TStartLogInput& input,
                          const rtl::DateFormatSettings& dates = rtl::DateFormatSettings::system());

// ---------------------------------------------------------------------------------------------
// The end of the downloads and of the run

// After the downloads of a rollback: "Repeat Rollback" is set when `failedEntries` > 0 (with
// the line "Repeat Rollback Required due to Download Failures") and cleared otherwise.
// Nothing for a run that does not roll back. Gives the lines to log.
QStringList NoteRollbackDownloads(TUpdateSettingsStore& settings, bool rollback, int failedEntries);

enum class TRunResult {
    Failed,   // the run ended through a failure (or found no list)
    Partial,  // it got through, but a replace or a registration failed
    Complete, // every entry replaced and registered
};

// The stamps at the end of a run. Complete: "Storing Update Time in Registry", "Last Web
// Update Time" = now, "Last Web Update" = the list's time of update, "Last Update Was Beta" =
// the list is the beta channel's. Partial: "Update Incomplete: Stored Update Time Left
// Unchanged" and nothing is written, so the next run tries again. Failed: nothing. Gives the
// lines to log.
QStringList StoreRunStamps(TUpdateSettingsStore& settings, TRunResult result, std::int32_t timeOfUpdate,
                           const TUpdateChannel& channel, const QDateTime& now);

} // namespace kivo::update
