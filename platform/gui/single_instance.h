#pragma once

// One running instance per executable file. The first process started from a given program
// file owns a lock and a local server, both named after the canonical path of that file; a
// second start from the same file asks the first to come to the front and ends. A copy of the
// program in another folder has another key and starts normally.
//
// The lock and the server's socket live in the user's private runtime folder (see
// runtimeFolder()), never in a folder that other users share. The socket is a plain Unix-domain
// stream socket at "<key>.socket" that takes the line "raise\n": what a local socket of the
// toolkit's network library speaks, so a running kivo4 of an older build and a new one still find
// each other, without loading that library at every start.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

namespace kivo {

// What a caller of the raise socket sent so far, read: every whole line is taken off `pending`
// and those that are the request counted; any other line is ignored. `overlong` when what is
// left, a line not ended yet, is already longer than any request: the caller is hung up on.
struct RaiseLines {
    int requests = 0;
    bool overlong = false;
};
RaiseLines takeRaiseLines(QByteArray& pending);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum Claim {
        First,               // this process is the first; it listens for raise requests
        Unguarded,           // no lock can be made here; the program starts without the guard
        AnotherRaised,       // another process owns the program file and was asked to come to the front
        AnotherNotAnswering, // another process owns the program file but does not answer
    };

    // `executablePath` is the running program's file (QCoreApplication::applicationFilePath()).
    explicit SingleInstance(const QString& executablePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the instance. With First or Unguarded the program starts; with AnotherRaised it
    // ends quietly; with AnotherNotAnswering it ends and tells the user message().
    Claim claim();

    // What the claim did beyond the ordinary, for the log or the user: a lock left behind that
    // was taken over, why the program starts unguarded, or why it gives up. Empty otherwise.
    QString message() const { return message_; }

    // The key derived from the canonical executable path (the lock file's and server's name).
    QString key() const { return key_; }
    static QString keyFor(const QString& executablePath);
    // The lock file of the program file `executablePath`.
    static QString lockFileFor(const QString& executablePath);
    // The user's private runtime folder: XDG_RUNTIME_DIR when it is a folder of the user's own
    // that no one else may enter, else a folder of that kind in the user's cache folder. Empty
    // when neither can be had.
    static QString runtimeFolder();

signals:
    // A later start of the same executable asked this instance to come to the front.
    void raiseRequested();

private:
    enum LockResult { LockTaken, LockHeld, LockUnusable };
    LockResult takeLock(const QByteArray& path);
    bool askFirstToRaise() const;
    void listen(const QString& folder);
    void acceptConnections();
    void readFrom(int fd);
    void drop(int fd);

    struct Caller {
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray pending;
    };

    QString key_;
    QString message_;
    QString lockFile_;
    int lockFd_ = -1;
    QString socketFile_;
    int serverFd_ = -1;
    std::unique_ptr<QSocketNotifier> serverNotifier_;
    std::map<int, Caller> callers_;
};

} // namespace kivo
