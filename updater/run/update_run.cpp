/*
 * Runs one update pass as a chain of asynchronous steps: an optional dial-up, listing the server
 * folder, fetching and checking the signed list, choosing the entries, asking the user,
 * downloading each CAB with retries, verifying and extracting, closing the suite's programs,
 * replacing files and registering them. Each step is handed a callback made by resume or announce
 * that is tied to the current runId_, so answers from an ended pass are dropped. The steps share
 * entries_, index_, failed_ and partial_, and they advance index_ only once an answer arrives.
 * Every path ends in finish: directly for a quit or a success, or through fail or stop. finish
 * stores the stamps, removes the temporary folder, restarts the closed programs, hangs up, and
 * emits finished.
 */
#include "updater/run/update_run.h"

#include "updater/core/plain_file_name.h"
#include "updater/core/update_signature.h"
#include "updater/core/version_manifest.h"

#include <QPointer>
#include <QRegularExpression>

#include <utility>

namespace kivo::update {

namespace {

// An entry whose Cab equals this marker skips the CAB name and hash checks, and its download is
// counted as failed.
const QString kError = QStringLiteral("ERROR");

bool WellFormedHash(const QString& hex)
{
    // The pattern is built once. It accepts exactly 64 hexadecimal digits in either case, so a
    // 63-digit string or one with a space fails.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return pattern.match(hex).hasMatch();
}

} // namespace

// now_ is the clock that finish passes to StoreRunStamps. By default it is the current local time.
TUpdateRun::TUpdateRun(IUpdateSteps& steps, IUpdateRunHost& host, TUpdateSettingsStore& settings, QObject* parent)
    : QObject(parent)
    , steps_(steps)
    , host_(host)
    , settings_(settings)
    , now_([] { return QDateTime::currentDateTime(); })
{
}

void TUpdateRun::ShowStatus(const QString& text)
{
    // Each status line is kept in log_ as well as being shown.
    log_ << text;
    emit status(text);
}

template <class Step>
void TUpdateRun::guarded(Step step)
{
    // Only a std::exception is caught. It fails the pass only while busy_ is set, and once finish
    // has cleared busy_ it is swallowed.
    try {
        step();
    } catch (const std::exception& e) {
        if (busy_)
            fail(QString::fromUtf8(e.what()));
    }
}

template <class... Args>
std::function<void(Args...)> TUpdateRun::resume(void (TUpdateRun::*next)(Args...))
{
    // A step that answers after its pass ended, or a second time, is not heard.
    return [self = QPointer<TUpdateRun>(this), id = runId_, next, answered = false](Args... args) mutable {
        // The id is captured when the callback is made. If finish raises runId_ from 3 to 4, a
        // later answer still carrying 3 returns here.
        if (!self || answered || !self->busy_ || self->runId_ != id)
            return;
        // The flag is set before next runs, so a second call made from inside next is ignored.
        answered = true;
        TUpdateRun* run = self.data();
        // The answer's arguments are passed by reference into next, which runs under guarded.
        run->guarded([&] { (run->*next)(args...); });
    };
}

bool TUpdateRun::IsOwnFile(const QString& name) const
{
    // The comparison ignores case, so a list name that differs only in case is still treated as
    // the updater's own file.
    return name.compare(config_.OwnFileName, Qt::CaseInsensitive) == 0;
}

QString TUpdateRun::entryPrefix() const
{
    // For index_ 0 of 5 entries this gives "1/5 " with a trailing space, and the callers add their
    // own leading space too.
    return QStringLiteral("%1/%2 ").arg(index_ + 1).arg(entries_.size());
}

// --- The list ------------------------------------------------------------------------------

void TUpdateRun::RunUpdate(const TUpdateRunConfig& config)
{
    // A second RunUpdate while a pass is running is ignored.
    if (busy_)
        return;
    config_ = config;
    busy_ = true;
    // Raising the id silences callbacks still pending from an earlier pass.
    ++runId_;
    listFound_ = success_ = partial_ = closedMain_ = closedCompanion_ = false;
    listing_.clear();
    list_ = {};
    entries_.clear();
    failed_.clear();

    // A known server problem ends the pass as a quit before any connection is made. finish records
    // a quit as a failed result.
    if (!config_.ServerProblem.isEmpty()) {
        ShowStatus(config_.ServerProblem);
        finish(TEnd::Quit);
        return;
    }
    if (!config_.TempFolderReady) {
        // Nothing can be downloaded without the private temporary folder (the header said so).
        fail();
        return;
    }
    // An injected provider in online_ takes precedence over the default one.
    const std::shared_ptr<online::OnlineStateProvider> online = online_ ? online_ : online::onlineStateProvider();
    // Dialling happens only when a dial-up helper is set and the machine is offline. The pass then
    // continues in dialled.
    if (dialUp_ && !online->state().connected) {
        guarded([&] { dialUp_->Dial(resume(&TUpdateRun::dialled)); });
        return;
    }
    connectToServer();
}

void TUpdateRun::dialled(const dialup::TDialResult& result)
{
    // A successful dial is remembered so that finish hangs it up. NothingToDial and NoService
    // still go on to the server, and only Failed quits.
    switch (result.Outcome) {
    case dialup::TDialOutcome::Dialled:
        dialled_ = result;
        break;
    case dialup::TDialOutcome::NothingToDial:
        break;
    case dialup::TDialOutcome::NoService:
        ShowStatus(QStringLiteral("NetworkManager is not running: a dial-up connection is not dialled"));
        break;
    case dialup::TDialOutcome::Failed:
        ShowStatus(QStringLiteral("Unable to Connect To Internet"));
        if (!result.Error.isEmpty())
            ShowStatus(result.Connection.isEmpty()
                           ? QStringLiteral("Dial-up connection: %1").arg(result.Error)
                           : QStringLiteral("Dial-up connection \"%1\": %2").arg(result.Connection, result.Error));
        finish(TEnd::Quit);
        return;
    }
    connectToServer();
}

void TUpdateRun::connectToServer()
{
    ShowStatus(QStringLiteral("Connecting to Server"));
    ShowStatus(QStringLiteral("Looking for Update"));
    // The listing answer continues in listed.
    guarded([&] { steps_.ListNames(config_.Channel.remoteFolder, resume(&TUpdateRun::listed)); });
}

void TUpdateRun::listed(const TTransferResult& result, const QStringList& names)
{
    if (!result.Ok) {
        fail(result.Error, result.SocketError);
        return;
    }
    listing_ = names;
    // A missing list ends the pass as a quit rather than as a connection failure.
    if (!listing_.contains(config_.Channel.listName)) {
        ShowStatus(config_.Channel.listName + QStringLiteral(" is missing from FTP site.  Quitting."));
        steps_.Disconnect();
        finish(TEnd::Quit);
        return;
    }
    listFound_ = true;
    steps_.Get(config_.Channel.remoteFolder, config_.Channel.listName, config_.TempFolder, resume(&TUpdateRun::listFetched));
}

void TUpdateRun::listFetched(const TTransferResult& result)
{
    if (!result.Ok) {
        fail(result.Error, result.SocketError);
        return;
    }
    // An unsigned list is refused by LoadList: the signature is fetched only when it is there.
    if (!listing_.contains(config_.Channel.SignatureName())) {
        // A made-up successful result moves straight on. LoadList then receives the path of a
        // signature that was never fetched.
        signatureFetched({true, {}, 0});
        return;
    }
    steps_.Get(config_.Channel.remoteFolder, config_.Channel.SignatureName(), config_.TempFolder,
               resume(&TUpdateRun::signatureFetched));
}

void TUpdateRun::signatureFetched(const TTransferResult& result)
{
    if (!result.Ok) {
        fail(result.Error, result.SocketError);
        return;
    }
    // The list and the signature are both read from the temporary folder. A refused load stops the
    // pass with the loader's reason.
    TListLoad load = steps_.LoadList(tempPath(config_.Channel.listName), tempPath(config_.Channel.SignatureName()));
    if (!load.Ok) {
        stop({load.Reason});
        return;
    }
    list_ = std::move(load.List);

    // Every name that may become part of a path, and every hash, before anything else.
    QStringList refused;
    // Every entry is checked and all the reasons are collected before stopping, so the log names
    // each bad entry rather than only the first.
    for (const TRunListEntry& entry : list_.Entries) {
        if (!IsPlainFileName(entry.Name))
            refused << QStringLiteral("Unsafe File Name In Update List: ") + entry.Name;
        else if (!WellFormedHash(entry.FileHash))
            refused << QStringLiteral("No SHA-256 In Update List For ") + entry.Name;
        if (entry.Cab == kError)
            continue;
        if (!IsPlainFileName(entry.Cab))
            refused << QStringLiteral("Unsafe CAB Name In Update List: ") + entry.Cab;
        else if (!WellFormedHash(entry.CabHash))
            refused << QStringLiteral("No SHA-256 In Update List For CAB ") + entry.Cab;
    }
    if (!refused.isEmpty()) {
        stop(refused);
        return;
    }

    // An older signed list served again would take back what the last run installed: only a
    // rollback the user asked for in this run may go back.
    const std::int32_t lastInstalled = settings_.LastWebUpdate();
    // With a list time of 100 and a last install of 120, the list is refused unless this pass is a
    // rollback that the user asked for.
    if (list_.TimeOfUpdate < lastInstalled && !(config_.Rollback && config_.RollbackAsked)) {
        stop({QStringLiteral("Update List Older Than The Last Update Installed (%1 < %2): Refused")
                  .arg(list_.TimeOfUpdate)
                  .arg(lastInstalled)});
        return;
    }
    // Equal times, say 120 and 120, only add a note. The per-file comparison below still decides
    // what is fetched.
    if (lastInstalled >= list_.TimeOfUpdate)
        ShowStatus(QStringLiteral("There appear to be no updates based on Update Time."));
    decide();
}

void TUpdateRun::decide()
{
    if (list_.Entries.empty())
        ShowStatus(QStringLiteral("There are no updated files listed on the server."));
    // A rollback takes every entry without a comparison. Otherwise, one comparison error fails the
    // whole pass.
    for (const TRunListEntry& entry : list_.Entries) {
        if (config_.Rollback) {
            entries_.push_back(entry);
            continue;
        }
        const TRunDecision decision = steps_.FileNeedsUpdate(entry.FileValue, entry.Name);
        if (!decision.Error.isEmpty()) {
            fail(decision.Error);
            return;
        }
        ShowStatus(decision.Line);
        if (decision.NeedsUpdate)
            entries_.push_back(entry);
    }
    // With nothing to fetch, the pass ends as a success and nothing is changed.
    if (entries_.empty()) {
        ShowStatus(QStringLiteral("There Are No Updates based on Version Comparison for each file."));
        ShowStatus(QStringLiteral("Ending Update"));
        steps_.Disconnect();
        finish(TEnd::Success);
        return;
    }
    // The user's answer continues in answered.
    host_.AskInstall(resume(&TUpdateRun::answered));
}

void TUpdateRun::answered(bool install)
{
    if (!install) {
        ShowStatus(QStringLiteral("Update Cancelled by User"));
        fail(); // the user's "Do Not Proceed"
        return;
    }
    emit progressRange(int(entries_.size()));
    emit progress(0);
    ShowStatus(entries_.size() == 1 ? QStringLiteral("Downloading 1 CAB File...")
                                    : QStringLiteral("Downloading %1 CAB Files...").arg(entries_.size()));
    // failed_ gets one flag per chosen entry. downloadsDone relies on the two having the same
    // size.
    failed_.assign(entries_.size(), false);
    index_ = 0;
    failures_ = 0;
    downloadNext();
}

// --- Downloads -----------------------------------------------------------------------------

void TUpdateRun::downloadNext()
{
    // Entries that cannot be fetched are marked failed and skipped in this loop. The method
    // returns as soon as one Get is started and resumes from downloaded.
    while (index_ < int(entries_.size())) {
        const TRunListEntry& entry = entries_[index_];
        // The listing check comes first, so an ERROR entry whose marker is not among the server's
        // names is logged as a missing CAB.
        if (!listing_.contains(entry.Cab)) {
            ShowStatus(entryPrefix() + QStringLiteral(" Missing CAB File: ") + entry.Name + QStringLiteral(" skipped"));
            failed_[index_] = true;
        } else if (entry.Cab == kError) {
            failed_[index_] = true;
        } else {
            steps_.Get(config_.Channel.remoteFolder, entry.Cab, config_.TempFolder, resume(&TUpdateRun::downloaded));
            return;
        }
        emit progress(++index_);
    }
    downloadsDone();
}

void TUpdateRun::downloaded(const TTransferResult& result)
{
    // index_ still points at the entry being fetched, because it advances only after the answer.
    const TRunListEntry& entry = entries_[index_];
    if (result.Ok) {
        ShowStatus(entryPrefix() + QStringLiteral(" Download ") + entry.Cab + QStringLiteral(" (") + entry.Name
                   + QStringLiteral(")") + QStringLiteral(" OK"));
    } else {
        ++failures_;
        ShowStatus(entryPrefix() + QStringLiteral(" Download ") + entry.Cab
                   + QStringLiteral(" Failure # (%1)").arg(failures_));
        // failures_ counts attempts on this entry alone. If kDownloadAttempts were 3, the third
        // failure would mark the entry failed instead of retrying.
        if (failures_ < kDownloadAttempts) {
            steps_.Get(config_.Channel.remoteFolder, entry.Cab, config_.TempFolder, resume(&TUpdateRun::downloaded));
            return;
        }
        failed_[index_] = true;
    }
    // The counter is reset so that the next entry starts with a full set of attempts.
    failures_ = 0;
    emit progress(++index_);
    downloadNext();
}

void TUpdateRun::downloadsDone()
{
    std::vector<TRunListEntry> kept;
    int failedCount = 0;
    // Failed entries are dropped, and their count is passed to NoteRollbackDownloads.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (failed_[i])
            ++failedCount;
        else
            kept.push_back(entries_[i]);
    }
    entries_ = std::move(kept);
    for (const QString& line : NoteRollbackDownloads(settings_, config_.Rollback, failedCount))
        ShowStatus(line);
    // Nothing more comes from the server.
    steps_.Disconnect();
    // When no download succeeded, the pass fails.
    if (entries_.empty()) {
        fail(); // "FTP Download Failure"
        return;
    }
    ShowStatus(QStringLiteral("Download Complete.  %1 files to extract.").arg(entries_.size()));
    emit progressRange(int(entries_.size()));
    emit progress(0);
    index_ = 0;
    verifyNext();
}

// --- Verification: the CAB's hash, the wanted member alone, the member's hash ---------------

void TUpdateRun::verifyNext()
{
    // Each entry goes through three steps: hashing the CAB, extracting the member, and hashing the
    // member. After the last entry, the programs are closed.
    if (index_ >= int(entries_.size())) {
        closeMain();
        return;
    }
    const TRunListEntry& entry = entries_[index_];
    ShowStatus((IsOwnFile(entry.Name) ? QStringLiteral("ExtractingEx ") : QStringLiteral("Extracting ")) + entry.Name);
    steps_.HashFile(tempPath(entry.Cab), resume(&TUpdateRun::cabHashed));
}

void TUpdateRun::cabHashed(const QString& hex)
{
    const TRunListEntry& entry = entries_[index_];
    // An empty hash counts as a mismatch. Any mismatch stops the pass before a single file is
    // replaced.
    if (hex.isEmpty() || hex.compare(entry.CabHash, Qt::CaseInsensitive) != 0) {
        stop({QStringLiteral("CAB File Failed Verification: ") + entry.Cab + QStringLiteral(" (") + entry.Name
              + QStringLiteral(")")});
        return;
    }
    // Only the member named by the entry is extracted, into the temporary folder.
    steps_.ExtractMember(tempPath(entry.Cab), entry.Name, config_.TempFolder, resume(&TUpdateRun::extracted));
}

void TUpdateRun::extracted(bool ok, const QString& reason)
{
    const TRunListEntry& entry = entries_[index_];
    if (!ok) {
        // The loader's reason follows the file name. stop skips it when it is empty.
        stop({QStringLiteral(" - ") + entry.Name + QStringLiteral(" extraction failed."), reason});
        return;
    }
    steps_.HashFile(tempPath(entry.Name), resume(&TUpdateRun::fileHashed));
}

void TUpdateRun::fileHashed(const QString& hex)
{
    const TRunListEntry& entry = entries_[index_];
    if (hex.isEmpty() || hex.compare(entry.FileHash, Qt::CaseInsensitive) != 0) {
        stop({QStringLiteral("File Failed Verification: ") + entry.Name});
        return;
    }
    emit progress(++index_);
    verifyNext();
}

// --- The programs, then the files ----------------------------------------------------------

std::function<void()> TUpdateRun::announce(const QString& text)
{
    // Unlike resume, this callback may fire any number of times. It still goes quiet once the pass
    // ends.
    return [self = QPointer<TUpdateRun>(this), id = runId_, text] {
        if (self && self->busy_ && self->runId_ == id)
            self->ShowStatus(text);
    };
}

void TUpdateRun::closeMain()
{
    // The main program closes first and the companion second. finish restarts them in the reverse
    // order.
    steps_.CloseProgram(TSuiteProgram::Main, announce(QStringLiteral("Closing KIVO 4...")),
                        resume(&TUpdateRun::mainClosed));
}

void TUpdateRun::mainClosed(TCloseResult result)
{
    if (result == TCloseResult::DidNotClose) {
        stop({QStringLiteral("KIVO 4 Did Not Close")});
        return;
    }
    // Only a result of Closed marks the program for restart. Any other result besides DidNotClose
    // lets the pass go on without a restart.
    closedMain_ = result == TCloseResult::Closed;
    steps_.CloseProgram(TSuiteProgram::Companion, announce(QStringLiteral("Closing KIVO Net...")),
                        resume(&TUpdateRun::companionClosed));
}

void TUpdateRun::companionClosed(TCloseResult result)
{
    if (result == TCloseResult::DidNotClose) {
        stop({QStringLiteral("KIVO Net Did Not Close")});
        return;
    }
    closedCompanion_ = result == TCloseResult::Closed;
    replaceAll();
}

void TUpdateRun::replaceAll()
{
    emit progress(0);
    std::vector<std::pair<QString, QString>> versions;
    std::vector<TRunListEntry> counted;
    int done = 0;
    for (const TRunListEntry& entry : entries_) {
        const bool own = IsOwnFile(entry.Name);
        // Replacements run one after another without waiting. A failure marks the pass partial but
        // does not stop the remaining files.
        const TReplaceResult result = own ? steps_.ReplaceOwn(tempPath(entry.Name))
                                          : steps_.Replace(tempPath(entry.Name), entry.Name);
        if (own) {
            if (result.Ok)
                ShowStatus(config_.OwnFileName + QStringLiteral(" will be replaced when KIVO starts."));
            else
                ShowStatus(QStringLiteral("ReplaceEx ") + entry.Name + QStringLiteral("Failed: %1").arg(result.ErrorCode));
        } else {
            if (result.Ok)
                ShowStatus(QStringLiteral("Replaced ") + entry.Name + (result.TimesKept ? QString() : QStringLiteral(" *")));
            else
                ShowStatus(QStringLiteral("Replace ") + entry.Name + QStringLiteral(" Failed: %1").arg(result.ErrorCode));
            counted.push_back(entry);
        }
        // Versions are recorded only for replaced files whose value contains a dot.
        if (!result.Ok)
            partial_ = true;
        else if (entry.FileValue.contains(QLatin1Char('.')))
            versions.emplace_back(entry.Name, entry.FileValue);
        emit progress(++done);
    }
    // The updater's own copy is neither counted nor registered.
    entries_ = std::move(counted);
    // A manifest that cannot be written marks the pass partial.
    if (!versions.empty() && !steps_.RecordVersions(versions)) {
        ShowStatus(QStringLiteral("Unable to Write ") + QLatin1String(kVersionManifestFile));
        partial_ = true;
    }
    ShowStatus(QStringLiteral("Extraction Complete.  %1").arg(entries_.size()));
    index_ = 0;
    registerNext();
}

void TUpdateRun::registerNext()
{
    // Entries that do not ask for registration are skipped.
    while (index_ < int(entries_.size()) && !entries_[index_].Register)
        ++index_;
    if (index_ >= int(entries_.size())) {
        finish(TEnd::Success); // partial when a replace or a registration failed
        return;
    }
    steps_.Register(entries_[index_].Name, resume(&TUpdateRun::registered));
}

void TUpdateRun::registered(bool ok, const QString& error)
{
    const QString& name = entries_[index_].Name;
    if (ok) {
        ShowStatus(QStringLiteral("Registering ") + name);
    } else {
        ShowStatus(QStringLiteral("Register ") + name + QStringLiteral(" failed: ") + error);
        // A failed registration marks the pass partial, and the remaining entries are still
        // registered.
        partial_ = true;
    }
    ++index_;
    registerNext();
}

// --- The end -------------------------------------------------------------------------------

void TUpdateRun::fail(const QString& detail, int socketError)
{
    // This line is always logged. A socket error is shown in place of the detail.
    ShowStatus(QStringLiteral("FTP Connection Failure E1 in RunUpdate"));
    if (socketError != 0)
        ShowStatus(QStringLiteral("EIdSocketError: %1").arg(socketError));
    else if (!detail.isEmpty())
        ShowStatus(detail);
    steps_.Disconnect();
    finish(TEnd::Failure);
}

void TUpdateRun::stop(const QStringList& reasons)
{
    // Empty reasons, such as a blank extraction reason, are skipped.
    for (const QString& reason : reasons)
        if (!reason.isEmpty())
            ShowStatus(reason);
    ShowStatus(QStringLiteral("Update Stopped: Nothing Was Changed"));
    steps_.Disconnect();
    finish(TEnd::Stopped);
}

void TUpdateRun::finish(TEnd end)
{
    ++runId_; // late answers of this pass are not heard
    // The final step runs whole: a step that raises here is logged and the next one runs.
    const auto safely = [this](auto step) {
        try {
            step();
            return true;
        } catch (const std::exception& e) {
            ShowStatus(QString::fromUtf8(e.what()));
            return false;
        }
    };
    // A quit, a failure or a stop gives Failed. A success gives Partial if anything set partial_,
    // and Complete otherwise.
    const TRunResult result = end != TEnd::Success ? TRunResult::Failed
                              : partial_            ? TRunResult::Partial
                                                    : TRunResult::Complete;
    // success_ is true only when the stamps were stored without an exception and the result was
    // Complete.
    success_ = safely([&] {
        for (const QString& line : StoreRunStamps(settings_, result, list_.TimeOfUpdate, config_.Channel, now_()))
            ShowStatus(line);
    }) && result == TRunResult::Complete;
    // The folder is removed only if it was ready when the pass began.
    if (config_.TempFolderReady) {
        bool removed = false;
        // If the step raises, removed stays false and the message below is shown.
        safely([&] { removed = steps_.RemoveTempFolder(); });
        if (!removed)
            ShowStatus(QStringLiteral("Unable to Delete Temporary Update Folder"));
    }
    // busy_ is cleared before the restarts, so guarded no longer fails the pass, and a new
    // RunUpdate is accepted from here on.
    busy_ = false;
    if (closedCompanion_) {
        ShowStatus(QStringLiteral("Restarting KIVO Net ..."));
        safely([&] { steps_.RestartProgram(TSuiteProgram::Companion); });
    }
    if (closedMain_) {
        ShowStatus(QStringLiteral("Restarting KIVO ..."));
        safely([&] { steps_.RestartProgram(TSuiteProgram::Main); });
    }
    // The connection this pass dialled is closed before the window closes and the program ends.
    const dialup::TDialResult dialled = std::exchange(dialled_, {});
    if (dialled.Outcome == dialup::TDialOutcome::Dialled && dialUp_) {
        hangingUp_ = true;
        // finished is emitted only from the hang-up callback, and hangingUp_ marks that wait. A
        // hang-up error is logged but does not change success_.
        dialUp_->HangUp(dialled, [self = QPointer<TUpdateRun>(this), name = dialled.Connection](const QString& error) {
            if (!self)
                return;
            self->hangingUp_ = false;
            if (!error.isEmpty())
                self->ShowStatus(QStringLiteral("Unable to Hang Up \"%1\": %2").arg(name, error));
            emit self->finished(self->success_);
        });
        return;
    }
    emit finished(success_);
}

} // namespace kivo::update

#include "moc_update_run.cpp"
