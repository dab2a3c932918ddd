#pragma once

// What the audio tests share: the activity log's lines, fake sound devices and mixers put in
// place, and formats.

#include "audio/audio_records.h"
#include "platform/mixer/fake_mixer.h"
#include "platform/wave/fake_wave.h"
#include "platform/wave/wave_devices.h"
#include "shell/common/k4_errlog.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

namespace kivo::audio::fixture {

// The activity log's lines, without their times.
class LogLines {
public:
    LogLines()
        : log_(OpenActivityLog(kivo::test::homeFolder()))
    {
        log_->model().clear();
    }
    ~LogLines() { delete log_; }

    QStringList lines() const
    {
        QStringList out;
        for (const QString& line : log_->model().lines())
            out << line.mid(14);
        return out;
    }
    void clear() { log_->model().clear(); }

private:
    TfrmErrLog* log_;
};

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
