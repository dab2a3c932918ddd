// The main program with a Drake R8B assigned to Radio 1, on the R8B emulator's pseudo-terminal:
// its Radio 1 command opens the radio window, which connects, logs the first contact, tunes and
// shows the frequency the receiver reports; a receiver that does not answer is reported and
// its window closes; one that goes away mid-session is reported and nothing breaks; the end of
// the program closes the open radio.

#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/common/k4_errlog.h"
#include "shell/main/k4_main.h"
#include "shell/radio/KivoMeter.h"
#include "drivers/host/cat_common.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>

using namespace kivo::radio;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::test::waitUntil;

namespace {

constexpr int kLockControl = 22; // the R8's "Lock": item 2 lets it report its frequency

class RadioProgram : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::assignR8BToRadio1());
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { told << message; });
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }

    // The program on the emulator started with `args`, its activity log open.
    void start(const QStringList& args)
    {
        emu = std::make_unique<EmulatorProcess>("rxemu_r8", args);
        const QString device = emu->device();
        ASSERT_FALSE(device.isEmpty());
        kivo::serial::setDevicePathForPort(1, device);
        main = std::make_unique<TKIVO4MF>(QStringList{"kivo4", "/errlog"});
        InstallRadioCommands(*main);
        ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
        ASSERT_TRUE(main->acRadio1()->isVisible());
    }
    TRadio* radio() const { return OpenRadio(*main, 1); }
    // The activity log's lines that contain `text`.
    int logged(const QString& text) const
    {
        return kivo::TfrmErrLog::instance() ? kivo::TfrmErrLog::instance()->model().lines().filter(text).size() : 0;
    }
    // Opens radio 1 and waits for the receiver's first answer.
    void openRadio1()
    {
        main->acRadio1()->trigger();
        ASSERT_NE(radio(), nullptr) << qPrintable(told.join('\n'));
        EXPECT_TRUE(waitUntil([&] { return main->acRadio1()->isChecked(); }));
        ASSERT_TRUE(waitUntil([&] { return radio()->connection().connected(); }));
    }

    std::unique_ptr<EmulatorProcess> emu;
    // The R8's options on its first connect, taken as they come.
    test::OptionsAnswerer options{test::pressOk};
    std::unique_ptr<TKIVO4MF> main;
    QStringList told;
    QString record = kivo::test::homeFolder() + "/r8b.bytes";
};

} // namespace

TEST_F(RadioProgram, AnR8BOnRadio1ConnectsTunesAndShowsTheFrequencyTheReceiverReports)
{
    ASSERT_NO_FATAL_FAILURE(start({"--model", "r8b", "--record", record}));
    ASSERT_NO_FATAL_FAILURE(openRadio1());
    TRadio* r = radio();
    for (const char* line : {"Starting Build on Radio 1", "Completed Build on Radio 1", "Radio 1 Activated",
                             "First Contact Received from Rx", "Radio: "})
        EXPECT_EQ(logged(QLatin1String(line)) > 0, true) << line;
    EXPECT_EQ(r->windowTitle(), "R8B");
    EXPECT_EQ(options.answered(), 1) << "the R8's options were asked for on its first connect";
    EXPECT_EQ(r->statusText(), "Connected");
    // The receiver's first report: the emulator starts on 10 MHz.
    ASSERT_TRUE(waitUntil([&] { return r->frequencyText() == "10,000.000"; })) << qPrintable(r->frequencyText());

    // Tuned from the window; with its panel lock off the receiver reports where it is.
    QSignalSpy reported(&r->connection(), &TRadioConnection::frequencyReported);
    ASSERT_EQ(r->connection().Command(1, kLockControl, 2), kivo::com::S_OK);
    ASSERT_TRUE(r->Tune(7100000, 0, true));
    ASSERT_TRUE(waitUntil([&] { return reported.contains(QVariantList{7100000}); }));
    EXPECT_EQ(r->frequencyText(), "7,100.000");
    EXPECT_EQ(r->findChild<ThvKivoMeter*>("meter")->FreqString(), "7,100.000");
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));

    // The program ends with the radio open: the radio closes through its own close.
    main->close();
    main.reset();
    // The driver writes its closing commands on its own timers after Run(0).
    waitUntil([&] {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) && f.readAll().endsWith("OF\rLF\r");
    });
    emu->stop();
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_TRUE(written.contains("F07100000\r")) << written.toStdString();
    // The R8B's closing commands (status output and panel lock off) reached it last.
    EXPECT_TRUE(written.endsWith("OF\rLF\r")) << written.right(40).toStdString();
}

TEST_F(RadioProgram, AReceiverThatDoesNotAnswerIsReportedAndItsWindowCloses)
{
    ASSERT_NO_FATAL_FAILURE(start({"--model", "r8b", "--silent"}));
    main->acRadio1()->trigger();
    ASSERT_NE(radio(), nullptr) << qPrintable(told.join('\n'));
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QStringList{"Could not connect with R8B"});
    ASSERT_TRUE(waitUntil([&] { return radio() == nullptr; }));
    EXPECT_FALSE(main->acRadio1()->isChecked());
    EXPECT_EQ(logged("Radio Close Rx Ok"), 1);
    EXPECT_EQ(logged("First Contact Received from Rx"), 0);
    // It can be opened again.
    emu->stop();
}

TEST_F(RadioProgram, AReceiverThatGoesAwayMidSessionIsReportedAndTheRadioStillCloses)
{
    ASSERT_NO_FATAL_FAILURE(start({"--model", "r8b"}));
    ASSERT_NO_FATAL_FAILURE(openRadio1());
    emu->stop();
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("the serial port failed")) << qPrintable(told[0]);
    // The real cause, not the system's last unrelated text.
    EXPECT_TRUE(told[0].contains("the device is gone")) << qPrintable(told[0]);
    EXPECT_TRUE(radio()->statusText().startsWith("The serial port failed")) << qPrintable(radio()->statusText());
    // Tuning now fails quietly in the driver; closing works as ever.
    radio()->Tune(5955000, 0, false);
    main->acRadio1()->trigger();
    EXPECT_EQ(radio(), nullptr);
    EXPECT_FALSE(main->acRadio1()->isChecked());
    EXPECT_EQ(logged("Radio Close Rx Ok"), 1);
}

// Pictures of the program with the radio window connected to the emulator, in its large display
// and in its small one (a second file beside the first, "-small" before the extension). Runs
// only when KIVO_SCREENSHOT_RADIO names the picture file (on a real display, e.g. under
// xvfb-run with QT_QPA_PLATFORM=xcb).
TEST_F(RadioProgram, Screenshot)
{
    const QString target = qEnvironmentVariable("KIVO_SCREENSHOT_RADIO");
    if (target.isEmpty())
        GTEST_SKIP() << "set KIVO_SCREENSHOT_RADIO to take the picture";
    ASSERT_NO_FATAL_FAILURE(start({"--model", "r8b", "--signal", "160"}));
    ASSERT_NO_FATAL_FAILURE(openRadio1());
    TRadio* r = radio();
    r->connection().Command(1, kLockControl, 2);
    r->Tune(9580000, 0, false);
    r->resize(420, 260);
    r->move(main->geometry().topLeft() + QPoint(80, 120));
    waitUntil([&] { return r->frequencyText() == "9,580.000"; });
    kivo::test::waitUntil([] { return false; }, 1500);
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(target)) << qPrintable(target);
    EXPECT_TRUE(kivo::test::screenshot(*r, QStringLiteral("radio-window")));
    r->SetDisplayLarge(false);
    kivo::test::waitUntil([] { return false; }, 1000);
    QString small = target;
    small.insert(small.lastIndexOf(u'.'), QStringLiteral("-small"));
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(small)) << qPrintable(small);
}
