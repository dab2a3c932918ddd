// The container: its configuration, buffer routing by mode, the library by mode, Start and Stop
// of the monitor pipeline on the fake sound backend.

#include "audio/dsx_library.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"

#include "audio/tests/audio_test_support.h"
#include "tests/support/leak_check.h"
#include "platform/app/signal_library.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::audio;

namespace {

// Each test gets a fake sound backend, whose in and out ids go to every container, and the log
// lines written during the test.
class Container : public fixture::WithKivo4dsx {
protected:
    // sound.devices reports the fake wave devices opened, the buffers queued on capture and the
    // buffers written to playback.
    fixture::FakeSound sound;
    fixture::LogLines log;
};

// A filter stand-in that records what reaches it and hands it on.
class RecordingSink : public TK4AudioSink {
public:
    using TK4AudioSink::TK4AudioSink;
    // Each buffer that reaches Data, copied into a QByteArray of its own.
    QList<QByteArray> got;
    QList<TDSPSettingsRec> applied;
    void Data(TK4AudioBase*, char* buffer, int count) override
    {
        // Recorded before it is handed on, so the record holds what arrived even if a later stage
        // changes the buffer.
        got << QByteArray(buffer, count);
        // Passing the buffer to OnOutput keeps the stages after the filter fed, as the monitoring
        // test needs to see playback writes.
        if (OnOutput)
            OnOutput(this, buffer, count);
    }
    // One entry per ApplySettings call, so a test can count how often the settings reached the
    // filter.
    void ApplySettings(const TDSPSettingsRec& s) override { applied << s; }
};

} // namespace

// A configuration given while running is ignored except for its Flag, which decides DisplayAllowed
// at once; after Stop the full configuration is taken.
TEST_F(Container, ConfigurationWhileRunningIsKeptButTheDisplayFlagIsTaken)
{
    TK4AudioContainer c(TAudioMode::Monitor, sound.in, sound.out, TAudioSource::Automatic);
    TAudioSettingsRec first = fixture::monitorSettings();
    first.Flag = 0;
    c.SetAudioConfig(first);
    EXPECT_FALSE(c.DisplayAllowed());
    c.Start();
    ASSERT_TRUE(c.Running());
    TAudioSettingsRec second = fixture::monitorSettings(5);
    second.Flag = 1;
    c.SetAudioConfig(second);
    // Still the first configuration, although Flag came through from the second.
    EXPECT_EQ(c.AudioSettings(), first);
    EXPECT_TRUE(c.DisplayAllowed());
    c.Stop();
    EXPECT_FALSE(c.Running());
    // The same configuration, set again after Stop, is now taken whole.
    c.SetAudioConfig(second);
    EXPECT_EQ(c.AudioSettings(), second);
}

// Monitor, Record and Play load the library when the container is made and release it at Stop; the
// capture and receiver modes never load it. An empty log filter shows the loads gave no message.
TEST_F(Container, OnlyTheModesThatFilterAndDrawLoadTheLibrary)
{
    for (TAudioMode mode : {TAudioMode::Monitor, TAudioMode::Record, TAudioMode::Play}) {
        TK4AudioContainer c(mode, sound.in, sound.out, TAudioSource::Automatic);
        // Streaming the mode names which pass of the loop failed.
        EXPECT_TRUE(c.Dsx().Loaded()) << int(mode);
        EXPECT_NE(c.Dsx().nspdbFir, nullptr);
        EXPECT_NE(c.Dsx().nspsRealFftNip, nullptr);
        c.Start();
        c.Stop();
        EXPECT_FALSE(c.Dsx().Loaded()) << "let go at Stop";
        EXPECT_EQ(c.Dsx().nspdbFir, nullptr);
    }
    for (TAudioMode mode : {TAudioMode::ServerCapture, TAudioMode::ReceiverPlayback}) {
        TK4AudioContainer c(mode, sound.in, sound.out, TAudioSource::Automatic);
        EXPECT_FALSE(c.Dsx().Loaded()) << int(mode);
    }
    EXPECT_TRUE(log.lines().filter("kivo4dsx").isEmpty());
}

// A second container made before the first is freed still has a usable library after the first
// container stops and is destroyed.
TEST_F(Container, ThePipelineMadeBeforeTheOldOneIsFreedKeepsTheLibrary)
{
    auto old = std::make_unique<TK4AudioContainer>(TAudioMode::Monitor, sound.in, sound.out, TAudioSource::Automatic);
    TK4AudioContainer next(TAudioMode::Record, sound.in, sound.out, TAudioSource::Automatic);
    old->Start();
    old->Stop();
    old.reset();
    ASSERT_TRUE(next.Dsx().Loaded());
    double taps[50];
    // Designing a 50-tap band-pass filter shows the function pointer still works after the other
    // container let go.
    EXPECT_EQ(next.Dsx().nspdFirBandpass(0.1, 0.2, taps, 50, NSP_WinHamming, 1), NSP_StsOk) << "still there";
}

// With only the test's home folder searched the library is not found; both containers still open
// capture and playback, and the message appears once for the two.
TEST_F(Container, AMissingLibraryIsToldOnceAndAudioGoesOn)
{
    setSignalLibraryFolders(QStringList {kivo::test::homeFolder()});
    for (int i = 0; i < 2; ++i) {
        TK4AudioContainer c(TAudioMode::Monitor, sound.in, sound.out, TAudioSource::Automatic);
        EXPECT_FALSE(c.Dsx().Loaded());
        EXPECT_EQ(c.Dsx().nspdFirBandpass, nullptr);
        c.SetAudioConfig(fixture::monitorSettings());
        c.Start();
        EXPECT_TRUE(c.Stages().Capture->IsOpen());
        EXPECT_TRUE(c.Stages().Playback->IsOpen());
        c.Stop();
    }
    const QStringList told = log.lines().filter("kivo4dsx");
    // One line for two containers: the message is not repeated for each.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Signal processing library kivo4dsx not loaded, audio runs without filters"));
}

// Where HandleBuffer sends an outside buffer depends on the mode.
TEST_F(Container, BuffersFromOutsideGoWhereTheModeSays)
{
    const char data[] = "abcdef";
    // Mode 3: every buffer to OnBuffer.
    {
        TK4AudioContainer c(TAudioMode::ServerCapture, sound.in, sound.out, TAudioSource::Automatic);
        QList<QByteArray> got;
        c.OnBuffer = [&](TK4AudioBase*, const char* b, int n) { got << QByteArray(b, n); };
        c.HandleBuffer(nullptr, data, 6);
        // A buffer of zero bytes is not passed on.
        c.HandleBuffer(nullptr, data, 0);
        EXPECT_EQ(got, QList<QByteArray> {"abcdef"});
    }
    // Mode 4: to the receiving pass-through, a copy of its own.
    {
        TK4AudioContainer c(TAudioMode::ReceiverPlayback, sound.in, sound.out, TAudioSource::Automatic);
        // Without a receiving pass-through the buffer is dropped rather than kept for later.
        c.HandleBuffer(nullptr, data, 6); // none yet: dropped
        auto* sink = new RecordingSink(&c);
        c.Stages().ReceiverPassThru.reset(sink);
        c.HandleBuffer(nullptr, data, 3);
        EXPECT_EQ(sink->got, QList<QByteArray> {"abc"});
    }
    // Modes 0 and 1: to the filter, and only from an external source.
    for (TAudioMode mode : {TAudioMode::Monitor, TAudioMode::Record}) {
        TK4AudioContainer c(mode, sound.in, sound.out, TAudioSource::Automatic);
        auto* sink = new RecordingSink(&c);
        c.Stages().Filter.reset(sink);
        c.HandleBuffer(nullptr, data, 6);
        // Without an external source, Monitor and Record take their input from the capture device
        // and ignore outside buffers.
        EXPECT_TRUE(sink->got.isEmpty()) << "the capture device is the source";
        c.SetExternalSource(true);
        c.HandleBuffer(nullptr, data, 6);
        EXPECT_EQ(sink->got.size(), 1);
    }
    // Mode 2 plays a file: nothing from outside.
    TK4AudioContainer play(TAudioMode::Play, sound.in, sound.out, TAudioSource::Automatic);
    // Play has no outside input; the call only needs to return.
    play.HandleBuffer(nullptr, data, 6);
}

// DSP settings are stored without a filter and passed to a filter at once when one is present.
TEST_F(Container, TheDspSettingsReachTheFilterAtOnce)
{
    TK4AudioContainer c(TAudioMode::Monitor, sound.in, sound.out, TAudioSource::Automatic);
    TDSPSettingsRec s;
    s.BandPass = 1;
    c.SetDSPSettings(s); // no filter yet: kept
    auto* sink = new RecordingSink(&c);
    c.Stages().Filter.reset(sink);
    s.LmsOn = 1;
    c.SetDSPSettings(s);
    EXPECT_EQ(c.DSPSettings(), s);
    // A single entry shows that the settings given before the filter was placed were not replayed
    // when it was placed.
    ASSERT_EQ(sink->applied.size(), 1);
    EXPECT_EQ(sink->applied[0], s);
}

// monitorSettings(2) asks for two capture buffers of 2048 bytes each; three captured buffers must
// pass the filter and come out as three playback writes in order.
TEST_F(Container, MonitoringCarriesCaptureThroughTheFilterToPlayback)
{
    TK4AudioContainer c(TAudioMode::Monitor, sound.in, sound.out, TAudioSource::Automatic);
    c.SetAudioConfig(fixture::monitorSettings(2));
    auto* sink = new RecordingSink(&c);
    c.Stages().Filter.reset(sink);
    c.Start();
    wave::FakeWaveIn* in = sound.devices->lastIn();
    wave::FakeWaveOut* out = sound.devices->lastOut();
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->queued.size(), 2u) << "two capture buffers";
    EXPECT_EQ(in->queued.front()->data.size(), 2048);
    for (char fill : {'a', 'b', 'c'}) {
        // Waits until a capture buffer is queued again before delivering the next one, since only
        // queued buffers can be filled.
        ASSERT_TRUE(test::waitUntil([&] { return !in->queued.empty(); }));
        in->deliver(QByteArray(2048, fill));
    }
    ASSERT_TRUE(test::waitUntil([&] { return out->written.size() == 3; }));
    EXPECT_EQ(sink->got.size(), 3);
    EXPECT_EQ(out->written[0], QByteArray(2048, 'a'));
    EXPECT_EQ(out->written[2], QByteArray(2048, 'c'));

    c.Stop();
    // Counts every device still open on the fake backend.
    EXPECT_EQ(sound.devices->openCount(), 0) << "Stop closes both devices";
    EXPECT_FALSE(c.Running());
}

TEST_F(Container, WithoutAFilterCaptureGoesStraightToPlaybackAndAnExternalSourceOpensNoCapture)
{
    {
        TK4AudioContainer c(TAudioMode::Monitor, sound.in, sound.out, TAudioSource::Automatic);
        c.SetAudioConfig(fixture::monitorSettings(1));
        c.Start();
        wave::FakeWaveIn* in = sound.devices->lastIn();
        // Two captured buffers must come out as two playback writes.
        in->deliver(QByteArray(2048, 'x'));
        in->deliver(QByteArray(2048, 'y'));
        ASSERT_TRUE(test::waitUntil([&] { return sound.devices->lastOut()->written.size() == 2; }));
        c.Stop();
    }
    {
        TK4AudioContainer c(TAudioMode::Monitor, sound.in, sound.out, TAudioSource::Automatic);
        c.SetAudioConfig(fixture::monitorSettings(1));
        c.SetExternalSource(true);
        // Counted before Start so that only a capture device opened by this Start would change the
        // count.
        const int before = int(sound.devices->ins.size());
        c.Start();
        EXPECT_EQ(sound.devices->ins.size(), before) << "no capture device";
        EXPECT_TRUE(c.Stages().Playback->IsOpen());
        c.Stop();
    }
}

// Destroying a running container closes its devices and releases the capture buffer still queued.
TEST_F(Container, FreedWhileRunningItClosesEverything)
{
    std::weak_ptr<wave::WaveBuffer> inFlight;
    {
        TK4AudioContainer c(TAudioMode::Monitor, sound.in, sound.out, TAudioSource::Automatic);
        c.SetAudioConfig(fixture::monitorSettings(1));
        c.Start();
        inFlight = sound.devices->lastIn()->queued.front();
        sound.devices->lastIn()->deliver(QByteArray(2048, 'x'));
    }
    // Events still queued when the container went are handled first, so the checks see what
    // remains after them.
    QCoreApplication::processEvents();
    EXPECT_EQ(sound.devices->openCount(), 0);
    // An expired weak pointer shows no one still holds the buffer that was queued for capture.
    EXPECT_TRUE(inFlight.expired());
}

// The library's spectrum plans its FFTs with FFTW, which keeps a planner for them; FFTW is
// unloaded with the library, so the planner must be freed with the plans or it stays behind
// with nothing pointing at it.
TEST_F(Container, AnUnloadedLibraryLeavesNoMemoryOfItsSpectrumBehind)
{
    // Without the sanitizer's leak checker there is nothing to ask at the end.
    if (!kivo::test::kLeakCheckerBuilt)
        GTEST_SKIP() << "needs the leak checker of the sanitizer build";
    {
        TDsxLibrary dsx;
        ASSERT_TRUE(dsx.Load());
        ASSERT_NE(dsx.nspsRealFftNip, nullptr);
        // Order 8 is a 256-sample transform; a real FFT of 256 samples gives 256 / 2 + 1 = 129
        // complex values.
        constexpr int order = 8;
        float* in = dsx.nspsMalloc(1 << order);
        SCplx* out = dsx.nspcMalloc((1 << order) / 2 + 1);
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < (1 << order); ++i)
            in[i] = float(i % 16);
        EXPECT_EQ(dsx.nspsRealFftNip(in, out, order, NSP_Forw), NSP_StsOk);
        // The zero-frequency term is the sum of the samples: 16 groups of 120 give 1920.
        EXPECT_EQ(out[0].re, float((1 << order) / 16 * 120)) << "the sum of the samples";
        dsx.nspFree(in);
        dsx.nspFree(out);
    }
    // Asked after the library has left its scope and unloaded, so whatever FFTW kept would now
    // show as a leak.
    EXPECT_FALSE(kivo::test::leaksFound()) << "the leak report above says what was left";
}
