// The link to a radio server as the main program gets it: from the module kivo4mod_remote.so,
// loaded the first time a link is made, with the reason when the module is missing. The link
// logs in to a radio server in a second process and calls the server object through it. Each
// case runs in a process of its own (a program loads a module once).

#include "platform/remote/link/remote_link.h"
#include "remote_test_support.h"
#include "tests/support/module_case.h"

#include <gtest/gtest.h>

using namespace kivo::remote;
using kivo::testing::ModuleCase;

namespace {

class RemoteLinkModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(RemoteLinkModule, FirstLinkLoadsTheModuleOrSaysWhatIsMissing)
{
    kivo::testing::ExpectMadeByTheModuleOrTold(GetParam(), QStringLiteral(KIVO_MODULE_FOLDER), [] {
        setLinkedRemoteLinkMaker(nullptr);
        const std::unique_ptr<RemoteLink> link = makeRemoteLink();
        testsupport::Peer peer({"serve", "--port", "0", "--password", "pw"});
        RemoteLinkOptions where;
        where.port = peer.waitForPort();
        if (!link->connectToServer(where) || !link->loginNeeded() || link->login(QStringLiteral("pw")) != LoginResult::Accepted)
            return false;
        QString name;
        std::int32_t platform = 0;
        bool loginNeeded = false;
        QByteArray format;
        const kivo::com::ComPtr<IK4Server80> server = link->server();
        const bool inquired = server && kivo::com::succeeded(server->Inquire(&name, &platform, &loginNeeded, {}, false, &format));
        link->disconnectFromServer();
        return inquired && !link->isConnected();
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteLinkModule, ::testing::Values(
    ModuleCase{"ModuleThere", true, "made by the module"},
    ModuleCase{"ModuleMissing", false,
               "not made: The module kivo4mod_remote.so, which connects to radio servers on other computers, is missing"}),
    kivo::testing::ModuleCaseName);

} // namespace
