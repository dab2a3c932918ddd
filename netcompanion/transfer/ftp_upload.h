#pragma once

// The two uploads of the companion to its FTP server: the report file "HLX2.txt" and the links
// file "kivolinks.txt", each put into the login folder replacing a file of that name.
//
// Each upload runs on a worker thread (libcurl): passive mode, binary, TLS when the server
// offers it (the server's certificate checked against the system's authorities and the one
// given by setCaFile), plain FTP when it does not. Requests made while one runs wait their
// turn. Each request shows its texts through status() ("Uploading Report...", then "Upload
// Complete" or "Uploading Error"; "Uploading Links...", then "Upload Links Complete" or
// "Uploading Links Error"; the last two of each logged) and ends with exactly one finished().
// The completion text comes only after the server has taken the whole file.

#include "netcompanion/transfer/upload_switches.h"

#include <QObject>
#include <QString>

#include <deque>
#include <memory>

namespace kivo::net {

class TFtpUpload : public QObject {
    Q_OBJECT

public:
    explicit TFtpUpload(QObject* parent = nullptr);
    ~TFtpUpload() override;

    void setLogin(const TFtpLogin& login);
    // An extra file of certificate authorities that the server's certificate may chain to.
    void setCaFile(const QString& path);

    // Rewrites userFolder + "HLX2.txt" and puts it as "HLX2.txt".
    void UploadReport(const QString& userFolder);
    // Puts userFolder + "kivolinks.txt" as "kivolinks.txt".
    void UploadLinks(const QString& userFolder);

    // An upload runs or waits.
    bool busy() const;
    // Why the last failed upload failed (libcurl's words, never the password); empty after a
    // complete one.
    QString lastError() const;

signals:
    void status(const QString& text, bool logged);
    void finished(bool ok);

private:
    struct Job;
    void startNext();
    void jobDone(bool ok, const QString& error);

    TFtpLogin login_;
    QString caFile_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::shared_ptr<Job> running_;
    QString lastError_;
};

} // namespace kivo::net
