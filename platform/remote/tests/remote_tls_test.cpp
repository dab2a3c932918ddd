// The remote layer with TLS: a server in remote_test_peer with a certificate made for the test.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/remote/remote_client.h"
#include "platform/remote/remote_server.h"
#include "remote_test_support.h"

#include "tests/support/kivo_test_support.h"

#include <QSslSocket>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::remote;
using kivo::remote::testsupport::Peer;

namespace {

// Each test gets a fresh TLS server in remote_test_peer that uses a certificate made by openssl;
// tests skip when Qt has no TLS backend or openssl fails.
class RemoteTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "Qt has no TLS backend here";
        cert_ = testsupport::makeSelfSignedCertificate();
        if (!cert_.valid())
            GTEST_SKIP() << "openssl could not make a certificate";
        // Port 0 lets the system pick a free port, which the peer reports on its LISTENING line.
        peer_ = std::make_unique<Peer>(QStringList{"serve", "--port", "0", "--password", "pw", "--tls-cert",
            cert_.certificateFile, "--tls-key", cert_.keyFile});
        port_ = peer_->waitForPort();
        ASSERT_NE(port_, 0) << qPrintable(peer_->lines().join('\n'));
    }

    RemoteClientOptions options(bool tls, bool trusted) const
    {
        RemoteClientOptions o;
        o.port = port_;
        // A short login timeout keeps the failing cases quick.
        o.times.loginTimeoutMs = 3000;
        o.tls.enabled = tls;
        // Without trust the list stays empty, so the self-signed certificate fails verification,
        // as AServerWhoseCertificateIsNotTrustedIsRefused expects.
        if (trusted)
            o.tls.trustedCertificates = {cert_.certificate};
        return o;
    }

    testsupport::TestCertificate cert_;
    std::unique_ptr<Peer> peer_;
    quint16 port_ = 0;
};

} // namespace

TEST_F(RemoteTls, AClientThatTrustsTheCertificateLogsInAndIsServed)
{
    RemoteClient client;
    ASSERT_TRUE(client.connectToServer(options(true, true))) << qPrintable(client.errorString());
    EXPECT_TRUE(client.encrypted());
    EXPECT_EQ(client.login(QStringLiteral("wrong")), LoginResult::Refused);

    // The second attempt uses a fresh connection.
    ASSERT_TRUE(client.connectToServer(options(true, true))) << qPrintable(client.errorString());
    ASSERT_EQ(client.login(QStringLiteral("pw")), LoginResult::Accepted);
    com::ComPtr<drivers::IK4Receiver90> receiver;
    // The receiver is reached through the server object's QueryInterface over the encrypted link.
    ASSERT_EQ(client.server()->QueryInterface(drivers::IK4Receiver90::IID, receiver.put()), com::S_OK);
    QByteArray state;
    ASSERT_EQ(receiver->GetState(&state), com::S_OK);
    EXPECT_EQ(state.size(), 310014);
    client.disconnectFromServer();
    // The refused attempt started no session, so the accepted login is session 1.
    EXPECT_FALSE(peer_->waitForLine(QStringLiteral("SESSION 1 ENDED ClosedByClient")).isEmpty());
}

TEST_F(RemoteTls, AServerWhoseCertificateIsNotTrustedIsRefused)
{
    RemoteClient client;
    EXPECT_FALSE(client.connectToServer(options(true, false)));
    EXPECT_FALSE(client.errorString().isEmpty());
}

TEST_F(RemoteTls, AClientWithoutTlsGetsNoGreeting)
{
    RemoteClient client;
    EXPECT_FALSE(client.connectToServer(options(false, false)));
    // The peer logs the plain connection as REFUSED and never starts a session for it.
    EXPECT_FALSE(peer_->waitForLine(QStringLiteral("REFUSED")).isEmpty());
    EXPECT_FALSE(peer_->hasLine(QStringLiteral("SESSION")));
}

TEST(RemoteServerSettings, TlsWithoutACertificateAndKeyIsRefused)
{
    RemoteServer server;
    RemoteServerSettings settings;
    settings.port = 0;
    settings.tls.enabled = true;
    // Enabling TLS with neither a certificate nor a key makes listen() fail with an error and
    // leaves the server not listening.
    EXPECT_FALSE(server.listen(settings));
    EXPECT_FALSE(server.errorString().isEmpty());
    EXPECT_FALSE(server.isListening());
}

TEST(RemoteServerSettings, TheServerListensOnLoopbackUnlessToldOtherwise)
{
    EXPECT_EQ(RemoteServerSettings{}.address, QHostAddress(QHostAddress::LocalHost));
    RemoteServer server;
    RemoteServerSettings settings;
    settings.port = 0;
    ASSERT_TRUE(server.listen(settings));
    EXPECT_EQ(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_NE(server.serverPort(), 0);
}
