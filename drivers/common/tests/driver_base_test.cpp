#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/fake_clock.h"
#include "drivers/common/testkit/fake_host.h"
#include "tests/support/kivo_test_support.h"
#include "platform/app/kivo_version.h"
#include "drivers/common/recontr_common.h"
#include "platform/registry/registry.h"
#include "drivers/common/tests/test_driver.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::testkit;
using kivo::com::ComPtr;
using kivo::drivers::test::TKivoTestReceiver;
using kivo::drivers::test::TTestProtocol;
namespace com = kivo::com;

class DriverBase : public testing::Test {
protected:
    void SetUp() override
    {
        folder = kivo::test::homeFolder() + "/User/";
        QDir().mkpath(folder);
        kivo::registry::Registry::currentUser()
            .openKey("Software\\Halvex\\Kivo4\\Config", true)
            ->writeString("User Folder", folder);
        clock.makeCurrent();
        host = FakeHost::create();
        driver = ComPtr<IK4Receiver90>(TKivoTestReceiver::make(clock));
        serial = driver.as<IK4Serial90>();
    }
    void TearDown() override
    {
        serial = nullptr;
        driver = nullptr;
    }

    // Lets the closing sequence that Run(0) started run out.
    void finishClosing()
    {
        ASSERT_TRUE(clock.advanceUntil([this] { return !static_cast<TKivoTestReceiver*>(driver.get())->closing(); }, 20000));
    }
    TTestProtocol* protocol() const
    {
        return static_cast<TTestProtocol*>(static_cast<TKivoTestReceiver*>(driver.get())->protocol());
    }
    void attach(const QString& name = "Radio 1")
    {
        ASSERT_EQ(driver->SetInstanceName(name), com::S_OK);
        ASSERT_EQ(driver->Attach(host.get()), com::S_OK);
        std::int32_t mode = -1;
        ASSERT_EQ(serial->AttachSerial(host.get(), &mode), com::S_OK);
        EXPECT_EQ(mode, smText);
    }
    // A receiver that answers the identification at once.
    void answerIdentification()
    {
        host->onWrite = [this](const QByteArray& bytes) {
            if (bytes == "ID\r")
                serial->ReceiveText("ID TEST 1.2\r\n");
        };
    }
    void connect()
    {
        answerIdentification();
        ASSERT_EQ(driver->Run(1), com::S_OK);
        ASSERT_TRUE(host->notified(ckSystem, snFirstContact, 1));
        host->onWrite = nullptr;
        host->clear();
    }
    TControlTable state() const
    {
        QByteArray bytes;
        EXPECT_EQ(driver->GetState(&bytes), com::S_OK);
        auto t = TControlTable::decode(bytes);
        EXPECT_TRUE(t);
        return t ? *t : TControlTable();
    }
    QString errorText() const
    {
        QString text;
        driver.as<com::IErrorText>()->GetErrorText(&text);
        return text;
    }

    QString folder;
    FakeClock clock;
    ComPtr<FakeHost> host;
    ComPtr<IK4Receiver90> driver;
    ComPtr<IK4Serial90> serial;
};

TEST_F(DriverBase, FreshInstanceWritesAFullControlTableAtAttach)
{
    attach();
    const QString ctr = folder + "Radio 1.ctr";
    ASSERT_TRUE(QFile::exists(ctr));
    EXPECT_EQ(QFileInfo(ctr).size(), 310014);
    const auto saved = loadControlTableFile(ctr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ControlCount, 5);
    EXPECT_EQ(saved->Frequency, 10000000);
    EXPECT_EQ(saved->ButtonControl, 1);
    EXPECT_EQ(saved->AuxControl, 3);
    EXPECT_EQ(state(), *saved);
}

TEST_F(DriverBase, ShortOrDamagedControlTableFallsBackToDefaults)
{
    attach();
    driver->Detach();
    serial->DetachSerial();
    const QString ctr = folder + "Radio 1.ctr";
    QFile f(ctr);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray badCount = good;
    badCount[16] = char(0x7F); // ControlCount 127
    QByteArray badKind = good;
    badKind[20 + 17] = char(42); // control 1 of kind 42
    QByteArray badParent = good;
    badParent[20 + 2 * 6195 + 6190] = char(200); // control 3's parent 200
    QByteArray badStep = good;
    badStep[4] = char(9); // StepIndex 9: one field out of range
    const Case cases[] = {
        {"short", good.left(310013)},
        {"count", badCount},
        {"kind", badKind},
        {"parent", badParent},
        {"step", badStep},
        {"garbage", QByteArray(310014, char(0xEE))},
    };
    int copies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        host->clear();
        ComPtr<IK4Receiver90> other(TKivoTestReceiver::make(clock));
        ASSERT_EQ(other->SetInstanceName("Radio 1"), com::S_OK);
        ASSERT_EQ(other->Attach(host.get()), com::S_OK);
        EXPECT_EQ(QFileInfo(ctr).size(), 310014);
        const auto saved = loadControlTableFile(ctr);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->encode(), good);
        QByteArray bytes;
        ASSERT_EQ(other->GetState(&bytes), com::S_OK);
        EXPECT_EQ(bytes, good);
        // The refused file is kept beside the defaults, each one under a number of its own, and
        // the host is told where.
        ++copies;
        const QString kept = copies == 1 ? ctr + ".bad" : QString("%1.bad.%2").arg(ctr).arg(copies - 1);
        QFile copy(kept);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << qPrintable(kept);
        EXPECT_EQ(copy.readAll(), c.bytes);
        ASSERT_EQ(host->messages().size(), 1);
        EXPECT_TRUE(host->messages().first().contains("defaults")) << qPrintable(host->messages().first());
        EXPECT_TRUE(host->messages().first().contains(kept)) << qPrintable(host->messages().first());
    }
}

// A receiver whose driver was changed keeps the old driver's files under its name: a table with
// other controls is set aside with the ".usr" beside it, and this driver starts from its own
// defaults; its own table with other values is used as it is.
TEST_F(DriverBase, AnotherDriversTableIsSetAsideWithItsUserSettings)
{
    attach();
    driver->Detach();
    serial->DetachSerial();
    const QString ctr = folder + "Radio 1.ctr";
    const QString usr = folder + "Radio 1.usr";
    const auto good = loadControlTableFile(ctr);
    ASSERT_TRUE(good);

    struct Case {
        const char* what;
        std::function<void(TControlTable&)> change;
        bool anotherDrivers;
    };
    const Case cases[] = {
        {"a control of another name", [](TControlTable& t) { t.control(1).Name = "Band"; }, true},
        {"a control of another kind", [](TControlTable& t) { t.control(3).Kind = ckDateTime; }, true},
        {"one control more",
         [](TControlTable& t) {
             t.control(6).Name = "AGC";
             t.recount();
         },
         true},
        {"its own controls with other values", [](TControlTable& t) { t.control(3).Value = 7; }, false},
    };
    const QByteArray otherSettings(160, char(0x5A));
    int copies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TControlTable table = *good;
        c.change(table);
        ASSERT_TRUE(table.problem().isEmpty()) << qPrintable(table.problem());
        saveControlTableFile(ctr, table);
        QFile u(usr);
        ASSERT_TRUE(u.open(QIODevice::WriteOnly));
        u.write(otherSettings);
        u.close();
        host->clear();
        ComPtr<IK4Receiver90> other(TKivoTestReceiver::make(clock));
        ASSERT_EQ(other->SetInstanceName("Radio 1"), com::S_OK);
        ASSERT_EQ(other->Attach(host.get()), com::S_OK);
        QByteArray bytes;
        ASSERT_EQ(other->GetState(&bytes), com::S_OK);
        if (!c.anotherDrivers) {
            EXPECT_EQ(bytes, table.encode());
            EXPECT_TRUE(host->messages().isEmpty()) << qPrintable(host->messages().join('\n'));
            EXPECT_TRUE(QFile::exists(usr));
            continue;
        }
        EXPECT_EQ(bytes, good->encode());
        EXPECT_EQ(loadControlTableFile(ctr)->encode(), good->encode());
        const QString suffix = copies == 0 ? QString(".bad") : QString(".bad.%1").arg(copies);
        ++copies;
        QFile keptTable(ctr + suffix), keptSettings(usr + suffix);
        ASSERT_TRUE(keptTable.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptTable.readAll(), table.encode());
        ASSERT_TRUE(keptSettings.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptSettings.readAll(), otherSettings);
        EXPECT_FALSE(QFile::exists(usr)) << "the other driver's settings are not read";
        ASSERT_EQ(host->messages().size(), 1);
        EXPECT_TRUE(host->messages().first().contains("another driver's")) << qPrintable(host->messages().first());
        EXPECT_TRUE(host->messages().first().contains(ctr + suffix)) << qPrintable(host->messages().first());
    }
}

TEST_F(DriverBase, FifoInPlaceOfTheControlTableIsSetAsideWithoutBlocking)
{
    attach();
    driver->Detach();
    serial->DetachSerial();
    const QString ctr = folder + "Radio 1.ctr";
    const auto good = loadControlTableFile(ctr);
    ASSERT_TRUE(good);
    ASSERT_TRUE(QFile::remove(ctr));
    ASSERT_EQ(::mkfifo(QFile::encodeName(ctr).constData(), 0600), 0);
    host->clear();
    ComPtr<IK4Receiver90> other(TKivoTestReceiver::make(clock));
    ASSERT_EQ(other->SetInstanceName("Radio 1"), com::S_OK);
    ASSERT_EQ(other->Attach(host.get()), com::S_OK);
    EXPECT_EQ(loadControlTableFile(ctr), good);
    EXPECT_FALSE(QFileInfo(ctr + ".bad").isFile());
    EXPECT_TRUE(QFileInfo::exists(ctr + ".bad"));
    ASSERT_EQ(host->messages().size(), 1);
    EXPECT_TRUE(host->messages().first().contains("not a regular file")) << qPrintable(host->messages().first());
}

TEST_F(DriverBase, BadInstanceNamesAreRefusedAndNoFileIsWritten)
{
    for (const char* name : {"../outside", "a/b", "..", ""}) {
        EXPECT_TRUE(com::failed(driver->SetInstanceName(name))) << name;
        EXPECT_TRUE(errorText().contains("Cannot name the driver's files")) << qPrintable(errorText());
    }
    // No name set: the files cannot be named, Attach fails.
    EXPECT_TRUE(com::failed(driver->Attach(host.get())));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(kivo::test::homeFolder() + "/outside.ctr"));
}

TEST_F(DriverBase, OnlyNamingAndModelMembersWorkBeforeAttach)
{
    QString text;
    EXPECT_EQ(driver->SetInstanceName("Radio 1"), com::S_OK);
    EXPECT_EQ(driver->GetInstanceName(&text), com::S_OK);
    EXPECT_EQ(text, "Radio 1");
    EXPECT_EQ(driver->GetModelName(&text), com::S_OK);
    EXPECT_EQ(text, "Kivo Test Receiver");
    EXPECT_EQ(driver->GetModelShortName(&text), com::S_OK);
    EXPECT_EQ(driver->GetOptionsSpec(&text), com::S_OK);
    QByteArray bytes;
    std::int32_t v = 0;
    EXPECT_EQ(driver->GetState(&bytes), com::E_UNEXPECTED);
    EXPECT_EQ(driver->Run(1), com::E_UNEXPECTED);
    EXPECT_EQ(driver->Command(0, 6, 1), com::E_UNEXPECTED);
    EXPECT_EQ(driver->GetFrequency(&v), com::E_UNEXPECTED);
    EXPECT_EQ(serial->AttachSerial(host.get(), &v), com::E_UNEXPECTED);
    EXPECT_EQ(serial->ReceiveText("x"), com::E_UNEXPECTED);
    EXPECT_TRUE(errorText().contains("not attached"));
    EXPECT_EQ(driver->Detach(), com::S_OK);
    EXPECT_EQ(serial->DetachSerial(), com::S_OK);
    EXPECT_EQ(driver->GetFrequency(nullptr), com::E_POINTER);
}

TEST_F(DriverBase, ConnectSendsASecondRequestAndReportsFirstContact)
{
    attach();
    clock.onWait = [this](int) {
        // The receiver answers only the second request.
        if (host->writes().size() == 1)
            host->onWrite = [this](const QByteArray& b) {
                if (b == "ID\r")
                    serial->ReceiveText("ID TEST 2.0\r\n");
            };
    };
    ASSERT_EQ(driver->Run(1), com::S_OK);
    clock.advance(TTestProtocol::kSecondAttemptMs);
    EXPECT_EQ(host->writes(), (QList<QByteArray>{"ID\r", "ID\r"}));
    EXPECT_EQ(clock.waits(), QList<int>{500});
    EXPECT_TRUE(host->notified(ckSystem, snFirstContact, 1));
    EXPECT_FALSE(host->notified(ckSystem, snConnectFailed, 0));
    EXPECT_TRUE(host->messages().contains("TEST: Second attempt to connect"));
    QString about;
    ASSERT_EQ(driver->GetAboutText(&about), com::S_OK);
    EXPECT_EQ(about, QString("Test receiver\rFirmware TEST 2.0\rKivo Test Receiver Driver Version ") + KIVO_FILE_VERSION);
    clock.advance(10000);
    EXPECT_FALSE(host->notified(ckSystem, snConnectFailed, 0)); // the connect timer was stopped
}

TEST_F(DriverBase, SilentReceiverGetsConnectFailedOnce)
{
    attach();
    ASSERT_EQ(driver->Run(1), com::S_OK);
    clock.advance(TTestProtocol::kSecondAttemptMs);
    EXPECT_FALSE(host->notified(ckSystem, snConnectFailed, 0));
    clock.advance(1499);
    EXPECT_FALSE(host->notified(ckSystem, snConnectFailed, 0));
    clock.advance(1);
    EXPECT_TRUE(host->notified(ckSystem, snConnectFailed, 0));
    clock.advance(10000);
    EXPECT_EQ(host->notifications().count(Notification{0, 9, 0}), 1);
    EXPECT_EQ(host->count(HostCall::SendText), 2); // no polling without a first contact
}

TEST_F(DriverBase, QueuedCommandsGoOutOnePerTickAndIdlePollingEvery200Ms)
{
    attach();
    connect();
    ASSERT_EQ(driver->SetFrequency(9410000), com::S_OK);
    ASSERT_EQ(driver->SetModeIndex(gmLSB), com::S_OK);
    EXPECT_TRUE(host->writes().isEmpty()); // queued while the command timer runs
    EXPECT_EQ(protocol()->queue().count(), 2);
    clock.advance(100);
    EXPECT_EQ(host->writes(), QList<QByteArray>{"F9410000\r"});
    clock.advance(100);
    EXPECT_EQ(host->writes().last(), "M3\r");
    clock.advance(1000);
    EXPECT_EQ(host->writes().size(), 2); // polling is off
    ASSERT_EQ(driver->Command(ckSystem, scSignalReports, 1), com::S_OK);
    host->clear();
    host->onWrite = [this](const QByteArray& b) {
        if (b == "S?\r")
            serial->ReceiveText("S87\n");
    };
    clock.advance(1000);
    EXPECT_EQ(host->writes().size(), 5);
    EXPECT_EQ(host->levels(), (QList<std::int32_t>{87, 87, 87, 87, 87}));
    std::int32_t hz = 0;
    ASSERT_EQ(driver->GetFrequency(&hz), com::S_OK);
    EXPECT_EQ(hz, 9410000);
    EXPECT_EQ(state().Frequency, 9410000);
}

// A host port that can hold what it receives: while only the poll is in flight, the answer to
// the poll waits in the port and the driver takes it at the start of its next tick, before that
// tick writes. The first poll after any other command is answered at once; a command queued
// has the port deliver every byte at once again before it goes out, and so does polling off.
// The commands written and their ticks stay what they are without holding.
TEST_F(DriverBase, PollAnswersWaitForTheNextTickWhileOnlyThePollIsInFlight)
{
    struct Case {
        bool offered;       // the host's port can hold
        bool driverAllows;  // the driver lets the poll's answers wait
    };
    for (const Case k : {Case {true, true}, Case {false, true}, Case {true, false}}) {
        SCOPED_TRACE(testing::Message() << "offered " << k.offered << ", driver allows " << k.driverAllows);
        SetUp();
        host->offersHold = k.offered;
        attach();
        connect();
        protocol()->answersMayWait = k.driverAllows;
        QByteArray held;
        int level = 60;
        host->onWrite = [&](const QByteArray& b) {
            if (b != "S?\r")
                return;
            const QByteArray answer = "S" + QByteArray::number(++level) + "\n";
            if (host->holding())
                held += answer;
            else
                serial->ReceiveText(QString::fromLatin1(answer));
        };
        host->onDeliverHeld = [&] {
            if (!held.isEmpty())
                serial->ReceiveText(QString::fromLatin1(std::exchange(held, {})));
        };
        ASSERT_EQ(driver->Command(ckSystem, scSignalReports, 1), com::S_OK);
        clock.advance(1000);
        const bool holds = k.offered && k.driverAllows;
        // Five polls a second either way; every answer shown, in order (the last one waits for the
        // next tick while the port holds).
        EXPECT_EQ(host->writes(), QList<QByteArray>(5, "S?\r"));
        EXPECT_EQ(host->levels(), holds ? (QList<std::int32_t> {61, 62, 63, 64}) : (QList<std::int32_t> {61, 62, 63, 64, 65}));
        EXPECT_EQ(host->holding(), holds);
        if (holds) {
            // The order: the first poll and the second answered at once (this receiver answers
            // within the write), then hold; from then on each tick first takes what the port
            // held, then writes.
            QStringList order;
            for (const HostCall& c : host->calls()) {
                if (c.type == HostCall::SendText)
                    order << "poll";
                else if (c.type == HostCall::Signal)
                    order << QString::number(c.value);
                else if (c.type == HostCall::Hold)
                    order << QStringLiteral("hold %1").arg(c.value);
                else if (c.type == HostCall::DeliverHeld)
                    order << "deliver";
            }
            EXPECT_EQ(order, (QStringList {"poll", "61", "poll", "62", "hold 1", "deliver", "poll", "deliver", "63", "poll",
                                           "deliver", "64", "poll"}));
        } else {
            EXPECT_EQ(host->count(HostCall::Hold), 0);
        }
        host->clear();

        // A command queued: every byte at once again before it goes out, at the next tick; the
        // poll after it answered at once, the one after that held again.
        ASSERT_EQ(driver->SetFrequency(9410000), com::S_OK);
        EXPECT_FALSE(host->holding());
        EXPECT_EQ(host->count(HostCall::Hold), holds ? 1 : 0);
        clock.advance(100);
        ASSERT_FALSE(host->writes().isEmpty());
        EXPECT_TRUE(host->writes().contains("F9410000\r"));
        EXPECT_FALSE(host->holding());
        clock.advance(1000);
        EXPECT_EQ(host->holding(), holds);
        EXPECT_EQ(host->writes().count("S?\r"), 5);

        // Polling off: nothing is in flight, every byte at once.
        ASSERT_EQ(driver->Command(ckSystem, scSignalReports, 0), com::S_OK);
        EXPECT_FALSE(host->holding());
        host->clear();
        clock.advance(1000);
        EXPECT_EQ(host->count(HostCall::SendText), 0);
        EXPECT_EQ(host->count(HostCall::Hold), 0);
        TearDown();
    }
}

// The command timer wakes the thread only for the ticks that write, and the writes keep the
// ticks they always had: a command queued while the timer rests goes out on the next tick,
// commands go out one tick apart, and an idle poll goes out every second tick, before a command
// queued after the tick that puts the poll on the queue and after one queued before it.
TEST_F(DriverBase, CommandTimerWakesOnlyToWriteAndKeepsEveryWriteOnItsTick)
{
    struct Case {
        const char* what;
        bool polling;
        int queuedAtMs;                         // after the last write (resting: after a tick)
        QList<QByteArray> commands;             // "F" tunes, "M" sets the mode
        QList<std::pair<int, QByteArray>> wire; // the same way: when, and what
    };
    const Case cases[] = {
        {"resting, one command", false, 50, {"F"}, {{100, "F7000000\r"}}},
        {"resting, on a tick", false, 100, {"F"}, {{200, "F7000000\r"}}},
        {"resting, two at once", false, 50, {"F", "M"}, {{100, "F7000000\r"}, {200, "M3\r"}}},
        {"polling, before the poll's tick", true, 50, {"F"}, {{100, "F7000000\r"}, {300, "S?\r"}}},
        {"polling, on the poll's tick", true, 100, {"F"}, {{200, "S?\r"}, {300, "F7000000\r"}}},
        {"polling, after the poll's tick", true, 150, {"F", "M"},
         {{200, "S?\r"}, {300, "F7000000\r"}, {400, "M3\r"}, {600, "S?\r"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        clock.makeCurrent();
        host = FakeHost::create();
        driver = ComPtr<IK4Receiver90>(TKivoTestReceiver::make(clock));
        serial = driver.as<IK4Serial90>();
        attach();
        QList<std::pair<qint64, QByteArray>> wire;
        host->onWrite = [&](const QByteArray& b) {
            wire.append({clock.tickCount(), b});
            if (b == "ID\r")
                serial->ReceiveText("ID TEST 1.2\r\n");
            if (b == "S?\r")
                serial->ReceiveText("S87\n");
        };
        ASSERT_EQ(driver->Run(1), com::S_OK);
        ASSERT_TRUE(host->notified(ckSystem, snFirstContact, 1));
        const qint64 contact = wire.first().first; // the command timer starts here
        if (c.polling)
            ASSERT_EQ(driver->Command(ckSystem, scSignalReports, 1), com::S_OK);

        // Left alone: without polling nothing wakes the thread; with it, only the writes of
        // the poll, one every 200 ms, each answered.
        clock.advance(contact + 10'000 - clock.tickCount());
        const int firedBefore = clock.timersFired();
        const qsizetype levelsBefore = host->levels().size();
        wire.clear();
        clock.advance(2000);
        EXPECT_EQ(clock.timersFired() - firedBefore, c.polling ? 10 : 0);
        ASSERT_EQ(wire.size(), c.polling ? 10 : 0);
        for (qsizetype i = 1; i < wire.size(); ++i)
            EXPECT_EQ(wire[i].first - wire[i - 1].first, 200) << i;
        EXPECT_EQ(host->levels().size() - levelsBefore, wire.size());

        if (c.polling) { // from the next poll on
            wire.clear();
            ASSERT_TRUE(clock.advanceUntil([&] { return !wire.isEmpty(); }, 1000, 100));
        }
        const qint64 from = c.polling ? wire.last().first : clock.tickCount();
        clock.advance(from + c.queuedAtMs - clock.tickCount());
        wire.clear();
        for (const QByteArray& command : c.commands)
            ASSERT_EQ(command == "F" ? driver->SetFrequency(7000000) : driver->SetModeIndex(gmLSB), com::S_OK);
        EXPECT_TRUE(wire.isEmpty()) << "queued, not written at once";
        clock.advance(from + c.wire.last().first - clock.tickCount());
        QList<std::pair<int, QByteArray>> got;
        for (const auto& [time, bytes] : wire)
            got.append({int(time - from), bytes});
        EXPECT_EQ(got, c.wire);
        driver = nullptr;
        serial = nullptr;
    }
}

TEST(CommandQueue, RingOf200WithDropWhenFull)
{
    TCommandQueue q;
    EXPECT_EQ(q.head(), 1);
    EXPECT_EQ(q.tail(), 200);
    EXPECT_TRUE(q.peek().isEmpty());
    q.take(); // nothing happens on an empty queue
    EXPECT_EQ(q.head(), 1);
    for (int i = 0; i < 200; ++i)
        q.put(QByteArray::number(i));
    EXPECT_TRUE(q.accepted());
    EXPECT_EQ(q.tail(), 200);
    q.put("dropped");
    EXPECT_FALSE(q.accepted());
    EXPECT_EQ(q.count(), 200);
    EXPECT_EQ(q.peek(), "0");
    q.take();
    EXPECT_EQ(q.peek(), "1");
    q.put("200");
    EXPECT_TRUE(q.accepted());
    EXPECT_EQ(q.tail(), 1); // the ring wraps
    for (int i = 0; i < 199; ++i)
        q.take();
    EXPECT_EQ(q.peek(), "200");
    EXPECT_EQ(q.head(), 1);
    q.take();
    EXPECT_EQ(q.head(), 2);
    EXPECT_TRUE(q.isEmpty());
}

TEST_F(DriverBase, RunZeroWritesOutTheQueueThenSavesTheFiles)
{
    attach();
    connect();
    ASSERT_EQ(driver->Command(ckSystem, scTuningStep, 4), com::S_OK);
    ASSERT_EQ(driver->Command(ckControl, 3, 10), com::S_OK);
    ASSERT_EQ(driver->Command(ckControl, 3, 20), com::S_OK);
    ASSERT_EQ(driver->SetFrequency(3000000), com::S_OK);
    ASSERT_EQ(driver->Run(0), com::S_OK);
    finishClosing();
    EXPECT_EQ(host->writes(), (QList<QByteArray>{"C3=10\r", "C3=20\r", "F3000000\r", "OFF\r"}));
    EXPECT_EQ(protocol(), nullptr);
    const auto saved = loadControlTableFile(folder + "Radio 1.ctr");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Frequency, 3000000);
    EXPECT_EQ(saved->StepIndex, 4);
    EXPECT_EQ(loadUserSettingsFile(folder + "Radio 1.usr", 8), QByteArray::fromHex("0400000001000000"));
    // Nothing runs any more, and members need a new Attach.
    host->clear();
    clock.advance(5000);
    EXPECT_TRUE(host->calls().isEmpty());
    QByteArray bytes;
    EXPECT_EQ(driver->GetState(&bytes), com::E_UNEXPECTED);
    // A new Attach takes the saved table and the ".usr".
    ASSERT_EQ(driver->Attach(host.get()), com::S_OK);
    EXPECT_EQ(state().Frequency, 3000000);
    EXPECT_EQ(protocol()->connects, 1);
    EXPECT_EQ(protocol()->step, 4);
}

TEST_F(DriverBase, BurstOfTunesEndsOnTheLastFrequency)
{
    attach();
    connect();
    ASSERT_EQ(driver->SetModeIndex(gmLSB), com::S_OK);
    // Far more quick tunes than the queue holds: each one succeeds, and the one that waits in
    // the queue takes the latest frequency.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(driver->SetFrequency(1000000 + 1000 * i), com::S_OK) << i;
    ASSERT_EQ(driver->Command(ckControl, 2, 3), com::S_OK);
    EXPECT_EQ(protocol()->queue().count(), 3);
    clock.advance(1000);
    EXPECT_EQ(host->writes(), (QList<QByteArray>{"M3\r", "F1499000\r", "C2=500\r"}));
    std::int32_t hz = 0;
    ASSERT_EQ(driver->GetFrequency(&hz), com::S_OK);
    EXPECT_EQ(hz, 1499000);
    EXPECT_EQ(state().Frequency, 1499000);
}

TEST_F(DriverBase, CommandThatTheFullQueueCannotTakeFailsAndChangesNothing)
{
    attach();
    connect();
    for (int v = 0; v < TCommandQueue::kCapacity; ++v)
        ASSERT_EQ(driver->Command(ckControl, 3, v), com::S_OK) << v;
    const TControlTable before = state();
    EXPECT_EQ(driver->Command(ckControl, 3, 250), com::E_FAIL);
    EXPECT_TRUE(errorText().contains("queue")) << qPrintable(errorText());
    EXPECT_EQ(driver->Command(ckControl, 1, 2), com::E_FAIL);
    EXPECT_EQ(driver->SetFrequency(7000000), com::E_FAIL);
    EXPECT_EQ(state(), before);
    std::int32_t hz = 0;
    ASSERT_EQ(driver->GetFrequency(&hz), com::S_OK);
    EXPECT_EQ(hz, 0);
    // Once the receiver has taken some, commands are accepted again.
    clock.advance(100);
    EXPECT_EQ(driver->SetFrequency(7000000), com::S_OK);
    EXPECT_EQ(state().Frequency, 7000000);
}

TEST_F(DriverBase, DisconnectDrainsTheQueueForALimitedTimeOnly)
{
    struct Case {
        const char* what;
        bool portGone;  // the receiver hung up: the host's port no longer takes writes
        qint64 limitMs; // how long Run(0) may take at most
    };
    for (const Case& c : {Case{"receiver there", false, 3000}, Case{"receiver gone", true, 500}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        attach();
        connect();
        for (int v = 0; v < TCommandQueue::kCapacity; ++v)
            ASSERT_EQ(driver->Command(ckControl, 3, v), com::S_OK);
        host->writeResult = c.portGone ? com::E_FAIL : com::S_OK;
        const qint64 start = clock.tickCount();
        ASSERT_EQ(driver->Run(0), com::S_OK);
        finishClosing();
        EXPECT_LE(clock.tickCount() - start, c.limitMs);
        EXPECT_LT(host->writes().size(), 40);
        EXPECT_EQ(host->writes().last(), "OFF\r"); // the closing commands still go out
        const QStringList notSent = host->messages().filter("not sent");
        ASSERT_EQ(notSent.size(), 1) << qPrintable(host->messages().join('\n'));
        EXPECT_TRUE(loadControlTableFile(folder + "Radio 1.ctr"));
        TearDown();
    }
}

TEST_F(DriverBase, ControlCommandsUpdateTheTableThenCallTheSetter)
{
    attach();
    connect();
    ASSERT_EQ(driver->Command(ckControl, 1, 3), com::S_OK);
    TControlTable t = state();
    EXPECT_EQ(t.ButtonControl, 1);
    EXPECT_EQ(t.control(1).PrevValue, 1);
    EXPECT_EQ(t.control(1).Value, 3);

    ASSERT_EQ(driver->Command(ckControl, 3, 200), com::S_OK);
    t = state();
    EXPECT_EQ(t.AuxControl, 3);
    EXPECT_EQ(t.ButtonControl, 1);
    EXPECT_EQ(t.control(3).Value, 200);
    EXPECT_EQ(t.control(3).PrevValue, 128);

    // Item-value-by-label: the setter gets the item's value.
    ASSERT_EQ(driver->Command(ckControl, 2, 2), com::S_OK);
    EXPECT_EQ(protocol()->setterCalls.last(), std::make_pair(2, 2400));
    EXPECT_EQ(state().ButtonControl, 2);

    // Links: control 5 stands in slot 2 of control 4.
    ASSERT_EQ(driver->Command(ckControl, 5, 10), com::S_OK);
    EXPECT_EQ(state().control(4).ActiveLink, 2);
    ASSERT_EQ(driver->Command(ckControl, 3, 10), com::S_OK);
    EXPECT_EQ(state().control(4).ActiveLink, 1);

    // Settings commands run like control commands.
    ASSERT_EQ(driver->Command(ckSettings, 3, 40), com::S_OK);
    EXPECT_EQ(state().control(3).Value, 40);
}

TEST_F(DriverBase, BadControlCommandsFailAndChangeNothing)
{
    attach();
    const TControlTable before = state();
    const int calls = protocol()->setterCalls.size();
    EXPECT_EQ(driver->Command(ckControl, 0, 1), com::E_INVALIDARG);
    EXPECT_EQ(driver->Command(ckControl, 51, 1), com::E_INVALIDARG);
    EXPECT_EQ(driver->Command(ckSettings, -1, 1), com::E_INVALIDARG);
    EXPECT_EQ(driver->Command(ckControl, 2, 101), com::E_INVALIDARG); // no item 101
    EXPECT_EQ(driver->Command(ckControl, 2, 0), com::E_INVALIDARG);
    EXPECT_EQ(driver->Command(ckControl, 2, 4), com::E_INVALIDARG); // the filter list has items 1..3
    EXPECT_EQ(driver->Command(ckControl, 1, 5), com::E_INVALIDARG); // the mode list has items 1..4
    EXPECT_EQ(driver->Command(ckSystem, scTuningStep, 7), com::E_INVALIDARG);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(protocol()->setterCalls.size(), calls);
    // Unknown kinds and system ids do nothing and succeed.
    EXPECT_EQ(driver->Command(7, 1, 1), com::S_OK);
    EXPECT_EQ(driver->Command(ckSystem, 99, 1), com::S_OK);
    EXPECT_EQ(driver->Command(ckSystem, scReplaceChannel, 12), com::S_OK);
    EXPECT_EQ(state(), before);
}

TEST_F(DriverBase, ModeIndexComesBackAsTheSmallestGenericCodeOfTheItem)
{
    attach();
    // Before any mode is set or reported the mode is "None".
    std::int32_t before = -1;
    ASSERT_EQ(driver->GetModeIndex(&before), com::S_OK);
    EXPECT_EQ(before, gmNone);
    struct Case {
        std::int32_t set;
        std::int32_t get;
    };
    for (const Case c : {Case{gmUSB, gmUSB}, Case{gmISB, gmUSB}, Case{gmLSB, gmLSB}, Case{gmCW, gmCW}, Case{gmAM, gmAM}}) {
        ASSERT_EQ(driver->SetModeIndex(c.set), com::S_OK);
        std::int32_t g = -1;
        ASSERT_EQ(driver->GetModeIndex(&g), com::S_OK);
        EXPECT_EQ(g, c.get) << c.set;
    }
    // A receiver item that no map entry names.
    protocol()->modeItem = 9;
    std::int32_t g = -1;
    ASSERT_EQ(driver->GetModeIndex(&g), com::S_OK);
    EXPECT_EQ(g, 0);
    // Generic modes outside 0..12 fail; a mode this receiver lacks selects nothing.
    EXPECT_EQ(driver->SetModeIndex(13), com::E_INVALIDARG);
    EXPECT_EQ(driver->SetModeIndex(-1), com::E_INVALIDARG);
    protocol()->modeItem = 2;
    EXPECT_EQ(driver->SetModeIndex(gmFax), com::S_OK);
    EXPECT_EQ(protocol()->modeItem, 2);
}

TEST_F(DriverBase, ReceiveBytesWithCountOneUsesValue)
{
    attach();
    answerIdentification();
    ASSERT_EQ(driver->Run(1), com::S_OK);
    host->clear();
    ASSERT_EQ(serial->ReceiveBytes(0, QByteArray("F7100000"), 8), com::S_OK);
    ASSERT_EQ(serial->ReceiveBytes('\n', QByteArray("ignored"), 1), com::S_OK);
    EXPECT_TRUE(host->notified(ckSystem, snFrequency, 7100000));
    EXPECT_EQ(serial->ReceiveBytes(0, QByteArray("abc"), 4), com::E_INVALIDARG);
}

TEST_F(DriverBase, EventsAreDroppedWhileNoSinkIsAttached)
{
    attach();
    ASSERT_EQ(driver->Run(1), com::S_OK);
    ASSERT_EQ(serial->DetachSerial(), com::S_OK);
    ASSERT_EQ(driver->Detach(), com::S_OK);
    host->clear();
    ASSERT_EQ(driver->SetFrequency(5000000), com::S_OK);
    clock.advance(5000); // the connect timer fires after Detach
    EXPECT_TRUE(host->calls().isEmpty());
}

TEST_F(DriverBase, HostReleasingTheDriverDuringAWaitIsSafe)
{
    attach();
    // The host closes the window while the driver waits for its second connect attempt.
    clock.onWait = [this](int) {
        serial = nullptr;
        driver = nullptr;
    };
    IK4Receiver90* raw = driver.get();
    raw->AddRef();
    ASSERT_EQ(raw->Release(), 2u); // the test's and the serial interface's references
    EXPECT_EQ(raw->Run(1), com::S_OK); // the object lives until the call returns
    EXPECT_FALSE(driver);
    host->clear();
    clock.onWait = nullptr;
    clock.advance(10000);
    EXPECT_TRUE(host->calls().isEmpty()); // the freed driver's timers are gone
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(DriverBase, HostReleasingTheDriverFromAConnectFailedNotificationIsSafe)
{
    attach();
    ASSERT_EQ(driver->Run(1), com::S_OK);
    host->onNotify = [this](std::int32_t kind, std::int32_t id, std::int32_t) {
        if (kind == ckSystem && id == snConnectFailed) {
            // As the radio window does: no Run(0), only DetachSerial, Detach and the release.
            serial->DetachSerial();
            driver->Detach();
            serial = nullptr;
            driver = nullptr;
        }
    };
    clock.advance(5000);
    EXPECT_FALSE(driver);
    EXPECT_EQ(host->notifications().count(Notification{0, 9, 0}), 1);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(DriverBase, TwoObjectsOfOneDriverKeepSeparateTablesAndBuffers)
{
    attach("Radio 1");
    auto host2 = FakeHost::create();
    ComPtr<IK4Receiver90> second(TKivoTestReceiver::make(clock));
    auto serial2 = second.as<IK4Serial90>();
    ASSERT_EQ(second->SetInstanceName("Radio 2"), com::S_OK);
    ASSERT_EQ(second->Attach(host2.get()), com::S_OK);
    std::int32_t mode = 0;
    ASSERT_EQ(serial2->AttachSerial(host2.get(), &mode), com::S_OK);

    ASSERT_EQ(serial->ReceiveText("F1234"), com::S_OK);
    ASSERT_EQ(serial2->ReceiveText("F5678\n"), com::S_OK);
    ASSERT_EQ(serial->ReceiveText("\n"), com::S_OK);
    EXPECT_TRUE(host->notified(ckSystem, snFrequency, 1234));
    EXPECT_TRUE(host2->notified(ckSystem, snFrequency, 5678));
    EXPECT_FALSE(host->notified(ckSystem, snFrequency, 5678));

    ASSERT_EQ(driver->Command(ckControl, 1, 4), com::S_OK);
    QByteArray bytes;
    ASSERT_EQ(second->GetState(&bytes), com::S_OK);
    EXPECT_EQ(VariantToControlTable(bytes).control(1).Value, 1);
    EXPECT_TRUE(QFile::exists(folder + "Radio 2.ctr"));
}

TEST_F(DriverBase, WholeHostCallOrderThroughTheSession)
{
    HostSession session(driver.get(), host.get());
    answerIdentification();
    ASSERT_TRUE(session.open("Radio 1", [this](int ms) { clock.advance(ms); })) << qPrintable(session.failedStep());
    EXPECT_EQ(session.serialMode(), smText);
    EXPECT_EQ(VariantToControlTable(session.state()).ControlCount, 5);
    EXPECT_TRUE(session.aboutText().startsWith("Test receiver\rFirmware TEST 1.2\r"));
    ASSERT_EQ(driver->Command(ckSystem, scEcho, 1), com::S_OK);
    ASSERT_EQ(driver->Command(ckSystem, scSignalReports, 1), com::S_OK);
    clock.advance(1000);
    ASSERT_TRUE(session.close()) << qPrintable(session.steps().join(", "));
    const QStringList order = {"QueryInterface(IK4Serial90)=S_OK", "SetInstanceName=S_OK", "GetOptionsSpec=S_OK",
                               "Attach=S_OK", "GetState=S_OK", "AttachSerial=S_OK", "Run(1)=S_OK",
                               "GetAboutText=S_OK", "Command(0,12,0)=S_OK", "Command(0,1,0)=S_OK", "Run(0)=S_OK",
                               "DetachSerial=S_OK", "Detach=S_OK"};
    EXPECT_EQ(session.steps(), order);
    EXPECT_EQ(host->writes().last(), "OFF\r");
}

TEST_F(DriverBase, ControlTableThatCannotBeWrittenFailsRunZeroAndKeepsTheProtocol)
{
    attach();
    connect();
    const QString ctr = folder + "Radio 1.ctr";
    ASSERT_TRUE(QFile::remove(ctr));
    ASSERT_TRUE(QDir().mkpath(ctr)); // a folder where the file should go
    EXPECT_EQ(driver->Run(0), com::E_WRITEFAULT);
    EXPECT_TRUE(errorText().contains("Radio 1.ctr")) << qPrintable(errorText());
    EXPECT_NE(protocol(), nullptr);
    QByteArray bytes;
    EXPECT_EQ(driver->GetState(&bytes), com::S_OK);
}

TEST_F(DriverBase, AttachThatCannotWriteTheNewControlTableFails)
{
    ASSERT_TRUE(QDir().mkpath(folder + "Radio 1.ctr"));
    ASSERT_EQ(driver->SetInstanceName("Radio 1"), com::S_OK);
    EXPECT_EQ(driver->Attach(host.get()), com::E_WRITEFAULT);
    EXPECT_NE(protocol(), nullptr); // the protocol object stays
    EXPECT_EQ(driver->Attach(host.get()), com::E_UNEXPECTED); // attached already
}

TEST_F(DriverBase, MissingOrRelativeUserFolderValueUsesThePerUserDataFolder)
{
    const QString suiteFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Halvex/Kivo4/";
    auto config = *kivo::registry::Registry::currentUser().openKey("Software\\Halvex\\Kivo4\\Config", true);
    ASSERT_EQ(driver->SetInstanceName("Radio 1"), com::S_OK);
    for (const char* value : {"", "User/"}) {
        SCOPED_TRACE(value);
        if (*value)
            config.writeString("User Folder", value);
        else
            config.deleteValue("User Folder");
        const QString ctr = static_cast<TKivoTestReceiver*>(driver.get())->controlTablePath();
        EXPECT_EQ(ctr, suiteFolder + "Radio 1.ctr");
    }
    attach();
    EXPECT_TRUE(suiteFolder.startsWith(kivo::test::homeFolder())) << qPrintable(suiteFolder);
    EXPECT_TRUE(QFile::exists(suiteFolder + "Radio 1.ctr"));
    EXPECT_FALSE(QFile::exists("Radio 1.ctr")); // never the current directory
    EXPECT_FALSE(QFile::exists("User/Radio 1.ctr"));
}

TEST(DriverBaseOnQtTimers, HostReleasingTheDriverFromItsConnectTimerIsSafe)
{
    // The real clock: the connect timer is a QTimer, and the driver goes away inside its call.
    auto host = FakeHost::create();
    const QString folder = kivo::test::homeFolder() + "/User/";
    QDir().mkpath(folder);
    kivo::registry::Registry::currentUser().openKey("Software\\Halvex\\Kivo4\\Config", true)->writeString("User Folder", folder);
    ComPtr<IK4Receiver90> driver(TKivoTestReceiver::make(DriverClock::system()));
    ComPtr<IK4Serial90> serial = driver.as<IK4Serial90>();
    ASSERT_EQ(driver->SetInstanceName("Radio 1"), com::S_OK);
    ASSERT_EQ(driver->Attach(host.get()), com::S_OK);
    std::int32_t mode = 0;
    ASSERT_EQ(serial->AttachSerial(host.get(), &mode), com::S_OK);
    bool failedReported = false;
    host->onNotify = [&](std::int32_t kind, std::int32_t id, std::int32_t) {
        if (kind == ckSystem && id == snConnectFailed) {
            failedReported = true;
            serial->DetachSerial();
            driver->Detach();
            serial = nullptr;
            driver = nullptr;
        }
    };
    ASSERT_EQ(driver->Run(1), com::S_OK);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return failedReported; }));
    EXPECT_FALSE(driver);
    host->clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->calls().isEmpty());
}

TEST_F(DriverBase, CommandsWrittenAtOncePassTheQueueAndEveryWriteIsTraced)
{
    attach();
    connect();
    ASSERT_EQ(driver->SetFrequency(7000000), com::S_OK);
    ASSERT_EQ(driver->Command(ckSystem, scControlPreset, 3), com::S_OK);
    EXPECT_EQ(host->writes(), QList<QByteArray>{"P3\r"});
    clock.advance(100);
    EXPECT_EQ(host->writes(), (QList<QByteArray>{"P3\r", "F7000000\r"}));
    EXPECT_TRUE(host->messages().contains("TEST SS: P3"));
    EXPECT_TRUE(host->messages().contains("TEST SS: F7000000"));
}

TEST_F(DriverBase, FrequenciesAtOrBelowZeroAreRefused)
{
    attach();
    connect();
    for (std::int32_t hz : {0, -1, -999})
        EXPECT_EQ(driver->SetFrequency(hz), com::E_INVALIDARG) << hz;
    clock.advance(500);
    EXPECT_TRUE(host->writes().isEmpty());
    EXPECT_EQ(state().Frequency, 10000000);
}

TEST(DriverBaseOnQtTimers, HostReleasingTheDriverDuringARealWaitIsSafe)
{
    auto host = FakeHost::create();
    const QString folder = kivo::test::homeFolder() + "/User/";
    QDir().mkpath(folder);
    kivo::registry::Registry::currentUser().openKey("Software\\Halvex\\Kivo4\\Config", true)->writeString("User Folder", folder);
    ComPtr<IK4Receiver90> driver(TKivoTestReceiver::make(DriverClock::system()));
    ASSERT_EQ(driver->SetInstanceName("Radio 1"), com::S_OK);
    ASSERT_EQ(driver->Attach(host.get()), com::S_OK);
    // While the driver waits for its second connect attempt, the host releases it.
    QTimer::singleShot(50, [&] { driver = nullptr; });
    IK4Receiver90* raw = driver.get();
    EXPECT_EQ(raw->Run(1), com::S_OK);
    EXPECT_TRUE(kivo::test::waitUntil([&] { return !driver; }));
    EXPECT_FALSE(driver);
    host->clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->calls().isEmpty());
}

TEST_F(DriverBase, ErrorInATimersWorkGoesToTheHostsLogAndTheTimerGoesOn)
{
    attach();
    connect();
    ASSERT_EQ(driver->Command(ckSystem, scSignalReports, 1), com::S_OK);
    protocol()->failPoll = true;
    EXPECT_NO_THROW(clock.advance(300));
    EXPECT_TRUE(host->messages().contains("Radio 1: RangeError: No poll today")) << qPrintable(host->messages().join(" | "));
    protocol()->failPoll = false;
    host->clear();
    ASSERT_EQ(driver->SetFrequency(7000000), com::S_OK);
    clock.advance(100);
    EXPECT_EQ(host->writes(), QList<QByteArray>{"F7000000\r"}); // the command timer still runs
}

TEST_F(DriverBase, SessionAsksForTheTableAgainWhileItHoldsNoControls)
{
    struct Case {
        int reportAtRetry; // 0 = the receiver never reports its controls
        bool opens;
        int stateCalls;
    };
    for (const Case c : {Case{3, true, 4}, Case{0, false, 8}}) {
        SCOPED_TRACE(c.reportAtRetry);
        ComPtr<IK4Receiver90> d(TKivoTestReceiver::make(clock));
        ComPtr<IK4Serial90> s = d.as<IK4Serial90>();
        ASSERT_EQ(d->SetOptions("late controls"), com::S_OK);
        auto h = FakeHost::create();
        h->onWrite = [&](const QByteArray& b) {
            if (b == "ID\r")
                s->ReceiveText("ID TEST 1.0\n");
        };
        HostSession session(d.get(), h.get());
        int retries = 0;
        const bool opened = session.open("Radio 1", [&](int ms) {
            if (ms == HostSession::kStateRetryMs && ++retries == c.reportAtRetry)
                s->ReceiveText("CTRL\n");
            clock.advance(ms);
        });
        EXPECT_EQ(opened, c.opens) << qPrintable(session.steps().join(", "));
        EXPECT_EQ(session.steps().filter("GetState=").size(), c.stateCalls);
        if (c.opens) {
            EXPECT_EQ(VariantToControlTable(session.state()).ControlCount, 5);
            EXPECT_TRUE(session.steps().contains("Run(1)=S_OK"));
        } else {
            EXPECT_EQ(session.failedStep(), "Cannot Load CTFile in BuildForm");
            EXPECT_FALSE(session.steps().join(",").contains("Run(1)"));
        }
        session.close(!c.opens);
        QFile::remove(folder + "Radio 1.ctr");
    }
}

TEST_F(DriverBase, DetachSerialWaitsForTheClosingCommandsOnlyWhileBytesAreLeft)
{
    struct Case {
        const char* what;
        bool connect;    // the command timer runs: the queue and the closing go out paced
        int queued;      // commands queued before Run(0)
        bool runZero;    // the host closes with Run(0) (not after a failed connect)
        HRESULT detach;  // what DetachSerial answers
        QList<QByteArray> writes; // everything written after Run(0)
    };
    const QList<Case> cases = {
        {"connected, commands queued", true, 2, true, com::S_FALSE, {"C3=0\r", "C3=1\r", "OFF\r"}},
        {"connected, nothing queued", true, 0, true, com::S_FALSE, {"OFF\r"}},
        {"never connected: the closing goes out at once", false, 0, true, com::S_OK, {"OFF\r"}},
        {"no Run(0)", true, 2, false, com::S_OK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        attach();
        if (c.connect)
            connect();
        for (int v = 0; v < c.queued; ++v)
            ASSERT_EQ(driver->Command(ckControl, 3, v), com::S_OK);
        host->clear();
        if (c.runZero)
            ASSERT_EQ(driver->Run(0), com::S_OK);
        EXPECT_EQ(serial->DetachSerial(), c.detach);
        const auto noticed = [this] { return host->notified(ckSystem, snSerialDetached, 0); };
        EXPECT_FALSE(noticed()); // never inside DetachSerial
        if (c.detach == com::S_FALSE) {
            ASSERT_TRUE(clock.advanceUntil(noticed, 20000));
            // The notice comes after the last write, once.
            EXPECT_EQ(host->calls().last().type, HostCall::Notify);
        }
        EXPECT_EQ(host->writes(), c.writes);
        const int calls = static_cast<int>(host->calls().size());
        clock.advance(10000);
        EXPECT_EQ(host->calls().size(), calls); // nothing after it
        EXPECT_EQ(host->notifications().count(Notification{ckSystem, snSerialDetached, 0}), c.detach == com::S_FALSE ? 1 : 0);
        EXPECT_EQ(driver->Detach(), com::S_OK);
        if (c.runZero)
            EXPECT_EQ(clock.activeTimers(), 0);
        TearDown();
    }
}

TEST_F(DriverBase, ReleaseDuringTheClosingDropsTheRestAndDetachOnlySilencesIt)
{
    struct Case {
        const char* what;
        bool release;             // the host releases the driver (else it detaches)
        QList<QByteArray> writes; // what goes out after that
    };
    const QList<Case> cases = {
        // A remote client in callbacks mode detaches right after Run(0): the receiver still
        // gets the commands and the closing, the host hears nothing more.
        {"the host detaches", false, {"C3=1\r", "C3=2\r", "C3=3\r", "C3=4\r", "OFF\r"}},
        {"the host releases the driver", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        attach();
        connect();
        for (int v = 0; v < 5; ++v)
            ASSERT_EQ(driver->Command(ckControl, 3, v), com::S_OK);
        host->clear();
        ASSERT_EQ(driver->Run(0), com::S_OK);
        ASSERT_EQ(serial->DetachSerial(), com::S_FALSE);
        clock.advance(150); // one command went out
        ASSERT_EQ(host->writes(), QList<QByteArray>{"C3=0\r"});
        if (c.release) {
            serial = nullptr;
            driver = nullptr;
        } else {
            EXPECT_EQ(driver->Detach(), com::S_OK);
        }
        host->clear();
        clock.advance(10000);
        EXPECT_EQ(host->writes(), c.writes);
        // No event reaches the host after it let go (not even snSerialDetached).
        EXPECT_EQ(host->calls().size(), c.writes.size()) << qPrintable(host->messages().join('\n'));
        EXPECT_EQ(clock.activeTimers(), 0);
        // The table as Run(0) left it is saved all the same.
        EXPECT_TRUE(loadControlTableFile(folder + "Radio 1.ctr"));
        if (!c.release) {
            // Nothing is left to write.
            ASSERT_EQ(serial->DetachSerial(), com::S_OK);
        }
        TearDown();
    }
}
