/*
 * Runs an FTP server for tests as a Python child process on the loopback address, executing the
 * embedded pyftpdlib script with its settings passed as positional arguments. start() makes a
 * certificate when TLS is asked for, launches the script, reads the port it prints first, and then
 * switches to standard error, where the server logs. log() gathers that output as it arrives, and
 * stop() kills the server after taking what it wrote; the destructor stops it too.
 */
#include "tests/support/ftp_server.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace kivo::test {

namespace {

// Arguments one to seven are read in the order start() passes them. Port 0 lets the system choose
// a free port, printed on the first output line and flushed so start() can read it at once. An
// anonymous user gets only directory change, listing and download rights. Stalling applies only
// without TLS.
constexpr char kServerScript[] = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler, TLS_DTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
folder, user, password, perm, cert, anonymous, stall = sys.argv[1:8]
logging.basicConfig(level=logging.DEBUG, stream=sys.stderr)
authorizer = DummyAuthorizer()
if anonymous == "1":
    authorizer.add_anonymous(folder, perm="elr")
else:
    authorizer.add_user(user, password, folder, perm=perm)
# libcurl starts TLS on a data connection as soon as it is open, before the transfer command,
# as FTPS servers allow; pyftpdlib's data channel drops a connection that speaks first.
class DataChannel(TLS_DTPHandler):
    def readable(self):
        if self._ssl_requested and not self.receive and not self._initialized and not self._closed:
            return True
        return super().readable()
handler = TLS_FTPHandler if cert else FTPHandler
if cert:
    handler.certfile = cert
    handler.dtp_handler = DataChannel
elif stall == "1":
    # The first bytes go out, then the data connection is no longer served.
    class StallingDataChannel(ThrottledDTPHandler):
        write_limit = 4096
        def _throttle_bandwidth(self, len_chunk, max_speed):
            self.del_channel()
    handler.dtp_handler = StallingDataChannel
handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

} // namespace

FtpServer::FtpServer(Options options) : options_(std::move(options))
{
    // The served folder must exist before the server is given it.
    QDir().mkpath(folder());
}

FtpServer::~FtpServer()
{
    stop();
}

bool FtpServer::makeCertificate()
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                   "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", certificate(),
                   "-out", certificate()});
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

bool FtpServer::start()
{
    if (options_.tls && !makeCertificate()) {
        std::fprintf(stderr, "FtpServer: openssl made no certificate\n");
        return false;
    }
    // Debian's own interpreter, which has python3-pyftpdlib, whatever else PATH offers.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                            : QStringLiteral("python3");
    // The order of these arguments must match the script's unpacking of sys.argv; an empty
    // certificate argument means no TLS.
    process_.start(python, {QStringLiteral("-c"), QString::fromLatin1(kServerScript), folder(),
                                               options_.user, options_.password, options_.permissions,
                                               options_.tls ? certificate() : QString(),
                                               options_.anonymous ? QStringLiteral("1") : QStringLiteral("0"),
                                               options_.stallDownloads ? QStringLiteral("1") : QStringLiteral("0")});
    if (!process_.waitForStarted(10000))
        return false;
    // Waits for a whole line, up to 20 seconds for each piece of output, because the port may
    // arrive in pieces.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(20000)) {
            std::fprintf(stderr, "FtpServer: no port: %s\n", process_.readAllStandardError().constData());
            return false;
        }
    }
    // A line that is not a number gives 0, so start() fails.
    port_ = process_.readLine().trimmed().toInt();
    // From here on reads and waits use the server's log, and log() relies on that.
    process_.setReadChannel(QProcess::StandardError);
    return port_ > 0;
}

void FtpServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Takes the log while the server still runs, then whatever was left after the kill.
    log();
    process_.kill();
    process_.waitForFinished(5000);
    log_ += QString::fromUtf8(process_.readAllStandardError());
}

QString FtpServer::log()
{
    // The server writes its log as it goes: take what has come until it pauses.
    while (process_.state() == QProcess::Running && process_.waitForReadyRead(300))
        log_ += QString::fromUtf8(process_.readAllStandardError());
    log_ += QString::fromUtf8(process_.readAllStandardError());
    return log_;
}

} // namespace kivo::test
