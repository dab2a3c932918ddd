// The radio window with the test plug-in on a pseudo-terminal: what it shows of the receiver,
// how it reacts to the driver's notifications, what it tells the main window, and that only the
// main window closes it.

#include "shell/radio/kivo_radio.h"

#include "drivers/common/tests/test_driver.h"
#include "platform/app/activity_log.h"
#include "platform/com/com_loader.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/KivoMeter.h"
#include "shell/radio/tests/radio_test_support.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QSignalSpy>

using namespace kivo::radio;
using namespace kivo::radio::test;
using kivo::drivers::test::CLSID_KivoTestReceiver;
using kivo::test::waitUntil;

namespace {

class RadioWindowOnPty : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registerPlugin(testPluginFile()));
        kivo::serial::setDevicePathForPort(1, receiver.device());
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { told << message; });
    }
    void TearDown() override
    {
        closeRadio(radio);
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }

    TRadioServices services()
    {
        TRadioServices s;
        s.pause = [this](int ms, QObject* context, std::function<void()> next) {
            if (onWait)
                onWait(ms);
            QTimer::singleShot(ms, context, std::move(next));
        };
        s.createDriver = recordingDrivers(driver);
        return s;
    }

    // A connected window of radio 1.
    void open()
    {
        radio = new TRadio(&owner, 1, {"Test", CLSID_KivoTestReceiver, "", 1}, &messages, services());
        ASSERT_TRUE(radio->Ok());
        ASSERT_EQ(kivo::radio::test::buildRadio(*radio), QString());
        radio->show();
    }
    bool contacted()
    {
        return waitUntil([this] { return radio->connection().connected(); });
    }
    template <class T>
    T* widget(const char* name)
    {
        return radio->findChild<T*>(QLatin1String(name));
    }
    void notify(int kind, int id, int value)
    {
        ASSERT_EQ(driver->events->Notify(kind, id, value), kivo::com::S_OK);
    }

    TestReceiver receiver;
    QMainWindow owner;
    TRadioMessages messages;
    QPointer<TRadio> radio;
    kivo::com::ComPtr<RecordingDriver> driver;
    std::function<void(int ms)> onWait;
    QStringList told;
};

} // namespace

TEST_F(RadioWindowOnPty, ShowsTheReportedFrequencyTheSignalAndTheConnection)
{
    QSignalSpy notified(&messages, &TRadioMessages::radioNotified);
    QSignalSpy recall(&messages, &TRadioMessages::recallAddRequested);
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(contacted());
    EXPECT_EQ(radio->statusText(), "Connected");
    EXPECT_EQ(radio->objectName(), "frmRadio1");

    notify(0, 2, 7100000);
    EXPECT_EQ(radio->frequencyText(), "7,100.000");
    EXPECT_EQ(widget<QLabel>("lblFreq")->text(), "7,100.000");
    EXPECT_EQ(widget<ThvKivoMeter>("meter")->FreqString(), "7,100.000");
    // The main window hears the driver's own frequency, after this call.
    ASSERT_TRUE(waitUntil([&] { return !notified.isEmpty(); }));
    EXPECT_EQ(notified.last().at(0).toInt(), TRadioMessages::RN_FREQRADIO1);
    EXPECT_EQ(notified.last().at(1).toLongLong(), radio->GetFrequency());
    // Another step shows the frequency in its pattern.
    notify(0, 6, 3);
    EXPECT_EQ(radio->frequencyText(), "7,100.0");

    driver->events->Signal(95);
    EXPECT_EQ(widget<QProgressBar>("bar")->value(), 95);
    EXPECT_EQ(widget<QLabel>("lblS")->text(), "S9");
    EXPECT_EQ(widget<ThvKivoMeter>("meter")->Position(), 95);
    EXPECT_EQ(radio->LastSignalLevel(), 95);

    // A tuning request: the old frequency goes to the recall list, the receiver is tuned and
    // the frequency it confirms is shown. The receiver has not reported a frequency yet, so the
    // old one is the frequency the window shows.
    const std::int32_t before = 7100000;
    ASSERT_TRUE(radio->Tune(5955000, 0, true));
    EXPECT_TRUE(driver->sequence().contains("SetFrequency(5955000)"));
    ASSERT_TRUE(waitUntil([&] { return !recall.isEmpty(); }));
    EXPECT_EQ(recall.at(0).at(0).toInt(), before);
    ASSERT_TRUE(waitUntil([&] { return receiver.written.contains("F5955000\r"); }));
    EXPECT_EQ(radio->frequencyText(), "5,955.0");
}

// The window traces the receiver's reports into the activity log while one keeps them (the
// sink registered or removed at any time), and shows them either way.
TEST_F(RadioWindowOnPty, ReportsAreTracedWhileAnActivityLogKeepsThem)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(contacted());
    QObject logOwner;
    QStringList kept;
    struct Case {
        bool log;
        std::int32_t hz;
    };
    for (const Case k : {Case {true, 7'100'000}, Case {false, 7'105'000}, Case {true, 7'110'000}}) {
        kept.clear();
        if (k.log)
            kivo::SetLogSink(&logOwner, [&](const kivo::ErrorDescription*, const QString& text) { kept << text; });
        notify(0, 2, k.hz);
        kivo::RemoveLogSink(&logOwner);
        EXPECT_EQ(radio->connection().model().Frequency(), k.hz);
        EXPECT_EQ(kept.count(QStringLiteral("RxUpdate: 0 2 %1").arg(k.hz)), k.log ? 1 : 0) << k.hz;
    }
}

TEST_F(RadioWindowOnPty, TheDriversNotificationsReachTheDisplay)
{
    QSignalSpy notified(&messages, &TRadioMessages::radioNotified);
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(contacted());
    auto* meter = widget<ThvKivoMeter>("meter");

    notify(0, 7, 4);
    EXPECT_FALSE(radio->isEnabled());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    notify(0, 4, 20);
    EXPECT_EQ(widget<QLabel>("lblFrequencyEnter")->text(), "M:20");
    notify(0, 7, 5);
    EXPECT_TRUE(radio->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(widget<QLabel>("lblFrequencyEnter")->text(), "");

    notify(0, 7, 4);
    notify(0, 3, 3);
    EXPECT_TRUE(radio->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        for (const QList<QVariant>& n : notified)
            if (n.at(0).toInt() == TRadioMessages::RN_MEMORIESREAD && n.at(1).toInt() == 1)
                return true;
        return false;
    }));

    notify(0, 10, 1);
    EXPECT_TRUE(meter->Muted());
    notify(0, 11, 2000);
    EXPECT_EQ(meter->Latency(), 2000);
    EXPECT_EQ(meter->StatusText(), "Mute Audio Delayed");

    // A negative lock hides the signal displays; its unlock shows them again.
    notify(0, 14, -302);
    EXPECT_TRUE(widget<QProgressBar>("bar")->isHidden());
    EXPECT_TRUE(widget<QLabel>("lblS")->isHidden());
    EXPECT_FALSE(meter->MeterOn());
    EXPECT_FALSE(meter->ScopeOn());
    notify(0, 14, -402);
    EXPECT_FALSE(widget<QProgressBar>("bar")->isHidden());
    EXPECT_TRUE(meter->MeterOn());
    notify(0, 14, 305);
    EXPECT_TRUE(meter->MeterOn()) << "a positive lock leaves the meter";

    // Without signal display the levels stay where they were.
    notify(0, 15, 0);
    driver->events->Signal(120);
    EXPECT_NE(meter->Position(), 120);
    EXPECT_EQ(radio->LastSignalLevel(), 120);
}

TEST_F(RadioWindowOnPty, OnlyTheMainWindowClosesIt)
{
    QSignalSpy asked(&messages, &TRadioMessages::radioCloseRequested);
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(contacted());
    EXPECT_FALSE(radio->close());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(radio->isHidden());
    EXPECT_FALSE(radio->connection().closed());

    radio->Closing = true;
    EXPECT_TRUE(radio->close());
    // Detach follows the driver's notice that its closing commands went out.
    EXPECT_TRUE(waitUntil([&] { return driver->sequence().endsWith("Detach"); }));
    EXPECT_EQ(driver->sequence().mid(driver->sequence().size() - 4),
              (QStringList{"Command(0,1,0)", "Run(0)", "DetachSerial", "Detach"}));
    EXPECT_TRUE(waitUntil([&] { return !radio; })) << "the window frees itself";
}

TEST_F(RadioWindowOnPty, AReceiverThatDoesNotAnswerIsToldAndTheWindowAsksToBeClosed)
{
    receiver.silent = true;
    QSignalSpy asked(&messages, &TRadioMessages::radioCloseRequested);
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(told, QStringList{"Could not connect with Test"});
    EXPECT_FALSE(radio->isEnabled());
    EXPECT_TRUE(radio->connection().connectFailed());
    radio->Closing = true;
    radio->close();
    EXPECT_EQ(driver->sequence().mid(driver->sequence().size() - 3), (QStringList{"Command(0,1,0)", "DetachSerial", "Detach"}));
    EXPECT_FALSE(driver->sequence().contains("Run(0)"));
}

TEST_F(RadioWindowOnPty, ClosingWhileItConnectsWaitsAndTheConnectGivesUp)
{
    // The main window closes the radio during the first pause of the build (the program ends).
    onWait = [this](int) {
        if (radio && !radio->Closing) {
            radio->Closing = true;
            EXPECT_FALSE(radio->close()) << "not while the receiver is being connected";
        }
    };
    radio = new TRadio(&owner, 1, {"Test", CLSID_KivoTestReceiver, "", 1}, &messages, services());
    ASSERT_TRUE(radio->Ok());
    QSignalSpy built(radio.data(), &TRadio::built);
    QString error;
    QObject::connect(radio.data(), &TRadio::built, [&] { error = radio->buildError(); });
    radio->BuildtheForm();
    ASSERT_TRUE(waitUntil([&] { return !built.isEmpty(); }));
    EXPECT_EQ(built.at(0).at(0).toBool(), false) << "the build went on";
    EXPECT_EQ(error, "Radio 1 was closed while connecting");
    ASSERT_TRUE(waitUntil([&] { return !radio; }));
    EXPECT_FALSE(driver->sequence().contains("Run(1)"));
    EXPECT_EQ(driver->sequence().mid(driver->sequence().size() - 2), (QStringList{"DetachSerial", "Detach"}));
    EXPECT_TRUE(told.isEmpty());
}

// A driver that still writes its closing commands after DetachSerial (S_FALSE): the window goes
// at once; the commands still reach the receiver, and the driver is detached after its notice.
TEST_F(RadioWindowOnPty, TheDriversClosingCommandsOutliveTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(contacted());
    driver->detachSerialAnswer = kivo::com::S_FALSE;
    const kivo::com::ComPtr<kivo::drivers::IK4Serial90Events> sink = driver->serialEvents;
    const kivo::com::ComPtr<kivo::drivers::IK4Receiver90Events> events = driver->events;
    closeRadio(radio);
    ASSERT_FALSE(radio);
    EXPECT_EQ(driver->sequence().last(), "DetachSerial");
    EXPECT_EQ(sink->SendText("BYE\r", 4), kivo::com::S_OK);
    ASSERT_TRUE(waitUntil([&] { return receiver.written.contains("BYE\r"); }));
    EXPECT_EQ(events->Notify(0, kivo::drivers::snSerialDetached, 0), kivo::com::S_OK);
    ASSERT_TRUE(waitUntil([&] { return driver->sequence().last() == "Detach"; }));
    EXPECT_EQ(sink->SendText("LATE\r", 5), kivo::com::E_WRITEFAULT) << "the port is closed";
}

TEST_F(RadioWindowOnPty, RemoteReceiversAreRefusedWithAClearMessage)
{
    radio = new TRadio(&owner, 2, {"Den *Remote Direct DCOM", QUuid(), "den.example", 0}, &messages, services());
    EXPECT_FALSE(radio->Ok());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Create DCOM Connection Failed")) << qPrintable(told[0]);
    EXPECT_FALSE(driver);
}
