#pragma once

// The update run's steps over the updater's own pieces: the FTP channel (updater/fetch), the
// signed list, the decisions and the manifest (updater/core), the CAB extraction, the file
// replacement, the temporary folder and the closing of the suite's programs
// (updater/install), and the registration program of the suite. Hashes and extraction run off
// the GUI thread, the registration program in a process of its own; every answer comes back on
// the GUI thread.

#include "updater/core/update_run_settings.h"
#include "updater/core/version_manifest.h"
#include "updater/fetch/update_ftp.h"
#include "updater/install/cab_extractor.h"
#include "updater/install/file_replacer.h"
#include "updater/install/program_closer.h"
#include "updater/run/update_steps.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>

namespace kivo::update {

struct TUpdateStepsSetup {
    QString ProgramFolder; // ends in '/'
    QString TempFolder;    // ends in '/'
    QString OwnFileName = QStringLiteral("kivo4update");
    TUpdateServer Server;
    QString PublicKeyText;  // base64 of the Ed25519 public key
    QString CaFile;         // an extra file of certificate authorities for the server (may be empty)
    std::chrono::milliseconds CloseBound = TProgramCloser::kDefaultBound;
    QString RegistrationTool; // empty: the suite's own
};

class TUpdateSteps : public QObject, public IUpdateSteps {
    Q_OBJECT
public:
    TUpdateSteps(TUpdateStepsSetup setup, QDBusConnection bus, QObject* parent = nullptr);
    ~TUpdateSteps() override;

    void ListNames(const QString& remoteFolder,
                   std::function<void(const TTransferResult&, const QStringList&)> done) override;
    void Get(const QString& remoteFolder, const QString& name, const QString& localFolder,
             std::function<void(const TTransferResult&)> done) override;
    void Disconnect() override;
    TListLoad LoadList(const QString& listPath, const QString& signaturePath) override;
    TRunDecision FileNeedsUpdate(const QString& newValue, const QString& name) override;
    void HashFile(const QString& path, std::function<void(const QString&)> done) override;
    void ExtractMember(const QString& cabPath, const QString& member, const QString& folder,
                       std::function<void(bool, const QString&)> done) override;
    void CloseProgram(TSuiteProgram program, std::function<void()> closing,
                      std::function<void(TCloseResult)> done) override;
    void RestartProgram(TSuiteProgram program) override;
    TReplaceResult Replace(const QString& source, const QString& name) override;
    TReplaceResult ReplaceOwn(const QString& source) override;
    bool RecordVersions(const std::vector<std::pair<QString, QString>>& versions) override;
    void Register(const QString& name, std::function<void(bool, const QString&)> done) override;
    bool RemoveTempFolder() override;

signals:
    // "FTP Connected", "FTP Disconnected": for the run's log.
    void ftpStatus(const QString& text);

private:
    TUpdateStepsSetup setup_;
    QDBusConnection bus_;
    TUpdateFtp ftp_;
    std::deque<std::function<void(const TFtpResult&)>> ftpWaiting_;
    TCabExtractor extractor_;
    std::deque<std::function<void(const TCabExtraction&)>> extractWaiting_;
    TFileReplacer replacer_;
    TProgramCloser closer_;
    std::function<void(TProgramCloser::TResult)> closeWaiting_;
    TVersionManifest manifest_;
    bool manifestRead_ = false;
};

} // namespace kivo::update
