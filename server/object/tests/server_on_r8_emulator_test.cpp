// The radio server object driving the R8 driver plug-in against the R8B's emulator on a
// pseudo-terminal, in this process: a client's call order, polled and with callbacks.

#include "platform/app/user_folder.h"
#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/serial/serial_line.h"
#include "server/object/server_object.h"
#include "server/object/testkit/server_client.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kivo::server;
using kivo::drivers::testkit::registerPlugin;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::server::testkit::ServerClient;
using kivo::test::waitUntil;

namespace {

class ServerObjectOnR8Emulator : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
        emu = std::make_unique<EmulatorProcess>("rxemu_r8", QStringList{"--model", "r8b", "--signal", "100", "--record", record});
        const QString device = emu->device();
        ASSERT_FALSE(device.isEmpty());
        kivo::serial::setDevicePathForPort(1, device);
        TServerServices services;
        services.log = [this](const QString& l) { log << l; };
        services.logError = [this](const std::exception& e, const QString& where) { log << where + ": " + e.what(); };
        state = std::make_unique<TServerState>(services);
        state->ServedEntry = kivo::radio::TReceiverEntry{"R8B", kivo::drivers::r8ab::CLSID_KivoR8AB, "", 1};
    }
    void TearDown() override
    {
        state.reset();
        emu.reset();
    }
    QByteArray written()
    {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString record = QDir(kivo::test::homeFolder()).filePath("r8b.rec");
    std::unique_ptr<EmulatorProcess> emu;
    std::unique_ptr<TServerState> state;
    QStringList log;
};

} // namespace

TEST_P(ServerObjectOnR8Emulator, AClientTunesAndHearsTheReceiversEvents)
{
    const bool callbacks = GetParam();
    auto server = TK4Server80::create(*state);
    {
        ServerClient client(kivo::com::ComPtr<IK4Server80>(server.get()), callbacks);
        client.instanceName = "../../evil";
        ASSERT_TRUE(client.open("ann")) << client.failure().toStdString() << log.join('\n').toStdString();
        EXPECT_EQ(client.radioName, "R8B");
        EXPECT_TRUE(state->Serving);
        EXPECT_EQ(state->UseCallbacks, callbacks);
        ASSERT_TRUE(waitUntil([&] { return client.notified(0, 0, 1); })) << "no first contact";
        // The status read at connect, then a tune and a mode through the server.
        EXPECT_TRUE(waitUntil([&] { return client.notified(0, 2, 10000000); }));
        ASSERT_EQ(client.receiver()->SetFrequency(7100000), kivo::com::S_OK);
        ASSERT_EQ(client.receiver()->SetModeIndex(kivo::drivers::gmLSB), kivo::com::S_OK);
        EXPECT_TRUE(waitUntil([&] { return client.notified(0, 2, 7100000) && client.notified(1, 1, 6); }));
        EXPECT_TRUE(written().contains("F07100000\r")) << written().toStdString();
        std::int32_t hz = 0;
        ASSERT_EQ(client.receiver()->GetFrequency(&hz), kivo::com::S_OK);
        EXPECT_EQ(hz, 7100000);
        // Signal reports are on after the first contact: raw 100 is level 100.
        EXPECT_TRUE(waitUntil([&] { return client.levels.contains(100); }));
        QString name;
        client.receiver()->GetInstanceName(&name);
        EXPECT_EQ(name, "R8B") << "the served entry's name, whatever the client asked";
        ASSERT_TRUE(client.close()) << client.failure().toStdString();
    }
    EXPECT_FALSE(state->Serving);
    // The port stays open while the driver writes its closing commands, then closes.
    EXPECT_TRUE(waitUntil([&] { return !state->PortOpen(); }));
    EXPECT_TRUE(waitUntil([&] { return written().contains("OF\r") && written().contains("LF\r"); }))
        << written().toStdString();
    server->ClientGone();
    // The driver saved its table under the served name, in the server's own folder.
    EXPECT_TRUE(QFile::exists(QDir(kivo::userFolder()).filePath("R8B.ctr")))
        << QDir(kivo::userFolder()).entryList().join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(QDir(kivo::userFolder()).filePath("../../evil.ctr")));
}

// A client that vanishes without closing: the server closes for it, and the receiver still gets
// the driver's closing commands before the port closes and the session is free.
TEST_P(ServerObjectOnR8Emulator, AVanishedClientsReceiverGetsItsClosingCommands)
{
    auto server = TK4Server80::create(*state);
    ServerClient client(kivo::com::ComPtr<IK4Server80>(server.get()), GetParam());
    ASSERT_TRUE(client.open("ann")) << client.failure().toStdString() << log.join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return client.notified(0, 0, 1); })) << "no first contact";
    const qsizetype before = written().size();
    server->ClientGone();
    EXPECT_TRUE(waitUntil([&] { return !state->PortOpen() && !server->HoldsSession(); }))
        << log.join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] {
        const QByteArray after = written().mid(before);
        return after.contains("OF\r") && after.contains("LF\r");
    })) << written().mid(before).toStdString();
    EXPECT_FALSE(server->WaitsForDriverClosing());
    // The next client gets the receiver.
    auto next = TK4Server80::create(*state);
    ServerClient second(kivo::com::ComPtr<IK4Server80>(next.get()), GetParam());
    EXPECT_TRUE(second.open("bob")) << second.failure().toStdString();
    EXPECT_TRUE(second.close());
}

INSTANTIATE_TEST_SUITE_P(PolledAndCallbacks, ServerObjectOnR8Emulator, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Callbacks" : "Polled"; });
