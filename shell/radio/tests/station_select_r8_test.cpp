// Stations picked in other windows reach a real radio window: the main program with a Drake
// R8B assigned to Radio 1, on the R8B emulator's pseudo-terminal. A burst of picks tunes the
// receiver once, to the last station; a recording opens, locks and closes a radio it found
// closed.

#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/main/k4_main.h"
#include "audio/recorder/k4_recorder_link.h"
#include "shell/bases/k4_station_select.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QTest>

using namespace kivo::radio;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::shell::TTuneRec;
using kivo::test::waitUntil;

namespace {

class StationSelectOnR8Emulator : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kivo::radio::test::assignR8BToRadio1());
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { told << message; });
        emu = std::make_unique<EmulatorProcess>("rxemu_r8", QStringList{"--model", "r8b", "--record", record});
        const QString device = emu->device();
        ASSERT_FALSE(device.isEmpty());
        kivo::serial::setDevicePathForPort(1, device);
        main = std::make_unique<TKIVO4MF>(QStringList{"kivo4"});
        InstallRadioCommands(*main);
        ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
        ASSERT_TRUE(main->acRadio1()->isVisible());
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }
    TRadio* radio() const { return OpenRadio(*main, 1); }
    QByteArray written()
    {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<EmulatorProcess> emu;
    kivo::radio::test::OptionsAnswerer options{kivo::radio::test::pressOk};
    std::unique_ptr<TKIVO4MF> main;
    QStringList told;
    QString record = kivo::test::homeFolder() + "/r8b.bytes";
};

TEST_F(StationSelectOnR8Emulator, ABurstOfStationsTunesTheReceiverOnceToTheLast)
{
    main->acRadio1()->trigger();
    ASSERT_NE(radio(), nullptr) << qPrintable(told.join('\n'));
    ASSERT_TRUE(waitUntil([&] { return radio()->connection().connected(); }));
    ASSERT_TRUE(waitUntil([&] { return radio()->frequencyText() == "10,000.000"; }));
    TTuneRec rec;
    rec.Tune = true;
    rec.Radio = 1;
    for (int hz : {6000000, 7000000, 9500000}) {
        rec.Frequency = hz;
        main->StationSelected(rec);
    }
    // A pick for the radio that is not open is ignored.
    rec.Radio = 2;
    main->StationSelected(rec);
    ASSERT_TRUE(waitUntil([&] { return written().contains("F09500000\r"); })) << written().toStdString();
    QTest::qWait(300);
    const QByteArray bytes = written();
    EXPECT_FALSE(bytes.contains("F06000000\r"));
    EXPECT_FALSE(bytes.contains("F07000000\r"));
    EXPECT_EQ(bytes.count("F09500000\r"), 1);
    // The tuning it left went to the recall list, once.
    ASSERT_EQ(main->recallList().entries().size(), 1);
    EXPECT_EQ(main->recallList().entries().first().Hz, 10000000);
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(StationSelectOnR8Emulator, ARecordingOpensLocksAndClosesARadioItFoundClosed)
{
    kivo::shell::TRecorderRequests& recorder = main->recorderRequests();
    std::int32_t hz = -1, mode = -1;
    recorder.Radio(1, true, hz, mode);
    EXPECT_EQ(hz, 0) << "a closed radio reports no frequency";
    recorder.Radio(1, false, hz, mode);
    ASSERT_NE(radio(), nullptr) << qPrintable(told.join('\n'));
    EXPECT_TRUE(radio()->locked());
    EXPECT_FALSE(main->acRadio1()->isEnabled());
    EXPECT_EQ(main->acRecordNow()->text(), "Cancel Recording");
    ASSERT_TRUE(waitUntil([&] { return radio()->connection().connected(); }));
    recorder.Tune(1, 2, 15770000);
    ASSERT_TRUE(waitUntil([&] { return written().contains("F15770000\r"); })) << written().toStdString();
    recorder.ReleaseRadio(1, 1, 5000000);
    EXPECT_EQ(radio(), nullptr) << "the recording opened it: it closes again";
    EXPECT_TRUE(main->acRadio1()->isEnabled());
    EXPECT_FALSE(main->acRadio1()->isChecked());
    EXPECT_EQ(main->acRecordNow()->text(), "Record Now");
    EXPECT_TRUE(main->recallList().isEmpty()) << "the recorder's tunings are not remembered";
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

} // namespace
