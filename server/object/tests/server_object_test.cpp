/*
 * Tests TK4Server80 against a TServerState built on fake services: NotingDriver stands in for the
 * driver plug-in and records its calls as text, FakeAudio stands in for capture, and AudioSink
 * stands in for a client's audio sink. Every server object in a test is created on the one shared
 * state, so later objects see the session that earlier ones hold. Most tests call Inquire first,
 * because it sets the stream format and chooses between callbacks and NCB polling. Tests that open
 * the serial port point port 1 at a pseudo-terminal, and several run the event loop through
 * waitUntil so that queued work and closing limits can finish.
 */
#include "server/object/server_object.h"

#include "audio/k4audio_format.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/serial/serial_line.h"
#include "drivers/host/radio_serial.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/pty_endpoint.h"

#include <QCoreApplication>
#include <QStringList>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kivo::server;
using kivo::TWaveFormatRec;
using kivo::com::ComPtr;
using kivo::com::HRESULT;
using kivo::drivers::IK4Receiver90;
using kivo::drivers::IK4Receiver90Events;
using kivo::drivers::IK4Serial90;
using kivo::drivers::IK4Serial90Events;

// Texts as texts in the failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A driver that notes every call ("Run(1)", "SetInstanceName(R8B)" ...) and keeps its sinks.
class NotingDriver final : public kivo::com::ComImplements<IK4Receiver90, IK4Serial90> {
public:
    // Each noted call in order. Tests compare the joined list, so only calls that go through note
    // appear: GetModelName, GetModeIndex, GetInstanceName, GetOptionsSpec, SetOptions,
    // GetAboutText and the memory calls never do.
    QStringList calls;
    // Set by Attach and cleared by Detach; tests fire Notify, Message and Signal through it and
    // check that it is null once the server has detached.
    ComPtr<IK4Receiver90Events> events;
    // Stays set while closing is on, and tests read that as the driver still writing to the
    // receiver.
    ComPtr<IK4Serial90Events> serialEvents;

    // Returns S_OK, so each noting method can return its result directly.
    HRESULT note(const QString& call)
    {
        calls << call;
        return kivo::com::S_OK;
    }
    HRESULT Attach(IK4Receiver90Events* e) override
    {
        events = ComPtr<IK4Receiver90Events>(e);
        return note("Attach");
    }
    HRESULT Detach() override
    {
        events = {};
        return note("Detach");
    }
    HRESULT Command(std::int32_t k, std::int32_t i, std::int32_t v) override
    {
        return note(QStringLiteral("Command(%1,%2,%3)").arg(k).arg(i).arg(v));
    }
    HRESULT GetState(QByteArray* v) override
    {
        *v = table.encode();
        return note("GetState");
    }
    // The table GetState gives.
    kivo::drivers::TControlTable table;
    HRESULT Run(std::int32_t v) override { return note(QStringLiteral("Run(%1)").arg(v)); }
    HRESULT GetModelName(QString* v) override
    {
        *v = "Noting";
        return kivo::com::S_OK;
    }
    HRESULT GetFrequency(std::int32_t* v) override
    {
        *v = 1000;
        return note("GetFrequency");
    }
    HRESULT SetFrequency(std::int32_t v) override { return note(QStringLiteral("SetFrequency(%1)").arg(v)); }
    HRESULT GetModeIndex(std::int32_t* v) override
    {
        *v = 1;
        return kivo::com::S_OK;
    }
    HRESULT SetModeIndex(std::int32_t v) override { return note(QStringLiteral("SetModeIndex(%1)").arg(v)); }
    HRESULT GetInstanceName(QString* v) override
    {
        *v = name;
        return kivo::com::S_OK;
    }
    HRESULT SetInstanceName(const QString& v) override
    {
        name = v;
        return note("SetInstanceName(" + v + ")");
    }
    HRESULT GetAllMemories(QByteArray*) override { return kivo::com::E_NOTIMPL; }
    HRESULT SetAllMemories(const QByteArray&) override { return kivo::com::E_NOTIMPL; }
    HRESULT GetMemory(std::int32_t, QByteArray*) override { return kivo::com::E_NOTIMPL; }
    HRESULT SetMemory(std::int32_t, const QByteArray&) override { return kivo::com::E_NOTIMPL; }
    HRESULT GetOptionsSpec(QString* v) override
    {
        v->clear();
        return kivo::com::S_OK;
    }
    HRESULT SetOptions(const QString&) override { return kivo::com::S_OK; }
    HRESULT GetModelShortName(QString* v) override
    {
        *v = "NT";
        return note("GetModelShortName");
    }
    HRESULT GetAboutText(QString* v) override
    {
        *v = "about";
        return kivo::com::S_OK;
    }
    // IK4Serial90
    HRESULT AttachSerial(IK4Serial90Events* e, std::int32_t* mode) override
    {
        serialEvents = ComPtr<IK4Serial90Events>(e);
        *mode = 0;
        return note("AttachSerial");
    }
    HRESULT ReceiveText(const QString& t) override { return note("ReceiveText(" + t + ")"); }
    // While `closing`, the driver still has closing commands to write: DetachSerial keeps the
    // serial sink and answers S_FALSE.
    HRESULT DetachSerial() override
    {
        // Noted even when it refuses, so every closing attempt shows in calls.
        note("DetachSerial");
        if (closing)
            return kivo::com::S_FALSE;
        serialEvents = {};
        return kivo::com::S_OK;
    }
    bool closing = false;
    HRESULT ReceiveBytes(std::int32_t, const QByteArray&, std::int32_t) override { return note("ReceiveBytes"); }

    QString name;
};

// A client's audio sink.
class AudioSink final : public kivo::com::ComImplements<IK4Server80Events> {
public:
    QList<QByteArray> packets;
    HRESULT result = kivo::com::S_OK;
    HRESULT OnAudio(const QByteArray& v, std::int32_t size) override
    {
        // Keeps a packet only when the size argument equals its byte count; setting result lets a
        // test make the sink fail.
        if (v.size() == size)
            packets << v;
        return result;
    }
    HRESULT OnAlive(std::int32_t) override { return kivo::com::S_OK; }
};

// A capture that the test feeds.
class FakeAudio final : public TServerAudio {
public:
    bool Start(const TWaveFormatRec& format) override
    {
        // Start always succeeds and records the format it was asked for; tests check running for
        // capture on or off.
        started = format;
        running = true;
        return true;
    }
    void Stop() override { running = false; }
    bool Running() const override { return running; }
    bool running = false;
    std::optional<TWaveFormatRec> started;
};

// Inquire's answer.
struct Answer {
    HRESULT result = kivo::com::S_OK;
    QString name;
    std::int32_t platform = -1;
    bool loginNeeded = false;
    TWaveFormatRec format;
};

Answer inquire(IK4Server80& server, const QByteArray& wanted, bool callbacks)
{
    Answer a;
    QByteArray format;
    a.result = server.Inquire(&a.name, &a.platform, &a.loginNeeded, wanted, callbacks, &format);
    // Format bytes that cannot be read become a default TWaveFormatRec, so a failed Inquire still
    // yields an Answer.
    a.format = TWaveFormatRec::fromBytes(format).value_or(TWaveFormatRec{});
    return a;
}

TWaveFormatRec formatOf(std::uint16_t tag, int rate, int bits)
{
    // The channel count is always 1.
    return kivo::audio::WaveFormatRecOf(kivo::audio::codec::makeFormat(tag, rate, 1, bits));
}

class ServerObject : public testing::Test {
protected:
    void SetUp() override
    {
        // Every object gets the same driver, and driver is read when the call comes, so replacing
        // driver changes what later objects get. With driverAvailable false the class is reported
        // as not registered.
        services.createDriver = [this](const QUuid&, ComPtr<IK4Receiver90>& out) {
            if (!driverAvailable)
                return kivo::com::REGDB_E_CLASSNOTREG;
            out = ComPtr<IK4Receiver90>(driver.get());
            return kivo::com::S_OK;
        };
        services.log = [this](const QString& l) { log << l; };
        services.logError = [this](const std::exception& e, const QString& where) {
            log << where + ": " + kivo::describeError(e).message;
        };
        // Each status change is kept as "serving user", for example "0 " for idle with no user.
        services.status = [this](bool serving, const QString& user) { status << QStringLiteral("%1 %2").arg(serving).arg(user); };
        state = std::make_unique<TServerState>(services);
        // A new class UUID for each test, and serial port 1, which portOnPty and the
        // alternate-port test point at the pseudo-terminal.
        state->ServedEntry = kivo::radio::TReceiverEntry{"R8B", QUuid::createUuid(), "", 1};
        // audio is a member, so it outlives state, which TearDown resets before the fixture goes.
        state->Audio = &audio;
    }
    void TearDown() override { state.reset(); }

    ComPtr<IK4Receiver90> receiverOf(const ComPtr<TK4Server80>& server)
    {
        ComPtr<IK4Receiver90> rx;
        // rx stays null when the object gives no receiver, as for a refused client, a missing
        // driver or no served entry.
        server.queryInterface(rx);
        return rx;
    }

    // The served receiver's port is the pseudo-terminal `pty`, 4800 8N1.
    void portOnPty(kivo::rxemu::PtyEndpoint& pty)
    {
        // A failed ASSERT in a void helper returns only from the helper, so callers wrap this in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(pty.open()) << qPrintable(pty.error());
        kivo::serial::setDevicePathForPort(1, pty.slavePath());
        driver->table.SerialSettings = {5, 4, 0, 0, 0, 1, 0};
    }

    // A client that got the receiver, activated it as `user` and runs it.
    ComPtr<TK4Server80> servedClient(const QString& user)
    {
        auto server = TK4Server80::create(*state);
        // Inquire with callbacks, so the server attaches no sink of its own; if activation fails,
        // the log is printed.
        inquire(*server, {}, true);
        auto rx = receiverOf(server);
        EXPECT_TRUE(rx);
        EXPECT_EQ(server->Activate(1, user), kivo::com::S_OK) << qPrintable(log.join('\n'));
        if (rx)
            rx->Run(1);
        return server;
    }

    ComPtr<NotingDriver> driver{new NotingDriver};
    bool driverAvailable = true;
    FakeAudio audio;
    TServerServices services;
    std::unique_ptr<TServerState> state;
    QStringList log;
    QStringList status;
};

} // namespace

TEST_F(ServerObject, InquireTellsTheNameTheLoginAndTheFormatNeverThePassword)
{
    state->UsePassword = true;
    state->ConfiguredFormat = formatOf(kivo::audio::codec::kTagMuLaw, 8000, 8);
    auto server = TK4Server80::create(*state);
    // With no wish, the answer is the configured u-law format and its codec name is set; the
    // callbacks flag is stored in UseCallbacks.
    Answer a = inquire(*server, {}, true);
    ASSERT_EQ(a.result, kivo::com::S_OK);
    EXPECT_EQ(a.name, "R8B");
    EXPECT_EQ(a.platform, 1);
    EXPECT_TRUE(a.loginNeeded);
    EXPECT_EQ(a.format, state->ConfiguredFormat);
    EXPECT_EQ(state->CodecName, "CCITT u-Law");
    EXPECT_TRUE(state->UseCallbacks);

    // A format the codecs make from 11025 Hz 16-bit mono PCM becomes the stream format.
    const TWaveFormatRec gsm = formatOf(kivo::audio::codec::kTagGsm610, 8000, 0);
    // A second Inquire on the same object replaces the stream format, the codec name and
    // UseCallbacks.
    a = inquire(*server, gsm.toBytes(), false);
    ASSERT_EQ(a.result, kivo::com::S_OK);
    EXPECT_EQ(a.format, gsm);
    EXPECT_EQ(state->CodecName, "GSM 6.10");
    EXPECT_EQ(state->StreamFormat, gsm);
    EXPECT_FALSE(state->UseCallbacks);

    // One they cannot make leaves the configured format and its codec name.
    TWaveFormatRec odd = formatOf(kivo::audio::codec::kTagPcm, 11025, 16);
    odd.Format[0] = 0x99; // a tag nobody knows
    // An unknown tag falls back to the configured format, not to the GSM one the last Inquire
    // chose.
    a = inquire(*server, odd.toBytes(), false);
    ASSERT_EQ(a.result, kivo::com::S_OK);
    EXPECT_EQ(a.format, state->ConfiguredFormat);
    EXPECT_EQ(state->CodecName, "CCITT u-Law");

    // A wave format of the wrong size is refused.
    EXPECT_EQ(inquire(*server, QByteArray(40, '\1'), false).result, kivo::com::E_INVALIDARG);
}

TEST_F(ServerObject, WithoutAnAssignedReceiverInquireAnswersPlatformZero)
{
    state->ServedEntry.reset();
    auto server = TK4Server80::create(*state);
    const Answer a = inquire(*server, {}, false);
    ASSERT_EQ(a.result, kivo::com::S_OK);
    // Platform 0 and an empty name tell the client that no receiver is assigned, and no receiver
    // interface is given.
    EXPECT_EQ(a.platform, 0);
    EXPECT_TRUE(a.name.isEmpty());
    ComPtr<IK4Receiver90> rx;
    EXPECT_EQ(server.queryInterface(rx), kivo::com::E_NOINTERFACE);
}

TEST_F(ServerObject, ADriverThatCannotBeMadeFailsTheQueryAndActivate)
{
    driverAvailable = false;
    auto server = TK4Server80::create(*state);
    ComPtr<IK4Receiver90> rx;
    EXPECT_EQ(server.queryInterface(rx), kivo::com::E_NOINTERFACE);
    EXPECT_TRUE(kivo::com::failed(server->Activate(1, "ann")));
    QString why;
    // GetErrorText tells why Activate failed.
    server->GetErrorText(&why);
    EXPECT_TRUE(why.startsWith("Activate before the receiver was obtained")) << why.toStdString();
}

TEST_F(ServerObject, TheInstanceNameIsTheServedEntrysWhateverTheClientAsks)
{
    auto server = TK4Server80::create(*state);
    auto rx = receiverOf(server);
    ASSERT_TRUE(rx);
    // Whatever name is asked reaches the driver as the served entry's R8B; only the two names that
    // differ are logged.
    for (const QString& asked : {QStringLiteral("../../.config/autostart/x"), QStringLiteral("/tmp/evil"), QStringLiteral("R8B")})
        ASSERT_EQ(rx->SetInstanceName(asked), kivo::com::S_OK);
    EXPECT_EQ(driver->calls.filter("SetInstanceName").join(' '), "SetInstanceName(R8B) SetInstanceName(R8B) SetInstanceName(R8B)");
    EXPECT_EQ(log.filter("keeps the served name").size(), 2);
}

TEST_F(ServerObject, ASecondClientGetsInquireOnly)
{
    auto first = TK4Server80::create(*state);
    // Getting the receiver makes first the session owner, and its polling Inquire leaves
    // UseCallbacks false.
    inquire(*first, {}, false);
    auto rx = receiverOf(first);
    ASSERT_TRUE(rx);

    auto second = TK4Server80::create(*state);
    const TWaveFormatRec gsm = formatOf(kivo::audio::codec::kTagGsm610, 8000, 0);
    // The second client is answered with its own format, yet state keeps the first client's
    // settings.
    const Answer a = inquire(*second, gsm.toBytes(), true);
    ASSERT_EQ(a.result, kivo::com::S_OK);
    EXPECT_EQ(a.name, "R8B");
    EXPECT_EQ(a.format, gsm);
    // ... and changes nothing of the first client's session.
    EXPECT_FALSE(state->UseCallbacks);
    EXPECT_EQ(state->StreamFormat, TWaveFormatRec::defaultFormat());
    ComPtr<IK4Receiver90> secondRx;
    EXPECT_EQ(second.queryInterface(secondRx), kivo::com::E_NOINTERFACE);
    TNCBResult r;
    // Every session call from an object without the receiver is refused.
    EXPECT_EQ(second->Activate(0, "eve"), kivo::com::E_ACCESSDENIED);
    EXPECT_EQ(second->NCB(&r), kivo::com::E_ACCESSDENIED);
    EXPECT_EQ(second->ActivateAudio(1), kivo::com::E_ACCESSDENIED);
    EXPECT_EQ(second->ConnectServer(nullptr), kivo::com::E_ACCESSDENIED);
    EXPECT_EQ(second->DisconnectServer(), kivo::com::E_ACCESSDENIED);
    EXPECT_EQ(second->CheckAlive(0), kivo::com::E_ACCESSDENIED);
    EXPECT_FALSE(audio.running);

    // Once the first client is gone the second may be served.
    first->ClientGone();
    EXPECT_EQ(rx->SetFrequency(5000), kivo::com::E_ACCESSDENIED);
    EXPECT_TRUE(receiverOf(second));
    EXPECT_TRUE(second->HoldsSession());
}

TEST_F(ServerObject, PollingStartAttachesTheServersSinkAndNCBDeliversEventsOnce)
{
    auto server = TK4Server80::create(*state);
    inquire(*server, {}, false);
    auto rx = receiverOf(server);
    rx->SetInstanceName("x");
    // No port to open here: the serial side fails after the driver has been asked.
    EXPECT_TRUE(kivo::com::failed(server->Activate(1, "ann")));
    // The asked name is replaced, the server's own sink is attached because polling was chosen,
    // then GetState and GetModelShortName follow.
    EXPECT_EQ(driver->calls.join(' '), "SetInstanceName(R8B) Attach GetState GetModelShortName");
    ASSERT_TRUE(driver->events);

    for (int k = 0; k < 21; ++k)
        driver->events->Notify(0, 2, 1000 + k);
    driver->events->Message(0, QString(200, 'm'));
    driver->events->Signal(87);
    TNCBResult r;
    ASSERT_EQ(server->NCB(&r), kivo::com::S_OK);
    auto events = TNCBEventRec::decode(r.record);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->NotifyCount, 20);
    EXPECT_EQ(events->Notify[19].Value, 1019);
    EXPECT_EQ(events->Messages[0].Text, QString(128, 'm'));
    EXPECT_EQ(events->Level, 87);
    EXPECT_EQ(r.packets, TNCBResult{}.packets) << "no audio: every element empty";
    // The next poll finds both lists empty but the level kept.
    ASSERT_EQ(server->NCB(&r), kivo::com::S_OK);
    events = TNCBEventRec::decode(r.record);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->NotifyCount, 0);
    EXPECT_EQ(events->MessageCount, 0);
    EXPECT_EQ(events->Level, 87);

    // Deactivating detaches the server's sink from the driver.
    ASSERT_EQ(server->Activate(0, ""), kivo::com::S_OK);
    EXPECT_TRUE(driver->calls.endsWith("Detach"));
    EXPECT_FALSE(driver->events);
}

// Opening the port pauses between its steps; a request that arrives meanwhile (here an event
// already queued) is answered after the activation, never inside it.
TEST_F(ServerObject, ARequestArrivingWhileThePortOpensWaitsForTheActivation)
{
    kivo::rxemu::PtyEndpoint pty;
    ASSERT_NO_FATAL_FAILURE(portOnPty(pty));
    auto server = TK4Server80::create(*state);
    inquire(*server, {}, false);
    receiverOf(server)->SetInstanceName("x");
    bool ran = false;
    bool servingWhenItRan = false;
    // Queued to the application object, this runs only when the event loop processes events; if
    // Activate's pauses processed them, ran would already be true on return.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            ran = true;
            servingWhenItRan = state->Serving && !log.filter("Serving ").isEmpty();
        },
        Qt::QueuedConnection);
    ASSERT_EQ(server->Activate(1, "ann"), kivo::com::S_OK) << qPrintable(log.join('\n'));
    EXPECT_FALSE(ran) << "the request was answered inside the activation";
    // waitUntil runs the loop; by then the session must already be serving and logged.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return ran; }));
    EXPECT_TRUE(servingWhenItRan);
    ASSERT_EQ(server->Activate(0, ""), kivo::com::S_OK);
}

// The serial bridge with "Use Alt Serial Device" on reads the table's flow control as the table
// means it: an XON/XOFF receiver's port has XON/XOFF, never RTS/CTS.
TEST_F(ServerObject, TheAlternatePortHasTheTablesXonXoffFlowControl)
{
    kivo::rxemu::PtyEndpoint pty;
    ASSERT_TRUE(pty.open()) << qPrintable(pty.error());
    kivo::serial::setDevicePathForPort(1, pty.slavePath());
    driver->table.SerialSettings = {5, 4, 0, 0, 0, 1, 0}; // 4800 8N1, XON/XOFF: the FTDX family's
    state->UseAltSerial = true;
    auto server = TK4Server80::create(*state);
    inquire(*server, {}, false);
    receiverOf(server)->SetInstanceName("x");
    // Activation opens the pseudo-terminal with the table's settings, which the checks read back
    // through the open handle.
    ASSERT_EQ(server->Activate(1, "ann"), kivo::com::S_OK) << qPrintable(log.join('\n'));
    EXPECT_TRUE(state->AlternateSerial);
    termios line {};
    ASSERT_EQ(tcgetattr(int(state->Port().port().handle()), &line), 0);
    EXPECT_NE(line.c_iflag & IXON, 0u);
    EXPECT_NE(line.c_iflag & IXOFF, 0u);
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(cfgetospeed(&line), speed_t(B4800));
    ASSERT_EQ(server->Activate(0, ""), kivo::com::S_OK);
}

TEST_F(ServerObject, CallbacksNeverAttachTheServersSink)
{
    auto server = TK4Server80::create(*state);
    inquire(*server, {}, true);
    receiverOf(server);
    server->Activate(1, "ann");
    // With callbacks the client attaches its own sink, so the server attaches and detaches none.
    EXPECT_FALSE(driver->calls.contains("Attach"));
    server->Activate(0, "");
    EXPECT_FALSE(driver->calls.contains("Detach"));
}

TEST_F(ServerObject, PolledAudioQueuesFifteenPacketsFiveAPoll)
{
    auto server = TK4Server80::create(*state);
    inquire(*server, {}, false);
    ASSERT_EQ(server->ActivateAudio(1), kivo::com::S_OK);
    EXPECT_TRUE(audio.running);
    for (int k = 1; k <= 16; ++k) {
        // Blocks of sizes 1 to 16, each filled with its own size, so order and content can be
        // checked.
        const QByteArray block(k, char(k));
        state->TransmitData(block.constData(), int(block.size()));
    }
    QList<QByteArray> got;
    // Each NCB hands out at most five queued packets: 5, 10, 15, and then 15 again, because the
    // 16th block was dropped.
    for (int poll = 0; poll < 4; ++poll) {
        TNCBResult r;
        ASSERT_EQ(server->NCB(&r), kivo::com::S_OK);
        for (const QByteArray& p : r.packets)
            if (!p.isEmpty())
                got << p;
        EXPECT_EQ(got.size(), std::min(15, 5 * (poll + 1)));
    }
    ASSERT_EQ(got.size(), 15);
    for (int k = 1; k <= 15; ++k)
        EXPECT_EQ(got[k - 1], QByteArray(k, char(k)));
    ASSERT_EQ(server->ActivateAudio(0), kivo::com::S_OK);
    EXPECT_FALSE(audio.running);
}

TEST_F(ServerObject, CallbackAudioGoesToTheSinkAndAFailingSinkIsLogged)
{
    auto server = TK4Server80::create(*state);
    inquire(*server, {}, true);
    ComPtr<AudioSink> sink(new AudioSink);
    // Without a sink the block is dropped.
    state->TransmitData("ab", 2);
    ASSERT_EQ(server->ConnectServer(sink.get()), kivo::com::S_OK);
    // With a sink, the block arrives before TransmitData returns.
    state->TransmitData("abc", 3);
    EXPECT_EQ(sink->packets, QList<QByteArray>{"abc"});
    sink->result = kivo::com::E_FAIL;
    // A failing sink is logged once under TransmitData, and the block is not queued for polling.
    state->TransmitData("de", 2);
    EXPECT_EQ(log.filter("TransmitData").size(), 1);
    EXPECT_EQ(state->AudioQueue.size(), 0);
    // DisconnectServer clears the state's sink.
    server->DisconnectServer();
    EXPECT_FALSE(state->ClientSink);
}

TEST_F(ServerObject, StreamAudioOffStartsNothing)
{
    state->StreamAudio = false;
    auto server = TK4Server80::create(*state);
    inquire(*server, {}, false);
    // ActivateAudio still answers S_OK but starts no capture.
    EXPECT_EQ(server->ActivateAudio(1), kivo::com::S_OK);
    EXPECT_FALSE(audio.running);
}

TEST_F(ServerObject, AClientThatVanishesIsStoppedAsItWouldHaveStoppedItself)
{
    ComPtr<AudioSink> sink(new AudioSink);
    {
        auto server = TK4Server80::create(*state);
        inquire(*server, {}, true);
        auto rx = receiverOf(server);
        rx->SetInstanceName("R8B");
        server->ConnectServer(sink.get());
        // The client attaches its own sink through the receiver, so the Detach expected below
        // undoes that Attach.
        ComPtr<TServerEventSink> clientEvents(new TServerEventSink(nullptr)); // the client's sink
        rx->Attach(clientEvents.get());
        server->Activate(1, "ann");
        rx->Run(1);
        server->ActivateAudio(1);
        // Cleared so that only the closing made on release is compared.
        driver->calls.clear();
        // The connection goes: the transport releases the object.
    }
    EXPECT_FALSE(audio.running);
    // Releasing the object closes as the client would: Command(0,1,0), Run(0), Detach and
    // DetachSerial. Capture stops, and the session, sink and serving status are cleared.
    EXPECT_EQ(driver->calls.join(' '), "Command(0,1,0) Run(0) Detach DetachSerial");
    EXPECT_FALSE(state->SessionOwner());
    EXPECT_FALSE(state->ClientSink);
    EXPECT_TRUE(state->Detached);
    EXPECT_FALSE(state->Serving);
    EXPECT_EQ(status.last(), "0 ");
    // The driver itself went with the object.
    EXPECT_EQ(driver->referenceCount(), 1u);
}

// While a vanished client's driver still writes its closing commands the server holds the
// receiver. A client refused the receiver, then or while another is served, goes at once and
// never touches the served driver; the next client's driver is left alone by every closing.
TEST_F(ServerObject, ARefusedClientGoesAtOnceAndNeverDetachesTheServedDriver)
{
    kivo::rxemu::PtyEndpoint pty;
    ASSERT_NO_FATAL_FAILURE(portOnPty(pty));
    // first owns the port and the driver's serial sink.
    auto first = servedClient("ann");
    ASSERT_TRUE(state->Serving);
    ASSERT_TRUE(driver->serialEvents);

    auto refused = TK4Server80::create(*state);
    inquire(*refused, {}, true);
    EXPECT_FALSE(receiverOf(refused));
    driver->calls.clear();
    // A client that never got the receiver closes nothing: no driver call and no wait.
    refused->ClientGone();
    EXPECT_FALSE(refused->WaitsForDriverClosing());
    EXPECT_EQ(driver->calls.join(' '), "");
    EXPECT_TRUE(driver->serialEvents) << "the served client's driver still writes to the receiver";
    EXPECT_TRUE(state->Serving);

    // The served client vanishes while its driver has closing commands left.
    driver->closing = true;
    first->ClientGone();
    ASSERT_TRUE(first->WaitsForDriverClosing());
    EXPECT_TRUE(first->HoldsSession());
    EXPECT_TRUE(state->PortOpen());
    auto early = TK4Server80::create(*state);
    inquire(*early, {}, true);
    EXPECT_FALSE(receiverOf(early));
    early->ClientGone();
    EXPECT_FALSE(early->WaitsForDriverClosing());

    // The closing commands went out: the next client is served by a driver of its own.
    const ComPtr<NotingDriver> firstDriver = std::exchange(driver, ComPtr<NotingDriver>(new NotingDriver));
    driver->table.SerialSettings = firstDriver->table.SerialSettings;
    // From now on, the old driver's DetachSerial answers S_OK when the server calls it.
    firstDriver->closing = false;
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !first->HoldsSession(); }));
    EXPECT_FALSE(state->PortOpen());
    auto next = servedClient("bob");
    ASSERT_TRUE(next->HoldsSession());
    ASSERT_TRUE(kivo::test::waitUntil(
        [&] { return !first->WaitsForDriverClosing() && !refused->WaitsForDriverClosing() && !early->WaitsForDriverClosing(); }));
    EXPECT_FALSE(driver->calls.contains("DetachSerial")) << qPrintable(driver->calls.join(' '));
    EXPECT_TRUE(driver->serialEvents);
    EXPECT_TRUE(state->PortOpen());
    EXPECT_FALSE(state->Detached);
    EXPECT_TRUE(next->HoldsSession());
    ASSERT_EQ(next->Activate(0, ""), kivo::com::S_OK);
}

// A driver whose closing outlasts the limit: the port closes and the session is free at the
// limit, and nothing of that closing is left waiting to close the next client's port.
TEST_F(ServerObject, AClosingThatOutlastsItsLimitEndsWholeBeforeTheSessionIsFree)
{
    kivo::rxemu::PtyEndpoint pty;
    ASSERT_NO_FATAL_FAILURE(portOnPty(pty));
    auto first = servedClient("ann");
    ASSERT_TRUE(state->Serving);

    // closing is never cleared, so only the limit ends the wait; the 30 s past kClosingLimitMs
    // leave the wait some margin.
    driver->closing = true;
    first->ClientGone();
    ASSERT_TRUE(first->WaitsForDriverClosing());
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !first->HoldsSession(); }, TK4Server80::kClosingLimitMs + 30000));
    EXPECT_FALSE(first->WaitsForDriverClosing());
    // At the limit the port is closed, Detached is set and DriverSerial is released.
    EXPECT_FALSE(state->PortOpen());
    EXPECT_TRUE(state->Detached);
    EXPECT_FALSE(state->DriverSerial);
}
