/*
 * Carries out the update run's steps with the updater's FTP channel, CAB extractor, file replacer,
 * program closer and version manifest, and hands each of their signal-based answers to the
 * callback the caller passed. FTP and extraction requests put their callbacks into FIFO deques,
 * and the constructor's handlers pop one callback for each finished signal, so answers must arrive
 * in the order the requests were made. Closing holds a single pending callback. Hashing runs on
 * the Qt thread pool through OffThread and registration runs in a TRegistrationRun child; the
 * callbacks of these asynchronous steps come back on this object's thread. The manifest used for
 * decisions is read lazily, once, on the first FileNeedsUpdate.
 */
#include "updater/main/update_program_steps.h"

#include "core/registration_run.h"
#include "updater/core/file_decision.h"
#include "updater/core/update_list.h"
#include "updater/core/update_signature.h"
#include "updater/install/update_folders.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace kivo::update {

namespace {

// Runs `work` on the pool and hands its result to `done` on the calling (GUI) thread.
template <class Result>
void OffThread(QObject* context, std::function<Result()> work, std::function<void(const Result&)> done)
{
    // The watcher is a child of context. If context is destroyed before the work ends, the watcher
    // goes with it and done is never called.
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, context, [watcher, done = std::move(done)] {
        // The result is copied out before deleteLater and done run, so done may start new work.
        // deleteLater is used rather than delete because the watcher is still inside its own
        // finished emission.
        const Result result = watcher->result();
        watcher->deleteLater();
        done(result);
    });
    // The future is set only after the connection is made, so a task that has already finished
    // still reaches the connected slot through finished.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// Reports through ok whether path is a regular file that opened for reading; on failure it returns
// an empty array. At most 4 MiB is read, so a longer file yields only its first 4 MiB.
QByteArray ReadSmallFile(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
    // A list or a signature is a few KiB; anything much larger is not one.
    return *ok ? file.read(4 * 1024 * 1024) : QByteArray();
}

// Keeps only success, reason and socket error from the FTP result and drops its Names, which only
// ListNames passes on.
TTransferResult TransferOf(const TFtpResult& r)
{
    return {r.Ok, r.Reason, r.SocketError};
}

} // namespace

// Builds replacer_, closer_ and manifest_ from setup_ rather than from the parameter. This works
// because setup_ is declared first among the members, so it is already filled when they are
// constructed.
TUpdateSteps::TUpdateSteps(TUpdateStepsSetup setup, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , setup_(std::move(setup))
    , bus_(bus)
    , replacer_(setup_.TempFolder, setup_.ProgramFolder, setup_.OwnFileName)
    , closer_(bus)
    , manifest_(setup_.ProgramFolder)
{
    ftp_.setServer(setup_.Server.host, setup_.Server.port);
    // With an empty CaFile, no extra certificate-authority file is given to the channel.
    if (!setup_.CaFile.isEmpty())
        ftp_.setCaFile(setup_.CaFile);
    closer_.setBound(setup_.CloseBound);
    connect(&ftp_, &TUpdateFtp::status, this, &TUpdateSteps::ftpStatus);
    // Requests end in the order they were made.
    connect(&ftp_, &TUpdateFtp::finished, this, [this](const TFtpResult& result) {
        // A finished signal that arrives with nothing waiting is ignored rather than popping an
        // empty deque.
        if (ftpWaiting_.empty())
            return;
        // The callback is moved off the queue before it runs, so it can queue the next request at
        // the back without touching the entry being run.
        auto done = std::move(ftpWaiting_.front());
        ftpWaiting_.pop_front();
        done(result);
    });
    connect(&extractor_, &TCabExtractor::finished, this, [this](const TCabExtraction& result) {
        if (extractWaiting_.empty())
            return;
        auto done = std::move(extractWaiting_.front());
        extractWaiting_.pop_front();
        done(result);
    });
    connect(&closer_, &TProgramCloser::finished, this, [this](TProgramCloser::TResult result, const QString&) {
        // exchange clears closeWaiting_ before done runs, so done can start another CloseProgram
        // that sets a fresh callback. A finished signal with no callback set is ignored.
        if (auto done = std::exchange(closeWaiting_, nullptr))
            done(result);
    });
}

TUpdateSteps::~TUpdateSteps()
{
    // A registration under way is not cut short (the program may be writing the registry); its
    // step goes no further.
    for (TRegistrationRun* run : findChildren<TRegistrationRun*>(Qt::FindDirectChildrenOnly))
        run->abandon();
}

void TUpdateSteps::ListNames(const QString& remoteFolder,
                             std::function<void(const TTransferResult&, const QStringList&)> done)
{
    // The callback is queued before the request, so a finished signal emitted from inside
    // ListNames still finds it.
    ftpWaiting_.push_back([done = std::move(done)](const TFtpResult& r) { done(TransferOf(r), r.Names); });
    ftp_.ListNames(remoteFolder);
}

void TUpdateSteps::Get(const QString& remoteFolder, const QString& name, const QString& localFolder,
                       std::function<void(const TTransferResult&)> done)
{
    ftpWaiting_.push_back([done = std::move(done)](const TFtpResult& r) { done(TransferOf(r)); });
    ftp_.Get(remoteFolder, name, localFolder);
}

void TUpdateSteps::Disconnect()
{
    ftp_.Disconnect();
}

// The raw bytes are verified against the signature and the configured public key before anything
// is parsed, so a list that fails verification is never interpreted. Any failure returns Ok false
// with a reason and no entries.
TListLoad TUpdateSteps::LoadList(const QString& listPath, const QString& signaturePath)
{
    bool read = false;
    const QByteArray bytes = ReadSmallFile(listPath, &read);
    if (!read)
        return {false, QStringLiteral("Update List Not Readable"), {}};
    bool signed_ = false;
    const QString signature = QString::fromLatin1(ReadSmallFile(signaturePath, &signed_));
    const TSignatureResult check = VerifyListSignature(bytes, signature, setup_.PublicKeyText);
    if (!check.ok())
        return {false, check.reason(), {}};

    const TUpdateList list = TUpdateList::fromBytes(bytes);
    TListLoad load{true, {}, {}};
    load.List.TimeOfUpdate = list.TimeOfUpdate();
    // Each listed file becomes one entry with its value, CAB name, registration flag and both
    // hashes. The CAB hash is looked up by the CAB's name, so files that share a CAB also share
    // its hash.
    for (const QString& name : list.FileNames()) {
        const QString cab = list.CabOf(name);
        load.List.Entries.push_back(
            {name, list.FileValue(name), cab, list.IsRegistered(name), list.FileHash(name), list.CabHash(cab)});
    }
    return load;
}

// The manifest is read only on the first call. If Read throws, manifestRead_ stays false and the
// next call tries again. Any exception from reading or deciding becomes a result with replace
// false and the exception text as its error.
TRunDecision TUpdateSteps::FileNeedsUpdate(const QString& newValue, const QString& name)
{
    try {
        if (!manifestRead_) {
            manifest_.Read();
            manifestRead_ = true;
        }
        const TFileDecision decision
            = update::FileNeedsUpdate(newValue, name, LocalFileOf(setup_.ProgramFolder, name, manifest_));
        return {decision.replace, decision.logLine, {}};
    } catch (const std::exception& e) {
        return {false, {}, QString::fromUtf8(e.what())};
    }
}

// Sha256HexOfFile runs on the pool. done receives the hex text on this object's thread, and is not
// called at all if this object is destroyed first.
void TUpdateSteps::HashFile(const QString& path, std::function<void(const QString&)> done)
{
    OffThread<QString>(this, [path] { return Sha256HexOfFile(path); }, std::move(done));
}

void TUpdateSteps::ExtractMember(const QString& cabPath, const QString& member, const QString& folder,
                                 std::function<void(bool, const QString&)> done)
{
    // This follows the FTP pattern: one queued callback per request, popped in order by the
    // extractor's finished handler.
    extractWaiting_.push_back([done = std::move(done)](const TCabExtraction& r) { done(r.ok, r.reason); });
    extractor_.Extract(cabPath, member, folder);
}

void TUpdateSteps::CloseProgram(TSuiteProgram program, std::function<void()> closing,
                                std::function<void(TCloseResult)> done)
{
    // Main maps to the main program's bus identity; every other value maps to the companion's.
    const TProgramOnBus target = program == TSuiteProgram::Main ? MainProgramOnBus() : CompanionOnBus();
    // Without a usable bus, the NameHasOwner query is skipped, closing is never called, and
    // whatever the closer answers becomes DidNotClose.
    if (!bus_.isConnected() || !bus_.interface()) {
        // The closer says why it cannot ask.
        closeWaiting_ = [done = std::move(done)](TProgramCloser::TResult) { done(TCloseResult::DidNotClose); };
        closer_.Close(target);
        return;
    }
    // Whether it runs is asked first, so that the log says "Closing ..." before the wait.
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.interface()->asyncCall(QStringLiteral("NameHasOwner"), target.service), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, target, closing = std::move(closing), done = std::move(done)]() mutable {
                watcher->deleteLater();
                const QDBusPendingReply<bool> reply = *watcher;
                // Only a successful reply of false counts as not running. A failed query goes on
                // to close the program as if it were running.
                if (!reply.isError() && !reply.value()) {
                    done(TCloseResult::NotRunning);
                    return;
                }
                closing();
                // Closed and WasNotRunning keep their meaning; every other closer result becomes
                // DidNotClose.
                closeWaiting_ = [done = std::move(done)](TProgramCloser::TResult result) {
                    done(result == TProgramCloser::Closed          ? TCloseResult::Closed
                         : result == TProgramCloser::WasNotRunning ? TCloseResult::NotRunning
                                                                   : TCloseResult::DidNotClose);
                };
                closer_.Close(target);
            });
}

void TUpdateSteps::RestartProgram(TSuiteProgram program)
{
    // Main restarts kivo4 from the program folder, and any other value restarts kivo4net.
    update::RestartProgram(setup_.ProgramFolder,
                           program == TSuiteProgram::Main ? QStringLiteral("kivo4") : QStringLiteral("kivo4net"));
}

TReplaceResult TUpdateSteps::Replace(const QString& source, const QString& name)
{
    Q_UNUSED(source); // the replacer takes the file of that name in the temporary folder
    const TFileReplacer::TResult r = replacer_.Replace(name);
    return {r.ok, r.errorCode, r.timesKept};
}

TReplaceResult TUpdateSteps::ReplaceOwn(const QString& source)
{
    // Only the file name of source is passed; its folder part is dropped.
    const TFileReplacer::TResult r = replacer_.ReplaceOwnFile(QFileInfo(source).fileName());
    return {r.ok, r.errorCode, r.timesKept};
}

// Uses a manifest object of its own, separate from manifest_, read fresh from the program folder.
// If that read fails, nothing is set or saved.
bool TUpdateSteps::RecordVersions(const std::vector<std::pair<QString, QString>>& versions)
{
    TVersionManifest manifest(setup_.ProgramFolder);
    if (!manifest.Read())
        return false;
    bool ok = true;
    for (const auto& [name, version] : versions)
        ok = manifest.SetVersion(name, version) && ok;
    return manifest.Save() && ok;
}

void TUpdateSteps::Register(const QString& name, std::function<void(bool, const QString&)> done)
{
    // The window goes on answering while the program runs; the run's next step follows its end.
    // Steps that go first let the program finish unheard; the application ending kills it; in
    // both the run goes no further.
    auto* run = new TRegistrationRun(this);
    connect(run, &TRegistrationRun::finished, this, [run, done = std::move(done)](bool ok, const QString& error) {
        // The run is deleted later because it is still emitting finished. Until then it is a
        // direct child of this, which is what the destructor abandons.
        run->deleteLater();
        if (!run->endedWithApplication())
            done(ok, error);
    });
    run->start({name}, setup_.ProgramFolder, true, setup_.RegistrationTool);
}

bool TUpdateSteps::RemoveTempFolder()
{
    return RemoveTempUpdateFolder(setup_.TempFolder);
}

} // namespace kivo::update

#include "moc_update_program_steps.cpp"
