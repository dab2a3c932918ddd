// A station's recording from end to end: the listener records through the audio window (ALSA
// devices backed by files), attaches the recording to a station of a database window opened by
// the main window, and plays it from the station's detail page through the audio window, which
// paints its spectrum while it plays.

#include "audio/window/audio_command.h"
#include "audio/window/audio_window.h"

#include "audio/k4audio_paintbox.h"
#include "audio/k4audio_writer.h"
#include "audio/k4audioclasses_2.h"
#include "audio/window/tests/audio_window_test_support.h"
#include "database/definition/db_side_files.h"
#include "database/window/db_child.h"
#include "database/window/db_commands.h"
#include "database/window/db_panels.h"
#include "database/window/db_record_audio.h"
#include "platform/app/signal_library.h"
#include "platform/kdb/kdb_table.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "platform/wave/wave_devices.h"
#include "core/kivo4_settings.h"
#include "shell/main/k4_main.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/db_generator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::audio;
using namespace kivo::database;
using kivo::test::waitUntil;
namespace kdb = kivo::kdb;

namespace {

using window_testing::home;

// A generated station list with a recording field.
QString makeDatabase(const QString& name)
{
    const QString path = home(name);
    kivo::tools::TGeneratorOptions options;
    options.rows = 5;
    kivo::tools::GenerateFrequencyDatabase(path, options);
    TDBDefinition d;
    EXPECT_TRUE(ReadDefinition(SideFileName(path, kDefinitionExt), d));
    int at = 0;
    while (at < kDefinitionFieldCount && d.Fields[at].Selected == 1)
        ++at;
    TDBFieldDef& f = d.Fields[at];
    f.Name = QStringLiteral("AUDIO");
    f.DisplayName = QStringLiteral("Recording");
    f.FieldType = std::uint8_t(kFieldTypeText);
    f.Width = 128;
    f.Selected = 1;
    f.Displayed = 1;
    f.Role = frAudio;
    d.RoleField[frAudio] = at;
    d.SelectedCount = at + 1;
    // The table made again with the field, its rows copied.
    kdb::Table source;
    source.open(path);
    const std::vector<kdb::Row> rows = source.rows(1, options.rows);
    const QList<kdb::FieldDef> fields = source.fieldDefs();
    source.close();
    kdb::Table::create(path, kivo::tools::SchemaOf(d));
    kdb::Table t;
    t.open(path);
    t.startTransaction();
    for (const kdb::Row& r : rows) {
        t.append();
        for (int i = 1; i < fields.size(); ++i)
            t.fieldByName(fields[i].name).setValue(r.value(i));
        t.post();
    }
    t.commit();
    WriteDefinition(SideFileName(path, kDefinitionExt), d);
    return path;
}

// How much of a spectrum picture is bars (cyan while a file plays), and where the tallest bar
// stands.
struct Bars {
    int pixels = 0;
    int tallestX = -1;
};

Bars barsOf(const QImage& picture)
{
    Bars b;
    int tallest = 0;
    for (int x = 0; x < picture.width(); ++x) {
        int column = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() < 90 && c.green() > 180 && c.blue() > 180)
                ++column;
        }
        b.pixels += column;
        if (column > tallest) {
            tallest = column;
            b.tallestX = x;
        }
    }
    return b;
}

class StationRecording : public testing::Test {
protected:
    void SetUp() override
    {
        setSignalLibraryFolders(QStringList {kivo::test::programFolder()});
        window_testing::useToneFileDevices();
        main = std::make_unique<TKIVO4MF>(QStringList {});
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
        SetAudioFolder(home(QString()));
        InstallAudioCommand(*main);
        InstallDatabaseCommands(*main);
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        setSignalLibraryFolders(std::nullopt);
    }

    std::unique_ptr<TKIVO4MF> main;
};

} // namespace

TEST_F(StationRecording, RecordedAttachedAndPlayedFromTheDatabaseWindowWithItsSpectrum)
{
    kivo::shell::TDatabaseEntryRec entry;
    entry.Path = makeDatabase("Stations.db");
    auto* db = OpenDatabaseWindow(*main, entry);
    ASSERT_TRUE(db);
    db->setShowError([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    db->waitForScan();
    EXPECT_FALSE(db->canPlayAudio()) << "no audio window yet";

    // The listener opens the audio window and records the station.
    main->ToolCommand(TKIVO4MF::slotAudio);
    TfrmAudio* audio = OpenAudioWindow(*main);
    ASSERT_TRUE(audio);
    ASSERT_TRUE(waitUntil([&] { return !audio->StartPending(); }));
    EXPECT_TRUE(db->canPlayAudio());
    const QString recording = home("station.wav");
    audio->ChooseSaveFile = [&](const QString&, const QString&) { return recording; };
    QTest::mouseClick(audio->controls->TapeButton(tbRecord), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return audio->Container()->Stages().Writer->ByteTotal() >= 2 * 22050; }, 30000));
    QTest::mouseClick(audio->controls->TapeButton(tbStop), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return audio->Mode() == TfrmAudio::mdMonitor && !audio->StopPending(); }));
    ASSERT_TRUE(QFile::exists(recording));

    // Attached to the current station.
    db->setChooseAudioFile([&] { return recording; });
    db->dbnavClick(TNavButton::Edit);
    db->recordAudio()->acRecordAudioExecute();
    ASSERT_TRUE(db->postEdit());

    // Played from the detail page, with the spectrum shown.
    audio->acDisplaySpectrum->trigger();
    Bars loudest;
    int pictures = 0;
    const QMetaObject::Connection watching = QObject::connect(audio->pboxLarge, &TK4PaintBox::Changed, audio, [&] {
        if (audio->Mode() != TfrmAudio::mdPlay)
            return;
        ++pictures;
        const Bars b = barsOf(audio->pboxLarge->Picture());
        if (b.pixels > loudest.pixels)
            loudest = b;
    });
    const auto stopWatching = qScopeGuard([&] { QObject::disconnect(watching); });
    db->showPage(TDBPage::Detail);
    QToolButton* play = db->detailPanel()->playButton();
    ASSERT_TRUE(play && play->isVisible());
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(audio->Mode(), TfrmAudio::mdPlay);
    EXPECT_EQ(audio->Container()->FileName(), recording);
    // What the device was given, copied the moment the file ended.
    const QString heard = home("heard.raw");
    bool ended = false;
    ASSERT_TRUE(audio->Container()->OnPlayEnd);
    audio->Container()->OnPlayEnd = [&, end = audio->Container()->OnPlayEnd](TK4AudioContainer* sender) {
        ended = QFile::copy(home("played.raw"), heard);
        end(sender);
    };
    ASSERT_TRUE(waitUntil([&] { return ended; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return audio->Mode() == TfrmAudio::mdMonitor && !audio->StopPending(); }));

    // Heard: the tone as it was recorded.
    QString out;
    ASSERT_TRUE(test::runSox({"-t", "raw", "-r", "11025", "-e", "signed-integer", "-b", "16", "-c", "1", heard, "-n",
                              "trim", "0", "1.5", "stat"},
                             &out))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Rough\\s+frequency:\\s*(9[5-9]\\d|10[0-4]\\d)\\b"))))
        << out.toStdString();
    // Seen: a spectrum whose tallest bar is the tone's (1000 Hz of the 5512 Hz the picture spans).
    EXPECT_GT(pictures, 5);
    EXPECT_GT(loudest.pixels, 200);
    const int width = audio->pboxLarge->Width();
    EXPECT_NEAR(loudest.tallestX, width * 1000 / 5512, width / 20);

    // The audio window closed: nothing plays from the database window.
    main->ToolCommand(TKIVO4MF::slotAudio);
    EXPECT_FALSE(db->canPlayAudio());
    db->showPage(TDBPage::Detail);
    EXPECT_FALSE(play->isVisible());
}
