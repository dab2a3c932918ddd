#pragma once

// The radio server's own settings in the per-user tree: the audio it sends its clients
// (Software\Halvex\Kivo4\Audio: "Server Audio Format", "Server Wave In ID", ...) and how it
// serves them (Software\Halvex\Kivo4\Servers: "Stream Audio", "Use Password", "Password", ...),
// with the defaults a first start fills in.
//
// Devices are kept by their stable numbers (platform/wave/wave_devices.h): a number stays with
// its device whatever its place in today's list, so a device that comes or goes never turns
// the stored choice into another device. -1 stands for no device (the system's default opens).
//
// The password is never kept: "Password" holds a salted verifier (platform/remote's
// PasswordVerifier text), against which the server checks a client's login. Nothing reads the
// password back; a client learns only that a login is needed.

#include "platform/remote/password_verifier.h"
#include "platform/remote/remote_settings.h"
#include "core/kivo4_common.h"

#include <QString>

#include <functional>
#include <optional>

namespace kivo::wave {
class AudioDevices;
}

namespace kivo::server {

class TServerState;

// The recording sources "Server Audio Source" names.
enum class TServerAudioSource {
    Line = 1,
    Auxiliary = 2,
    Microphone = 3,
};

struct TServerSettings {
    // ---- Audio
    // "Server Audio Format" and its description: what clients get unless they want a format
    // the codecs make from the capture.
    TWaveFormatRec StreamFormat = TWaveFormatRec::defaultFormat();
    QString StreamFormatDesc = kDefaultWaveFormatDescription;
    // "Server Wave In ID", "Server Wave Out ID": stable device numbers, -1 none; nothing when
    // missing.
    std::optional<int> WaveInId;
    std::optional<int> WaveOutId;
    // "Server Audio Source" (1 line, 2 aux, 3 microphone); nothing when none was chosen.
    std::optional<int> AudioSource;
    // "Server Buffers", 2 to 5; nothing when missing.
    std::optional<int> Buffers;
    // "Mute Server Speakers": the speakers are muted while audio is streamed.
    bool MuteSpeakers = false;

    // ---- Serving
    // "Stream Audio": audio is captured and sent while a client is served.
    bool StreamAudio = true;
    // "Use Password": a client must log in with the password.
    bool UsePassword = false;
    // "Password": the verifier text of the password (PasswordVerifier::toText), empty when none
    // is set. Never the password itself.
    QString PasswordVerifier;
    // "Use Alt Serial Device": the receiver's port is opened the alternate way.
    bool UseAltSerial = false;
    // "Use Callbacks": the main program's choice; the server only writes its first default.
    std::optional<bool> UseCallbacks;

    // The capture buffers: "Server Buffers", 2 when missing.
    int BufferCount() const;
    // Sets the password: keeps a fresh salted verifier of it.
    void SetPassword(const QString& password, int iterations = remote::PasswordVerifier::kDefaultIterations);
    bool HasPassword() const { return !PasswordVerifier.isEmpty(); }

    friend bool operator==(const TServerSettings&, const TServerSettings&) = default;
};

// Reads the settings; each missing value takes its default. A value of the wrong kind raises
// registry::RegistryError.
TServerSettings ReadServerSettings();
// Writes every value the configuration dialog sets; values left unset (nothing) are left as
// they are in the tree, and "Use Callbacks" is written only when set.
void WriteServerSettings(const TServerSettings& settings);

// The verifier the server's login checks, or nothing when no password is asked ("Use
// Password" off). With "Use Password" on and no readable verifier, a verifier that no password
// matches: nobody logs in until the user sets a password (never an open server).
std::optional<remote::PasswordVerifier> LoginVerifier(const TServerSettings& settings);

// Gives the server's shared state what it takes from the settings: use password, stream
// audio, alternate serial, the configured stream format.
void ApplyServerSettings(const TServerSettings& settings, TServerState& state);

// Activity-log lines of the first run ("SVR ..."); LogText of the activity log unless given.
using TServerLog = std::function<void(const QString& line)>;

// The first start of the server: every missing value gets its first-run default, in this
// order: "Use Callbacks" true; the PCM capture format with its description; the first capture
// and playback devices (-1 when there is none); 3 buffers; speakers not muted; the recording
// source: line in, else aux in, when the first capture device's mixer offers one. The
// microphone is never chosen here: without line or aux in the source stays unset, and the
// capture takes what the mixer has selected. A password found in clear (an old tree) is
// replaced by its verifier.
void ApplyServerFirstRunDefaults(wave::AudioDevices& devices, const TServerLog& log = {});
// The same on this computer's devices.
void ApplyServerFirstRunDefaults();

// Where the server listens and whether its connections are encrypted, under Servers:
// "Listen Address" (text: an address of this computer; loopback when missing or not an
// address), "Listen Port" (1 .. 65535, 47801 when missing), "Use TLS", "TLS Certificate" and
// "TLS Key" (PEM files: the server's certificate, followed by its chain, and its private key),
// and "Inquire Only Sessions": how many further listeners may be logged in with Inquire only
// while one is served (a number from 0 to 32, clamped; 4 when missing or not a number).
struct TListenSettings {
    static constexpr char kNetworkAddress[] = "0.0.0.0";
    static constexpr char kLoopbackAddress[] = "127.0.0.1";
    static constexpr int kMinInquireOnlySessions = 0;
    static constexpr int kMaxInquireOnlySessions = 32;

    QString Address;
    int Port = remote::kDefaultServerPort;
    bool UseTls = false;
    QString CertificateFile;
    QString KeyFile;
    int InquireOnlySessions = remote::RemoteLimits{}.maxInquireOnlySessions;

    // Whether other computers can reach the server (an address that is not loopback).
    bool OnNetwork() const;
    // Loopback, or the network: every address of this computer unless an address of the
    // network was set already.
    void SetOnNetwork(bool network);
    friend bool operator==(const TListenSettings&, const TListenSettings&) = default;
};
TListenSettings ReadListenValues();
// Writes every value; a value the store cannot keep raises registry::RegistryWriteError.
void WriteListenValues(const TListenSettings& settings);
// The remote layer's settings for `settings`: the address, the port, the bound on Inquire-only
// sessions, and with TLS on the
// certificate chain and the key read from their files. A file that cannot be read, or holds
// no certificate or no unencrypted key, raises kivo::OperationError with what is wrong: the
// server never falls back to an unencrypted connection.
remote::RemoteServerSettings RemoteServerSettingsOf(const TListenSettings& settings);

// What a capture start takes from the settings.
struct TServerCaptureConfig {
    int WaveInId = -1;
    int WaveOutId = -1;
    // 0 (automatic): the mixer's recording source is left as it is.
    int AudioSource = 0;
    int BufferCount = 2;
    bool MuteSpeakers = false;
    friend bool operator==(const TServerCaptureConfig&, const TServerCaptureConfig&) = default;
};
// The devices (the system's default for a missing one), the buffers and the source: the
// stored one, or when none is stored the first of line in and aux in that the capture
// device's mixer offers (not stored); never the microphone unless the user chose it.
TServerCaptureConfig CaptureConfigFor(const TServerSettings& settings, wave::AudioDevices& devices);

} // namespace kivo::server
