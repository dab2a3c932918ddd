#pragma once

// A test's second process that reports what happens one line at a time on its standard output
// (the radio server's test program, a client).

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kivo::server::testkit {

class PeerProcess {
public:
    // `program`: a program of the build's tests folder, or a path. With `withStandardError`
    // its standard error's lines count as lines too (a program that logs there).
    PeerProcess(const QString& program, const QStringList& args, bool withStandardError = false);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The first line (from the start) that starts with `prefix`, waiting up to `ms`; empty
    // when none came.
    QString waitForLine(const QString& prefix, int ms = 10000);
    // Every line so far.
    QStringList lines();
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // Ends it at once (SIGKILL), as a computer that vanishes.
    void kill();
    // Asks it to end (SIGTERM) and waits.
    void stop();
    QProcess& process() { return process_; }

private:
    void read();

    QProcess process_;
    QByteArray partial_;
    QStringList lines_;
};

// The build's tests folder.
QString testsFolder();

} // namespace kivo::server::testkit
