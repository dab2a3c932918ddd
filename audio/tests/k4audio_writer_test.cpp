// The recording pipeline on the fake sound devices: what is captured is heard and appended,
// converted when the recording format differs, and assembled into a WAV file that sox and
// libsndfile read; a recording without data or without a name leaves nothing; a full disk
// stops the recording, says so, and leaves a valid file of what was written.

#include "audio/codec/riff_wave.h"
#include "audio/codec/wave_file_decoder.h"
#include "audio/k4audio_convertor.h"
#include "audio/k4audio_format.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audio_writer.h"
#include "audio/k4audioclasses_2.h"

#include "audio/codec/tests/codec_test_support.h"
#include "audio/tests/audio_test_support.h"
#include "platform/app/signal_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kivo;
using namespace kivo::audio;
using namespace kivo::audio::codec::testing;
namespace codec = kivo::audio::codec;

namespace {

class Recording : public fixture::WithKivo4dsx {
protected:
    // A recording container as the audio window makes it: capture in PCM 11025 Hz, 16 bits,
    // mono, recorded in `format`.
    TK4AudioContainer& make(const TWaveFormatRec& format, bool external = false)
    {
        container = std::make_unique<TK4AudioContainer>(TAudioMode::Record, sound.in, sound.out, TAudioSource::Automatic);
        TAudioSettingsRec s = fixture::monitorSettings(2);
        s.PcmFormat = format;
        container->SetAudioConfig(s);
        container->SetTempFileName(fixture::homePath("temp.dat"));
        container->SetExternalSource(external);
        container->OnFailure = [this](TK4AudioContainer*, const QString& text) { failures << text; };
        return *container;
    }
    TK4AudioWriter& writer() { return *container->Stages().Writer; }

    fixture::FakeSound sound;
    fixture::LogLines log;
    std::unique_ptr<TK4AudioContainer> container;
    QStringList failures;
};

std::uint32_t le32At(const QByteArray& b, int at)
{
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8)
        | (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

QByteArray readAll(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A second of a tone in capture buffers of 2048 bytes.
QList<QByteArray> toneBuffers(double hz, double seconds = 1.0)
{
    const QByteArray all = bytesOf(tone(11025, hz, seconds, 0.5));
    QList<QByteArray> out;
    for (int at = 0; at < all.size(); at += 2048)
        out << all.mid(at, 2048);
    return out;
}

} // namespace

TEST_F(Recording, CaptureInTheRecordingFormatIsWrittenAsCapturedHeardAndAssembled)
{
    TK4AudioContainer& c = make(fixture::pcm());
    c.SetFileName(fixture::homePath("same.wav"));
    bool asked = false;
    c.OnNeedFileName = [&](TK4AudioContainer*) { asked = true; };
    c.Start();
    wave::FakeWaveIn* in = sound.devices->lastIn();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->queued.size(), 2u) << "two buffers in the device";
    EXPECT_EQ(in->queued.front()->data.size(), 2048);
    EXPECT_TRUE(writer().Recording());
    EXPECT_FALSE(writer().Converting()) << "the same 129 bytes: nothing to convert";
    QByteArray captured;
    for (const QByteArray& b : toneBuffers(440)) {
        ASSERT_TRUE(test::waitUntil([&] { return !in->queued.empty(); }));
        in->deliver(b);
        captured += b;
    }
    ASSERT_TRUE(test::waitUntil([&] { return writer().ByteTotal() == captured.size(); }));
    EXPECT_GE(sound.devices->lastOut()->written.size(), 3) << "heard while recorded";
    c.Stop();
    EXPECT_FALSE(asked);
    EXPECT_EQ(sound.devices->openCount(), 0);
    EXPECT_FALSE(QFile::exists(fixture::homePath("temp.dat"))) << "the work file goes";

    const QByteArray wav = readAll(fixture::homePath("same.wav"));
    ASSERT_EQ(wav.size(), 90 + captured.size());
    EXPECT_EQ(le32At(wav, 16), 50u) << "the fmt chunk is as long as the largest format";
    EXPECT_EQ(wav.mid(20, 16), fixture::pcm().toBytes().left(16));
    EXPECT_EQ(wav.mid(70, 4), "fact");
    EXPECT_EQ(le32At(wav, 78), std::uint32_t(captured.size() / 2));
    EXPECT_EQ(wav.mid(90), captured) << "the capture bytes, unconverted";
    QString info;
    EXPECT_TRUE(runSox("soxi", {"-s", fixture::homePath("same.wav")}, &info));
    EXPECT_EQ(info.trimmed().toInt(), captured.size() / 2);
}

// A recording is a document the user keeps or shares: its WAV file follows the umask as every
// program's new file does.
TEST_F(Recording, ARecordingFollowsTheUmask)
{
    struct Case {
        mode_t umask;
        unsigned expected;
    };
    for (const Case& c : {Case{022, 0644}, Case{0, 0666}}) {
        SCOPED_TRACE(c.umask);
        const QString file = fixture::homePath(QStringLiteral("umask-%1.wav").arg(c.umask, 3, 8, QChar(u'0')));
        TK4AudioContainer& rec = make(fixture::pcm());
        rec.SetFileName(file);
        const mode_t before = ::umask(c.umask);
        rec.Start();
        wave::FakeWaveIn* in = sound.devices->lastIn();
        ASSERT_TRUE(in);
        qsizetype delivered = 0;
        for (const QByteArray& b : toneBuffers(440, 0.5)) {
            ASSERT_TRUE(test::waitUntil([&] { return !in->queued.empty(); }));
            in->deliver(b);
            delivered += b.size();
        }
        ASSERT_TRUE(test::waitUntil([&] { return writer().ByteTotal() == delivered; }));
        rec.Stop();
        ::umask(before);
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(test::fileMode(file), c.expected);
    }
}

TEST_F(Recording, RemoteAudioInACompressedFormatIsConvertedBufferByBufferUntilStopped)
{
    const TWaveFormatRec ima = WaveFormatRecOf(codec::makeFormat(codec::kTagImaAdpcm, 11025, 1));
    TK4AudioContainer& c = make(ima, true);
    c.Start();
    EXPECT_EQ(sound.devices->ins.size(), 0) << "no capture device for audio from outside";
    EXPECT_TRUE(writer().Recording());
    EXPECT_TRUE(writer().Converting());
    EXPECT_TRUE(c.Stages().Converter->RealTime());
    EXPECT_EQ(c.Stages().Converter->SourceSize(), 2048);
    const QList<QByteArray> buffers = toneBuffers(1000, 2.0);
    for (const QByteArray& b : buffers)
        c.HandleBuffer(nullptr, b.constData(), int(b.size()));
    EXPECT_EQ(writer().ByteTotal() % 256, 0) << "whole IMA blocks";
    // No name yet: the owner is asked for one.
    c.OnNeedFileName = [&](TK4AudioContainer* sender) { sender->SetFileName(fixture::homePath("remote.wav")); };
    c.Stop();
    ASSERT_TRUE(QFile::exists(fixture::homePath("remote.wav")));

    QString why;
    auto sf = codec::WaveFileDecoder::open(fixture::homePath("remote.wav"), &why);
    ASSERT_TRUE(sf) << why.toStdString();
    EXPECT_EQ(sf->rate(), 11025);
    std::vector<std::int16_t> decoded(std::size_t(sf->frames()));
    sf->read(decoded.data(), int(decoded.size()));
    EXPECT_NEAR(double(decoded.size()), 2.0 * 11025, 2 * 505);
    EXPECT_EQ(strongestHz(decoded, 11025, 900, 1100), 1000);
    const QByteArray wav = readAll(fixture::homePath("remote.wav"));
    EXPECT_EQ(le32At(wav, 78), std::uint32_t(buffers.size() * 1024 - 1024 + buffers.last().size() / 2))
        << "fact counts every sample recorded";
    QString info;
    EXPECT_TRUE(runSox("soxi", {fixture::homePath("remote.wav")}, &info));
    EXPECT_TRUE(info.contains("IMA ADPCM")) << info.toStdString();
}

TEST_F(Recording, StoppingRunsToItsEndBeforeAnyOtherEvent)
{
    // Whatever waits in the event queue (a second Stop, the owner freeing the container)
    // runs after the recording is assembled and closed, never between its steps.
    TK4AudioContainer& c = make(fixture::pcm(), true);
    c.Start();
    QByteArray b(2048, '\x10');
    c.HandleBuffer(nullptr, b.constData(), 2048);
    bool queuedRan = false;
    bool ranBeforeName = true;
    QMetaObject::invokeMethod(qApp, [&] { queuedRan = true; }, Qt::QueuedConnection);
    c.OnNeedFileName = [&](TK4AudioContainer* sender) {
        ranBeforeName = queuedRan;
        sender->SetFileName(fixture::homePath("stopped.wav"));
    };
    c.Stop();
    EXPECT_FALSE(ranBeforeName);
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(c.Running());
    EXPECT_TRUE(QFile::exists(fixture::homePath("stopped.wav")));
    EXPECT_TRUE(test::waitUntil([&] { return queuedRan; }));
}

TEST_F(Recording, NothingRecordedOrNoNameGivenLeavesNoFile)
{
    {
        TK4AudioContainer& c = make(fixture::pcm());
        c.SetFileName(fixture::homePath("empty.wav"));
        c.Start();
        c.Stop();
        EXPECT_FALSE(QFile::exists(fixture::homePath("empty.wav")));
    }
    {
        TK4AudioContainer& c = make(fixture::pcm(), true);
        int asked = 0;
        c.OnNeedFileName = [&](TK4AudioContainer*) { ++asked; };
        c.Start();
        QByteArray b(2048, '\x10');
        c.HandleBuffer(nullptr, b.constData(), 2048);
        ASSERT_TRUE(QFile::exists(fixture::homePath("temp.dat")));
        c.Stop();
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(QFile::exists(fixture::homePath("temp.dat"))) << "the recording is discarded";
        EXPECT_TRUE(QDir(test::homeFolder()).entryList({"*.wav"}).isEmpty());
    }
}

TEST_F(Recording, TheStatusTellsThePlaybackPosition)
{
    TK4AudioContainer& c = make(fixture::pcm(), true);
    QString status = "unchanged";
    c.GetStatusText(status);
    EXPECT_EQ(status, "unchanged") << "not open yet";
    c.Start();
    c.GetStatusText(status);
    EXPECT_EQ(status, "Recording  0:00");
    // 66 buffers of 2048 bytes played: 6.1 seconds.
    wave::FakeWaveOut* out = sound.devices->lastOut();
    for (int i = 0; i < 22; ++i) {
        for (int k = 0; k < 3; ++k) {
            QByteArray b(2048, '\0');
            c.HandleBuffer(nullptr, b.constData(), 2048);
        }
        ASSERT_TRUE(out->play(3));
        ASSERT_TRUE(test::waitUntil([&] { return c.Stages().Playback->Queued() == 0; }));
    }
    ASSERT_EQ(c.Stages().Playback->PlayedBytes(), 66 * 2048);
    c.GetStatusText(status);
    EXPECT_EQ(status, "Recording  0:06");
    c.Stop();

    // Without a device to play on.
    sound.devices->refused << "card-out";
    TK4AudioContainer& d = make(fixture::pcm(), true);
    d.Start();
    d.GetStatusText(status);
    EXPECT_EQ(status, "Recording ");
    d.Stop();
}

TEST_F(Recording, AFullDiskStopsTheRecordingSaysSoAndKeepsAValidFileOfWhatWasWritten)
{
    TK4AudioContainer& c = make(fixture::pcm(), true);
    c.SetFileName(fixture::homePath("full.wav"));
    c.Start();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit full = old;
    full.rlim_cur = 10 * 2048 + 1000;
    setrlimit(RLIMIT_FSIZE, &full);
    for (const QByteArray& b : toneBuffers(700))
        c.HandleBuffer(nullptr, b.constData(), int(b.size()));
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(writer().Recording());
    EXPECT_EQ(writer().ByteTotal(), 10 * 2048 + 1000);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("The recording stopped: the work file")) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains("File too large")) << failures[0].toStdString();
    EXPECT_TRUE(log.lines().contains("Recording"));
    c.Stop();

    QString info;
    ASSERT_TRUE(runSox("soxi", {"-s", fixture::homePath("full.wav")}, &info)) << info.toStdString();
    EXPECT_EQ(info.trimmed().toInt(), (10 * 2048 + 1000) / 2) << "every whole sample written";
    const std::vector<std::int16_t> kept = samplesOf(readAll(fixture::homePath("full.wav")).mid(90));
    EXPECT_EQ(strongestHz(kept, 11025, 600, 800), 700);
}

TEST_F(Recording, AFileThatCannotBeAssembledWholeIsSaidAndKeepsWhatFitted)
{
    TK4AudioContainer& c = make(fixture::pcm(), true);
    c.SetFileName(fixture::homePath("cut.wav"));
    c.Start();
    for (const QByteArray& b : toneBuffers(700))
        c.HandleBuffer(nullptr, b.constData(), int(b.size()));
    c.Stages().Writer->StopRecording();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit full = old;
    full.rlim_cur = 5000;
    setrlimit(RLIMIT_FSIZE, &full);
    EXPECT_EQ(writer().Assemble(), TK4AudioWriter::kDataFailed);
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("The recording could not be saved whole: \"" + fixture::homePath("cut.wav") + "\" holds 4910 of 22050"))
        << failures[0].toStdString();
    EXPECT_TRUE(writer().DataPending());
    EXPECT_TRUE(failures[0].contains("File too large")) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains("the whole recording is kept in \"" + fixture::homePath("cut.dat") + "\""))
        << failures[0].toStdString();
    EXPECT_EQ(QFileInfo(fixture::homePath("cut.dat")).size(), 22050);
    QString info;
    ASSERT_TRUE(runSox("soxi", {"-s", fixture::homePath("cut.wav")}, &info)) << info.toStdString();
    EXPECT_EQ(info.trimmed().toInt(), 4910 / 2);
    // The stop tries again, with room now: the whole recording is saved and its work file goes.
    c.Stop();
    ASSERT_TRUE(runSox("soxi", {"-s", fixture::homePath("cut.wav")}, &info)) << info.toStdString();
    EXPECT_EQ(info.trimmed().toInt(), 11025);
    EXPECT_FALSE(QFile::exists(fixture::homePath("cut.dat")));
    EXPECT_FALSE(QFile::exists(fixture::homePath("temp.dat")));
    EXPECT_TRUE(TK4AudioWriter::KeptWorkFiles().isEmpty());
}

TEST_F(Recording, ADiskThatHoldsTheRecordingOnceButNotTwiceKeepsItsWorkFileAsideUntilTheNextStart)
{
    test::SmallFileSystem disk(fixture::homePath("disk"), 3 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "a small disk cannot be mounted here: " << disk.whyNot().toStdString();
    // Room for the work file of 30 s (661,500 bytes), not for a WAV file beside it.
    ASSERT_TRUE(disk.leaveFree(1000));
    TK4AudioContainer& c = make(fixture::pcm(), true);
    c.SetTempFileName(disk.path("temp.dat"));
    c.SetFileName(disk.path("whole.wav"));
    c.Start();
    for (const QByteArray& b : toneBuffers(700, 30.0))
        c.HandleBuffer(nullptr, b.constData(), int(b.size()));
    ASSERT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    c.Stop();

    ASSERT_EQ(failures.size(), 1);
    const std::string said = failures[0].toStdString();
    EXPECT_TRUE(failures[0].startsWith("The recording could not be saved whole: \"" + disk.path("whole.wav") + "\"")) << said;
    EXPECT_TRUE(failures[0].contains("writing the data: No space left on device")) << said;
    EXPECT_FALSE(failures[0].contains("Unknown error")) << said;
    EXPECT_TRUE(failures[0].contains("the whole recording is kept in \"" + disk.path("whole.dat") + "\"")) << said;
    EXPECT_EQ(QFileInfo(disk.path("whole.dat")).size(), 661500) << "the work file stays whole, put aside";
    EXPECT_FALSE(QFile::exists(disk.path("temp.dat")));
    EXPECT_EQ(TK4AudioWriter::KeptWorkFiles(), QStringList{disk.path("whole.dat")});

    // Room again: the next recording's start saves the kept one whole, and records as usual.
    ASSERT_TRUE(disk.removeFiller());
    failures.clear();
    TK4AudioContainer& d = make(fixture::pcm(), true);
    d.SetTempFileName(disk.path("temp.dat"));
    d.SetFileName(disk.path("next.wav"));
    d.Start();
    QString info;
    ASSERT_TRUE(runSox("soxi", {"-s", disk.path("whole.wav")}, &info)) << info.toStdString();
    EXPECT_EQ(info.trimmed().toInt(), 330750);
    const std::vector<std::int16_t> kept = samplesOf(readAll(disk.path("whole.wav")).mid(90));
    EXPECT_EQ(strongestHz(kept, 11025, 600, 800), 700);
    EXPECT_TRUE(TK4AudioWriter::KeptWorkFiles().isEmpty());
    EXPECT_FALSE(log.lines().filter("is saved as").isEmpty()) << log.lines().join("\n").toStdString();
    for (const QByteArray& b : toneBuffers(900))
        d.HandleBuffer(nullptr, b.constData(), int(b.size()));
    d.Stop();
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    ASSERT_TRUE(runSox("soxi", {"-s", disk.path("next.wav")}, &info)) << info.toStdString();
    EXPECT_EQ(info.trimmed().toInt(), 11025);
    EXPECT_FALSE(QFile::exists(disk.path("temp.dat")));
    EXPECT_FALSE(QFile::exists(disk.path("whole.dat")));
}

TEST_F(Recording, AKeptRecordingIsNotWrittenOverByTheNextRecording)
{
    test::SmallFileSystem disk(fixture::homePath("disk"), 3 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "a small disk cannot be mounted here: " << disk.whyNot().toStdString();
    ASSERT_TRUE(disk.leaveFree(1000));
    TK4AudioContainer& c = make(fixture::pcm(), true);
    c.SetTempFileName(disk.path("temp.dat"));
    c.SetFileName(disk.path("first.wav"));
    c.Start();
    for (const QByteArray& b : toneBuffers(700, 30.0))
        c.HandleBuffer(nullptr, b.constData(), int(b.size()));
    c.Stop();
    ASSERT_EQ(TK4AudioWriter::KeptWorkFiles(), QStringList{disk.path("first.dat")});

    // Still no room, but a little after the partial file goes: the next recording starts, fails
    // to save the kept one again, and records into its own work file.
    ASSERT_TRUE(QFile::remove(disk.path("first.wav")));
    ASSERT_TRUE(disk.leaveFree(64));
    TK4AudioContainer& d = make(fixture::pcm(), true);
    d.SetTempFileName(disk.path("temp.dat"));
    d.SetFileName(disk.path("second.wav"));
    d.Start();
    EXPECT_EQ(writer().WorkFileName(), disk.path("temp.dat"));
    EXPECT_FALSE(log.lines().filter("still cannot be saved").isEmpty()) << log.lines().join("\n").toStdString();
    EXPECT_EQ(QFileInfo(disk.path("first.dat")).size(), 661500);
    // Room again: the recording goes on, and its stop saves both.
    ASSERT_TRUE(disk.removeFiller());
    QByteArray b(2048, '\x10');
    d.HandleBuffer(nullptr, b.constData(), 2048);
    d.Stop();
    QString info;
    ASSERT_TRUE(runSox("soxi", {"-s", disk.path("first.wav")}, &info)) << info.toStdString();
    EXPECT_EQ(info.trimmed().toInt(), 330750);
    ASSERT_TRUE(runSox("soxi", {"-s", disk.path("second.wav")}, &info)) << info.toStdString();
    EXPECT_EQ(info.trimmed().toInt(), 1024);
    EXPECT_TRUE(TK4AudioWriter::KeptWorkFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(disk.path("temp.dat")));
    EXPECT_FALSE(QFile::exists(disk.path("first.dat")));
}

TEST_F(Recording, WithoutACaptureOrAWorkFileNothingIsRecordedTheFailureIsToldAndTheAudioGoesOn)
{
    sound.devices->refused << "card-in";
    TK4AudioContainer& c = make(fixture::pcm());
    c.SetFileName(fixture::homePath("none.wav"));
    c.Start();
    EXPECT_TRUE(c.Running());
    EXPECT_FALSE(writer().Recording());
    EXPECT_TRUE(c.Stages().Playback->IsOpen());
    c.Stop();
    EXPECT_FALSE(QFile::exists(fixture::homePath("none.wav")));
    // A capture that does not start is told as a failure of the recording, with its reason.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("The recording stopped: no capture device: ")) << failures[0].toStdString();
    EXPECT_EQ(writer().Failure(), failures[0].mid(QStringLiteral("The recording stopped: ").size()));

    failures.clear();
    sound.devices->refused.clear();
    TK4AudioContainer& d = make(fixture::pcm());
    d.SetTempFileName(fixture::homePath("no/such/folder/temp.dat"));
    d.Start();
    EXPECT_FALSE(writer().Recording());
    EXPECT_EQ(sound.devices->openCount(), 1) << "the capture stops again; playback goes on";
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("no/such/folder/temp.dat")) << failures[0].toStdString();
    d.Stop();
}

TEST_F(Recording, ARecordingFormatTheCodecsCannotMakeRecordsInTheCaptureFormat)
{
    TWaveFormatRec bad = fixture::pcm();
    bad.Format[0] = 0x42; // a format tag nothing codes
    TK4AudioContainer& c = make(bad, true);
    c.SetFileName(fixture::homePath("fallback.wav"));
    c.Start();
    EXPECT_FALSE(writer().Converting());
    EXPECT_TRUE(log.lines().contains("OpenStream"));
    QByteArray b(2048, '\x20');
    c.HandleBuffer(nullptr, b.constData(), 2048);
    c.Stop();
    const QByteArray wav = readAll(fixture::homePath("fallback.wav"));
    EXPECT_EQ(wav.mid(20, 16), fixture::pcm().toBytes().left(16));
    EXPECT_EQ(wav.mid(90), b);
}
