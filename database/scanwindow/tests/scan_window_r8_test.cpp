// The scan window on a real radio window: the main program with a Drake R8B on Radio 1, on an
// R8B emulator's pseudo-terminal that hears stations at 6925, 9505 and 9550 kHz. A profile
// across 9500 .. 9600 kHz draws its bars where the stations are; a scan list stops on the
// channel with a signal and stays there; at Stop the radio goes back to where it was.

#include "database/scan/k4scan_container.h"
#include "database/scanwindow/kivo_profile.h"
#include "database/scanwindow/profile_command.h"
#include "database/scanwindow/scan_graph.h"
#include "database/scanwindow/scan_window_model.h"
#include "database/scanwindow/tests/scan_window_test_support.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "core/kivo4_settings.h"
#include "shell/main/k4_main.h"
#include "drivers/host/cat_common.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo::radio;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::scan::TK4ScanContainer;
using kivo::scanwindow::TProfile;
using kivo::test::waitUntil;

namespace {

// The level the R8B's driver reports for the emulator's readings (its meter table).
constexpr int kNoise = 20;      // raw 2
constexpr int kStrong = 149;    // raw 200
constexpr int kMedium = 116;    // raw 120

// Each test registers the receiver plugin, starts an emulator on a pseudo-terminal, points serial
// port 1 at it, writes the receiver as installed and assigned to Radio 1, and collects error
// messages in told.
class ScanOnR8Emulator : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
        // "--signal 2" is the background reading and each "kHz:raw" pair is a station's reading,
        // which the driver turns into kNoise, kStrong and kMedium; "--record" names the file that
        // written() reads back.
        emu = std::make_unique<EmulatorProcess>(
            "rxemu_r8", QStringList{"--model", "r8b", "--signal", "2", "--stations", "6925:200,9505:200,9550:120",
                                    "--record", recordFile()});
        const QString device = emu->device();
        ASSERT_FALSE(device.isEmpty());
        // The receiver entry uses port 1, so this mapping makes the radio open the emulator's
        // device.
        kivo::serial::setDevicePathForPort(1, device);
        const TReceiverEntry r8b{QStringLiteral("R8B 1"), kivo::drivers::r8ab::CLSID_KivoR8AB, "", 1};
        WriteInstalledReceiver(r8b);
        WriteReceiverEntry(AssignedRadioKey(1), r8b);
        // Error messages are collected instead of shown; each test ends by expecting told to be
        // empty.
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { told << message; });
        QDir().mkpath(userFolder());
    }
    void TearDown() override
    {
        // The main window is closed and destroyed before the error presenter is cleared, so
        // nothing sent while it closes goes to the default presenter.
        if (main)
            main->close();
        main.reset();
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }

    static QString userFolder() { return kivo::test::homeFolder() + QStringLiteral("/User"); }
    static QString recordFile() { return kivo::test::homeFolder() + QStringLiteral("/r8b.bytes"); }
    QByteArray written() const
    {
        QFile f(recordFile());
        // A record file that does not exist yet reads as empty, so contains() is false and the
        // waits keep polling.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The tune command is "F", then the Hz zero-padded to eight digits, then CR: 9600000 becomes
    // "F09600000\r".
    static QByteArray tuneCommand(int hz) { return QByteArray("F") + QByteArray::number(hz).rightJustified(8, '0') + "\r"; }

    // The main program with Radio 1 open, tuned to 10 MHz.
    void startProgram()
    {
        main = std::make_unique<TKIVO4MF>(QStringList{"kivo4"});
        // Both command sets are installed before startup finishes, so the View menu has the scan
        // command when openScanWindow() looks for it.
        InstallRadioCommands(*main);
        kivo::scanwindow::InstallScanCommand(*main);
        ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
        main->acRadio1()->trigger();
        ASSERT_NE(radio(), nullptr) << qPrintable(told.join('\n'));
        // The radio has to be connected and showing its start frequency before any scan, because
        // Stop is later expected to return it to exactly "10,000.000".
        ASSERT_TRUE(waitUntil([&] { return radio()->connection().connected(); }));
        ASSERT_TRUE(waitUntil([&] { return radio()->frequencyText() == "10,000.000"; }))
            << qPrintable(radio()->frequencyText());
    }
    TRadio* radio() const { return OpenRadio(*main, 1); }

    // Writes a scan file and makes it the most recent one, which the window opens.
    static void writeScan(const QString& path, const std::function<void(TK4ScanContainer&)>& build)
    {
        kivo::scan::QtScanTiming timing;
        TK4ScanContainer scan(timing);
        build(scan);
        // The scan window opens the most recent profile when it is made, so the file must be saved
        // and marked before openScanWindow().
        scan.SaveToFile(path);
        kivo::SetMostRecentProfile(path);
    }

    // Opens the scan window with its View menu command.
    TProfile* openScanWindow()
    {
        QAction* command = kivo::scanwindow::ScanAction(*main);
        // Without the installed scan command there is no action, and the caller's ASSERT_NE fails.
        if (!command)
            return nullptr;
        command->trigger();
        return kivo::scanwindow::OpenScanWindow(*main);
    }

    std::unique_ptr<EmulatorProcess> emu;
    test::OptionsAnswerer options{test::pressOk};
    std::unique_ptr<TKIVO4MF> main;
    QStringList told;
};

} // namespace

TEST_F(ScanOnR8Emulator, AProfileSweepDrawsBarsWhereTheStationsAre)
{
    const QString file = userFolder() + QStringLiteral("/49m.K60");
    writeScan(file, [](TK4ScanContainer& s) {
        s.SetKind(TK4ScanContainer::skProfile);
        s.SetDescription(QStringLiteral("49 m band"));
        s.SetStartFrequency(9500000);
        s.SetStep(5000);
        s.SetProfileCount(20);
        s.SetProfileMode(kivo::drivers::gmAM);
        // Twenty steps of 5 kHz from 9500 kHz make 21 channels, 9500..9600, so the stations at
        // 9505 and 9550 fall on channels 1 and 10 while 6925 lies outside.
        s.BuildProfile();
    });
    ASSERT_NO_FATAL_FAILURE(startProgram());
    TProfile* window = openScanWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Profile 49m");
    EXPECT_EQ(window->uiState(), kivo::scanwindow::usProfile);
    EXPECT_EQ(window->defaultRadio(), 1);
    ASSERT_TRUE(window->action(kivo::scanwindow::scStart)->isEnabled());

    window->action(kivo::scanwindow::scStart)->trigger();
    EXPECT_EQ(window->uiState(), kivo::scanwindow::usScanning);
    // One whole sweep: every channel tuned and read, back at the first.
    ASSERT_TRUE(waitUntil([&] { return window->container().Current() == 1; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return written().contains(tuneCommand(9600000)); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return window->container().Current() == 0; }));
    // The bar index is (kHz − 9500) / 5, so 9505 is bar 1 and 9550 is bar 10.
    const auto level = [&](int khz) { return window->chart->Level((khz - 9500) / 5); };
    EXPECT_EQ(level(9505), kStrong);
    EXPECT_EQ(level(9550), kMedium);
    // Neighbours of both stations read noise, which shows each bar holds its own channel's reading
    // and not a smeared one.
    for (int khz : {9500, 9510, 9525, 9545, 9555, 9600})
        EXPECT_EQ(level(khz), kNoise) << khz;
    kivo::scanwindow::test::saveShot(*window, "scan-window-r8-profile");

    // The large start button stops a running scan, and the window goes back to the idle profile
    // state.
    window->btnLargeStart->click();
    EXPECT_EQ(window->uiState(), kivo::scanwindow::usProfile);
    // The radio returns to the frequency it had before the scan.
    ASSERT_TRUE(waitUntil([&] { return radio()->frequencyText() == "10,000.000"; }))
        << qPrintable(radio()->frequencyText());
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(ScanOnR8Emulator, AScanListStopsOnTheChannelWithASignal)
{
    const QString file = userFolder() + QStringLiteral("/pirates.K61");
    writeScan(file, [](TK4ScanContainer& s) {
        s.SetKind(TK4ScanContainer::skScanList);
        s.SetDescription(QStringLiteral("Pirates"));
        // Only the second channel, 6925 kHz, has a station in the emulator, so the scan must pass
        // over the first and stop there.
        s.AddChannel(6070000, QStringLiteral("CFRX"), true, kivo::drivers::gmAM);
        s.AddChannel(6925000, QStringLiteral("Pirate"), true, kivo::drivers::gmUSB);
        s.AddChannel(7490000, QStringLiteral("WBCQ"), true, kivo::drivers::gmAM);
        s.SetActive(true);
    });
    ASSERT_NO_FATAL_FAILURE(startProgram());
    TProfile* window = openScanWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->uiState(), kivo::scanwindow::usScanList);
    ASSERT_EQ(window->container().Count(), 3);

    window->action(kivo::scanwindow::scStart)->trigger();
    // The wait ends when the scan is on channel 1 and its state is dwell-until-drop, which shows
    // the level counted as a signal.
    ASSERT_TRUE(waitUntil([&] {
        return window->container().Current() == 1 && window->container().State(1) == TK4ScanContainer::ssDwellUntilDrop;
    }, 30000));
    EXPECT_TRUE(written().contains(tuneCommand(6925000)));
    // It stays while the station is on the air.
    QTest::qWait(1500);
    EXPECT_EQ(window->container().Current(), 1);
    EXPECT_EQ(window->chart->Level(1), kStrong);
    // The radio itself shows the channel's frequency, and not just the container's index.
    EXPECT_EQ(radio()->frequencyText(), "6,925.000");
    kivo::scanwindow::test::saveShot(*window, "scan-window-r8-scanlist");

    window->action(kivo::scanwindow::scStop)->trigger();
    // Stop hands the radio back to the frequency it had before Start.
    ASSERT_TRUE(waitUntil([&] { return radio()->frequencyText() == "10,000.000"; }))
        << qPrintable(radio()->frequencyText());
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}
