#include "netcompanion/report/text_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kivo::net {

namespace {

// The proxy the desktop or the environment names for each request.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        return systemProxyForQuery(query);
    }
};

// Why a reply failed, in words a log can show. Qt ends its own text with a colon and nothing
// after it where the library below gave no reason (a damaged compressed answer says only
// "Decompression failed: ").
QString failureText(const QNetworkReply& reply)
{
    const QString text = reply.errorString().trimmed();
    if (!text.endsWith(u':'))
        return text;
    if (text.startsWith(u"Decompression failed"))
        return text + QStringLiteral(" the server's compressed answer is damaged or cut short");
    return text + QStringLiteral(" no reason given (network error %1)").arg(int(reply.error()));
}

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

} // namespace

TTextFetch::TTextFetch(QObject* parent)
    : QObject(parent)
    , manager_(new QNetworkAccessManager(this))
{
    manager_->setProxyFactory(new SystemProxyFactory);
    manager_->setCache(nullptr);
}

TTextFetch::~TTextFetch()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

bool TTextFetch::get(const QUrl& url, qint64 maxBytes)
{
    if (reply_)
        return false;
    if (!isWebUrl(url)) {
        // Answered from the event loop, as a network failure would be.
        QTimer::singleShot(0, this, [this, url] {
            emit done(false, {}, QStringLiteral("not a web address: ") + url.toDisplayString());
        });
        return true;
    }
    maxBytes_ = maxBytes;
    refused_.clear();

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("kivo"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(timeoutMs_);

    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;
    // The deadline of the whole transfer; the timer goes with the reply.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, reply] {
        refused_ = QStringLiteral("no whole answer within %1 s").arg(deadlineMs_ / 1000.0);
        reply->abort();
    });
    deadline->start(deadlineMs_);
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& to) {
        if (to.scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
            emit reply->redirectAllowed();
            return;
        }
        refused_ = QStringLiteral("redirected to a plain address: ") + to.toDisplayString();
        reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (received > maxBytes_ || total > maxBytes_) {
            refused_ = QStringLiteral("larger than %1 bytes").arg(maxBytes_);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, deadline] {
        deadline->stop();
        reply->deleteLater();
        reply_.clear();
        if (!refused_.isEmpty())
            return finish(false, {}, refused_);
        // The inactivity timeout ends a reply as a cancel, which the log should not call one.
        if (reply->error() == QNetworkReply::OperationCanceledError)
            return finish(false, {}, QStringLiteral("no answer for %1 s").arg(timeoutMs_ / 1000.0));
        if (reply->error() != QNetworkReply::NoError)
            return finish(false, {}, failureText(*reply));
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (code < 200 || code > 299)
            return finish(false, {}, QStringLiteral("the server answered %1").arg(code));
        const QByteArray body = reply->readAll();
        if (body.size() > maxBytes_)
            return finish(false, {}, QStringLiteral("larger than %1 bytes").arg(maxBytes_));
        finish(true, body, {});
    });
    return true;
}

void TTextFetch::finish(bool ok, const QByteArray& body, const QString& error)
{
    emit done(ok, body, error);
}

} // namespace kivo::net

#include "moc_text_fetch.cpp"
