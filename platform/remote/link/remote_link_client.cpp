#include "platform/remote/link/remote_link_client.h"

#include "platform/remote/remote_client.h"

#include <QFileInfo>
#include <QSslCertificate>

namespace kivo::remote {

namespace {

class ClientLink final : public RemoteLink {
public:
    ClientLink()
    {
        // A handler may set other handlers: each call runs on a copy.
        QObject::connect(&client_, &RemoteClient::ncbDone, &client_, [this](com::HRESULT result, const TNCBResult& ncb) {
            if (const NcbDone handler = ncbDone_)
                handler(result, ncb);
        });
        QObject::connect(&client_, &RemoteClient::disconnected, &client_, [this](ClientEnd reason) {
            if (const Ended handler = ended_)
                handler(reason);
        });
    }
    ~ClientLink() override
    {
        // Whoever drops the link wants nothing more from it, not even the end it causes.
        QObject::disconnect(&client_, nullptr, nullptr, nullptr);
    }

    bool connectToServer(const RemoteLinkOptions& options) override
    {
        RemoteClientOptions where;
        where.host = options.host;
        where.port = options.port;
        where.times = options.times;
        where.tls.enabled = options.tls;
        if (options.tls && !options.trustedCertificatesFile.isEmpty() && QFileInfo::exists(options.trustedCertificatesFile))
            where.tls.trustedCertificates = QSslCertificate::fromPath(options.trustedCertificatesFile, QSsl::Pem);
        return client_.connectToServer(where);
    }
    bool loginNeeded() const override { return client_.loginNeeded(); }
    LoginResult login(const QString& password) override { return client_.login(password); }
    com::ComPtr<IK4Server80> server() const override { return client_.server(); }
    bool isConnected() const override { return client_.isConnected(); }
    bool inquireOnly() const override { return client_.inquireOnly(); }
    QString errorString() const override { return client_.errorString(); }
    void disconnectFromServer() override { client_.disconnectFromServer(); }
    bool pollNcb() override { return client_.pollNcb(); }
    bool ncbPending() const override { return client_.ncbPending(); }
    void setEvents(NcbDone ncbDone, Ended ended) override
    {
        ncbDone_ = std::move(ncbDone);
        ended_ = std::move(ended);
    }

private:
    // Before the client: they outlive it.
    NcbDone ncbDone_;
    Ended ended_;
    RemoteClient client_;
};

} // namespace

RemoteLink* newClientLink()
{
    return new ClientLink;
}

} // namespace kivo::remote
