// The audio window through its widgets, opened by the main window's Audio command: on ALSA
// devices backed by files (a tone to capture, what is played written to a raw file) it
// monitors, records in two formats that sox reads back, plays them, stops at every point and
// keeps a valid file when closed while recording; it records for the recorder without asking;
// on fake mixers the tuning of radio 1 mutes and unmutes the right lines.

#include "audio/window/audio_command.h"
#include "audio/window/audio_window.h"

#include "audio/codec/codec_format.h"
#include "audio/codec/tests/codec_test_support.h"
#include "audio/k4audio_format.h"
#include "audio/k4audio_writer.h"
#include "audio/k4audioclasses_2.h"
#include "audio/tests/audio_test_support.h"
#include "audio/gui/paintbox_view.h"
#include "audio/window/tests/audio_window_test_support.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "core/kivo4_settings.h"
#include "shell/main/k4_main.h"
#include "tests/support/desktop.h"
#include "tests/support/kivo_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::audio;
using kivo::test::waitUntil;
namespace codec = kivo::audio::codec;

namespace {

using window_testing::home;
using window_testing::keepScreenshot;

// What sox's statistics say of a sound file: its length and its rough pitch.
struct SoxStat {
    double seconds = 0;
    double roughHz = 0;
};

SoxStat soxStat(const QString& file, bool raw = false)
{
    QStringList args;
    if (raw)
        args << "-t" << "raw" << "-r" << "11025" << "-e" << "signed-integer" << "-b" << "16" << "-c" << "1";
    args << file << "-n" << "stat";
    QString out;
    EXPECT_TRUE(test::runSox(args, &out)) << out.toStdString();
    SoxStat s;
    s.seconds = QRegularExpression(QStringLiteral("Length \\(seconds\\):\\s*([0-9.]+)")).match(out).captured(1).toDouble();
    s.roughHz = QRegularExpression(QStringLiteral("Rough\\s+frequency:\\s*(\\d+)")).match(out).captured(1).toDouble();
    return s;
}

// The activity log's lines, without their times; the main window may close the log first.
class MainLog {
public:
    MainLog()
        : log_(OpenActivityLog(kivo::test::homeFolder()))
    {
        log_->model().clear();
    }
    ~MainLog() { delete log_.data(); }
    QStringList lines() const
    {
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d  "));
        QStringList out;
        if (log_)
            for (QString line : log_->model().lines())
                out << line.remove(time);
        return out;
    }

private:
    QPointer<TfrmErrLog> log_;
};

class AudioWindowBase : public fixture::WithKivo4dsx {
protected:
    void startMain()
    {
        main = std::make_unique<TKIVO4MF>(QStringList {});
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
        SetAudioFolder(home(QString()));
        InstallAudioCommand(*main);
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        fixture::WithKivo4dsx::TearDown();
    }

    // Opens the window through the Audio command.
    TfrmAudio* open()
    {
        main->ToolCommand(TKIVO4MF::slotAudio);
        TfrmAudio* w = OpenAudioWindow(*main);
        if (w) {
            EXPECT_TRUE(waitUntil([w] { return !w->StartPending(); }));
            w->ChooseSaveFile = [this](const QString& folder, const QString& suggested) {
                saveAsked << folder + "|" + suggested;
                return saveAs;
            };
            w->ChoosePlayFile = [this](const QString&, const QString& recent) {
                playAsked << recent;
                return playThis;
            };
        }
        return w;
    }
    void click(TfrmAudio* w, TTapeButton b) { QTest::mouseClick(w->controls->TapeButton(b), Qt::LeftButton); }
    bool monitoring(TfrmAudio* w)
    {
        return w->Mode() == TfrmAudio::mdMonitor && !w->StopPending() && w->Container() && w->Container()->Running()
            && w->Container()->Mode() == TAudioMode::Monitor;
    }

    MainLog log;
    std::unique_ptr<TKIVO4MF> main;
    QString saveAs;
    QStringList saveAsked;
    QString playThis;
    QStringList playAsked;
};

// A tone of 1000 Hz for two seconds on the capture device (then silence), what is played to a
// raw file.
class AudioWindowOnFileDevices : public AudioWindowBase {
protected:
    void SetUp() override
    {
        AudioWindowBase::SetUp();
        window_testing::useToneFileDevices();
        startMain();
    }

    // Records until the writer has `seconds` of the capture, then presses Stop; true when the
    // window monitors again.
    bool record(TfrmAudio* w, double seconds)
    {
        click(w, tbRecord);
        if (w->Mode() != TfrmAudio::mdRecord || !w->Container() || !w->Container()->Stages().Writer)
            return false;
        const std::int64_t wanted = std::int64_t(seconds * 22050);
        if (!waitUntil([&] { return w->Container()->Stages().Writer->ByteTotal() >= wanted; }, 30000))
            return false;
        click(w, tbStop);
        return waitUntil([&] { return monitoring(w); });
    }

    // Plays through the Play button; what the device was given, copied the moment the file
    // ended (before monitoring writes to the device again).
    QString play(TfrmAudio* w, const QString& file)
    {
        playThis = file;
        click(w, tbPlay);
        const QString copy = home("played-copy.raw");
        QFile::remove(copy);
        bool ended = false;
        if (TK4AudioContainer* c = w->Container(); c && c->OnPlayEnd) {
            c->OnPlayEnd = [&, copy, end = c->OnPlayEnd](TK4AudioContainer* sender) {
                ended = QFile::copy(home("played.raw"), copy);
                end(sender);
            };
        }
        EXPECT_TRUE(waitUntil([&] { return ended; }, 30000)) << log.lines().join("\n").toStdString();
        EXPECT_TRUE(waitUntil([&] { return monitoring(w); }, 30000)) << "monitoring again at a tick";
        return copy;
    }
};

} // namespace

TEST_F(AudioWindowOnFileDevices, TheAudioCommandOpensAMonitoringWindowAndClosesIt)
{
    QSignalSpy told(main.get(), &TKIVO4MF::databaseAudioChanged);
    QAction* command = AudioAction(*main);
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->isVisible()) << "the signal-processing library is there";
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F7));
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), "frmAudio");
    EXPECT_EQ(w->windowTitle(), "Audio");
    EXPECT_TRUE(monitoring(w)) << log.lines().join("\n").toStdString();
    EXPECT_TRUE(w->timerAudio->isActive());
    EXPECT_EQ(w->timerAudio->interval(), 250);
    EXPECT_TRUE(command->isChecked());
    EXPECT_EQ(main->audio(), w);
    EXPECT_TRUE(main->databaseAudio());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0][0].toBool(), true);
    const QStringList lines = log.lines();
    const qsizetype check = lines.indexOf("Check Mixer Controls");
    ASSERT_GE(check, 0) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.mid(check + 1, 8).size(), 8);
    EXPECT_EQ(lines.at(check + 8), "Speakers Out Found") << "the playback destination is always there";
    EXPECT_EQ(w->controls->EnabledButtons(), kAllTapeButtons);
    EXPECT_TRUE(kivo::test::screenshot(*w, QStringLiteral("audio-window")));

    // Stop and Pause while monitoring do nothing.
    TK4AudioContainer* container = w->Container();
    for (TTapeButton b : {tbStop, tbPause}) {
        click(w, b);
        EXPECT_FALSE(w->StopPending());
        EXPECT_EQ(w->Container(), container);
    }
    QTest::qWait(600);
    EXPECT_EQ(w->Container(), container) << "no restart at the next ticks";

    // The command again closes it; the settings are written.
    command->trigger();
    EXPECT_EQ(OpenAudioWindow(*main), nullptr);
    EXPECT_FALSE(command->isChecked());
    EXPECT_EQ(main->audio(), nullptr);
    EXPECT_FALSE(main->databaseAudio());
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1][0].toBool(), false);
    auto key = registry::Registry::currentUser().openKeyReadOnly(settings_keys::kAudio);
    ASSERT_TRUE(key);
    for (const char* name : {"Current Filter", "Current Audio Control", "Current Graph Source", "Current Graph Type",
                             "Show Small Controls"})
        EXPECT_TRUE(key->valueExists(name)) << name;
}

// On a desktop with a window manager, the window floating as the Audio command opens it: the
// DSP and band-pass menus drop down under their buttons, the display's and the volume slider's
// menus open at the mouse.
TEST_F(AudioWindowOnFileDevices, ItsMenusOpenUnderTheirButtonsAndAtTheMouse)
{
    if (!kivo::test::onDesktop())
        return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(waitUntil([&] { return kivo::test::exposed(w); }));

    struct ButtonCase {
        QToolButton* button;
        QStringList items;
    };
    const ButtonCase buttons[] = {{w->controls->btnDSP, {"DSP Off", "DSP NR", "DSP Notch"}},
                                  {w->controls->btnBP, {"BP Off", "BP On"}}};
    for (const ButtonCase& c : buttons) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        const kivo::test::TMenuShown menu = kivo::test::menuOpenedBy(c.button, QStringLiteral("audio-") + c.button->objectName());
        ASSERT_TRUE(menu.shown) << "the button opened nothing";
        EXPECT_EQ(menu.items, c.items);
        const QRect button = kivo::test::rectOnDisplay(c.button);
        EXPECT_TRUE(kivo::test::opensAtButton(menu.geometry, button))
            << "menu at " << menu.geometry.x() << ", " << menu.geometry.y() << "; button at " << button.x() << ", "
            << button.y();
    }

    struct ContextCase {
        QWidget* widget;
        QMenu* menu;
    };
    const ContextCase contexts[] = {{w->pboxLargeView, w->popAudio}, {w->volLarge, w->popVol}};
    for (const ContextCase& c : contexts) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        const QPoint at(c.widget->width() / 2, c.widget->height() / 2);
        const kivo::test::TMenuShown menu =
            kivo::test::menuOpenedBy(c.widget, Qt::RightButton, at, QStringLiteral("audio-") + c.menu->objectName());
        ASSERT_TRUE(menu.shown) << "no menu at the mouse";
        EXPECT_FALSE(menu.items.isEmpty());
        const QPoint mouse = kivo::test::rectOnDisplay(c.widget).topLeft() + at;
        EXPECT_TRUE(kivo::test::opensAtMouse(menu.geometry, mouse, c.widget->screen()->geometry()))
            << "menu at " << menu.geometry.x() << ", " << menu.geometry.y() << "; mouse at " << mouse.x() << ", "
            << mouse.y();
    }
}

TEST_F(AudioWindowOnFileDevices, ClosedBeforeItsStartTheWindowStartsNothingAndIsForgotten)
{
    // The command pressed again while the window waits to start: it closes, the main window
    // does not keep it as its audio window, and no pipeline starts later.
    QAction* command = AudioAction(*main);
    ASSERT_TRUE(command);
    QMetaObject::invokeMethod(main.get(), [this] { main->ToolCommand(TKIVO4MF::slotAudio); }, Qt::QueuedConnection);
    main->ToolCommand(TKIVO4MF::slotAudio);
    QPointer<TfrmAudio> w = OpenAudioWindow(*main);
    ASSERT_TRUE(w);
    ASSERT_TRUE(waitUntil([&] { return OpenAudioWindow(*main) == nullptr; }));
    EXPECT_EQ(main->audio(), nullptr);
    EXPECT_FALSE(command->isChecked());
    EXPECT_FALSE(main->databaseAudio());
    ASSERT_TRUE(waitUntil([&] { return !w || !w->StartPending(); }));
    EXPECT_TRUE(!w || !w->Container());
    EXPECT_TRUE(waitUntil([] { return test::soundThreadCount() == 0; }));
}

TEST_F(AudioWindowOnFileDevices, RecordsInTwoFormatsThatSoxReadsAndPlaysThemBack)
{
    const struct {
        const char* name;
        codec::CodecFormat format;
    } formats[] = {
        {"pcm16", codec::pcmFormat(11025, 1, 16)},
        {"alaw", codec::makeFormat(codec::kTagALaw, 11025, 1)},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        SetRecordingFormat(WaveFormatRecOf(f.format).toBytes(), QString::fromLatin1(f.name));
        TfrmAudio* w = open();
        ASSERT_TRUE(w);
        saveAs = home(QString::fromLatin1(f.name) + ".wav");
        saveAsked.clear();

        click(w, tbRecord);
        EXPECT_EQ(w->Mode(), TfrmAudio::mdRecord);
        EXPECT_EQ(w->controls->EnabledButtons(), unsigned(tbPause | tbStop));
        EXPECT_EQ(w->Container()->AudioSettings().PcmFormat, WaveFormatRecOf(f.format));
        // The status bar shows the writer's text and the time, "h.nn.ss".
        EXPECT_TRUE(waitUntil([&] {
            return QRegularExpression(QStringLiteral("   0\\.00\\.0\\d$")).match(main->statusText(3)).hasMatch();
        })) << main->statusText(3).toStdString();
        ASSERT_TRUE(waitUntil([&] { return w->Container()->Stages().Writer->ByteTotal() >= 2.5 * 22050; }, 30000));
        click(w, tbStop);
        EXPECT_TRUE(w->StopPending());
        EXPECT_EQ(w->controls->EnabledButtons(), kAllTapeButtons);
        EXPECT_TRUE(main->statusText(3).isEmpty()) << "a press clears the status";
        ASSERT_TRUE(waitUntil([&] { return monitoring(w); }));

        // Named through the save dialog, in the audio folder, with the time as its name.
        ASSERT_EQ(saveAsked.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\|\\d{14}$")).match(saveAsked[0]).hasMatch()) << saveAsked[0].toStdString();
        EXPECT_TRUE(saveAsked[0].startsWith(home(QString())));
        EXPECT_EQ(GetMostRecentRecording(), saveAs);
        EXPECT_FALSE(QFile::exists(w->TempFileName())) << "the work file is gone";
        const SoxStat recorded = soxStat(saveAs);
        EXPECT_NEAR(recorded.roughHz, 1000, 50);
        EXPECT_GE(recorded.seconds, 2.4);

        const SoxStat played = soxStat(play(w, saveAs), true);
        EXPECT_EQ(playAsked.last(), saveAs) << "the open dialog starts at the most recent recording";
        EXPECT_NEAR(played.roughHz, 1000, 50);
        // All but what the file device still held when the end was heard.
        EXPECT_NEAR(played.seconds, recorded.seconds, 0.5) << "the whole file was played";
        EXPECT_EQ(w->controls->EnabledButtons(), kAllTapeButtons);
        main->ToolCommand(TKIVO4MF::slotAudio);
        ASSERT_EQ(OpenAudioWindow(*main), nullptr);
    }
}

TEST_F(AudioWindowOnFileDevices, StopsAtEveryPointAndMonitorsAgain)
{
    // Ten seconds of tone to play.
    ASSERT_TRUE(test::runSox({"-n", "-r", "11025", "-b", "16", "-c", "1", home("long.wav"), "synth", "10", "sine", "600"}));
    QFile bad(home("not-a-wave.wav"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is text, not sound");
    bad.close();
    TfrmAudio* w = open();
    ASSERT_TRUE(w);

    const struct {
        const char* name;
        std::function<void()> act;
        // What is left when the window monitors again.
        std::function<void()> check;
    } cases[] = {
        {"record, stopped before a buffer came",
         [&] {
             saveAs = home("early.wav");
             click(w, tbRecord);
             click(w, tbStop);
         },
         [&] { EXPECT_FALSE(QFile::exists(w->TempFileName())); }},
        {"record, stopped twice",
         [&] {
             saveAs = home("twice.wav");
             click(w, tbRecord);
             waitUntil([&] { return w->Container()->Stages().Writer->ByteTotal() > 8192; });
             click(w, tbStop);
             click(w, tbStop);
         },
         [&] { EXPECT_NEAR(soxStat(home("twice.wav")).roughHz, 1000, 50); }},
        {"record, the save dialog cancelled",
         [&] {
             saveAs.clear();
             click(w, tbRecord);
             waitUntil([&] { return w->Container()->Stages().Writer->ByteTotal() > 8192; });
             click(w, tbStop);
         },
         [&] { EXPECT_FALSE(QFile::exists(w->TempFileName())); }},
        {"play, stopped at once",
         [&] {
             playThis = home("long.wav");
             click(w, tbPlay);
             EXPECT_EQ(w->Mode(), TfrmAudio::mdPlay);
             click(w, tbStop);
         },
         [] {}},
        {"play, the open dialog cancelled",
         [&] {
             playThis.clear();
             click(w, tbPlay);
         },
         [] {}},
        {"play, a file that is not a WAV file",
         [&] {
             playThis = home("not-a-wave.wav");
             click(w, tbPlay);
         },
         [] {}},
        {"play, the end reached", [&] { play(w, home("twice.wav")); }, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_TRUE(waitUntil([&] { return monitoring(w); }, 30000)) << log.lines().join("\n").toStdString();
        EXPECT_EQ(w->controls->EnabledButtons(), kAllTapeButtons);
        c.check();
        QTest::qWait(300);
        EXPECT_TRUE(monitoring(w));
        EXPECT_TRUE(main->statusText(3).isEmpty()) << main->statusText(3).toStdString();
    }
}

TEST_F(AudioWindowOnFileDevices, ClosedWhileRecordingTheFileIsNamedAndValid)
{
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    saveAs = home("closed.wav");
    click(w, tbRecord);
    ASSERT_TRUE(waitUntil([&] { return w->Container()->Stages().Writer->ByteTotal() >= 2.2 * 22050; }, 30000));
    const QString temp = w->TempFileName();
    main->ToolCommand(TKIVO4MF::slotAudio);
    EXPECT_EQ(OpenAudioWindow(*main), nullptr);
    EXPECT_EQ(saveAsked.size(), 1);
    const SoxStat s = soxStat(home("closed.wav"));
    EXPECT_NEAR(s.roughHz, 1000, 50);
    EXPECT_GE(s.seconds, 2.1);
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_EQ(test::soundThreadCount(), 0) << "no device is left open";
}

TEST_F(AudioWindowOnFileDevices, TheRecorderRecordsIntoItsFileWithoutTheDialog)
{
    // The recorder prepares: the window opens, its command is locked.
    main->recorderRequests().Audio(false, QString());
    TfrmAudio* w = OpenAudioWindow(*main);
    ASSERT_TRUE(w);
    w->ChooseSaveFile = [this](const QString&, const QString&) {
        saveAsked << "asked";
        return home("dialog.wav");
    };
    EXPECT_FALSE(AudioAction(*main)->isEnabled());

    const QString event = home("event.wav");
    main->recorderRequests().Audio(true, event);
    EXPECT_EQ(w->Mode(), TfrmAudio::mdRecord);
    EXPECT_EQ(w->Container()->FileName(), event);
    EXPECT_EQ(w->controls->EnabledButtons(), unsigned(tbPause | tbStop));
    ASSERT_TRUE(waitUntil([&] { return w->Container()->Stages().Writer->ByteTotal() >= 2.2 * 22050; }, 30000));

    // The recording ends: stopped, written, the window closed again (the recorder opened it).
    main->recorderRequests().AudioDone();
    EXPECT_TRUE(AudioAction(*main)->isEnabled());
    EXPECT_EQ(OpenAudioWindow(*main), nullptr);
    EXPECT_TRUE(saveAsked.isEmpty());
    EXPECT_NEAR(soxStat(event).roughHz, 1000, 50);
    EXPECT_FALSE(QFile::exists(home("dialog.wav")));
}

TEST_F(AudioWindowOnFileDevices, ARecordingForTheRecorderThatCannotCaptureTellsTheRecorderWhy)
{
    kivo::shell::TRecorderRequests& recorder = main->recorderRequests();
    recorder.Audio(false, QString());
    TfrmAudio* w = OpenAudioWindow(*main);
    ASSERT_TRUE(w);
    QStringList boxes;
    w->ShowError = [&](const QString& text) { boxes << text; };
    EXPECT_TRUE(recorder.AudioFailure().isEmpty());

    // The capture device is gone by the time the recording starts.
    ASSERT_TRUE(QFile::remove(home("capture.raw")));
    recorder.Audio(true, home("event.wav"));
    const QString why = recorder.AudioFailure();
    EXPECT_TRUE(why.startsWith("The recording stopped: no capture device: ")) << why.toStdString();
    EXPECT_EQ(w->RecorderFailure(), why);
    EXPECT_FALSE(log.lines().filter("no capture device").isEmpty()) << log.lines().join("\n").toStdString();

    // Still told once the recording is over and the window the recorder opened is closed.
    recorder.AudioDone();
    EXPECT_EQ(OpenAudioWindow(*main), nullptr);
    EXPECT_EQ(recorder.AudioFailure(), why);
    EXPECT_FALSE(QFile::exists(home("event.wav")));

    // Without an audio window nothing records.
    recorder.Audio(true, home("event.wav"));
    EXPECT_EQ(recorder.AudioFailure(), "no audio window records into " + home("event.wav"));
}

TEST_F(AudioWindowOnFileDevices, ARecordingForTheRecorderWhoseFileCannotBeSavedTellsTheRecorderWhy)
{
    kivo::shell::TRecorderRequests& recorder = main->recorderRequests();
    recorder.Audio(false, QString());
    TfrmAudio* w = OpenAudioWindow(*main);
    ASSERT_TRUE(w);
    // The folder of the event's file is gone by the time the recording ends.
    const QString event = home("gone/event.wav");
    recorder.Audio(true, event);
    ASSERT_EQ(w->Mode(), TfrmAudio::mdRecord);
    ASSERT_TRUE(waitUntil([&] {
        const TK4AudioWriter* writer = w->Container() ? w->Container()->Stages().Writer.get() : nullptr;
        return writer && writer->ByteTotal() >= 22050;
    }, 30000)) << recorder.AudioFailure().toStdString();
    const QString temp = w->Container()->Stages().Writer->WorkFileName();
    recorder.AudioDone();

    const QString why = recorder.AudioFailure();
    EXPECT_TRUE(why.startsWith("The recording could not be saved whole: \"" + event + "\"")) << why.toStdString();
    const QString kept = QFileInfo(temp).dir().filePath("event.dat");
    EXPECT_TRUE(why.contains("kept in \"" + kept + "\"")) << why.toStdString();
    EXPECT_TRUE(QFile::exists(kept)) << "the recording is kept";

    // Once the folder is there again, the kept recording is saved.
    ASSERT_TRUE(QDir().mkpath(home("gone")));
    EXPECT_EQ(TK4AudioWriter::AssembleKept(), 0);
    EXPECT_GE(soxStat(event).seconds, 1.0);
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_FALSE(QFile::exists(temp));
}

// Record pressed while no capture device is there: the window says why (not only the activity
// log), and the tape buttons are as they were before, not greyed as if it were recording.
TEST_F(AudioWindowOnFileDevices, RecordingWithoutACaptureDeviceSaysWhyInTheWindowAndGivesTheButtonsBack)
{
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    QStringList boxes;
    w->ShowError = [&](const QString& text) { boxes << text; };
    ASSERT_TRUE(waitUntil([&] { return monitoring(w); }));
    const unsigned before = w->controls->EnabledButtons();
    ASSERT_EQ(before, unsigned(tbPlay | tbPause | tbStop | tbRecord));

    ASSERT_TRUE(QFile::remove(home("capture.raw")));
    saveAs = home("mine.wav");
    click(w, tbRecord);
    ASSERT_TRUE(waitUntil([&] { return !boxes.filter("no capture device").isEmpty(); }, 30000))
        << qPrintable(boxes.join('\n'));
    EXPECT_EQ(boxes.filter("no capture device").size(), 1) << "told once";
    EXPECT_EQ(w->controls->EnabledButtons(), before);
    EXPECT_NE(w->Mode(), TfrmAudio::mdRecord);
    EXPECT_FALSE(log.lines().filter("no capture device").isEmpty());
    EXPECT_FALSE(QFile::exists(home("mine.wav")));
}

TEST_F(AudioWindowOnFileDevices, RecorderCommandsSetTheTapeButtons)
{
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    w->RecorderControl(1, QString());
    EXPECT_EQ(w->controls->EnabledButtons(), 0u) << "no tape button works";
    w->RecorderControl(2, home("event.wav"));
    EXPECT_EQ(w->Mode(), TfrmAudio::mdRecord);
    ASSERT_TRUE(waitUntil([&] { return w->Container()->Stages().Writer->ByteTotal() > 8192; }));
    w->RecorderControl(3, QString());
    EXPECT_FALSE(w->StopPending()) << "stopped and saved at once";
    EXPECT_TRUE(QFile::exists(home("event.wav")));
    EXPECT_EQ(w->controls->EnabledButtons(), kAllTapeButtons);
    ASSERT_TRUE(waitUntil([&] { return monitoring(w); }));
    EXPECT_TRUE(saveAsked.isEmpty());
    EXPECT_TRUE(QFile::exists(home("event.wav")));
    // A command the recorder does not give changes nothing.
    w->RecorderControl(7, QString());
    EXPECT_TRUE(monitoring(w));
    EXPECT_EQ(w->controls->EnabledButtons(), kAllTapeButtons);
}

TEST_F(AudioWindowOnFileDevices, ABandPassWhoseEdgesMakeNoBandSaysItIsNotRunning)
{
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    Taudiocontrols* c = w->controls;
    // 10 Hz is raised to a hundredth of the rate (110 Hz): a high cut of 100 Hz leaves no band.
    c->trackLowF->setValue(10);
    c->trackHighF->setValue(100);
    w->acBPOn->trigger();
    EXPECT_EQ(c->btnBP->text(), "BP Idle");
    EXPECT_FALSE(c->btnBP->toolTip().isEmpty());
    c->trackHighF->setValue(3000);
    EXPECT_EQ(c->btnBP->text(), "BP On");
    EXPECT_TRUE(c->btnBP->toolTip().isEmpty());
    w->acBPOff->trigger();
    EXPECT_EQ(c->btnBP->text(), "BP Off");
}

TEST_F(AudioWindowOnFileDevices, TheBandPassSlidersNeverCrossAndTheFilterFollows)
{
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    Taudiocontrols* c = w->controls;
    w->acBPOn->trigger();
    c->trackHighF->setValue(3000);
    c->trackLowF->setValue(5000);
    EXPECT_EQ(c->trackLowF->value(), 2990);
    EXPECT_EQ(w->DSPSettings().LowCut, 2990.0f);
    EXPECT_EQ(w->Container()->DSPSettings().LowCut, 2990.0f);
    EXPECT_EQ(c->trackLowF->toolTip(), QStringLiteral("BandPass Low Cut ") + QLocale().toString(2990));
    c->trackLowF->setValue(2000);
    c->trackHighF->setValue(100);
    EXPECT_EQ(c->trackHighF->value(), 2010);
    EXPECT_EQ(w->Container()->DSPSettings().HighCut, 2010.0f);
    EXPECT_EQ(w->Container()->DSPSettings().Enabled, 1);
    EXPECT_EQ(c->btnBP->text(), "BP On");

    // Depth, and the level counted from the slider's end.
    c->trackDSPA->setValue(6);
    c->trackDSPB->setValue(70);
    w->acDSPNoise->trigger();
    EXPECT_EQ(c->btnDSP->text(), "DSP NR");
    const TDSPSettingsRec& dsp = w->Container()->DSPSettings();
    EXPECT_EQ(dsp.LmsOn, 1);
    EXPECT_EQ(dsp.LmsMode, 1);
    EXPECT_EQ(dsp.Depth, 6);
    EXPECT_EQ(dsp.Level, 30);
    w->acDSPNotch->trigger();
    EXPECT_EQ(c->btnDSP->text(), "DSP Notch");
    EXPECT_EQ(w->Container()->DSPSettings().LmsMode, 2);
    w->acBPOff->trigger();
    w->acDSPOff->trigger();
    EXPECT_EQ(w->Container()->DSPSettings().Enabled, 0);

    // The filter is kept at close and shown again at the next opening.
    w->acDSPNoise->trigger();
    main->ToolCommand(TKIVO4MF::slotAudio);
    w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->controls->trackLowF->value(), 2000);
    EXPECT_EQ(w->controls->trackHighF->value(), 2010);
    EXPECT_EQ(w->controls->trackDSPB->value(), 70);
    EXPECT_TRUE(w->acDSPNoise->isChecked());
    EXPECT_EQ(w->controls->btnDSP->text(), "DSP NR");
    EXPECT_EQ(w->Container()->DSPSettings(), w->DSPSettings());
}

// ---------------------------------------------------------------------------------------------
// On fake devices with a sound card's mixer: which lines the tuning mute changes.

class AudioWindowOnFakeMixer : public AudioWindowBase {
protected:
    void SetUp() override
    {
        AudioWindowBase::SetUp();
        SetWaveInID(sound.in);
        SetWaveOutID(sound.out);
        SetAudioSource(1);
        startMain();
    }
    bool mutedOf(const QString& line) const
    {
        for (const mixer::FakeLine& l : card->playback)
            if (l.info.name == line)
                return l.muted;
        ADD_FAILURE() << "no line " << line.toStdString();
        return false;
    }

    fixture::FakeSound sound;
    std::shared_ptr<mixer::FakeMixerModel> card = sound.mixers->add(mixer::FakeMixerModel::classicCard("card"));
};

TEST_F(AudioWindowOnFakeMixer, TuningRadioOneLetsTheReceiverBeHeardForAMoment)
{
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->Container()->Running());
    const int monitorMuted = w->Container()->GetMute(1);
    const int waveOutMuted = w->Container()->GetMute(2);
    EXPECT_EQ(monitorMuted, 1) << "the line's own path is muted while the pipeline runs";
    EXPECT_EQ(waveOutMuted, 0);

    // Only radio 1, and only with "Disable On Tune".
    main->RadioTuned(1, 7'000'000);
    EXPECT_FALSE(w->TuningMute().Active());
    main->setDisableOnTune(true);
    main->RadioTuned(2, 7'000'000);
    EXPECT_FALSE(w->TuningMute().Active());

    // The window's ticks are given here, one by one, so that the hold is counted in ticks
    // whatever the machine's speed.
    w->timerAudio->stop();
    main->RadioTuned(1, 7'005'000);
    EXPECT_TRUE(w->TuningMute().Active());
    EXPECT_TRUE(w->Container()->Tuning());
    EXPECT_EQ(w->Container()->GetMute(1), 0) << "the receiver heard directly";
    EXPECT_EQ(w->Container()->GetMute(2), 1) << "the processed audio silent";
    // Tuned on: the hold starts again.
    for (int tick = 0; tick < 4; ++tick)
        w->TimerTick();
    main->RadioTuned(1, 7'010'000);
    EXPECT_EQ(w->TuningMute().Hold(), TTuningMute::kHoldTicks);
    for (int tick = 1; tick < TTuningMute::kHoldTicks; ++tick)
        w->TimerTick();
    EXPECT_TRUE(w->TuningMute().Active()) << "seven ticks from the last tuning";
    EXPECT_TRUE(w->Container()->Tuning());
    w->TimerTick();
    EXPECT_FALSE(w->TuningMute().Active());
    w->timerAudio->start();
    EXPECT_FALSE(w->Container()->Tuning());
    EXPECT_EQ(w->Container()->GetMute(1), monitorMuted);
    EXPECT_EQ(w->Container()->GetMute(2), waveOutMuted);
}

TEST_F(AudioWindowOnFakeMixer, ClosingOrRestartingDuringTheHoldLeavesNoLineMuted)
{
    main->setDisableOnTune(true);
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    // A recording starts during the hold: the lines are back before the new pipeline takes them.
    main->RadioTuned(1, 7'005'000);
    ASSERT_TRUE(w->TuningMute().Active());
    saveAs = home("during.wav");
    click(w, tbRecord);
    EXPECT_FALSE(w->TuningMute().Active());
    EXPECT_EQ(w->Container()->GetMute(2), 0);
    click(w, tbStop);
    ASSERT_TRUE(waitUntil([&] { return monitoring(w); }));

    main->RadioTuned(1, 7'010'000);
    ASSERT_TRUE(w->TuningMute().Active());
    main->ToolCommand(TKIVO4MF::slotAudio);
    ASSERT_EQ(OpenAudioWindow(*main), nullptr);
    EXPECT_FALSE(mutedOf("PCM")) << "the wave-out line is not left muted for the whole system";
    EXPECT_FALSE(mutedOf("Line")) << "the line's path as it was before the window";
}

TEST_F(AudioWindowOnFakeMixer, AStationsFilePlaysWithItsTimeUntilStopped)
{
    ASSERT_TRUE(test::runSox({"-n", "-r", "11025", "-b", "16", "-c", "1", home("station.wav"), "synth", "5", "sine", "600"}));
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    // What the database window calls: no dialog, whatever ran is stopped.
    w->PlayFile(home("station.wav"));
    EXPECT_TRUE(playAsked.isEmpty());
    EXPECT_EQ(w->Mode(), TfrmAudio::mdPlay);
    EXPECT_EQ(w->Container()->FileName(), home("station.wav"));
    EXPECT_EQ(w->controls->EnabledButtons(), unsigned(tbPause | tbStop));
    // The fake device plays nothing until told: the file is still playing at the ticks.
    EXPECT_TRUE(waitUntil([&] {
        return QRegularExpression(QStringLiteral("   0:00:0\\d$")).match(main->statusText(3)).hasMatch();
    })) << main->statusText(3).toStdString();
    click(w, tbStop);
    EXPECT_TRUE(main->statusText(3).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return monitoring(w); }));
    QTest::qWait(300);
    EXPECT_TRUE(main->statusText(3).isEmpty()) << "no status once stopped";

    // Playing a file stops a recording first.
    saveAs = home("cut.wav");
    click(w, tbRecord);
    w->PlayFile(home("station.wav"));
    EXPECT_EQ(saveAsked.size(), 1) << "the recording was named as it stopped";
    EXPECT_EQ(w->Mode(), TfrmAudio::mdPlay);
}

TEST_F(AudioWindowOnFakeMixer, EachGraphTypeIsDrawnFromTheMonitoredAudio)
{
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    w->resize(w->sizeHint());
    ASSERT_FALSE(sound.devices->ins.isEmpty());
    // Two tones and a little noise, a capture buffer at a time.
    std::vector<std::int16_t> signal = codec::testing::tone(11025, 700, 2.0, 0.3);
    const std::vector<std::int16_t> high = codec::testing::tone(11025, 2500, 2.0, 0.2);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::int16_t(signal[i] + high[i] + int(i * 7919 % 601) - 300);
    const QByteArray bytes = codec::testing::bytesOf(signal);
    int at = 0;
    auto feed = [&](int buffers) {
        for (int i = 0; i < buffers; ++i) {
            wave::FakeWaveIn* in = sound.devices->ins.last();
            ASSERT_TRUE(in && in->deliver(bytes.mid(at, 2048)));
            at = (at + 2048) % (bytes.size() - 2048);
            QCoreApplication::processEvents();
            for (wave::FakeWaveOut* out : sound.devices->outs)
                if (out)
                    out->play(int(out->waiting.size()));
        }
    };
    const struct {
        QAction* action;
        const char* name;
        bool drawn;
    } types[] = {
        {w->acDisplayOff, "off", false},
        {w->acDisplayAudio, "audio", true},
        {w->acDisplaySpectrum, "spectrum", true},
        {w->acDisplaySeries, "series", true},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.name);
        t.action->trigger();
        EXPECT_TRUE(t.action->isChecked());
        EXPECT_EQ(w->popGraph->menuAction()->isVisible(), t.drawn) << "the graph source only where something is drawn";
        const QImage before = w->pboxLarge->Picture();
        feed(t.action == w->acDisplaySeries ? 60 : 8);
        EXPECT_EQ(w->pboxLarge->Picture() != before, t.drawn);
        keepScreenshot(w, QStringLiteral("audio-window-") + t.name);
    }
    // The small display draws into its own paint box.
    w->SetDisplayLarge(false);
    w->acDisplaySpectrum->trigger();
    const QImage before = w->pboxSmall->Picture();
    feed(8);
    EXPECT_NE(w->pboxSmall->Picture(), before);
    EXPECT_EQ(w->Container()->PaintBox(), w->pboxSmall);
    keepScreenshot(w, QStringLiteral("audio-window-small"));
}

TEST_F(AudioWindowOnFakeMixer, TheVolumeLineMenuChoosesWhatTheSliderAndMuteBoxesControl)
{
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    const struct {
        QAction* action;
        const char* caption;
        const char* control;
        bool muteBoxes;
    } lines[] = {
        {w->acVolumeLineOut, "Line Out", "Line Out", true},
        {w->acVolumeWaveOut, "Wave Output", "Wave Out", true},
        {w->acVolumeSpeakerOut, "Speakers", "Spkr Out", true},
        {w->acVolumeLineIn, "Line In", "Line In", false},
    };
    for (int i = 0; i < 4; ++i) {
        const auto& l = lines[i];
        SCOPED_TRACE(l.caption);
        EXPECT_EQ(l.action->text(), l.caption);
        EXPECT_EQ(l.action->isEnabled(), w->Container()->HasControl(i + 1));
        l.action->trigger();
        EXPECT_TRUE(l.action->isChecked());
        EXPECT_EQ(w->Container()->SelectedLine(), i + 1);
        EXPECT_EQ(w->lblControl->text(), l.control);
        EXPECT_EQ(w->volLarge->toolTip(), l.control);
        EXPECT_EQ(w->ckMuteLarge->isVisibleTo(w->pnlLarge), l.muteBoxes);
        EXPECT_EQ(w->ckMuteSmall->isVisibleTo(w->pnlSmall), l.muteBoxes);
    }
    // The sliders and mute boxes work the selected line, and the timer shows it as it is.
    w->acVolumeWaveOut->trigger();
    w->volLarge->setValue(30);
    EXPECT_EQ(w->Container()->GetVolume(), 30);
    EXPECT_EQ(w->volSmall->value(), 30);
    QTest::mouseClick(w->ckMuteLarge, Qt::LeftButton);
    EXPECT_EQ(w->Container()->GetMute(2), 1);
    EXPECT_TRUE(w->ckMuteSmall->isChecked());
    w->Container()->SetVolume(70);
    w->Container()->SetSelectedMute(0);
    EXPECT_TRUE(waitUntil([&] { return w->volLarge->value() == 70 && w->volSmall->value() == 70 && !w->ckMuteLarge->isChecked(); }));

    // The line chosen is kept.
    main->ToolCommand(TKIVO4MF::slotAudio);
    w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->acVolumeWaveOut->isChecked());
    EXPECT_EQ(w->Container()->SelectedLine(), 2);
}

TEST_F(AudioWindowOnFakeMixer, TheFloatingControlsGoWithTheSmallDisplayAndKeepTheirPlace)
{
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->acDisplayControls->isVisible()) << "the large display has its own controls";
    w->SetDisplayLarge(false);
    EXPECT_TRUE(w->acDisplayControls->isVisible());
    EXPECT_EQ(w->ControlsForm(), nullptr) << "not shown before";

    w->acDisplayControls->trigger();
    Taudiocontrolsform* form = w->ControlsForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Audio Controls");
    EXPECT_TRUE(w->acDisplayControls->isChecked());
    EXPECT_EQ(form->controls->btnDSP->menu(), w->popDSP) << "the menus drop down from the buttons shown";
    EXPECT_EQ(w->controls->btnDSP->menu(), nullptr);
    EXPECT_EQ(form->controls->trackHighF->value(), w->controls->trackHighF->value());
    keepScreenshot(form, QStringLiteral("audio-controls-form"));

    // Its buttons and sliders work the window.
    saveAs = home("small.wav");
    QTest::mouseClick(form->controls->TapeButton(tbRecord), Qt::LeftButton);
    EXPECT_EQ(w->Mode(), TfrmAudio::mdRecord);
    EXPECT_EQ(w->controls->EnabledButtons(), unsigned(tbPause | tbStop));
    EXPECT_EQ(form->controls->EnabledButtons(), unsigned(tbPause | tbStop));
    QTest::mouseClick(form->controls->TapeButton(tbStop), Qt::LeftButton);
    EXPECT_TRUE(w->StopPending());
    ASSERT_TRUE(waitUntil([&] { return monitoring(w); }));
    form->controls->trackHighF->setValue(3000);
    form->controls->trackLowF->setValue(4000);
    EXPECT_EQ(form->controls->trackLowF->value(), 2990);
    EXPECT_EQ(w->Container()->DSPSettings().LowCut, 2990.0f);
    EXPECT_EQ(w->controls->trackLowF->value(), 2990) << "the large display's frame shows it too";
    w->acBPOn->trigger();
    EXPECT_EQ(form->controls->btnBP->text(), "BP On");

    // To the large display: closed where it stood, and opened there again with the small one.
    form->move(120, 80);
    const QPoint where = form->pos();
    w->SetDisplayLarge(true);
    EXPECT_TRUE(waitUntil([&] { return w->ControlsForm() == nullptr; }));
    EXPECT_EQ(TAudioWindowSettings::Read().SmallControlsLocation, where);
    EXPECT_EQ(w->controls->btnDSP->menu(), w->popDSP);
    EXPECT_FALSE(w->acDisplayControls->isVisible());
    w->SetDisplayLarge(false);
    ASSERT_TRUE(w->ControlsForm());
    EXPECT_EQ(w->ControlsForm()->pos(), where);

    // Closing the window keeps that it was shown; the next window opens it with its small display.
    main->ToolCommand(TKIVO4MF::slotAudio);
    EXPECT_TRUE(TAudioWindowSettings::Read().ShowSmallControls);
    w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ControlsForm(), nullptr);
    w->SetDisplayLarge(false);
    ASSERT_TRUE(w->ControlsForm());

    // Put away by the listener: not shown the next time.
    w->ControlsForm()->close();
    EXPECT_TRUE(waitUntil([&] { return w->ControlsForm() == nullptr; }));
    EXPECT_FALSE(w->acDisplayControls->isChecked());
    main->ToolCommand(TKIVO4MF::slotAudio);
    EXPECT_FALSE(TAudioWindowSettings::Read().ShowSmallControls);
}

namespace {

// A radio window whose receiver is on another computer, as the audio window sees it: it hands
// over its audio through the forwarder it is given.
// Every slider says what it sets: the DSP and band-pass sliders have no room for a label, so
// their hint names them with their position, in the window's frame and in the floating form;
// the volume sliders name their line.
TEST_F(AudioWindowOnFakeMixer, EachSliderNamesWhatItSets)
{
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    w->SetDisplayLarge(false);
    w->acDisplayControls->trigger();
    ASSERT_TRUE(w->ControlsForm());
    struct Case {
        const char* slider;
        const char* name;
    };
    const Case cases[] = {
        {"trackDSPA", "DSP Depth "},
        {"trackDSPB", "DSP Level "},
        {"trackLowF", "BandPass Low Cut "},
        {"trackHighF", "BandPass High Cut "},
    };
    for (QWidget* frame : {static_cast<QWidget*>(w->controls), static_cast<QWidget*>(w->ControlsForm())}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(frame->objectName().toStdString() + " " + c.slider);
            auto* slider = frame->findChild<QSlider*>(QLatin1String(c.slider));
            ASSERT_TRUE(slider);
            EXPECT_TRUE(slider->toolTip().startsWith(QLatin1String(c.name))) << qPrintable(slider->toolTip());
            slider->setValue(slider->minimum() + 1);
            EXPECT_EQ(slider->toolTip(), QLatin1String(c.name) + QLocale().toString(slider->value()));
        }
    }
    for (const char* volume : {"volLarge", "volSmall"}) {
        auto* slider = w->findChild<QSlider*>(QLatin1String(volume));
        ASSERT_TRUE(slider) << volume;
        EXPECT_FALSE(slider->toolTip().isEmpty()) << volume;
        EXPECT_EQ(slider->toolTip(), w->findChild<QLabel*>("lblControl")->text()) << volume;
    }
}

class FakeRemoteRadio : public TDockableForm, public kivo::shell::TRemoteAudioSource {
public:
    using TDockableForm::TDockableForm;
    bool HasRemoteAudio() const override { return true; }
    void RouteRemoteAudio(Forward f) override { forward = std::move(f); }
    Forward forward;
};

} // namespace

TEST_F(AudioWindowOnFileDevices, ARemoteRadiosAudioIsTakenOverPlayedInsteadOfTheCaptureAndGivenBack)
{
    auto* radio = new FakeRemoteRadio(main.get());
    main->setToolWindow(TKIVO4MF::slotRadio1, radio);
    TfrmAudio* w = open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(radio->forward) << "the audio window took the radio's audio over";
    EXPECT_TRUE(w->RemoteAudio());
    ASSERT_TRUE(monitoring(w)) << log.lines().join("\n").toStdString();

    // The radio's packets (a 440 Hz tone, where the capture device has 1000 Hz) are what the
    // monitor plays, about as fast as they would come.
    const QByteArray remote = codec::testing::bytesOf(codec::testing::tone(11025, 440, 2.0, 0.5));
    const qint64 before = QFileInfo(home("played.raw")).size();
    qsizetype forwarded = 0;
    for (; forwarded + 2048 <= remote.size(); forwarded += 2048) {
        radio->forward(remote.constData() + forwarded, 2048);
        QTest::qWait(85);
    }
    // The device has played what was forwarded.
    waitUntil([&] { return QFileInfo(home("played.raw")).size() >= before + forwarded; }, 30000);
    const QString copy = home("played-copy.raw");
    ASSERT_TRUE(QFile::copy(home("played.raw"), copy));
    const SoxStat heard = soxStat(copy, true);
    EXPECT_GT(heard.seconds, 1.0);
    EXPECT_NEAR(heard.roughHz, 440, 60);

    // Closed, it gives the audio back.
    AudioAction(*main)->trigger();
    EXPECT_EQ(OpenAudioWindow(*main), nullptr);
    EXPECT_FALSE(radio->forward);
}
