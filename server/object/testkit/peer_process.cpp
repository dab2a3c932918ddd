/*
 * Runs a test's peer program and collects its standard output as whole lines. Output is read only
 * when lines() or waitForLine() is called. A last line without its newline stays in partial_ until
 * the newline arrives. stop() asks the process to end and kills it if it is still running after
 * five seconds. The destructor calls stop().
 */
#include "server/object/testkit/peer_process.h"

#include "tests/support/kivo_test_support.h"

#include <QDeadlineTimer>
#include <QDir>

namespace kivo::server::testkit {

QString testsFolder()
{
    return QStringLiteral(KIVO_SERVER_TESTS_FOLDER);
}

PeerProcess::PeerProcess(const QString& program, const QStringList& args, bool withStandardError)
{
    process_.setProcessChannelMode(withStandardError ? QProcess::MergedChannels : QProcess::ForwardedErrorChannel);
    // A relative name is looked up in the tests folder: "peer" starts testsFolder() + "/peer".
    process_.start(QDir::isAbsolutePath(program) ? program : testsFolder() + QLatin1Char('/') + program, args);
    process_.waitForStarted(10000);
}

PeerProcess::~PeerProcess()
{
    stop();
}

void PeerProcess::read()
{
    partial_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
        // The newline is cut off and the rest is decoded as UTF-8. A carriage return before the
        // newline stays in the line.
        lines_ << QString::fromUtf8(partial_.left(end));
        partial_.remove(0, end + 1);
    }
}

QStringList PeerProcess::lines()
{
    read();
    return lines_;
}

QString PeerProcess::waitForLine(const QString& prefix, int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        for (const QString& line : lines())
            if (line.startsWith(prefix))
                return line;
        // Gives up at the deadline, or once the process has ended with nothing left to read.
        // lines_ is scanned again from the start on each round, so a line that came earlier still
        // matches.
        if (deadline.hasExpired() || (!running() && process_.bytesAvailable() == 0))
            return {};
        kivo::test::waitUntil([this] { return process_.bytesAvailable() > 0 || !running(); }, 100);
    }
}

void PeerProcess::kill()
{
    if (running()) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void PeerProcess::stop()
{
    if (running()) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

} // namespace kivo::server::testkit
