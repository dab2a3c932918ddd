// A scheduled recording in the main program: a Drake R8B emulator on Radio 1's
// pseudo-terminal, ALSA devices backed by files (a tone of 1000 Hz to capture). An Audio
// event set a few seconds ahead opens the radio window, tunes the receiver, records through
// the audio window into a WAV file that sox reads, and at its end tunes the receiver back and
// closes both windows it opened.

#include "audio/codec/tests/codec_test_support.h"
#include "audio/k4audioclasses_2.h"
#include "audio/recorder/rec_container.h"
#include "audio/tests/audio_test_support.h"
#include "audio/window/audio_command.h"
#include "audio/window/audio_window.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "core/kivo4_settings.h"
#include "shell/main/k4_main.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::recorder::TK4RecContainer;
using kivo::recorder::TRecEventType;
using kivo::recorder::TRecEventValues;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::test::waitUntil;

namespace {

QString home(const QString& name)
{
    return audio::fixture::homePath(name);
}

class ScheduledRecording : public audio::fixture::WithKivo4dsx {
protected:
    void SetUp() override
    {
        audio::fixture::WithKivo4dsx::SetUp();
        ASSERT_TRUE(radio::test::assignR8BToRadio1());
        KivoApplication::instance()->setErrorPresenter([this](const QString&, const QString& message) { told << message; });
        emu = std::make_unique<EmulatorProcess>("rxemu_r8", QStringList{"--model", "r8b", "--record", record});
        ASSERT_FALSE(emu->device().isEmpty());
        serial::setDevicePathForPort(1, emu->device());

        // A tone for longer than the recording runs.
        QFile capture(home("capture.raw"));
        ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
        capture.write(audio::codec::testing::bytesOf(audio::codec::testing::tone(11025, 1000, 100.0, 0.5)));
        capture.close();
        test::writeAsoundrc({{"kivo_in", home("capture.raw")}, {"kivo_out", {}, home("played.raw"), false}});
        SetWaveInID(wave::waveDeviceNumber("kivo_in"));
        SetWaveOutID(wave::waveDeviceNumber("kivo_out"));

        main = std::make_unique<TKIVO4MF>(QStringList{"kivo4"});
        radio::InstallRadioCommands(*main);
        audio::InstallAudioCommand(*main);
        main->setRecorder(&recorder);
        ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
        SetAudioFolder(home(QString()));
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        KivoApplication::instance()->setErrorPresenter({});
        audio::fixture::WithKivo4dsx::TearDown();
    }
    QByteArray written() const
    {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A one-minute Audio event on Radio 1 into "scheduled.wav", ticked. The radio window is
    // prepared 20 s ahead: it opens at the first tick and has the time until the start to
    // connect.
    int addAudioEvent()
    {
        TRecEventValues v;
        v.Label = QStringLiteral("Evening news");
        v.FileName = QStringLiteral("scheduled");
        v.Folder = home(QString());
        v.FrequencyText = QStringLiteral("6070");
        v.EventType = TRecEventType::Audio;
        v.Radios = recorder::kRecRadio1;
        v.Mode = recorder::TRecMode::AM;
        v.Duration = 1;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        v.Start = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC).addSecs(19);
        const int index = recorder.AddEvent(v);
        recorder.SetEnabled(index, true);
        return index;
    }

    std::unique_ptr<EmulatorProcess> emu;
    radio::test::OptionsAnswerer options{radio::test::pressOk};
    TK4RecContainer recorder;
    std::unique_ptr<TKIVO4MF> main;
    QStringList told;
    QString record = kivo::test::homeFolder() + "/r8b.bytes";
};

TEST_F(ScheduledRecording, AnAudioEventTunesTheReceiverAndRecordsAtItsTime)
{
    EXPECT_TRUE(QFile::exists(main->userFolder() + "RECORDER.K81")) << "start-up writes the empty list";
    EXPECT_TRUE(recorder.SchedulerEnabled());
    EXPECT_EQ(recorder.AssignedRadios(), recorder::kRecRadio1);

    int completed = 0;
    recorder.OnCompleted = [&] { ++completed; };
    const int index = addAudioEvent();
    ASSERT_EQ(index, 0);

    ASSERT_TRUE(waitUntil([&] { return radio::OpenRadio(*main, 1) != nullptr; })) << qPrintable(told.join('\n'));
    EXPECT_FALSE(main->acRadio1()->isEnabled());
    EXPECT_EQ(main->acRecordNow()->text(), "Cancel Recording");

    ASSERT_TRUE(waitUntil([&] { return written().contains("F06070000\r"); }, 40000)) << written().toStdString();
    audio::TfrmAudio* w = audio::OpenAudioWindow(*main);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitUntil([&] { return w->Mode() == audio::TfrmAudio::mdRecord; }));
    EXPECT_EQ(w->Container()->FileName(), home("scheduled.wav"));

    // One minute and the margin of 10 s.
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }, 120000)) << qPrintable(told.join('\n'));
    EXPECT_TRUE(recorder.Event(index).LastRun().startsWith("Last Completed on "));
    EXPECT_FALSE(recorder.Event(index).Enabled());
    EXPECT_EQ(audio::OpenAudioWindow(*main), nullptr);
    EXPECT_EQ(radio::OpenRadio(*main, 1), nullptr);
    EXPECT_TRUE(main->acRadio1()->isEnabled());
    EXPECT_EQ(main->acRecordNow()->text(), "Record Now");
    // Tuned back to where the radio was before (the driver writes it as the radio closes).
    QByteArray bytes;
    EXPECT_TRUE(waitUntil([&] {
        bytes = written();
        return bytes.lastIndexOf("F10000000\r") > bytes.indexOf("F06070000\r");
    }, 20000)) << bytes.toStdString();

    QString out;
    ASSERT_TRUE(test::runSox({home("scheduled.wav"), "-n", "stat"}, &out)) << out.toStdString();
    const double seconds = QRegularExpression(QStringLiteral("Length \\(seconds\\):\\s*([0-9.]+)")).match(out).captured(1).toDouble();
    const double hz = QRegularExpression(QStringLiteral("Rough\\s+frequency:\\s*(\\d+)")).match(out).captured(1).toDouble();
    EXPECT_GT(seconds, 50.0) << out.toStdString();
    EXPECT_NEAR(hz, 1000, 50) << out.toStdString();

    // The list is saved when the program closes.
    const QString userFolder = main->userFolder();
    main->close();
    main.reset();
    TK4RecContainer again;
    ASSERT_TRUE(again.StartUp(userFolder));
    ASSERT_EQ(again.Count(), 1);
    EXPECT_TRUE(again.Event(0).LastRun().startsWith("Last Completed on "));
}

TEST_F(ScheduledRecording, AScheduledRecordingWithoutACaptureDeviceEndsFailedWithTheReason)
{
    int completed = 0;
    recorder.OnCompleted = [&] { ++completed; };
    const int index = addAudioEvent();

    // The audio window opens ahead of the start; the capture device is gone by the start.
    ASSERT_TRUE(waitUntil([&] { return audio::OpenAudioWindow(*main) != nullptr; }, 15000)) << qPrintable(told.join('\n'));
    audio::TfrmAudio* w = audio::OpenAudioWindow(*main);
    QStringList boxes;
    w->ShowError = [&](const QString& text) { boxes << text; };
    ASSERT_TRUE(QFile::remove(home("capture.raw")));

    ASSERT_TRUE(waitUntil([&] { return completed == 1; }, 60000)) << qPrintable(told.join('\n'));
    const QString lastRun = recorder.Event(index).LastRun();
    EXPECT_TRUE(lastRun.startsWith("Failed on ")) << lastRun.toStdString();
    EXPECT_TRUE(lastRun.contains(" UTC: The recording stopped: no capture device: ")) << lastRun.toStdString();
    EXPECT_FALSE(recorder.Event(index).Enabled());
    EXPECT_FALSE(QFile::exists(home("scheduled.wav")));
    // Everything the recording held is given back.
    EXPECT_EQ(audio::OpenAudioWindow(*main), nullptr);
    EXPECT_TRUE(waitUntil([&] { return radio::OpenRadio(*main, 1) == nullptr; }, 10000));
    EXPECT_TRUE(main->acRadio1()->isEnabled());
    EXPECT_EQ(main->acRecordNow()->text(), "Record Now");
}

} // namespace
