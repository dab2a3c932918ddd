#pragma once

// The pieces an update run (TUpdateRun) is made of: the channel on the FTP server, the signed
// update list, the per-file decision, hashes, the CAB extraction, closing and restarting the
// suite's programs, replacing files, registration and the stored stamps. A step that takes
// time is asynchronous: it returns at once and calls its `done` exactly once, later, on the
// GUI thread. The others answer at once and must not block for long.
//
// Names handed to the steps are plain file names (updater/core/plain_file_name.h) that the
// step joins to the folder it is given.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace kivo::update {

// One name of the list's [Files] with what the other sections say of it. A value the list
// lacks reads "ERROR"; a hash the list lacks or that is not 64 hex digits is empty.
struct TRunListEntry {
    QString Name;      // [Files] key, as written
    QString FileValue; // [Files] value: a version "a.b.c.d" or a file date-time stamp
    QString Cab;       // [Cabs] value
    bool Register = false; // [Registration] value "True"
    QString FileHash;  // [SHA256] of the file as installed, lower-case hex
    QString CabHash;   // [CAB SHA256] of the CAB, lower-case hex
};

// The update list as the run reads it.
struct TRunList {
    std::int32_t TimeOfUpdate = -1; // [Ident] "Time Of Update"; -1 when not an integer
    std::vector<TRunListEntry> Entries; // in the order of [Files]
};

// The result of reading the downloaded list and its signature.
struct TListLoad {
    bool Ok = false;
    QString Reason; // why the list is refused ("Update List Not Signed" ...)
    TRunList List;
};

// One file's decision: whether it is replaced, and the line that tells why. A version or
// date stamp that is not in the format gives `Error` (the run then ends through its general
// failure path).
struct TRunDecision {
    bool NeedsUpdate = false;
    QString Line;
    QString Error;
};

// A transfer's result. `SocketError` is the connection's error code when the connection
// failed at the socket level (0 otherwise).
struct TTransferResult {
    bool Ok = false;
    QString Error;
    int SocketError = 0;
};

enum class TSuiteProgram { Main, Companion };

enum class TCloseResult {
    NotRunning, // nothing to close, nothing to restart
    Closed,     // it ran and has ended
    DidNotClose // it still runs after the bounded wait
};

struct TReplaceResult {
    bool Ok = false;
    int ErrorCode = 0;      // errno of the last attempt
    bool TimesKept = true;  // the file's times were taken over from the extracted copy
};

class IUpdateSteps {
public:
    virtual ~IUpdateSteps() = default;

    // --- The channel. Status texts of the connection ("FTP Connected", "FTP Disconnected")
    // reach the run through `status` of the host-facing object (see TUpdateRun::ftpStatus).

    // The names in `remoteFolder` of the server (names only).
    virtual void ListNames(const QString& remoteFolder,
                           std::function<void(const TTransferResult&, const QStringList& names)> done) = 0;
    // Downloads `name` of `remoteFolder` into `localFolder` (replacing an earlier copy).
    virtual void Get(const QString& remoteFolder, const QString& name, const QString& localFolder,
                     std::function<void(const TTransferResult&)> done) = 0;
    // Ends the session (nothing when none is open).
    virtual void Disconnect() = 0;

    // --- The list.

    // Reads the list `listPath` and checks it against the signature file `signaturePath`
    // (which may be missing) with the update signing key.
    virtual TListLoad LoadList(const QString& listPath, const QString& signaturePath) = 0;
    // The decision for the installed file `name` of the program folder against the list's
    // value.
    virtual TRunDecision FileNeedsUpdate(const QString& newValue, const QString& name) = 0;

    // --- Verification (off the GUI thread).

    // The SHA-256 of a file as 64 lower-case hex digits; empty when it cannot be read.
    virtual void HashFile(const QString& path, std::function<void(const QString& hex)> done) = 0;
    // Extracts the one member `member` of the CAB `cabPath` into `folder` under its own name;
    // false with the reason when the CAB is damaged or the member is missing or unsafe.
    virtual void ExtractMember(const QString& cabPath, const QString& member, const QString& folder,
                               std::function<void(bool ok, const QString& reason)> done) = 0;

    // --- The suite's programs.

    // Asks the program to close when it runs (calling `closing` first, at once or later) and
    // waits, bounded, until it has ended.
    virtual void CloseProgram(TSuiteProgram program, std::function<void()> closing,
                              std::function<void(TCloseResult)> done) = 0;
    virtual void RestartProgram(TSuiteProgram program) = 0;

    // --- The program folder.

    // Puts `source` (a verified file in the temporary folder) in place of the program folder's
    // `name`, and removes `source` once it is in place.
    virtual TReplaceResult Replace(const QString& source, const QString& name) = 0;
    // Writes `source` (the updater's own new copy) into the program folder as the waiting copy
    // the main program swaps in at its next start, and removes `source` once it is there.
    virtual TReplaceResult ReplaceOwn(const QString& source) = 0;
    // Records the installed versions of the replaced files in the program folder's manifest;
    // false when it could not be written.
    virtual bool RecordVersions(const std::vector<std::pair<QString, QString>>& versions) = 0;
    // Registers the program folder's `name` as a server of the suite.
    virtual void Register(const QString& name, std::function<void(bool ok, const QString& error)> done) = 0;

    // --- The temporary folder: empties it (files only) and removes it; false when it could
    // not be removed.
    virtual bool RemoveTempFolder() = 0;
};

} // namespace kivo::update
