#pragma once

// TCompanionSteps: the update run's steps over the companion's own workers: the time server
// at the rotation index through the window's TTimeSync, the bulletins and the HF page through
// TBulletinDownload and THfConditionsRead, the report through TPropagationReport, and the
// uploads through the window's TFtpUpload as the command line and the login file set them up.
//
// The workers the window shares (TTimeSync, TFtpUpload) may have a request of the window's
// own running or waiting; a step waits until they are free, so the result it hears is its own.

#include "netcompanion/report/bulletin_download.h"
#include "netcompanion/run/companion_run_host.h"
#include "netcompanion/run/companion_steps.h"
#include "netcompanion/transfer/upload_switches.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace kivo::net {

class TFtpUpload;
class TTimeServerList;
class TTimeSync;

class TCompanionSteps : public QObject, public ICompanionSteps {
    Q_OBJECT
public:
    TCompanionSteps(ICompanionRunHost& host, TTimeServerList& servers, TTimeSync& sync, TFtpUpload& upload,
                    const TUploadSetup& uploads, QObject* parent = nullptr);

    // The space-weather service's folder of bulletins and the HF-conditions page (the
    // settings "Space Weather Address" and "HF Conditions Address").
    void setAddresses(const QUrl& bulletins, const QUrl& hfPage);

    TBulletinDownload& Download() { return download_; }
    THfConditionsRead& HfRead() { return hfRead_; }

    int TimeServerCount() const override;
    void SyncClock(int serverIndex, std::function<void(bool)> done) override;
    void DownloadBulletins(std::function<void(bool)> done) override;
    void ReadHFConditions(std::function<void(const QString&)> done) override;
    // Raises kivo::OperationError when the report cannot be written.
    void BuildReport(const QString& hfSummary) override;
    bool ReportUploadOn() const override { return uploads_.UploadReport; }
    bool LinksUploadOn() const override { return uploads_.UploadLinks; }
    void UploadReport(std::function<void()> done) override;
    void UploadLinks(std::function<void()> done) override;

signals:
    // The status-bar texts of the downloads, and the reason of each failed step (the other
    // texts of the time server and the uploads come from the window's own workers).
    void status(const QString& text, bool logged);
    // The HF page gave this summary: it is the new "GlobalHF".
    void globalHFRead(const QString& summary);
    // The report was rebuilt: its lines are to be shown and the values and desk lines taken
    // from them, before the run goes on.
    void reportBuilt(const QStringList& lines);

private:
    // Runs `start` once the shared worker is free (its busy() false after its queued requests
    // have begun).
    void whenFree(std::function<bool()> busy, std::function<void()> start);
    // The answer to an upload: its failure logged with its reason (`what` in front), then `done`.
    std::function<void(bool)> uploaded(const QString& what, std::function<void()> done);

    ICompanionRunHost& host_;
    TTimeServerList& servers_;
    TTimeSync& sync_;
    TFtpUpload& upload_;
    TUploadSetup uploads_;
    TBulletinDownload download_;
    THfConditionsRead hfRead_;
    QUrl bulletinsUrl_;
    QUrl hfPageUrl_;
};

} // namespace kivo::net
