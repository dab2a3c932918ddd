#pragma once

// The updater's FTP client: the update channel on the update server, read with an anonymous
// login (user "anonymous", no secret) over one connection kept between requests.
//
// Requests run one after the other on a worker thread of the client's own (libcurl), in the
// order they were made; the GUI thread never waits for the server. Each request ends with
// exactly one finished(), delivered on the thread that owns the client.
//
// ListNames gives the names of a remote folder (NLST: names only). Get writes one remote file
// into a local folder under its own name: it is written to a fresh file made there (never
// following a link, never reusing a file) and renamed over the name only when the whole file
// has come, so a failed download leaves what lay there untouched. A file larger than the cap
// is refused. A name that is not a plain file name is refused without asking the server.
//
// status() tells the update run how the session goes, which it shows and logs: "FTP Connected"
// once the server has answered the first command of a session, "FTP Disconnected" when
// Disconnect() ends a connected session.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QThread;

namespace kivo::update {

// How one request ended.
struct TFtpResult {
    enum class Request { ListNames, Get };
    Request Kind = Request::ListNames;
    // The remote folder and name of the request (name empty for a listing).
    QString RemoteFolder;
    QString Name;
    bool Ok = false;
    // Why it failed, in libcurl's words or ours; empty when it succeeded.
    QString Reason;
    // For a failure of the connection itself (the server cannot be reached, the connection
    // broke or stalled): the system's error number of the connection when libcurl has one
    // (ECONNREFUSED ...), else libcurl's code (CURLE_OPERATION_TIMEDOUT ...). 0 for any other
    // outcome (the server refused a command, a file too large, a name refused). The updater
    // logs it on its "EIdSocketError: " line.
    int SocketError = 0;
    // ListNames: the names, in the server's order.
    QStringList Names;
    // Get: the file written (local folder + name).
    QString LocalPath;
};

class TUpdateFtp : public QObject {
    Q_OBJECT

public:
    // The update server's port when its setting names none.
    static constexpr int kDefaultPort = 921;
    // The largest file Get takes.
    static constexpr qint64 kDefaultMaxFileSize = qint64(256) * 1024 * 1024;

    explicit TUpdateFtp(QObject* parent = nullptr);
    // Ends the session without a status and waits for the worker (a request under way is
    // given up).
    ~TUpdateFtp() override;

    // The server: `host` is a name or an address, or "host:port" (the setting "Update Server"),
    // `port` is used when the host names none. Takes effect for the next request; a session
    // with another server is ended first.
    void setServer(const QString& host, int port = kDefaultPort);
    // An extra file of certificate authorities for the server's certificate (tests).
    void setCaFile(const QString& path);
    // Seconds to connect and log in, and seconds the server may stay silent.
    void setTimeouts(int connectSeconds, int stallSeconds);
    void setMaxFileSize(qint64 bytes);

    void ListNames(const QString& remoteFolder);
    void Get(const QString& remoteFolder, const QString& name, const QString& localFolder);
    // Ends the session (QUIT) after the requests made before it.
    void Disconnect();

    // Requests made whose finished() has not come yet.
    int pending() const { return pending_; }

signals:
    void status(const QString& text);
    void finished(const kivo::update::TFtpResult& result);

private:
    class Worker;
    struct Settings;
    void post(std::function<void(Worker&)> job);

    std::unique_ptr<Settings> settings_;
    QThread* thread_ = nullptr;
    // Lives on the worker thread: requests are posted to it.
    QObject* context_ = nullptr;
    std::shared_ptr<Worker> worker_;
    int pending_ = 0;
};

} // namespace kivo::update

Q_DECLARE_METATYPE(kivo::update::TFtpResult)
