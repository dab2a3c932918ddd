// The capture and playback stages on the fake sound backend.

#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"

#include "audio/tests/audio_test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::audio;

namespace {

class WaveStages : public testing::Test {
protected:
    // A container that makes no pipeline of its own; the stages are made by the test.
    fixture::FakeSound sound;
    fixture::LogLines log;
    TK4AudioContainer container {TAudioMode::ServerCapture, sound.in, sound.out, TAudioSource::Automatic};

    void settle() { QCoreApplication::processEvents(); }
};

QByteArray bytes(int count, char fill)
{
    return QByteArray(count, fill);
}

using fixture::FakeDisplay;

} // namespace

// ---------------------------------------------------------------------------------------------
// Capture

TEST_F(WaveStages, CaptureRecyclesItsBuffersAndHandsOnCopies)
{
    TK4AudioIn in(&container);
    in.SetBufferCount(2);
    in.SetBufferSize(2048);
    in.SetFormat(fixture::pcm());
    QList<QByteArray> got;
    QList<const void*> addresses;
    in.OnData = [&](TK4AudioBase* sender, char* buffer, int count) {
        EXPECT_EQ(sender, &in);
        got << QByteArray(buffer, count);
        addresses << buffer;
        buffer[0] = 'X'; // the copy is the receiver's to change
    };
    in.Open();
    ASSERT_TRUE(in.IsOpen());
    wave::FakeWaveIn* device = sound.devices->lastIn();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->id, "card-in") << "the container's wave-in device";
    EXPECT_EQ(device->queued.size(), 2u);
    EXPECT_TRUE(device->started);
    EXPECT_NEAR(in.Latency(), 2 * 2048 / 22050.0, 1e-6);

    in.SetBufferCount(5);
    in.SetBufferSize(64);
    EXPECT_EQ(in.BufferCount(), 2) << "ignored while open";
    EXPECT_EQ(in.BufferSize(), 2048);

    ASSERT_TRUE(device->deliver(bytes(2048, 'a')));
    ASSERT_TRUE(device->deliver(bytes(1000, 'b'))) << "a short buffer as the device filled it";
    ASSERT_TRUE(test::waitUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0], bytes(2048, 'a'));
    EXPECT_EQ(got[1], bytes(1000, 'b'));
    EXPECT_EQ(device->queued.size(), 2u) << "both buffers are back in the device";
    EXPECT_EQ(device->queued.front()->recorded, 0);
    EXPECT_EQ(device->queued.front()->data, bytes(2048, '\0')) << "emptied before going back";
    ASSERT_TRUE(device->deliver(bytes(2048, 'c')));
    ASSERT_TRUE(test::waitUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got[2], bytes(2048, 'c')) << "the receiver's change did not reach the ring";
    EXPECT_EQ(in.BuffersAllocated(), 2);
}

TEST_F(WaveStages, ACompletionAfterCloseOnlyLetsTheBufferGo)
{
    TK4AudioIn in(&container);
    in.SetFormat(fixture::pcm());
    int calls = 0;
    in.OnData = [&](TK4AudioBase*, char*, int) { ++calls; };
    in.Open();
    wave::FakeWaveIn* device = sound.devices->lastIn();
    std::weak_ptr<wave::WaveBuffer> buffer = device->queued.front();
    ASSERT_TRUE(device->deliver(bytes(100, 'x'))); // posted, not yet delivered
    in.Close();
    EXPECT_FALSE(in.IsOpen());
    EXPECT_EQ(sound.devices->openCount(), 0) << "the device is closed";
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(buffer.expired());
    in.Close(); // closing twice is harmless
}

TEST_F(WaveStages, CaptureThatCannotOpenStaysClosedAndSaysWhy)
{
    sound.devices->refused = {"card-in"};
    TK4AudioIn in(&container);
    in.SetFormat(fixture::pcm());
    in.Open();
    EXPECT_FALSE(in.IsOpen());
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().last().contains("Cannot open sound device \"card-in\"")) << log.lines().last().toStdString();

    TK4AudioIn other(&container);
    other.SetFormat(TWaveFormatRec {}); // no format tag
    other.Open();
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(WaveStages, ADeviceLostMidStreamIsLoggedOnceAndNothingElseHappens)
{
    TK4AudioIn in(&container);
    in.SetFormat(fixture::pcm());
    int calls = 0;
    in.OnData = [&](TK4AudioBase*, char*, int) { ++calls; };
    in.Open();
    wave::FakeWaveIn* device = sound.devices->lastIn();
    device->fail("Audio In Overrun", false);
    device->fail("Audio In Overrun", false);
    device->fail("Sound device \"card-in\" lost", true);
    settle();
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.filter("Overrun").size(), 1) << "each kind of problem once";
    EXPECT_EQ(lines.filter("lost").size(), 1);
    EXPECT_EQ(calls, 0) << "the buffers that came back were empty";
    EXPECT_TRUE(in.IsOpen()) << "the pipeline goes on until it is closed";
    in.Close();
}

// ---------------------------------------------------------------------------------------------
// Playback

namespace {

class Playback : public WaveStages {
protected:
    void open(int depth)
    {
        out.SetQueueDepth(depth);
        out.SetFormat(fixture::pcm());
        out.Open();
        ASSERT_TRUE(out.IsOpen());
        device = sound.devices->lastOut();
        ASSERT_NE(device, nullptr);
    }
    void write(char fill, int count = 2048)
    {
        QByteArray b = bytes(count, fill);
        out.Write(nullptr, b.data(), count);
    }
    TK4AudioOut out {&container};
    wave::FakeWaveOut* device = nullptr;
};

} // namespace

TEST_F(Playback, CollectsTheQueueDepthThenWritesItAllAtOnce)
{
    open(2);
    EXPECT_EQ(device->id, "card-out");
    EXPECT_TRUE(log.lines().contains("Audio Out Open: 11.025 kHz, 16 Bit, Mono"));
    write('a');
    write('b');
    EXPECT_TRUE(device->written.isEmpty()) << "the first two are held";
    EXPECT_EQ(out.Pending(), 2);
    write('c');
    ASSERT_EQ(device->written.size(), 3) << "the third goes with them";
    EXPECT_EQ(device->written[0], bytes(2048, 'a'));
    EXPECT_EQ(device->written[2], bytes(2048, 'c'));
    EXPECT_EQ(out.Queued(), 3);
    EXPECT_EQ(out.Countdown(), 2);
    EXPECT_NEAR(out.Latency(), 2048 * 2 / 22050.0, 1e-6);
    write('d');
    write('e');
    EXPECT_EQ(device->written.size(), 3);
    write('f');
    EXPECT_EQ(device->written.size(), 6) << "and so on";
}

TEST_F(Playback, AtTheEndOfAStreamWhatIsHeldBackIsWritten)
{
    open(3);
    write('a');
    write('b');
    EXPECT_TRUE(device->written.isEmpty());
    out.Flush();
    ASSERT_EQ(device->written.size(), 2);
    EXPECT_EQ(device->written[1], bytes(2048, 'b'));
    EXPECT_EQ(out.Pending(), 0);
    EXPECT_EQ(out.Countdown(), 3) << "a new stream is held back again";
    write('c');
    EXPECT_EQ(device->written.size(), 2);
}

TEST_F(Playback, NothingEmptyAndNothingWhileFarBehind)
{
    open(3);
    out.Write(nullptr, nullptr, 0);
    QByteArray empty;
    out.Write(nullptr, empty.data(), 0);
    EXPECT_EQ(out.Pending(), 0) << "a zero-length buffer never reaches the device";

    for (char c : {'a', 'b', 'c', 'd'})
        write(c);
    ASSERT_EQ(out.Queued(), 4);
    for (char c : {'e', 'f', 'g', 'h'})
        write(c);
    ASSERT_EQ(out.Queued(), 8) << "the second round: 8 queued, more than depth + 2";
    for (char c : {'x', 'y', 'z'})
        write(c);
    EXPECT_EQ(out.Pending(), 0) << "dropped, neither queued nor held";
    EXPECT_EQ(device->written.size(), 8);

    // The device catches up: writing goes on.
    ASSERT_TRUE(device->play(4));
    ASSERT_TRUE(test::waitUntil([&] { return out.Queued() == 4; }));
    write('i');
    EXPECT_EQ(out.Pending(), 1);
}

TEST_F(Playback, CompletionsRaiseOnDoneAndFeedTheMonitor)
{
    open(2);
    QList<QByteArray> done;
    out.OnDone = [&](TK4AudioOut* sender, const QByteArray& played) {
        EXPECT_EQ(sender, &out);
        done << played;
    };
    for (char c : {'a', 'b', 'c'})
        write(c);
    ASSERT_TRUE(device->play(3));
    ASSERT_TRUE(test::waitUntil([&] { return done.size() == 3; }));
    EXPECT_EQ(done[1], bytes(2048, 'b'));
    EXPECT_EQ(out.Queued(), 0);
    EXPECT_EQ(out.TimingMonitor().Completions(), 3);
    EXPECT_NEAR(out.TimingMonitor().MeanBufferMs(), 2048 / 22.05, 0.01);
    EXPECT_EQ(out.PlayedBytes(), 3 * 2048);

    // After Close nothing more is raised, and the device is gone.
    for (char c : {'d', 'e', 'f'})
        write(c);
    device->play(3);
    out.Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(done.size(), 3);
    EXPECT_EQ(sound.devices->openCount(), 0);
}

TEST_F(Playback, DrawsWhatItWritesWhenTheGraphTapsTheOutput)
{
    auto* display = new FakeDisplay(&container);
    container.Stages().Painter.reset(display);
    container.SetAudioConfig(fixture::monitorSettings());
    container.SetGraphSource(3);
    container.SetGraphType(1);
    display->calls.clear();
    open(1);
    write('a', 100);
    write('b', 200);
    EXPECT_EQ(display->calls, (QStringList {"scope 100", "scope 200"}));

    display->calls.clear();
    container.SetGraphType(3);
    write('c', 300);
    write('d', 400);
    EXPECT_EQ(display->calls, (QStringList {"clear", "series 300", "series 400"}));

    display->calls.clear();
    TAudioSettingsRec noDisplay = fixture::monitorSettings();
    noDisplay.Flag = 0;
    container.SetAudioConfig(noDisplay);
    container.SetGraphType(2);
    write('e');
    write('f');
    EXPECT_EQ(display->calls, QStringList {"clear"}) << "no spectrum unless the display is allowed";

    display->calls.clear();
    container.SetGraphSource(1);
    container.SetGraphType(1);
    write('g');
    write('h');
    EXPECT_EQ(display->calls, (QStringList {"clear", "clear"})) << "the filter taps the other sources";
}

TEST_F(Playback, ALostDeviceTakesNothingAndKeepsNothing)
{
    open(1);
    write('a');
    write('b');
    ASSERT_EQ(out.Queued(), 2);
    device->fail("Sound device \"card-out\" lost", true);
    ASSERT_TRUE(test::waitUntil([&] { return out.Queued() == 0; }));
    write('c');
    write('d');
    EXPECT_EQ(out.Queued(), 0) << "the device takes nothing more";
    EXPECT_EQ(log.lines().filter("lost").size(), 1);
    EXPECT_TRUE(out.IsOpen());
}
