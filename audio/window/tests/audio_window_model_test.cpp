// The audio window's decisions without its widgets: the stored values and their defaults, the
// settings of each pipeline, the band-pass sliders, the DSP commands, the tuning mute over a
// mixer's lines, and the status texts.

#include "audio/window/audio_window_model.h"

#include "platform/registry/registry.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <map>

using namespace kivo;
using namespace kivo::audio;

namespace {

// The Audio key itself, for checking the bytes exactly as the settings code stored them.
registry::RegKey audioKey()
{
    return *registry::Registry::currentUser().openKey(settings_keys::kAudio, true);
}

// It differs from the default format, so reading it back proves the stored format was parsed
// rather than defaulted.
TWaveFormatRec alaw8k()
{
    TWaveFormatRec f = TWaveFormatRec::defaultFormat();
    f.Format[0] = 6; // A-law
    f.Format[4] = 0x40;
    f.Format[5] = 0x1F; // 8000 Hz
    f.Size = 18;
    return f;
}

} // namespace

// With nothing stored, each field equals its initializer, and the description is the default
// format's text.
TEST(AudioWindowSettings, AbsentValuesTakeTheirDefaults)
{
    const TAudioWindowSettings s = TAudioWindowSettings::Read();
    EXPECT_EQ(s.Dsp, TDSPSettingsRec {});
    EXPECT_EQ(s.VolumeLine, 3);
    EXPECT_EQ(s.GraphSource, 3);
    EXPECT_EQ(s.GraphType, 1);
    EXPECT_FALSE(s.ShowSmallControls);
    EXPECT_EQ(s.SmallControlsLocation, QPoint(0, 0));
    EXPECT_EQ(s.RecordingFormat, TWaveFormatRec::defaultFormat());
    EXPECT_EQ(s.RecordingFormatDesc, "PCM 11.025 kHz, 16 Bit, Mono");
    EXPECT_EQ(s.WaveInId, 0);
    EXPECT_EQ(s.WaveOutId, 0);
    EXPECT_EQ(s.Source, TAudioSource::Automatic) << "no value: no source kind";
    EXPECT_FALSE(s.RemoteReceiverBuffers.has_value());
}

TEST(AudioWindowSettings, WhatTheWindowWritesIsReadBackWithTheOtherWindowsValues)
{
    // Each value set differs from its default (VolumeLine 3 to 4, GraphSource 3 to 1, GraphType 1
    // to 0), so a value read back cannot be the default by chance.
    TAudioWindowSettings s;
    s.Dsp.BandPass = 1;
    s.Dsp.Enabled = 1;
    s.Dsp.LowCut = 300;
    s.Dsp.HighCut = 2800;
    s.Dsp.Depth = 7;
    s.Dsp.Level = 20;
    s.VolumeLine = 4;
    s.GraphSource = 1;
    s.GraphType = 0;
    s.ShowSmallControls = true;
    s.Write();
    // Write leaves the location out, so it is stored through its own call.
    TAudioWindowSettings::WriteSmallControlsLocation(QPoint(-40, 700));
    // These are stored by other settings functions; Read gathers them together with the window's
    // values.
    SetRecordingFormat(alaw8k().toBytes(), QStringLiteral("A-Law 8.000 kHz, 8 Bit, Mono"));
    SetAudioFolder(QStringLiteral("/srv/audio"));
    SetWaveInID(3);
    SetWaveOutID(5);
    // Source 2 is read back as Auxiliary.
    SetAudioSource(2);
    SetRemoteReceiverBuffers(6);

    const TAudioWindowSettings r = TAudioWindowSettings::Read();
    EXPECT_EQ(r.Dsp, s.Dsp);
    EXPECT_EQ(r.VolumeLine, 4);
    EXPECT_EQ(r.GraphSource, 1);
    EXPECT_EQ(r.GraphType, 0);
    EXPECT_TRUE(r.ShowSmallControls);
    EXPECT_EQ(r.SmallControlsLocation, QPoint(-40, 700));
    EXPECT_EQ(r.RecordingFormat, alaw8k());
    EXPECT_EQ(r.RecordingFormatDesc, "A-Law 8.000 kHz, 8 Bit, Mono");
    EXPECT_EQ(r.AudioFolder, "/srv/audio");
    EXPECT_EQ(r.WaveInId, 3);
    EXPECT_EQ(r.WaveOutId, 5);
    EXPECT_EQ(r.Source, TAudioSource::Auxiliary);
    EXPECT_EQ(r.RemoteReceiverBuffers, 6);

    // The location is two little-endian 32-bit numbers.
    EXPECT_EQ(audioKey().readBinary("Small Controls Location", 8).toHex(), "d8ffffffbc020000");
    // Asking for 40 bytes returns the 20 that were stored, the DSP record's own size.
    EXPECT_EQ(audioKey().readBinary("Current Filter", 40).size(), 20);
}

TEST(AudioWindowSettings, ValuesOutOfRangeOrOfAnotherSizeTakeTheirDefaults)
{
    // Each damaged value stands alone: 0 and 5 lie just outside 1 .. 4, 4 just above 3 and -1 just
    // below 0, the string "2" has the right number but the wrong type, 19 bytes are one short of
    // the DSP record, 4 bytes are half a location, and 7 is no source kind.
    const struct {
        const char* name;
        registry::Value value;
    } damaged[] = {
        {"Current Audio Control", registry::Value::fromInteger(0)},
        {"Current Audio Control", registry::Value::fromInteger(5)},
        {"Current Graph Source", registry::Value::fromInteger(4)},
        {"Current Graph Type", registry::Value::fromInteger(-1)},
        {"Current Graph Type", registry::Value::fromString("2")},
        {"Current Filter", registry::Value::fromBinary(QByteArray(19, '\1'))},
        {"Small Controls Location", registry::Value::fromBinary(QByteArray(4, '\1'))},
        {"Audio Source", registry::Value::fromInteger(7)},
    };
    const TAudioWindowSettings defaults;
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        // The key is emptied for each case, so an earlier damaged value cannot affect a later one.
        // The value is then set through the backend, which bypasses the typed writers.
        registry::Registry::currentUser().deleteKey(settings_keys::kAudio);
        registry::Registry::currentUser().backend().setValue(settings_keys::kAudio.names(), d.name, d.value);
        const TAudioWindowSettings r = TAudioWindowSettings::Read();
        // Every field is checked in every case, so one damaged value must not disturb the defaults
        // of the others.
        EXPECT_EQ(r.VolumeLine, defaults.VolumeLine);
        EXPECT_EQ(r.GraphSource, defaults.GraphSource);
        EXPECT_EQ(r.GraphType, defaults.GraphType);
        EXPECT_EQ(r.Dsp, defaults.Dsp);
        EXPECT_EQ(r.SmallControlsLocation, defaults.SmallControlsLocation);
        EXPECT_EQ(r.Source, TAudioSource::Automatic);
    }
}

TEST(AudioWindowPipelines, EachModeGetsItsSettings)
{
    const TWaveFormatRec pcm = TWaveFormatRec::defaultFormat();
    TRemoteAudio local;
    TRemoteAudio remote {true, alaw8k(), 6};
    TRemoteAudio remoteWithoutBuffers {true, alaw8k(), std::nullopt};
    // Buffers are given but On is false; the expected count stays 2.
    TRemoteAudio localWithBuffers {false, alaw8k(), 6};
    const struct {
        const char* name;
        TAudioSettingsRec settings;
        TWaveFormatRec stream;
        TWaveFormatRec file;
        // The file column is the PcmFormat expected; buffer size 2048 and Flag 1 are the same for
        // every mode.
        int buffers;
    } cases[] = {
        {"monitor", MonitorSettings(local), pcm, pcm, 2},
        {"monitor, remote", MonitorSettings(remote), alaw8k(), pcm, 6},
        {"monitor, remote, no buffer value", MonitorSettings(remoteWithoutBuffers), alaw8k(), pcm, 2},
        {"monitor, buffers only count for remote audio", MonitorSettings(localWithBuffers), pcm, pcm, 2},
        {"monitor, a buffer count above a byte", MonitorSettings(TRemoteAudio {true, pcm, 1000}), pcm, pcm, 255},
        {"record", RecordSettings(local, alaw8k()), pcm, alaw8k(), 2},
        {"record, remote", RecordSettings(remote, pcm), alaw8k(), pcm, 2},
        {"play", PlaySettings(), pcm, pcm, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.settings.StreamFormat, c.stream);
        EXPECT_EQ(c.settings.PcmFormat, c.file);
        EXPECT_EQ(c.settings.BufferSize, 2048);
        EXPECT_EQ(c.settings.BufferCount, c.buffers);
        EXPECT_EQ(c.settings.Flag, 1);
    }
}

TEST(AudioWindowBandPass, TheCutsKeepTenHertzApart)
{
    const struct {
        int low, high, keptLow, keptHigh;
    } cases[] = {
        {5000, 3000, 2990, 5010}, // the low cut moved above the high cut, or the high below the low
        {2990, 3000, 2990, 3000}, // exactly apart: both stay
        {2995, 3000, 2990, 3005},
        {10, 100, 10, 100},       // the ends of both sliders
        {300, 2800, 300, 2800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " " << c.high);
        // Each function takes the pair in its own order: the moving cut first and the other cut
        // second.
        EXPECT_EQ(KeepLowCutBelow(c.low, c.high), c.keptLow);
        EXPECT_EQ(KeepHighCutAbove(c.high, c.low), c.keptHigh);
    }
}

TEST(AudioWindowDsp, CommandsSetTheFilterAndEnabledFollowsIt)
{
    // Depth 3 and level 40 differ from the sliders' 8 and 25, so each row shows which source was
    // used.
    TDSPSettingsRec start;
    start.Depth = 3;
    start.Level = 40;
    const TDspSliders sliders {8, 25, 400, 2600};
    struct Case {
        const char* name;
        TDSPSettingsRec before;
        TDspCommand command;
        std::optional<TDspSliders> sliders;
        int enabled, bandPass, lmsOn, lmsMode, depth, level;
        float low, high;
    };
    // These start states show that Off keeps the band-pass and BandPassOff keeps the noise
    // reduction.
    TDSPSettingsRec noise = start;
    noise.LmsOn = 1;
    noise.LmsMode = 1;
    TDSPSettingsRec bandPass = start;
    bandPass.BandPass = 1;
    // The cuts 50 and 5500 in the rows where they are untouched are those of the default record,
    // since no case before sets them.
    const Case cases[] = {
        {"noise reduction from the sliders", start, TDspCommand::Noise, sliders, 1, 0, 1, 1, 8, 25, 50, 5500},
        {"noise reduction, small display", start, TDspCommand::Noise, std::nullopt, 1, 0, 1, 1, 3, 40, 50, 5500},
        {"notch", start, TDspCommand::Notch, sliders, 1, 0, 1, 2, 3, 40, 50, 5500},
        {"off", noise, TDspCommand::Off, sliders, 0, 0, 0, 0, 3, 40, 50, 5500},
        {"off keeps the band-pass", bandPass, TDspCommand::Off, sliders, 1, 1, 0, 0, 3, 40, 50, 5500},
        {"band-pass on from the sliders", start, TDspCommand::BandPassOn, sliders, 1, 1, 0, 0, 3, 40, 400, 2600},
        {"band-pass on, small display", start, TDspCommand::BandPassOn, std::nullopt, 1, 1, 0, 0, 3, 40, 50, 5500},
        {"band-pass off keeps the noise reduction", noise, TDspCommand::BandPassOff, sliders, 1, 0, 1, 1, 3, 40, 50, 5500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDSPSettingsRec r = ApplyDspCommand(c.before, c.command, c.sliders);
        EXPECT_EQ(r.Enabled, c.enabled);
        EXPECT_EQ(r.BandPass, c.bandPass);
        EXPECT_EQ(r.LmsOn, c.lmsOn);
        EXPECT_EQ(r.LmsMode, c.lmsMode);
        EXPECT_EQ(r.Depth, c.depth);
        EXPECT_EQ(r.Level, c.level);
        EXPECT_EQ(r.LowCut, c.low);
        EXPECT_EQ(r.HighCut, c.high);
    }
}

namespace {

// Mute states of lines 1 and 2, with every change written down.
class Lines : public TMuteLines {
public:
    std::map<int, int> mute;
    QStringList changes;
    int GetMute(int line) const override { return mute.at(line); }
    void SetMute(int line, int value) override
    {
        mute[line] = value;
        // Each change is logged as "line=value", so the order of the calls and their number can be
        // checked.
        changes << QStringLiteral("%1=%2").arg(line).arg(value);
    }
};

} // namespace

TEST(AudioWindowTuningMute, TheReceiverIsHeardDirectlyWhileTunedThenBothLinesAreAsBefore)
{
    const struct {
        int monitor, waveOut;
        // Only lines not already in the tuned state appear; with monitor 0 and wave-out 1 nothing
        // changes at the start.
        QStringList changesOnStart;
    } cases[] = {
        {1, 0, {"1=0", "2=1"}}, // the usual: monitor path muted while the pipeline runs
        {0, 0, {"2=1"}},
        {1, 1, {"1=0"}},
        {0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "monitor " << c.monitor << " wave-out " << c.waveOut);
        Lines lines;
        lines.mute = {{1, c.monitor}, {2, c.waveOut}};
        TTuningMute t;
        t.Set(true, lines);
        EXPECT_TRUE(t.Active());
        EXPECT_EQ(lines.changes, c.changesOnStart);
        EXPECT_EQ(lines.mute[1], 0);
        EXPECT_EQ(lines.mute[2], 1);
        // Six ticks leave a hold of 1; the seventh ends the mute and restores both lines.
        for (int tick = 1; tick < TTuningMute::kHoldTicks; ++tick)
            t.Tick(lines);
        EXPECT_TRUE(t.Active()) << "six ticks after the tuning";
        t.Tick(lines);
        EXPECT_FALSE(t.Active());
        EXPECT_EQ(lines.mute[1], c.monitor);
        EXPECT_EQ(lines.mute[2], c.waveOut);
        // After the mute has ended, neither another Tick nor End may log a change.
        const qsizetype after = lines.changes.size();
        t.Tick(lines);
        t.End(lines);
        EXPECT_EQ(lines.changes.size(), after) << "nothing more once it ended";
    }
}

TEST(AudioWindowTuningMute, AnotherTuningOnlyHoldsItLongerAndOffEndsItAtOnce)
{
    Lines lines;
    lines.mute = {{1, 1}, {2, 0}};
    TTuningMute t;
    t.Set(true, lines);
    // Five ticks leave a hold of 2, and the second Set puts it back to 7.
    for (int tick = 0; tick < 5; ++tick)
        t.Tick(lines);
    // The log is cleared so that only what the second Set does is checked.
    lines.changes.clear();
    t.Set(true, lines);
    EXPECT_TRUE(lines.changes.isEmpty()) << "the saved states are not taken again from the muted lines";
    EXPECT_EQ(t.Hold(), TTuningMute::kHoldTicks);
    // Without the restart, 5 + 6 = 11 ticks would have ended the mute long before.
    for (int tick = 1; tick < TTuningMute::kHoldTicks; ++tick)
        t.Tick(lines);
    EXPECT_TRUE(t.Active());
    // Off ends the mute at once, with the hold still running, and brings back monitor 1 and
    // wave-out 0.
    t.Set(false, lines);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(lines.mute[1], 1);
    EXPECT_EQ(lines.mute[2], 0);
}

TEST(AudioWindowTexts, ElapsedTimeAndTheSuggestedRecordingName)
{
    const struct {
        qint64 ms;
        QChar separator;
        const char* text;
    } cases[] = {
        {0, u':', "0:00:00"},
        {999, u':', "0:00:00"},
        {61'000, u':', "0:01:01"},
        {3'599'000, u'.', "0.59.59"},
        {36'000'000 + 62'000, u'.', "10.01.02"},
        {-5'000, u':', "0:00:00"},
    };
    // -5000 ms is clamped to 0; 3 599 000 ms is 0 h, 59 min and 59 s.
    for (const auto& c : cases)
        EXPECT_EQ(ElapsedText(c.ms, c.separator), c.text) << c.ms;
    // Single-digit month, day, hour, minute and second come out zero-padded.
    EXPECT_EQ(DefaultRecordingName(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 4))), "20260309070504");
}
