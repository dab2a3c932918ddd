/*
 * Reads and writes the audio window's own values under the Audio key and gathers the values other
 * settings functions keep, builds the settings record of each pipeline, applies the DSP commands
 * and keeps the band-pass cuts apart. Read opens the key read-only and takes each value through
 * readNumber or readBytes, so a missing, mistyped or out-of-range value keeps the field's
 * initializer. The recording format, folders, device ids, source and remote buffers come from
 * their own getters afterwards, whether or not the key opened. TTuningMute is driven in order by
 * Set, then Tick at each timer tick, then End. These three share the active flag, the hold count
 * and the two saved mute states.
 */
#include "audio/window/audio_window_model.h"

#include "platform/records/le_codec.h"
#include "platform/registry/registry.h"
#include "core/kivo4_settings.h"

#include <QDateTime>

#include <algorithm>
#include <climits>

namespace kivo::audio {

namespace {

using registry::RegKey;
using registry::RegistryError;
using registry::ValueType;

// Read, Write and WriteSmallControlsLocation all use these names, so a renamed constant changes
// what is written and what is read back alike.
const QString kCurrentFilter = QStringLiteral("Current Filter");
const QString kCurrentAudioControl = QStringLiteral("Current Audio Control");
const QString kCurrentGraphSource = QStringLiteral("Current Graph Source");
const QString kCurrentGraphType = QStringLiteral("Current Graph Type");
const QString kShowSmallControls = QStringLiteral("Show Small Controls");
const QString kSmallControlsLocation = QStringLiteral("Small Controls Location");

// A number of the key within a range; the default otherwise.
int readNumber(const RegKey& key, const QString& name, int low, int high, int fallback)
{
    // A value of another type, such as the string "2", gives the fallback without being read.
    if (key.valueType(name) != ValueType::Integer)
        return fallback;
    const int value = key.readInteger(name);
    // Both ends are inclusive: with 1 .. 4, the values 0 and 5 give the fallback and 4 is kept.
    return value >= low && value <= high ? value : fallback;
}

QByteArray readBytes(const RegKey& key, const QString& name, int size)
{
    // An empty array stands for a missing or mis-sized value; the location below only accepts
    // exactly 8 bytes.
    if (key.valueType(name) != ValueType::Binary || key.dataSize(name) != size)
        return {};
    return key.readBinary(name, size);
}

} // namespace

TAudioWindowSettings TAudioWindowSettings::Read()
{
    TAudioWindowSettings s;
    // Without the key every window value keeps its default, but the values of the other getters
    // below are still read.
    if (const auto key = registry::Registry::currentUser().openKeyReadOnly(settings_keys::kAudio)) {
        if (const auto dsp = TDSPSettingsRec::fromBytes(readBytes(*key, kCurrentFilter, TDSPSettingsRec::kSize)))
            s.Dsp = *dsp;
        // The field itself is the fallback, so "Current Audio Control" holding 5 leaves VolumeLine
        // at its initializer, 3.
        s.VolumeLine = readNumber(*key, kCurrentAudioControl, 1, 4, s.VolumeLine);
        s.GraphSource = readNumber(*key, kCurrentGraphSource, 1, 3, s.GraphSource);
        s.GraphType = readNumber(*key, kCurrentGraphType, 0, 3, s.GraphType);
        // The full int range accepts any integer and non-zero means shown; a value of another type
        // gives 0, so false.
        s.ShowSmallControls = readNumber(*key, kShowSmallControls, INT_MIN, INT_MAX, 0) != 0;
        const QByteArray at = readBytes(*key, kSmallControlsLocation, 8);
        if (at.size() == 8) {
            records::RecordReader r(at);
            // x is read into its own variable first because the order in which two constructor
            // arguments are evaluated is unspecified; this keeps the first 32-bit number as x.
            const std::int32_t left = r.i32();
            s.SmallControlsLocation = QPoint(left, r.i32());
        }
    }
    QByteArray format;
    QString description;
    // The format is only replaced when its bytes parse, and an empty description takes the default
    // text.
    if (GetRecordingFormat(format, description)) {
        if (const auto f = TWaveFormatRec::fromBytes(format)) {
            s.RecordingFormat = *f;
            s.RecordingFormatDesc = description.isEmpty() ? kDefaultWaveFormatDescription : description;
        }
    }
    s.AudioFolder = GetAudioFolder();
    s.MostRecentRecording = GetMostRecentRecording();
    GetWaveInID(s.WaveInId);
    GetWaveOutID(s.WaveOutId);
    int source = 0;
    // Only 1 .. 3 become a source kind (2 is Auxiliary); 7 or any other number leaves Automatic.
    if (GetAudioSource(source) && source >= 1 && source <= 3)
        s.Source = TAudioSource(source);
    int buffers = 0;
    // The optional stays empty when the getter reports no value.
    if (GetRemoteReceiverBuffers(buffers))
        s.RemoteReceiverBuffers = buffers;
    return s;
}

void TAudioWindowSettings::Write() const
{
    auto key = registry::Registry::currentUser().openKey(settings_keys::kAudio, true);
    key->writeBinary(kCurrentFilter, Dsp.toBytes());
    key->writeInteger(kCurrentAudioControl, VolumeLine);
    key->writeInteger(kCurrentGraphSource, GraphSource);
    key->writeInteger(kCurrentGraphType, GraphType);
    // Read takes this back through readNumber, which needs an integer value, so non-zero is read
    // as true.
    key->writeBool(kShowSmallControls, ShowSmallControls);
}

void TAudioWindowSettings::WriteSmallControlsLocation(QPoint at)
{
    // x then y as 32-bit numbers: (-40, 700) is stored as d8ffffff bc020000.
    records::RecordWriter w(8);
    w.i32(at.x());
    w.i32(at.y());
    registry::Registry::currentUser().openKey(settings_keys::kAudio, true)->writeBinary(kSmallControlsLocation, w.finish());
}

QString SourceInputName(TAudioSource source)
{
    switch (source) {
    case TAudioSource::Line: return QStringLiteral("Line In");
    case TAudioSource::Auxiliary: return QStringLiteral("Aux In");
    case TAudioSource::Microphone: return QStringLiteral("Mic In");
    // Automatic and any other value have no line name.
    default: return {};
    }
}

QString SourceOutputName(TAudioSource source)
{
    switch (source) {
    case TAudioSource::Line: return QStringLiteral("Line Out");
    case TAudioSource::Auxiliary: return QStringLiteral("Aux Out");
    case TAudioSource::Microphone: return QStringLiteral("Mic Out");
    default: return {};
    }
}

namespace {

// Every pipeline starts from these values; only MonitorSettings changes the buffer count and only
// RecordSettings the PCM format.
TAudioSettingsRec baseSettings(const TWaveFormatRec& stream)
{
    TAudioSettingsRec s;
    s.StreamFormat = stream;
    s.PcmFormat = TWaveFormatRec::defaultFormat();
    s.BufferSize = 2048;
    s.BufferCount = 2;
    s.Flag = 1;
    return s;
}

} // namespace

TAudioSettingsRec MonitorSettings(const TRemoteAudio& remote)
{
    // The remote format is used only while On; otherwise the stream is the default format.
    TAudioSettingsRec s = baseSettings(remote.On ? remote.Format : TWaveFormatRec::defaultFormat());
    if (remote.On && remote.Buffers)
        s.BufferCount = std::uint8_t(std::clamp(*remote.Buffers, 1, 255));
    return s;
}

TAudioSettingsRec RecordSettings(const TRemoteAudio& remote, const TWaveFormatRec& recordingFormat)
{
    TAudioSettingsRec s = baseSettings(remote.On ? remote.Format : TWaveFormatRec::defaultFormat());
    s.PcmFormat = recordingFormat;
    return s;
}

TAudioSettingsRec PlaySettings()
{
    return baseSettings(TWaveFormatRec::defaultFormat());
}

int KeepLowCutBelow(int low, int high)
{
    // Low 5000 and high 3000 give min(5000, 2990) = 2990; low 2990 stays as it is.
    return std::min(low, high - kBandPassGap);
}

int KeepHighCutAbove(int high, int low)
{
    // High 3000 and low 5000 give max(3000, 5010) = 5010.
    return std::max(high, low + kBandPassGap);
}

TDSPSettingsRec WithEnabled(TDSPSettingsRec dsp)
{
    // Because Enabled is recomputed from both filters, turning one off leaves it 1 while the other
    // is still on.
    dsp.Enabled = (dsp.BandPass != 0 || dsp.LmsOn != 0) ? 1 : 0;
    return dsp;
}

TDSPSettingsRec ApplyDspCommand(TDSPSettingsRec dsp, TDspCommand command, const std::optional<TDspSliders>& sliders)
{
    switch (command) {
    // Off leaves the band-pass as it is.
    case TDspCommand::Off:
        dsp.LmsOn = 0;
        dsp.LmsMode = 0;
        break;
    case TDspCommand::Noise:
        dsp.LmsOn = 1;
        dsp.LmsMode = 1;
        // Without sliders (the small display) the previous depth and level stay.
        if (sliders) {
            dsp.Depth = sliders->Depth;
            dsp.Level = sliders->Level;
        }
        break;
    case TDspCommand::Notch:
        dsp.LmsOn = 1;
        dsp.LmsMode = 2;
        break;
    case TDspCommand::BandPassOff:
        dsp.BandPass = 0;
        break;
    case TDspCommand::BandPassOn:
        dsp.BandPass = 1;
        if (sliders) {
            dsp.LowCut = float(sliders->LowCut);
            dsp.HighCut = float(sliders->HighCut);
        }
        break;
    }
    // Every command passes through WithEnabled, so Enabled never disagrees with the filters after
    // a command.
    return WithEnabled(dsp);
}

void TTuningMute::Set(bool on, TMuteLines& lines)
{
    if (!on) {
        End(lines);
        return;
    }
    // The hold restarts even while active, so another tuning lengthens the mute; the saved states
    // are not taken again, because the lines are already muted by then.
    hold_ = kHoldTicks;
    if (active_)
        return;
    active_ = true;
    savedWaveOut_ = lines.GetMute(2);
    savedMonitor_ = lines.GetMute(1);
    // Only lines not already in the tuned state are changed: with monitor 0 and wave-out 1 there
    // is no SetMute call.
    if (savedMonitor_ == 1)
        lines.SetMute(1, 0);
    if (savedWaveOut_ != 1)
        lines.SetMute(2, 1);
}

void TTuningMute::Tick(TMuteLines& lines)
{
    if (!active_)
        return;
    // From 7, the seventh Tick after the last Set brings the hold to 0 and ends the mute.
    --hold_;
    if (hold_ < 1)
        End(lines);
}

void TTuningMute::End(TMuteLines& lines)
{
    // After the mute ends, further End or Tick calls change no line.
    if (!active_)
        return;
    active_ = false;
    hold_ = 0;
    // Both saved values are written back even when unchanged, wave-out first.
    lines.SetMute(2, savedWaveOut_);
    lines.SetMute(1, savedMonitor_);
}

QString ElapsedText(qint64 milliseconds, QChar separator)
{
    // Negative times count as 0, and integer division drops partial seconds, so 999 ms gives 0.
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    // Hours are unpadded; minutes and seconds take two digits. 36 062 000 ms is 36 062 s, that is
    // 10 h, 1 min and 2 s, so "10.01.02" with '.' as separator.
    return QStringLiteral("%1%2%3%2%4")
        .arg(seconds / 3600)
        .arg(separator)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString DefaultRecordingName(const QDateTime& now)
{
    // Fourteen zero-padded digits with a 24-hour hour.
    return now.toString(QStringLiteral("yyyyMMddhhmmss"));
}

} // namespace kivo::audio
