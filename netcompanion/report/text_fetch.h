#pragma once

// One GET of a text from an outside service, as every download of the companion makes it:
// User-Agent "kivo", never from a cache, through the system's proxy, the server's certificate
// checked, redirects followed only to https, and the body refused past a size cap. Ends each
// get() with exactly one done().

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace kivo::net {

class TTextFetch : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTransferTimeoutMs = 60 * 1000;
    static constexpr int kDefaultTotalDeadlineMs = 5 * 60 * 1000;
    static constexpr int kMaxRedirects = 5;

    explicit TTextFetch(QObject* parent = nullptr);
    ~TTextFetch() override;

    // Starts the request; false (and no done()) while one runs.
    bool get(const QUrl& url, qint64 maxBytes);
    bool isRunning() const { return !reply_.isNull(); }

    // How long the request may go without receiving anything.
    void setTransferTimeout(int ms) { timeoutMs_ = ms; }
    // How long the whole request may take, however steadily the server sends: a server that
    // drips a byte now and then never trips the inactivity timeout.
    void setTotalDeadline(int ms) { deadlineMs_ = ms; }

signals:
    // ok: a 2xx answer whose whole body arrived within the cap. `error` says why not.
    void done(bool ok, const QByteArray& body, const QString& error);

private:
    void finish(bool ok, const QByteArray& body, const QString& error);

    QNetworkAccessManager* manager_;
    QPointer<QNetworkReply> reply_;
    QString refused_;
    qint64 maxBytes_ = 0;
    int timeoutMs_ = kDefaultTransferTimeoutMs;
    int deadlineMs_ = kDefaultTotalDeadlineMs;
};

} // namespace kivo::net
