// A database window tuning real radio windows: the main program with a Drake R8B on each radio
// slot, each on an R8B emulator's pseudo-terminal, and a generated frequency table. A click on
// a station's frequency tunes Radio 1 (the emulator is asked for the frequency, and the radio
// reads it back); a click on its name does not; in Track mode the grid follows the radio's
// tuning; the window's link moves to Radio 2 when Radio 1's window closes; and a listener who
// asks what is on the air now between 5 and 10 MHz hears Radio 1 tune to the station clicked.

#include "database/window/db_child.h"
#include "database/window/db_commands.h"
#include "database/definition/db_filter_build.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/main/k4_main.h"
#include "drivers/host/cat_common.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <QAction>
#include <QFile>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace kivo::radio;
using kivo::database::TFindMode;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::test::waitUntil;

namespace {

class DatabaseTuneOnR8Emulator : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
        for (int slot : {1, 2}) {
            emus[slot - 1] = std::make_unique<EmulatorProcess>(
                "rxemu_r8", QStringList{"--model", "r8b", "--record", recordOf(slot)});
            const QString device = emus[slot - 1]->device();
            ASSERT_FALSE(device.isEmpty());
            kivo::serial::setDevicePathForPort(slot, device);
            const TReceiverEntry r8b{QStringLiteral("R8B %1").arg(slot), kivo::drivers::r8ab::CLSID_KivoR8AB, "", slot};
            WriteInstalledReceiver(r8b);
            WriteReceiverEntry(AssignedRadioKey(slot), r8b);
        }
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { told << message; });
        main = std::make_unique<TKIVO4MF>(QStringList{"kivo4"});
        InstallRadioCommands(*main);
        kivo::database::InstallDatabaseCommands(*main);
        ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
        ASSERT_NO_FATAL_FAILURE(openRadio(1));
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }

    QString recordOf(int slot) const { return kivo::test::homeFolder() + QStringLiteral("/r8b%1.bytes").arg(slot); }
    QByteArray written(int slot) const
    {
        QFile f(recordOf(slot));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The R8's tuning command for `hz`.
    static QByteArray tuneCommand(int hz) { return QByteArray("F") + QByteArray::number(hz).rightJustified(8, '0') + "\r"; }

    TRadio* radio(int slot) const { return OpenRadio(*main, slot); }
    void openRadio(int slot)
    {
        (slot == 1 ? main->acRadio1() : main->acRadio2())->trigger();
        ASSERT_NE(radio(slot), nullptr) << qPrintable(told.join('\n'));
        ASSERT_TRUE(waitUntil([&] { return radio(slot)->connection().connected(); }));
        ASSERT_TRUE(waitUntil([&] { return radio(slot)->frequencyText() == "10,000.000"; }))
            << qPrintable(radio(slot)->frequencyText());
    }

    // A generated table opened as the File menu's Open does, its scan ended.
    TDBChild* openDatabase(int rows, const QString& sql = QString())
    {
        kivo::shell::TDatabaseEntryRec entry;
        entry.Path = kivo::tools::testing::GenerateTestTable("Broadcast.db", rows, 41);
        if (!sql.isEmpty())
            kivo::tools::testing::RunSqlite(entry.Path, sql);
        TDBChild* w = kivo::database::OpenDatabaseWindow(*main, entry);
        if (!w)
            return nullptr;
        w->waitForScan();
        return waitUntil([&] { return !w->lookup()->presetRunning(); }, 60000) ? w : nullptr;
    }

    // A mouse click on the cell of `row` and `column`, as the listener makes it.
    static void click(TDBChild& w, int row, int column)
    {
        const QModelIndex index = w.model()->index(row, column);
        w.grid()->scrollTo(index);
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, w.grid()->visualRect(index).center());
    }
    static int hzOfRow(TDBChild& w, int row)
    {
        const kivo::kdb::Row r = w.table().rows(row + 1, 1).front();
        return qRound(r.asFloat(w.table().fieldIndex("FREQ")) * 1000);
    }

    std::array<std::unique_ptr<EmulatorProcess>, 2> emus;
    test::OptionsAnswerer options{test::pressOk};
    std::unique_ptr<TKIVO4MF> main;
    QStringList told;
};

} // namespace

TEST_F(DatabaseTuneOnR8Emulator, AClickOnAFrequencyTunesRadio1AndAClickOnANameDoesNot)
{
    TDBChild* w = openDatabase(200);
    ASSERT_TRUE(w);
    // Opened while Radio 1 is open: linked to it.
    EXPECT_EQ(w->radioSlot(), 1);
    EXPECT_EQ(w->radioButton()->text(), "R8B 1");
    const int freq = w->frequencyColumn();
    const int station = w->model()->columnOfField("STATION");
    ASSERT_GE(freq, 0);

    // The name of a station: the map moves, the radio stays.
    const int row = 37;
    const int hz = hzOfRow(*w, row);
    ASSERT_NE(hz, 10000000);
    click(*w, row, station);
    EXPECT_EQ(main->config().TargetName, w->lookupCurrentText("LOCATION").left(kivo::shell::kTargetNameChars));
    QTest::qWait(400);
    EXPECT_FALSE(written(1).contains(tuneCommand(hz)));
    EXPECT_EQ(radio(1)->frequencyText(), "10,000.000");

    // Its frequency: Radio 1 is tuned there, and reads it back from the receiver.
    click(*w, row, freq);
    ASSERT_TRUE(waitUntil([&] { return written(1).contains(tuneCommand(hz)); })) << written(1).toStdString();
    EXPECT_TRUE(waitUntil([&] { return main->GetRadioFrequency(1) == hz; })) << main->GetRadioFrequency(1);
    EXPECT_FALSE(written(2).contains(tuneCommand(hz))); // Radio 2 is not open
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(DatabaseTuneOnR8Emulator, InTrackModeTheGridFollowsTheRadiosTuning)
{
    TDBChild* w = openDatabase(200);
    ASSERT_TRUE(w);
    w->acTrack()->trigger();
    ASSERT_EQ(w->findMode(), TFindMode::Track);
    EXPECT_EQ(w->findButton()->text(), "Track");

    const int freqField = w->table().fieldIndex("FREQ");
    for (int row : {150, 12}) {
        const int hz = hzOfRow(*w, row);
        const QByteArray before = written(1);
        // The radio is tuned from its own window, as keys typed there tune it.
        ASSERT_TRUE(radio(1)->Tune(hz, 0, false));
        ASSERT_TRUE(waitUntil([&] { return qRound(w->table().currentRow().asFloat(freqField) * 1000) == hz; }))
            << row << " " << hz;
        EXPECT_EQ(w->grid()->currentIndex().row(), w->table().recNo() - 1);
        EXPECT_EQ(w->lookup()->highlightField(), "FREQ");
        // Following the radio sends the row without tuning it again.
        const auto tunes = [&] { return written(1).count(tuneCommand(hz)) - before.count(tuneCommand(hz)); };
        EXPECT_TRUE(waitUntil([&] { return tunes() >= 1; })) << written(1).toStdString();
        QTest::qWait(400);
        EXPECT_EQ(tunes(), 1);
    }
    EXPECT_EQ(w->findMode(), TFindMode::Track);

    // A click on a frequency tunes by hand and leaves Track mode.
    click(*w, 40, w->frequencyColumn());
    EXPECT_EQ(w->findMode(), TFindMode::Find);
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(DatabaseTuneOnR8Emulator, ClosingRadio1MovesTheLinkToRadio2)
{
    TDBChild* w = openDatabase(50);
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(openRadio(2));
    EXPECT_EQ(w->radioSlot(), 1); // a link stays while its radio is open
    EXPECT_TRUE(w->acRadio2()->isVisible());
    EXPECT_EQ(w->acRadio2()->text(), "R8B 2");

    main->acRadio1()->trigger();
    ASSERT_EQ(radio(1), nullptr);
    EXPECT_EQ(w->radioSlot(), 2);
    EXPECT_EQ(w->radioButton()->text(), "R8B 2");
    EXPECT_FALSE(w->acRadio1()->isVisible());

    // A click on a frequency now tunes Radio 2.
    const int hz = hzOfRow(*w, 5);
    click(*w, 5, w->frequencyColumn());
    EXPECT_TRUE(waitUntil([&] { return written(2).contains(tuneCommand(hz)); })) << written(2).toStdString();

    // Radio 2 closed too: linked to none, Find is off.
    main->acRadio2()->trigger();
    EXPECT_EQ(w->radioSlot(), 0);
    EXPECT_EQ(w->radioButton()->text(), "None");
    EXPECT_FALSE(w->findButton()->isEnabled());
}

TEST_F(DatabaseTuneOnR8Emulator, WhatIsOnTheAirNowBetween5And10MHzAndAClickTunesTheRadioThere)
{
    // Two stations on the air all day, one inside the range and one above it.
    TDBChild* w = openDatabase(2000, "UPDATE data SET FREQ=7250, START='00.00', STOP='24.00', DAYSOFWEEK='1234567'"
                                     " WHERE \"UNIQUE\"=77;"
                                     "UPDATE data SET FREQ=11750, START='00.00', STOP='24.00', DAYSOFWEEK='1234567'"
                                     " WHERE \"UNIQUE\"=78;");
    ASSERT_TRUE(w);
    using namespace kivo::database;
    const TFilterDialogSetup setup = w->filters()->dialogSetup();
    TFilterChoices range = DefaultFilterChoices(setup, QDate::currentDate());
    range.FreqLowOn = range.FreqHighOn = true;
    range.FreqLowKHz = 5000;
    range.FreqHighKHz = 10000;
    w->ApplyFilter(BuildFilterText(setup, range));
    w->acWhatsOnNowExecute();
    ASSERT_TRUE(w->whatsOnNow());

    // Only stations between 5 and 10 MHz on the air now are listed; 77 among them.
    const int freqField = w->table().fieldIndex("FREQ");
    const std::vector<kivo::kdb::Row> shown = w->table().rows(1, w->table().recordCount());
    ASSERT_FALSE(shown.empty());
    bool listed = false;
    for (const kivo::kdb::Row& r : shown) {
        EXPECT_GE(r.asFloat(freqField), 5000.0) << r.key();
        EXPECT_LT(r.asFloat(freqField), 10000.0) << r.key();
        EXPECT_TRUE(w->lookup()->onAir(int(r.key()))) << r.key();
        listed = listed || r.key() == 77;
        EXPECT_NE(r.key(), 78);
    }
    EXPECT_TRUE(listed);

    // A click on a listed station's frequency: Radio 1 tunes there.
    for (int row = 0; row < w->model()->rowCount(); ++row) {
        if (w->model()->keyOf(row) != 77)
            continue;
        click(*w, row, w->frequencyColumn());
        break;
    }
    ASSERT_EQ(w->table().bookmark(), 77);
    EXPECT_TRUE(waitUntil([&] { return written(1).contains(tuneCommand(7250000)); })) << written(1).toStdString();
    EXPECT_TRUE(waitUntil([&] { return main->GetRadioFrequency(1) == 7250000; })) << main->GetRadioFrequency(1);
    EXPECT_TRUE(waitUntil([&] { return radio(1)->frequencyText() == "7,250.000"; })) << qPrintable(radio(1)->frequencyText());
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}
