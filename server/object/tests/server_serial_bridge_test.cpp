/*
 * Tests TServerSerialBridge, which carries bytes from a serial port's read handler to a driver.
 * Arrive only collects bytes into Pending; a posted delivery, which runs when events are
 * processed, hands them to the current target in pieces of at most kBlockSize, as ReceiveText or
 * ReceiveBytes depending on the target's byte mode. The first callback supplies the target and
 * returns nullopt while no driver is attached, and then the bytes are dropped. Driver failures go
 * to the second callback, and Drop discards whatever is still pending. ReceivingDriver records
 * every call, and Bridge wires it to a bridge whose attachment and mode the tests change between
 * steps.
 */
#include "server/object/server_serial_bridge.h"

#include "platform/com/com_object.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

using kivo::com::ComPtr;
using kivo::com::HRESULT;
using kivo::drivers::IK4Serial90;
using kivo::drivers::IK4Serial90Events;
using kivo::server::TServerSerialBridge;

namespace {

// The serial side of a driver: what it was handed, call by call.
class ReceivingDriver final : public kivo::com::ComImplements<IK4Serial90> {
public:
    // bytes tells which method was called; value and count are ReceiveBytes' arguments, or 0 and
    // the text length for ReceiveText.
    struct Call {
        bool bytes = false;
        std::int32_t value = 0;
        QByteArray data; // the text as Latin-1, or the bytes
        std::int32_t count = 0;
    };
    QList<Call> calls;
    // Runs inside each call (a driver that runs an event loop, or fails).
    std::function<HRESULT()> during;

    // Rebuilds the delivered stream: a one-byte ReceiveBytes call carries its byte in value with
    // empty data, as the byte-mode test shows, and every other call carries it in data.
    QByteArray all() const
    {
        QByteArray joined;
        for (const Call& c : calls)
            joined += (c.bytes && c.count == 1) ? QByteArray(1, char(c.value)) : c.data;
        return joined;
    }

    HRESULT AttachSerial(IK4Serial90Events*, std::int32_t*) override { return kivo::com::S_OK; }
    HRESULT ReceiveText(const QString& text) override
    {
        calls << Call{false, 0, text.toLatin1(), std::int32_t(text.size())};
        // Every character is one byte's code.
        for (QChar c : text)
            EXPECT_LE(c.unicode(), 0xFF);
        // The call is recorded before during runs, so anything delivered inside it is logged after
        // it.
        return during ? during() : kivo::com::S_OK;
    }
    HRESULT GetState(QByteArray*) override { return kivo::com::S_OK; }
    HRESULT DetachSerial() override { return kivo::com::S_OK; }
    HRESULT ReceiveBytes(std::int32_t value, const QByteArray& bytes, std::int32_t count) override
    {
        calls << Call{true, value, bytes, count};
        return during ? during() : kivo::com::S_OK;
    }
};

struct Bridge {
    ComPtr<ReceivingDriver> driver{new ReceivingDriver};
    bool attached = true;
    bool byteMode = false;
    QStringList errors;
    // attached and byteMode are read each time the bridge asks, so tests can change them between
    // an arrival and its delivery.
    TServerSerialBridge bridge{[this]() -> std::optional<TServerSerialBridge::Target> {
                                   if (!attached)
                                       return std::nullopt;
                                   return TServerSerialBridge::Target{ComPtr<IK4Serial90>(driver.get()), byteMode};
                               },
                               [this](const std::exception& e, const QString& where) {
                                   errors << where + ": " + QString::fromUtf8(e.what());
                               }};

    // Lets posted deliveries run.
    void settle() { QCoreApplication::processEvents(); }
};

// Byte i is (from + i) % 251; passing the running total as from keeps the sequence continuous
// across arrivals, so a lost or reordered byte changes the stream.
QByteArray counting(int size, int from = 0)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((from + i) % 251);
    return b;
}

} // namespace

TEST(ServerSerialBridge, ABurstOfArrivalsReachesTheDriverWholeAndInOrderOnceTheHandlerReturned)
{
    struct Case {
        const char* what;
        QList<int> arrivals; // sizes
        bool byteMode;
    };
    const Case cases[] = {
        {"two quick answers (the first used to be lost)", {7, 9}, false},
        {"a hundred one-byte arrivals", QList<int>(100, 1), false},
        {"bytes: a burst of small ones", {1, 3, 1, 1, 40}, true},
        {"more than a port buffer in one arrival", {10000}, false},
        {"more than a port buffer in bursts", {4000, 4000, 4000, 1}, true},
    };
    for (const Case& c : cases) {
        Bridge b;
        b.byteMode = c.byteMode;
        QByteArray sent;
        for (int size : c.arrivals) {
            const QByteArray bytes = counting(size, int(sent.size()));
            b.bridge.Arrive(bytes);
            sent += bytes;
        }
        // Arrive alone never calls the driver; everything waits in Pending.
        EXPECT_TRUE(b.driver->calls.isEmpty()) << c.what << ": nothing is delivered inside the read handler";
        EXPECT_EQ(b.bridge.Pending(), sent) << c.what;
        b.settle();
        EXPECT_EQ(b.driver->all(), sent) << c.what;
        EXPECT_TRUE(b.bridge.Pending().isEmpty()) << c.what;
        for (const auto& call : b.driver->calls) {
            EXPECT_LE(call.data.size(), TServerSerialBridge::kBlockSize) << c.what;
            EXPECT_EQ(call.bytes, c.byteMode) << c.what;
        }
        // A ceiling division: every piece except the last must be a full block.
        EXPECT_EQ(b.driver->calls.size(), (sent.size() + TServerSerialBridge::kBlockSize - 1) / TServerSerialBridge::kBlockSize)
            << c.what << ": pieces as large as they may be";
    }
}

TEST(ServerSerialBridge, ByteModeHandsOneByteAsTheValueAndLongerPiecesAsAnArray)
{
    Bridge b;
    b.byteMode = true;
    // A lone byte arrives as the value; the three-byte arrival then arrives as an array with value
    // 0.
    b.bridge.Arrive(QByteArray(1, '\xF3'));
    b.settle();
    b.bridge.Arrive("AB\xFF");
    b.settle();
    ASSERT_EQ(b.driver->calls.size(), 2);
    EXPECT_EQ(b.driver->calls[0].value, 0xF3);
    EXPECT_TRUE(b.driver->calls[0].data.isEmpty());
    EXPECT_EQ(b.driver->calls[0].count, 1);
    EXPECT_EQ(b.driver->calls[1].value, 0);
    EXPECT_EQ(b.driver->calls[1].data, QByteArray("AB\xFF"));
    EXPECT_EQ(b.driver->calls[1].count, 3);
}

TEST(ServerSerialBridge, TextModeGivesEveryByteAsTheCharacterOfItsCode)
{
    Bridge b;
    // All 256 byte codes, which fit in one piece; text mode must bring each back unchanged through
    // Latin-1.
    QByteArray every(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        every[i] = char(i);
    b.bridge.Arrive(every);
    b.settle();
    ASSERT_EQ(b.driver->calls.size(), 1);
    EXPECT_EQ(b.driver->calls[0].data, every);
}

TEST(ServerSerialBridge, ADetachedDriverGetsNothing)
{
    // Read while detached: dropped at once.
    Bridge b;
    b.attached = false;
    b.bridge.Arrive("late answer\r");
    EXPECT_TRUE(b.bridge.Pending().isEmpty());
    b.settle();
    EXPECT_TRUE(b.driver->calls.isEmpty());

    // Detached between the arrival and the delivery: dropped then.
    b.attached = true;
    // The bridge is attached when the bytes arrive but detached when the delivery runs.
    b.bridge.Arrive("stale\r");
    b.attached = false;
    b.settle();
    EXPECT_TRUE(b.driver->calls.isEmpty());
    EXPECT_TRUE(b.bridge.Pending().isEmpty());

    // Serving stopped and started again before the delivery ran: the next client gets only
    // what came after.
    b.attached = true;
    b.bridge.Arrive("for the last client\r");
    // Drop discards the old client's bytes that are still pending.
    b.bridge.Drop();
    b.bridge.Arrive("ID\r");
    b.settle();
    EXPECT_EQ(b.driver->all(), QByteArray("ID\r"));
}

TEST(ServerSerialBridge, ArrivalsDuringADeliveryComeAfterWhatCameBefore)
{
    // A driver that runs an event loop inside ReceiveText, during which more arrives and a
    // second delivery would run, must still see the bytes in order.
    Bridge b;
    int nested = 0;
    // Each of the first three calls receives a digit, processes events, then receives a letter.
    // The expected "01a2b3c" shows that no delivery runs inside another: "0" is delivered, "1a"
    // collects during it and goes next, then "2b", then "3c".
    b.driver->during = [&]() -> HRESULT {
        if (nested < 3) {
            ++nested;
            b.bridge.Arrive(QByteArray::number(nested));
            QCoreApplication::processEvents();
            b.bridge.Arrive(QByteArray(1, char('a' + nested - 1)));
        }
        return kivo::com::S_OK;
    };
    b.bridge.Arrive("0");
    b.settle();
    b.settle();
    EXPECT_EQ(b.driver->all(), QByteArray("01a2b3c"));
    EXPECT_TRUE(b.bridge.Pending().isEmpty());
}

TEST(ServerSerialBridge, ADriverFailureIsLoggedAndTheRestStillDelivered)
{
    Bridge b;
    // Every call fails; 5000 bytes go out in two pieces, so two errors are logged, each prefixed
    // "Serial: " and naming the method.
    b.driver->during = [] { return kivo::com::E_FAIL; };
    b.bridge.Arrive(counting(5000));
    b.settle();
    EXPECT_EQ(b.driver->all(), counting(5000)) << "both pieces were handed over";
    ASSERT_EQ(b.errors.size(), 2);
    EXPECT_TRUE(b.errors[0].startsWith("Serial: ")) << b.errors[0].toStdString();
    EXPECT_TRUE(b.errors[0].contains("ReceiveText")) << b.errors[0].toStdString();
}
