// Capture and playback through ALSA on devices backed by files, and on a real sound server.

#include "platform/mixer/mixer.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "platform/wave/wave_devices.h"

#include "tests/support/kivo_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kivo;
using namespace kivo::wave;

namespace {

constexpr int kBuffer = 2048;

QString path(const QString& name)
{
    return QDir(test::homeFolder()).filePath(name);
}

// A counting pattern: every 16-bit sample tells its own position.
QByteArray countingSamples(int count)
{
    QByteArray bytes(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        bytes[2 * i] = char(i & 0xFF);
        bytes[2 * i + 1] = char((i >> 8) & 0x7F);
    }
    return bytes;
}

QByteArray toneSamples(double hz, double seconds, int amplitude = 12000)
{
    const int count = int(11025 * seconds);
    QByteArray bytes(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const auto v = qint16(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / 11025)));
        bytes[2 * i] = char(v & 0xFF);
        bytes[2 * i + 1] = char((v >> 8) & 0xFF);
    }
    return bytes;
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

int numberOf(const QString& id)
{
    return waveDeviceNumber(id);
}

// What a device gave back, in order.
struct Returned {
    QList<WaveBufferPtr> buffers;
    QStringList problems;
    bool lost = false;

    WaveDeviceEvents events()
    {
        return {[this](const WaveBufferPtr& b) { buffers.append(b); },
                [this](const QString& text, bool isLost) {
                    problems << text;
                    lost = lost || isLost;
                }};
    }
};

WaveBufferPtr buffer(int size = kBuffer)
{
    auto b = std::make_shared<WaveBuffer>();
    b->data = QByteArray(size, '\0');
    return b;
}

// sox's idea of a WAV file: its rate, and the frequency of the tone in it.
struct SoxView {
    int rate = 0;
    double frequency = 0;
    double seconds = 0;
};

SoxView soxStat(const QString& file)
{
    SoxView v;
    QProcess p;
    p.start(QStringLiteral("sox"), {file, QStringLiteral("-n"), QStringLiteral("stat")});
    p.waitForFinished(10000);
    const QString text = QString::fromLocal8Bit(p.readAllStandardError());
    auto number = [&](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*([0-9.]+)"));
        return re.match(text).captured(1).toDouble();
    };
    v.frequency = number("Rough   frequency");
    v.seconds = number("Length \\(seconds\\)");
    QProcess info;
    info.start(QStringLiteral("soxi"), {QStringLiteral("-r"), file});
    info.waitForFinished(10000);
    v.rate = QString::fromLocal8Bit(info.readAllStandardOutput()).trimmed().toInt();
    return v;
}

} // namespace

TEST(AlsaWave, CaptureFromAFileDeviceArrivesWholeAndInOrder)
{
    const QByteArray pattern = countingSamples(11025);
    writeFile(path("in.raw"), pattern);
    test::writeAsoundrc({{"kivo_in", path("in.raw")}});
    const std::optional<WaveDeviceInfo> info = findWaveInDevice(numberOf("kivo_in"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->description, "Test device kivo_in");

    Returned got;
    QString error;
    auto device = openWaveIn(numberOf("kivo_in"), {}, got.events(), &error);
    ASSERT_NE(device, nullptr) << error.toStdString();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(device->addBuffer(buffer()));
    ASSERT_TRUE(device->start());
    EXPECT_TRUE(test::waitUntil([] { return test::soundThreadCount() == 1; }));

    // Two buffers go round, as the capture stage keeps them going.
    QByteArray captured;
    int taken = 0;
    while (captured.size() < 10 * kBuffer && test::waitUntil([&] { return got.buffers.size() > taken; })) {
        const WaveBufferPtr b = got.buffers[taken++];
        EXPECT_EQ(b->recorded, kBuffer);
        captured += b->data.left(b->recorded);
        device->addBuffer(b);
    }
    ASSERT_EQ(captured.size(), 10 * kBuffer);
    EXPECT_EQ(captured, pattern.left(captured.size()));
    EXPECT_TRUE(got.problems.isEmpty());

    // A reset gives back the buffers it held (the device may have filled one more meanwhile:
    // every buffer handed to it comes back, filled or not); then the device takes none.
    device->reset();
    ASSERT_TRUE(test::waitUntil([&] { return got.buffers.size() == taken + 2; }));
    EXPECT_FALSE(device->addBuffer(buffer()));
    device.reset();
    EXPECT_EQ(test::soundThreadCount(), 0) << "the worker ends with its device";
}

TEST(AlsaWave, ATonePlayedToAFileDeviceIsMeasuredBySox)
{
    test::writeAsoundrc({{"kivo_out", {}, path("out.wav")}});
    const QByteArray tone = toneSamples(1000, 1.0);
    Returned got;
    QString error;
    auto device = openWaveOut(numberOf("kivo_out"), {}, 0, got.events(), &error);
    ASSERT_NE(device, nullptr) << error.toStdString();
    std::weak_ptr<WaveBuffer> first;
    int written = 0;
    for (int at = 0; at < tone.size(); at += kBuffer) {
        auto b = buffer(int(std::min<qsizetype>(kBuffer, tone.size() - at)));
        b->data = tone.mid(at, b->data.size());
        if (!first.lock())
            first = b;
        ASSERT_TRUE(device->write(b));
        ++written;
    }
    ASSERT_TRUE(test::waitUntil([&] { return got.buffers.size() == written; }));
    for (int i = 0; i < written; ++i)
        EXPECT_EQ(got.buffers[i]->data, tone.mid(i * kBuffer, kBuffer)) << "in order, " << i;
    EXPECT_EQ(device->playedBytes(), tone.size());
    got.buffers.clear();
    device.reset();
    EXPECT_TRUE(first.expired()) << "no buffer is kept once played and handed back";

    const SoxView sox = soxStat(path("out.wav"));
    EXPECT_EQ(sox.rate, 11025);
    EXPECT_NEAR(sox.frequency, 1000, 30);
    EXPECT_NEAR(sox.seconds, 1.0, 0.1);
}

TEST(AlsaWave, ADeviceThatDoesNotOpenSaysWhy)
{
    test::writeAsoundrc({});
    QString error;
    EXPECT_EQ(waveSystem()->openIn("no_such_device", {}, {}, &error), nullptr);
    EXPECT_TRUE(error.startsWith("Cannot open sound device \"no_such_device\"")) << error.toStdString();
    test::writeAsoundrc({{"kivo_out", {}, path("out.wav")}});
    EXPECT_EQ(waveSystem()->openOut("kivo_out", {11025, 1, 24}, 0, {}, &error), nullptr) << "24 bits are not taken";
}

TEST(AlsaWave, DestroyedWithBuffersQueuedItLeavesNothingBehind)
{
    writeFile(path("in.raw"), countingSamples(50000));
    test::writeAsoundrc({{"kivo_in", path("in.raw")}, {"kivo_out", {}, path("out.wav")}});
    std::vector<std::weak_ptr<WaveBuffer>> handed;
    {
        Returned in, out;
        auto capture = waveSystem()->openIn("kivo_in", {}, in.events(), nullptr);
        auto playback = waveSystem()->openOut("kivo_out", {}, 0, out.events(), nullptr);
        ASSERT_TRUE(capture && playback);
        for (int i = 0; i < 4; ++i) {
            auto b = buffer();
            handed.push_back(b);
            capture->addBuffer(b);
            auto p = buffer(8192);
            handed.push_back(p);
            playback->write(p);
        }
        capture->start();
        // Gone before any completion is delivered.
    }
    QCoreApplication::processEvents();
    for (const auto& w : handed)
        EXPECT_TRUE(w.expired());
    EXPECT_EQ(test::soundThreadCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// With a sound server: PulseAudio owns the (null) card, as PipeWire or PulseAudio do on a desktop.

class SoundServerWave : public testing::Test {
protected:
    void SetUp() override
    {
        test::writeAsoundrc({});
        if (!server.start())
            GTEST_SKIP() << server.error().toStdString();
    }
    test::SoundServer server;
};

TEST_F(SoundServerWave, TheServersDefaultDeviceIsListedFirstAndPlaysInRealTime)
{
    const QList<NumberedWaveDevice> out = waveOutDevices();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.first().info.id, "default");
    EXPECT_EQ(out.first().number, 0) << "the first device a fresh user sees is number 0";
    EXPECT_TRUE(findWaveInDevice(-1));

    Returned got;
    QString error;
    auto device = openWaveOut(-1, {}, 0, got.events(), &error);
    ASSERT_NE(device, nullptr) << error.toStdString();
    const QByteArray tone = toneSamples(700, 1.0);
    QElapsedTimer clock;
    clock.start();
    int written = 0;
    for (int at = 0; at < tone.size(); at += kBuffer) {
        auto b = buffer();
        b->data = tone.mid(at, kBuffer);
        device->write(b);
        ++written;
    }
    ASSERT_TRUE(test::waitUntil([&] { return got.buffers.size() == written; }));
    EXPECT_GT(clock.elapsed(), 700) << "a buffer counts as done when it has been heard";
    EXPECT_GE(device->playedBytes(), tone.size() - kBuffer);
}

TEST_F(SoundServerWave, ServerGoneMidStreamIsReportedAndEveryBufferComesBack)
{
    Returned got;
    auto device = openWaveOut(-1, {}, 0, got.events(), nullptr);
    ASSERT_NE(device, nullptr);
    std::vector<std::weak_ptr<WaveBuffer>> handed;
    for (int i = 0; i < 30; ++i) { // about three seconds
        auto b = buffer();
        handed.push_back(b);
        device->write(b);
    }
    ASSERT_TRUE(test::waitUntil([&] { return got.buffers.size() >= 2; }));
    server.kill();
    ASSERT_TRUE(test::waitUntil([&] { return got.lost; })) << "lost reported; " << got.problems.join(" / ").toStdString() << " " << got.buffers.size();
    EXPECT_TRUE(test::waitUntil([&] { return got.buffers.size() == 30; }));
    EXPECT_TRUE(got.problems.last().contains("lost")) << got.problems.last().toStdString();
    EXPECT_FALSE(device->write(buffer())) << "a lost device takes nothing more";
    got.buffers.clear();
    device.reset();
    for (const auto& w : handed)
        EXPECT_TRUE(w.expired());
}

TEST_F(SoundServerWave, AFileDevicePacedByTheServerCapturesInRealTime)
{
    const QByteArray pattern = countingSamples(11025);
    writeFile(path("in.raw"), pattern);
    test::writeAsoundrc({{"kivo_paced", path("in.raw"), "/dev/null", false, "pulse"}});
    Returned got;
    auto device = waveSystem()->openIn("kivo_paced", {}, got.events(), nullptr);
    ASSERT_NE(device, nullptr);
    for (int i = 0; i < 5; ++i)
        device->addBuffer(buffer());
    QElapsedTimer clock;
    clock.start();
    device->start();
    ASSERT_TRUE(test::waitUntil([&] { return got.buffers.size() == 5; }));
    EXPECT_GT(clock.elapsed(), 5 * 93 - 150) << "five buffers of 93 ms";
    QByteArray captured;
    for (const auto& b : got.buffers)
        captured += b->data;
    EXPECT_EQ(captured, pattern.left(captured.size()));
}
