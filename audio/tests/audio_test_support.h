#pragma once

// What the audio tests share: the activity log's lines, fake sound devices and mixers put in
// place, and formats.

#include "audio/audio_records.h"
#include "audio/k4audio_base.h"
#include "platform/app/signal_library.h"
#include "platform/mixer/fake_mixer.h"
#include "platform/wave/fake_wave.h"
#include "platform/wave/wave_devices.h"
#include "shell/common/k4_errlog.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kivo::audio::fixture {

// A test whose pipelines find kivo4dsx in the build's program folder.
class WithKivo4dsx : public testing::Test {
protected:
    void SetUp() override { setSignalLibraryFolders(QStringList {kivo::test::programFolder()}); }
    void TearDown() override { setSignalLibraryFolders(std::nullopt); }
};

// The activity log's lines, without their times.
class LogLines {
public:
    LogLines()
        : log_(OpenActivityLog(kivo::test::homeFolder()))
    {
        log_->model().clear();
    }
    ~LogLines() { delete log_; }

    // The lines without their times; an error's class line has none.
    QStringList lines() const
    {
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d  "));
        QStringList out;
        for (QString line : log_->model().lines())
            out << line.remove(time);
        return out;
    }
    void clear() { log_->model().clear(); }

private:
    TfrmErrLog* log_;
};

// Records what a pipeline draws.
class FakeDisplay : public TK4AudioDisplay {
public:
    using TK4AudioDisplay::TK4AudioDisplay;
    QStringList calls;
    void SetPaintBox(TK4PaintBox*) override {}
    void SetTraceColour(const QColor&) override {}
    void SetBackground(const QColor&) override {}
    void SetBits(int) override {}
    void SetSampleRate(int) override {}
    void DrawScope(const char*, int count) override { calls << QStringLiteral("scope %1").arg(count); }
    void DrawSpectrum(const char*, int count, bool series) override
    {
        calls << QStringLiteral("%1 %2").arg(series ? "series" : "spectrum").arg(count);
    }
    void ClearPaintBox() override { calls << QStringLiteral("clear"); }
};

// A file in the test's own HOME.
inline QString homePath(const QString& name)
{
    return QDir(kivo::test::homeFolder()).filePath(name);
}

// One of the WAV files made for the tests (audio/codec/tests/make_wav_fixtures.sh).
inline QString wavFixture(const QString& name)
{
    return QStringLiteral(KIVO_WAV_FIXTURES "/") + name;
}

// PCM at a rate, mono, 8 or 16 bits.
inline TWaveFormatRec pcm(int rate = 11025, int bits = 16, int channels = 1)
{
    TWaveFormatRec f = TWaveFormatRec::defaultFormat();
    const int align = channels * bits / 8;
    auto put16 = [&](int at, int v) {
        f.Format[std::size_t(at)] = std::uint8_t(v & 0xFF);
        f.Format[std::size_t(at + 1)] = std::uint8_t((v >> 8) & 0xFF);
    };
    auto put32 = [&](int at, int v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, (v >> 16) & 0xFFFF);
    };
    put16(2, channels);
    put32(4, rate);
    put32(8, rate * align);
    put16(12, align);
    put16(14, bits);
    return f;
}

// Settings as the audio window makes them for monitoring.
inline TAudioSettingsRec monitorSettings(int bufferCount = 2)
{
    TAudioSettingsRec s;
    s.StreamFormat = pcm();
    s.PcmFormat = pcm();
    s.BufferSize = 2048;
    s.BufferCount = std::uint8_t(bufferCount);
    s.Flag = 1;
    return s;
}

// A fake sound backend with one capture and one playback device (numbers 0 and 1), and no
// mixer unless the test adds one.
struct FakeSound {
    std::shared_ptr<wave::FakeWaveSystem> devices = wave::FakeWaveSystem::install();
    std::shared_ptr<mixer::FakeMixerSystem> mixers = mixer::FakeMixerSystem::install();
    int in = -1;
    int out = -1;

    FakeSound()
    {
        devices->list = {{"card-in", "Card in", "card", true, false}, {"card-out", "Card out", "card", false, true}};
        in = wave::waveDeviceNumber("card-in");
        out = wave::waveDeviceNumber("card-out");
    }
    ~FakeSound()
    {
        wave::setWaveSystem(nullptr);
        mixer::setMixerSystem(nullptr);
    }
};

} // namespace kivo::audio::fixture
