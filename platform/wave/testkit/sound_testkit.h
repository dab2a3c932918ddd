#pragma once

// Sound devices for tests on a computer without a sound card: ALSA devices backed by files,
// defined in the test's own HOME, and a real sound server (PulseAudio with a null sink, on a
// private socket) for what only a clocked device shows.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace kivo::test {

// How many device threads of the sound layer run now ("kivo-wave-in", "kivo-wave-out").
int soundThreadCount();

// An ALSA device of one's own, written to ~/.asoundrc of the test's HOME.
struct FileDevice {
    QString name;
    // Capture: the raw samples to read (the device gives them, then silence).
    QString input;
    // Playback: where what is played goes (a WAV file when `wav`, else raw samples).
    QString output = QStringLiteral("/dev/null");
    bool wav = true;
    // The device that paces it: "null" is not paced; "pulse" plays in real time (needs a
    // SoundServer).
    QString slave = QStringLiteral("null");
};

// Writes the devices to ~/.asoundrc, each with a hint so that the device list shows it. Call it
// before the process first asks ALSA for anything.
void writeAsoundrc(const QList<FileDevice>& devices);

// Runs sox with `args`; what it wrote (standard error, then standard output) in `output`.
// False when it fails or takes more than 30 s.
bool runSox(const QStringList& args, QString* output = nullptr);
// The RMS level, in dB of full scale, of the part of a sound file between two frequencies
// (sox's band-pass and statistics), over `seconds` from `fromSecond` when `seconds` is set;
// -180 when sox cannot read the file (its messages in `soxOutput`).
double bandLevelDb(const QString& file, int fromHz, int toHz, double fromSecond = 0, double seconds = 0,
                   QString* soxOutput = nullptr);

// A PulseAudio server with one null sink ("kivo_null", 11025 Hz) on a socket in the test's
// runtime folder. While it runs, PULSE_SERVER names it, so ALSA's "default" and "pulse"
// devices and mixers are its own. Start it before the process first asks ALSA for anything.
class SoundServer {
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // False (with the reason in error()) when pulseaudio is missing or does not come up.
    bool start();
    // Kills the server at once, as a device that goes away mid-stream.
    void kill();
    bool running() const;
    QString error() const { return error_; }

    // Runs pactl against the server; its standard output, or nothing when it failed.
    QString pactl(const QStringList& args) const;

private:
    QProcess process_;
    QString socket_;
    QString error_;
};

} // namespace kivo::test
