// The radio window's connection to a receiver on another computer, without the window: where
// the entry says the server is, what a polled NCB result makes of its packets and its event
// record (a damaged record included), and the login and Inquire against the remote layer's
// test server in a second process (the password asked for, retried, refused; callbacks or
// polling set up).

#include "drivers/host/ncb_event_rec.h"
#include "server/object/testkit/peer_process.h"
#include "shell/radio/radio_connection.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace kivo;
using namespace kivo::radio;
using kivo::server::TNCBEventRec;
using kivo::server::testkit::PeerProcess;

namespace {

const TReceiverEntry kRemoteEntry{"R8B *Remote Direct DCOM", QUuid(), "127.0.0.1", 0};

// Each case names the entry's description text, the host it should yield and the port. A null host
// means ServerAddressOf must refuse the text. From the cases: a bare host or a bracketed or
// unbracketed IPv6 address gets remote::kDefaultServerPort, and surrounding spaces are dropped.
// Only a bracketed IPv6 address has its brackets removed and may carry a port. A port of 0, 70000
// or a non-number is refused, as are a scheme, a user part, a path and malformed IPv6 text.
TEST(ServerAddress, TheEntrysDescriptionNamesHostAndPort)
{
    struct Case {
        const char* text;
        const char* host; // nullptr: refused
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", remote::kDefaultServerPort},
        {"  shack-pc:47900 ", "shack-pc", 47900},
        {"[::1]:5000", "::1", 5000},
        {"[::1]", "::1", remote::kDefaultServerPort},
        {"fe80::1", "fe80::1", remote::kDefaultServerPort},
        {"fe80::1%eth0", "fe80::1%eth0", remote::kDefaultServerPort}, // with its zone
        {"::ffff:192.0.2.7", "::ffff:192.0.2.7", remote::kDefaultServerPort},
        {"", nullptr, 0},
        {"host:0", nullptr, 0},
        {"host:70000", nullptr, 0},
        {"host:port", nullptr, 0},
        {"tcp://host", nullptr, 0},
        {"user@host", nullptr, 0},
        {"host/path", nullptr, 0},
        {"fe80::zz::1", nullptr, 0},
        {"1:2:3:4:5:6:7:8:9", nullptr, 0},
    };
    // Refused cases skip the value checks, because an empty optional has no host or port to
    // compare.
    for (const Case& c : cases) {
        const auto options = ServerAddressOf(QString::fromLatin1(c.text));
        if (!c.host) {
            EXPECT_FALSE(options.has_value()) << c.text;
            continue;
        }
        // ASSERT rather than EXPECT, because the two checks below dereference the optional.
        ASSERT_TRUE(options.has_value()) << c.text;
        EXPECT_EQ(options->host, QString::fromLatin1(c.host)) << c.text;
        EXPECT_EQ(options->port, c.port) << c.text;
    }
}

// ---- NCB results ------------------------------------------------------------------------------

class NcbResults : public testing::Test {
protected:
    // The connection is made with empty services and no remote options. These tests call NCBDone
    // and ServerAudio on it directly, so no server is needed.
    NcbResults()
        : connection(1, kRemoteEntry, TRadioServices{})
    {
    }
    TRadioConnection connection;
    // The spies are members made after the connection, so each one records every emission from the
    // start of a test's body.
    QSignalSpy audio{&connection, &TRadioConnection::remoteAudio};
    QSignalSpy frequencies{&connection, &TRadioConnection::frequencyReported};
    QSignalSpy levels{&connection, &TRadioConnection::signalLevel};
    QSignalSpy failures{&connection, &TRadioConnection::connectFailure};
};

// The record carries two frequency notifies, a message and a signal level. The result's packet
// slots 0 and 3 are filled, while slots 1 and 2 are left empty.
TEST_F(NcbResults, PacketsArePlayedAndTheRecordsEventsHandedOnInOrder)
{
    TNCBEventRec events;
    events.RxNotify(0, 2, 7100000);
    events.RxNotify(0, 2, 7105000);
    events.RxMessage(0, QStringLiteral("R8B answers"));
    events.RxSignal(87);
    remote::TNCBResult ncb;
    ncb.record = events.encode();
    ncb.packets[0] = QByteArray(2048, '\x11');
    ncb.packets[3] = QByteArray(100, '\x22'); // an element in between ran empty
    connection.NCBDone(com::S_OK, ncb);

    // Two audio emissions, not four: an empty packet slot is skipped, and the filled ones are
    // played in slot order, 0 then 3.
    ASSERT_EQ(audio.size(), 2);
    EXPECT_EQ(audio[0][0].toByteArray(), ncb.packets[0]);
    EXPECT_EQ(audio[1][0].toByteArray(), ncb.packets[3]);
    ASSERT_EQ(frequencies.size(), 2);
    // The second frequency report carries the second RxNotify value, which shows that the record's
    // events are handed on in the order they were added.
    EXPECT_EQ(frequencies[1][0].toInt(), 7105000);
    ASSERT_EQ(levels.size(), 1);
    EXPECT_EQ(levels[0][0].toInt(), 87);
}

TEST_F(NcbResults, WithoutARecordTheAudioIsPlayedAndNoEventIsHandedOn)
{
    // The result's record stays empty, which NCBDone must take as "no events" rather than as a
    // damaged record.
    remote::TNCBResult ncb;
    ncb.packets[0] = QByteArray(512, '\x01');
    connection.NCBDone(com::S_OK, ncb);
    EXPECT_EQ(audio.size(), 1);
    EXPECT_TRUE(frequencies.isEmpty());
    EXPECT_TRUE(levels.isEmpty());
}

// Each damaged record is handed over with one packet in slot 4. The record must be refused as a
// whole, so even its first, valid frequency notify is not passed on, while the packet still plays.
TEST_F(NcbResults, ADamagedRecordHandsNothingOnButItsPacketsStillPlay)
{
    TNCBEventRec events;
    events.RxNotify(0, 2, 7100000);
    events.RxSignal(50);
    const QByteArray whole = events.encode();
    // Raises the notify count in the copied record to 21. Only the count byte changes, and the
    // entries stay as encoded.
    QByteArray countTooHigh = whole;
    countTooHigh[TNCBEventRec::kNotifyCountOffset] = char(21);
    // Claims two notify entries where only one was added by RxNotify above.
    QByteArray countBeyondFilled = whole;
    countBeyondFilled[TNCBEventRec::kNotifyCountOffset] = char(2); // entry 2 is not filled
    QByteArray negativeCount = whole;
    // Four 0xFF bytes over the message count give a negative count.
    negativeCount.replace(TNCBEventRec::kMessageCountOffset, 4, QByteArray(4, '\xFF'));
    // The first two variants show the record must be exactly TNCBEventRec::kSize bytes: one byte
    // short and one byte over are both refused. The last variant is ten 0xFF bytes, far shorter
    // than a record.
    const QByteArray damaged[] = {whole.left(TNCBEventRec::kSize - 1), whole + QByteArray(1, '\0'), countTooHigh,
                                  countBeyondFilled, negativeCount, QByteArray(10, '\xFF')};
    for (const QByteArray& record : damaged) {
        remote::TNCBResult ncb;
        ncb.record = record;
        ncb.packets[4] = QByteArray(64, '\x05');
        connection.NCBDone(com::S_OK, ncb);
    }
    // One audio emission per damaged record: six in all.
    EXPECT_EQ(audio.size(), std::size(damaged));
    EXPECT_TRUE(frequencies.isEmpty());
    EXPECT_TRUE(levels.isEmpty());
}

TEST_F(NcbResults, AFailedPollHandsNothingOn)
{
    remote::TNCBResult ncb;
    ncb.packets[0] = QByteArray(64, '\x05');
    // A failing status drops the whole result, including a packet that is present.
    connection.NCBDone(remote::RPC_E_INVALID_DATA, ncb);
    EXPECT_TRUE(audio.isEmpty());
}

TEST_F(NcbResults, TheReceiversNoAnswerClosesAsADirectCallbackWould)
{
    TNCBEventRec events;
    // Notify code 9 on item 0 is the receiver's no-answer report, and here it arrives through a
    // polled record rather than a direct callback.
    events.RxNotify(0, 9, 0);
    remote::TNCBResult ncb;
    ncb.record = events.encode();
    connection.NCBDone(com::S_OK, ncb);
    // The failure signal carries the entry's Name, and connectFailed() turns true, just as in the
    // direct path.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0][0].toString(), kRemoteEntry.Name);
    EXPECT_TRUE(connection.connectFailed());
}

// ServerAudio takes a buffer and a stated size. A size within the buffer plays that many bytes, so
// 100 plays all of it and 40 plays the first 40. A size beyond the buffer or a negative size is
// refused, and so is an empty buffer with size 0, which leaves two emissions.
TEST_F(NcbResults, AudioPacketsOfAMismatchedSizeAreRefused)
{
    connection.ServerAudio(QByteArray(100, 'a'), 100);
    connection.ServerAudio(QByteArray(100, 'a'), 40);   // only what Size says
    connection.ServerAudio(QByteArray(100, 'a'), 101);  // more than there is
    connection.ServerAudio(QByteArray(100, 'a'), -1);
    connection.ServerAudio(QByteArray(), 0);
    ASSERT_EQ(audio.size(), 2);
    EXPECT_EQ(audio[1][0].toByteArray().size(), 40);
}

// ---- The login, against the remote layer's test server ------------------------------------------

class RemoteLogin : public testing::Test {
protected:
    // remote_test_peer serving its fake server object, with `password` when one is given.
    void serve(const QString& password, const QStringList& more = {})
    {
        // The peer's arguments start with "serve", then any extra ones; "--password" is added only
        // for a non-empty password.
        QStringList args = QStringList{"serve"} + more;
        if (!password.isEmpty())
            args << "--password" << password;
        peer = std::make_unique<PeerProcess>("remote_test_peer", args);
        // Waits up to 15 s for the peer's LISTENING line. An empty line means it never listened,
        // and everything the peer printed is shown.
        const QString line = peer->waitForLine("LISTENING", 15000);
        ASSERT_FALSE(line.isEmpty()) << peer->lines().join('\n').toStdString();
        // The port the peer listens on is the second space-separated field of its LISTENING line.
        // It becomes the entry's description, for ServerAddressOf to parse at Connect.
        entry.Description = "127.0.0.1:" + line.section(' ', 1, 1);
    }
    // A connection whose password box answers from `answers` (nothing once they are used up)
    // and whose Retry box answers `retry`.
    std::unique_ptr<TRadioConnection> connection(bool useCallbacks = true)
    {
        // askPassword counts each question and hands out the queued answers in order, giving
        // nullopt once they run out. retryPassword counts each question and returns the fixture's
        // retry flag.
        TRadioServices s;
        s.log = [this](const QString& line) { log << line; };
        s.askPassword = [this]() -> std::optional<QString> {
            ++asked;
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        };
        s.retryPassword = [this] {
            ++retried;
            return retry;
        };
        // The connection is made from the fixture's entry, so serve has to run first to put the
        // peer's port into the description.
        auto c = std::make_unique<TRadioConnection>(1, entry, std::move(s));
        // The options choose callbacks or polling and set a fixed user name. The 3 s login and
        // call timeouts keep a failing case short.
        TRemoteOptions o;
        o.useCallbacks = useCallbacks;
        o.userName = "ann";
        o.times.loginTimeoutMs = 3000;
        o.times.callTimeoutMs = 3000;
        c->setRemoteOptions(o);
        return c;
    }
    // The calls the server object and its receiver were asked, once the session has ended.
    QString calls()
    {
        // Waits up to 5 s for the peer's CALLS line, which it prints once the session ends. If the
        // line never comes, the result is empty and every contains check that follows fails with
        // it shown.
        return peer->waitForLine("CALLS", 5000);
    }

    std::unique_ptr<PeerProcess> peer;
    TReceiverEntry entry = kRemoteEntry;
    // The password answers still to be handed out; each question takes the first one.
    QStringList answers;
    bool retry = true;
    // Counters of password and retry questions, which a test resets between cases.
    int asked = 0;
    int retried = 0;
    QStringList log;
};

// With callbacks, the right password is asked for once and never retried, and the link comes up
// without polling. The server is expected to log Inquire with a second argument of 1, which the
// polling test shows as 0, and ConnectServer on top of it.
TEST_F(RemoteLogin, TheRightPasswordConnectsAndInquiresWithCallbacks)
{
    ASSERT_NO_FATAL_FAILURE(serve("secret"));
    answers = {"secret"};
    auto c = connection(true);
    ASSERT_TRUE(c->Connect()) << qPrintable(c->failureText());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(retried, 0);
    EXPECT_TRUE(c->hasDriver());
    EXPECT_TRUE(c->linkUp());
    EXPECT_FALSE(c->polling());
    EXPECT_EQ(c->remoteAudioFormat().size(), 129);
    EXPECT_TRUE(log.contains("Created DCOM Connection to 127.0.0.1:" + entry.Description.section(':', 1)));
    c->Close();
    const QString done = calls();
    EXPECT_TRUE(done.contains("Inquire 0 1")) << qPrintable(done);
    EXPECT_TRUE(done.contains("ConnectServer")) << qPrintable(done);
    EXPECT_TRUE(done.contains("SetInstanceName DCOM Radio 1")) << qPrintable(done);
    EXPECT_TRUE(done.contains("DisconnectServer")) << qPrintable(done);
}

// The server's part of closing makes its pauses after the window has gone, and still ends with
// DisconnectServer.
TEST_F(RemoteLogin, TheServersPartOfClosingGoesOnAfterTheConnectionIsGone)
{
    ASSERT_NO_FATAL_FAILURE(serve(QString()));
    auto c = connection(true);
    ASSERT_TRUE(c->Connect()) << qPrintable(c->failureText());
    // The spy is made after Connect, so it counts only what Close emits: one request to turn the
    // remote audio off.
    QSignalSpy audioOff(c.get(), &TRadioConnection::remoteAudioWanted);
    c->Close();
    EXPECT_EQ(audioOff.size(), 1);
    // The connection is destroyed before the server's calls are read, yet the server still records
    // ActivateAudio 0 and DisconnectServer.
    c.reset();
    const QString done = calls();
    EXPECT_TRUE(done.contains("ActivateAudio 0")) << qPrintable(done);
    EXPECT_TRUE(done.contains("DisconnectServer")) << qPrintable(done);
}

TEST_F(RemoteLogin, WithoutCallbacksNothingIsConnectedAndTheServerIsPolled)
{
    ASSERT_NO_FATAL_FAILURE(serve(QString()));
    auto c = connection(false);
    ASSERT_TRUE(c->Connect()) << qPrintable(c->failureText());
    EXPECT_EQ(asked, 0) << "a server without a password asks for none";
    EXPECT_TRUE(c->polling());
    // One poll at a time: a tick while one is out sends nothing.
    c->PollServer();
    c->PollServer();
    // The first answer shows up as one "Buffers Obtained" log line. "NCB Thread Count" is expected
    // once as well.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return log.filter("Buffers Obtained").size() == 1; }));
    EXPECT_EQ(log.filter("NCB Thread Count").size(), 1);
    // Once the first answer is in, a new poll goes out. The peer's CALLS line then holds "NCB"
    // exactly twice, and no ConnectServer, since no callbacks were set up.
    c->PollServer();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return log.filter("Buffers Obtained").size() == 2; }));
    c->Close();
    const QString done = calls();
    EXPECT_TRUE(done.contains("Inquire 0 0")) << qPrintable(done);
    EXPECT_FALSE(done.contains("ConnectServer")) << qPrintable(done);
    EXPECT_EQ(done.count("NCB"), 2) << qPrintable(done);
}

TEST_F(RemoteLogin, WrongPasswordsAreRetriedAtMostTwiceAndAnAbortEndsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(serve("secret"));
    struct Case {
        QStringList answers;
        bool retry;
        bool connects;
        int asked;
        int retried;
        const char* failure;
    };
    // Case fields: the answers to hand out, the Retry box's answer, whether Connect succeeds, how
    // often the password and Retry boxes are asked, and the failure text. For example, four
    // answers with retry on stop after three: two wrong answers are retried and the third wrong
    // one ends the login, so "secret" is never asked for. With retry off, the first wrong answer
    // ends it. No answer at all is never retried.
    const Case cases[] = {
        {{"wrong", "secret"}, true, true, 2, 1, ""},
        {{"wrong", "Secret", "secret"}, true, true, 3, 2, ""},
        {{"wrong", "Secret", "SECRET", "secret"}, true, false, 3, 2, "Create DCOM Connection Failed: Incorrect Password."},
        {{"wrong", "secret"}, false, false, 1, 1, "Create DCOM Connection Failed: Incorrect Password."},
        {{}, true, false, 1, 0, "Create DCOM Connection Failed: No password was given."},
    };
    for (const Case& k : cases) {
        answers = k.answers;
        retry = k.retry;
        // The counters are reset per case, but the same peer serves every case, so a refused login
        // must leave the server ready for the next one.
        asked = retried = 0;
        auto c = connection();
        EXPECT_EQ(c->Connect(), k.connects) << qPrintable(k.answers.join(','));
        EXPECT_EQ(asked, k.asked) << qPrintable(k.answers.join(','));
        EXPECT_EQ(retried, k.retried) << qPrintable(k.answers.join(','));
        // A successful case expects an empty failure text.
        EXPECT_EQ(c->failureText().toStdString(), k.failure);
        // Close is called whether or not Connect succeeded.
        c->Close();
    }
}

TEST_F(RemoteLogin, ASecondListenerIsToldTheServerIsServingAnother)
{
    // "--single" has the peer serve one listener at a time. The second Connect must be refused
    // with its own text while the first link stays up.
    ASSERT_NO_FATAL_FAILURE(serve(QString(), {"--single"}));
    auto first = connection();
    ASSERT_TRUE(first->Connect()) << qPrintable(first->failureText());
    auto second = connection();
    EXPECT_FALSE(second->Connect());
    EXPECT_EQ(second->failureText(), "Create DCOM Connection Failed: The radio server is serving another listener.");
    EXPECT_TRUE(first->linkUp());
    first->Close();
}

TEST_F(RemoteLogin, NoServerOrNoAddressFailsWithTheReason)
{
    // Loopback port 1, where no server is expected to answer. The failure text has to carry some
    // reason after its prefix.
    entry.Description = "127.0.0.1:1";
    auto refused = connection();
    EXPECT_FALSE(refused->Connect());
    EXPECT_TRUE(refused->failureText().startsWith("Create DCOM Connection Failed: ")) << qPrintable(refused->failureText());
    EXPECT_GT(refused->failureText().size(), QString("Create DCOM Connection Failed: ").size());
    // An empty description is refused by address parsing, so no connection is tried. No peer is
    // started in this test.
    entry.Description = "";
    auto nowhere = connection();
    EXPECT_FALSE(nowhere->Connect());
    EXPECT_TRUE(nowhere->failureText().contains("is not the address of a radio server")) << qPrintable(nowhere->failureText());
}

} // namespace
