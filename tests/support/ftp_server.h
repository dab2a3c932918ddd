#pragma once

// A real FTP server for the tests of the suite's FTP clients (the companion's uploads, the
// updater's channel): pyftpdlib on 127.0.0.1 on a free port, serving a folder of the test,
// plain or with TLS on a throw-away self-signed certificate. Either one account with a password,
// or an anonymous read-only login as an update server gives. The server's command log (the
// password masked by the server) is kept.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kivo::test {

class FtpServer {
public:
    struct Options {
        QString user = QStringLiteral("kivo");
        QString password = QStringLiteral("s3cret-Pa55");
        QString permissions = QStringLiteral("elradfmw"); // pyftpdlib's: "elr" reads only
        bool tls = false;
        // The login "anonymous" (any password), reading only, in place of the account.
        bool anonymous = false;
        // A file being sent stops after its first bytes while the connections stay open, so a
        // client meets a server that stalls mid-file (plain FTP only).
        bool stallDownloads = false;
    };

    explicit FtpServer(Options options);
    FtpServer() : FtpServer(Options{}) {}
    ~FtpServer();

    // Starts the server and waits for its port; false (with the reason printed) when it does not.
    bool start();
    void stop();

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    // The folder served (the account's home, or the anonymous login's), with a trailing '/'.
    QString folder() const { return dir_.path() + QStringLiteral("/home/"); }
    // The certificate the TLS server shows, which is its own authority.
    QString certificate() const { return dir_.path() + QStringLiteral("/cert.pem"); }
    // The server's log so far.
    QString log();

private:
    bool makeCertificate();

    Options options_;
    QTemporaryDir dir_;
    QProcess process_;
    QString log_;
    int port_ = 0;
};

} // namespace kivo::test
