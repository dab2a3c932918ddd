#pragma once

// One running instance per executable file. The first process started from a given program
// file owns a lock and a local server, both named after the canonical path of that file; a
// second start from the same file asks the first to come to the front and ends. A copy of the
// program in another folder has another key and starts normally.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace kivo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `executablePath` is the running program's file (QCoreApplication::applicationFilePath()).
    explicit SingleInstance(const QString& executablePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the instance. True: this process is the first; it now listens for raise requests.
    // False: another process owns the executable; it has been asked to come to the front
    // (when it could be reached) and this process should end. When no lock can be made at all
    // the claim succeeds unguarded: the program starts rather than ending unseen.
    bool claim();

    // The key derived from the canonical executable path (the lock file's and server's name).
    QString key() const { return key_; }
    static QString keyFor(const QString& executablePath);

signals:
    // A later start of the same executable asked this instance to come to the front.
    void raiseRequested();

private:
    bool askFirstToRaise() const;
    void acceptConnections();

    QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace kivo
