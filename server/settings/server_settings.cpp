/*
 * Keeps the radio server's settings in the current user's registry, under keys::kAudio and
 * keys::kServers, and turns them into the forms other code uses. ReadServerSettings and
 * ReadListenValues leave a value unset or at its default when it is missing or of the wrong kind.
 * WriteServerSettings and WriteListenValues write through Writer, which throws when the store
 * refuses a value. ApplyServerFirstRunDefaults fills in only missing values and converts a
 * clear-text password into a verifier. CaptureConfigFor, LoginVerifier and RemoteServerSettingsOf
 * derive the capture setup, the login check and the network server's settings, the last of them
 * loading and checking the TLS files.
 */
#include "server/settings/server_settings.h"

#include "platform/registry/registry.h"
#include "platform/wave/audio_devices.h"
#include "server/object/server_state.h"
#include "platform/app/activity_log.h"
#include "core/kivo4_settings.h"

#include "platform/rtl/kivo_exceptions.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>

namespace kivo::server {

namespace {

namespace keys = settings_keys;
using registry::RegKey;
using registry::Registry;

// Value names in the store: the first seven live in keys::kAudio, the rest in keys::kServers.
const QString kFormat = QStringLiteral("Server Audio Format");
const QString kFormatDesc = QStringLiteral("Server Audio Format Desc");
const QString kWaveIn = QStringLiteral("Server Wave In ID");
const QString kWaveOut = QStringLiteral("Server Wave Out ID");
const QString kSource = QStringLiteral("Server Audio Source");
const QString kBuffers = QStringLiteral("Server Buffers");
const QString kMute = QStringLiteral("Mute Server Speakers");
const QString kStreamAudio = QStringLiteral("Stream Audio");
const QString kUsePassword = QStringLiteral("Use Password");
const QString kPassword = QStringLiteral("Password");
const QString kAltSerial = QStringLiteral("Use Alt Serial Device");
const QString kUseCallbacks = QStringLiteral("Use Callbacks");
const QString kListenAddress = QStringLiteral("Listen Address");
const QString kListenPort = QStringLiteral("Listen Port");
const QString kUseTls = QStringLiteral("Use TLS");
const QString kTlsCertificate = QStringLiteral("TLS Certificate");
const QString kTlsKey = QStringLiteral("TLS Key");
const QString kInquireOnlySessions = QStringLiteral("Inquire Only Sessions");

int boundedInquireOnlySessions(int sessions)
{
    // Session limits pass through this both when read and when written, so a stored value outside
    // the TListenSettings bounds becomes the nearest bound.
    return std::clamp(sessions, TListenSettings::kMinInquireOnlySessions, TListenSettings::kMaxInquireOnlySessions);
}

// A key opened for writing; a value the store cannot keep raises RegistryWriteError.
class Writer {
public:
    explicit Writer(const registry::KeyPath& path)
        : key_(*Registry::currentUser().openKey(path, true))
    {
    }
    void integer(const QString& name, int value) { checked(name, [&] { key_.writeInteger(name, value); }); }
    void flag(const QString& name, bool value) { checked(name, [&] { key_.writeBool(name, value); }); }
    void text(const QString& name, const QString& value) { checked(name, [&] { key_.writeString(name, value); }); }
    void binary(const QString& name, const QByteArray& value) { checked(name, [&] { key_.writeBinary(name, value); }); }
    bool has(const QString& name) const { return key_.valueExists(name); }
    const RegKey& key() const { return key_; }

private:
    template <class Write>
    void checked(const QString& name, Write&& write)
    {
        write();
        // The backend reports only on the last write, so each value is checked right after it is
        // written, and the error names that value.
        if (!Registry::currentUser().backend().lastWriteOk())
            throw registry::RegistryWriteError(QStringLiteral("Failed to set data for '%1'").arg(name));
    }
    RegKey key_;
};

std::optional<int> optionalInteger(const std::optional<RegKey>& k, const QString& name)
{
    // A missing key or value gives nullopt, which callers keep as "not set" rather than as zero.
    if (!k || !k->valueExists(name))
        return std::nullopt;
    return k->readInteger(name);
}

bool flagOr(const std::optional<RegKey>& k, const QString& name, bool fallback)
{
    // A missing key or value gives the caller's fallback, so each flag's default is chosen where
    // it is read.
    return k && k->valueExists(name) ? k->readBool(name) : fallback;
}

TWaveFormatRec formatOf(const QByteArray& stored)
{
    // Example: a stored value shorter than kSize is padded with zero bytes to kSize, and a longer
    // one is cut to kSize, so fromBytes always gets exactly kSize bytes.
    QByteArray bytes = stored.left(TWaveFormatRec::kSize);
    bytes.append(QByteArray(TWaveFormatRec::kSize - bytes.size(), '\0'));
    return *TWaveFormatRec::fromBytes(bytes);
}

void logWith(const TServerLog& log, const QString& line)
{
    // An empty log function sends the line to the activity log instead.
    if (log)
        log(line);
    else
        LogText(line);
}

} // namespace

int TServerSettings::BufferCount() const
{
    // Gives two buffers when no count is stored.
    return Buffers.value_or(2);
}

void TServerSettings::SetPassword(const QString& password, int iterations)
{
    // Only the verifier's text is kept; the password itself never goes into the settings.
    PasswordVerifier = remote::PasswordVerifier::make(password, iterations).toText();
}

TServerSettings ReadServerSettings()
{
    TServerSettings s;
    const Registry& store = Registry::currentUser();
    const std::optional<RegKey> audio = store.openKeyReadOnly(keys::kAudio);
    // The description is read only along with a stored format, so an old description cannot label
    // the default format.
    if (audio && audio->valueExists(kFormat)) {
        s.StreamFormat = formatOf(audio->readBinary(kFormat, TWaveFormatRec::kSize));
        s.StreamFormatDesc = audio->readString(kFormatDesc);
    }
    s.WaveInId = optionalInteger(audio, kWaveIn);
    s.WaveOutId = optionalInteger(audio, kWaveOut);
    s.AudioSource = optionalInteger(audio, kSource);
    // A source outside 1 to 3 counts as unset, which lets CaptureConfigFor probe for line or aux
    // in.
    if (s.AudioSource && (*s.AudioSource < 1 || *s.AudioSource > 3))
        s.AudioSource.reset();
    s.Buffers = optionalInteger(audio, kBuffers);
    if (s.Buffers)
        s.Buffers = std::clamp(*s.Buffers, 2, 5);
    s.MuteSpeakers = flagOr(audio, kMute, false);

    const std::optional<RegKey> servers = store.openKeyReadOnly(keys::kServers);
    // Audio is streamed unless the store says otherwise; the password and the alternate serial
    // device default to off.
    s.StreamAudio = flagOr(servers, kStreamAudio, true);
    s.UsePassword = flagOr(servers, kUsePassword, false);
    s.UseAltSerial = flagOr(servers, kAltSerial, false);
    // UseCallbacks stays unset when nothing is stored, so a later write does not add it.
    if (servers && servers->valueExists(kUseCallbacks))
        s.UseCallbacks = servers->readBool(kUseCallbacks);
    // Anything but a verifier (a password an old tree kept in clear) counts as no password.
    if (servers && servers->valueExists(kPassword)) {
        const QString stored = servers->readString(kPassword);
        if (remote::PasswordVerifier::fromText(stored))
            s.PasswordVerifier = stored;
    }
    return s;
}

void WriteServerSettings(const TServerSettings& s)
{
    Writer audio(keys::kAudio);
    // The format and its description are always written together.
    audio.binary(kFormat, s.StreamFormat.toBytes());
    audio.text(kFormatDesc, s.StreamFormatDesc);
    // Unset values are skipped, not deleted, so a value already in the store stays as it is.
    if (s.WaveInId)
        audio.integer(kWaveIn, *s.WaveInId);
    if (s.WaveOutId)
        audio.integer(kWaveOut, *s.WaveOutId);
    if (s.AudioSource)
        audio.integer(kSource, *s.AudioSource);
    if (s.Buffers)
        audio.integer(kBuffers, std::clamp(*s.Buffers, 2, 5));
    audio.flag(kMute, s.MuteSpeakers);

    Writer servers(keys::kServers);
    servers.flag(kStreamAudio, s.StreamAudio);
    servers.flag(kUsePassword, s.UsePassword);
    // Without a verifier the stored password is deleted, so a cleared password does not come back
    // on the next read.
    if (s.HasPassword())
        servers.text(kPassword, s.PasswordVerifier);
    else if (servers.has(kPassword))
        Registry::currentUser().openKey(keys::kServers, true)->deleteValue(kPassword);
    servers.flag(kAltSerial, s.UseAltSerial);
    if (s.UseCallbacks)
        servers.flag(kUseCallbacks, *s.UseCallbacks);
}

std::optional<remote::PasswordVerifier> LoginVerifier(const TServerSettings& settings)
{
    // With the password off there is no verifier, so logins are not checked.
    if (!settings.UsePassword)
        return std::nullopt;
    if (auto verifier = remote::PasswordVerifier::fromText(settings.PasswordVerifier))
        return verifier;
    // A password nobody knows: 32 random bytes, thrown away at once.
    QByteArray secret(32, '\0');
    // fillRange writes 32-bit words: 32 bytes / 4 = 8 words, which fill the whole buffer.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), secret.size() / 4);
    // With the password on but no valid verifier, logins are checked against this random secret,
    // which is never kept, so no typed password can match. The minimum iteration count keeps the
    // verifier quick to build.
    return remote::PasswordVerifier::make(QString::fromLatin1(secret.toBase64()),
                                          remote::PasswordVerifier::kMinIterations);
}

void ApplyServerSettings(const TServerSettings& settings, TServerState& state)
{
    // Only these four fields reach the server state; the capture reads devices, source, buffers
    // and mute again at each start.
    state.UsePassword = settings.UsePassword;
    state.StreamAudio = settings.StreamAudio;
    state.UseAltSerial = settings.UseAltSerial;
    state.ConfiguredFormat = settings.StreamFormat;
}

void ApplyServerFirstRunDefaults(wave::AudioDevices& devices, const TServerLog& log)
{
    // Each default below is written only when its value is missing, so running this again changes
    // nothing the user has set.
    Writer servers(keys::kServers);
    Writer audio(keys::kAudio);

    // The main program polls or takes callbacks as this value says; the server only gives it a
    // start.
    if (!servers.has(kUseCallbacks))
        servers.flag(kUseCallbacks, true);
    // Clients are sent the server's own capture format until the user picks another.
    if (!audio.has(kFormat)) {
        // The default format and its description are written as a pair, in the same way
        // WriteServerSettings stores them.
        audio.binary(kFormat, TWaveFormatRec::defaultFormat().toBytes());
        audio.text(kFormatDesc, kDefaultWaveFormatDescription);
        logWith(log, QStringLiteral("SVR Preset Audio Format to ") + kDefaultWaveFormatDescription);
    }
    // The first capture and playback devices present, by the numbers they keep for good
    // (whatever their place in a later list); -1 when the system has none.
    if (!audio.has(kWaveIn)) {
        const std::optional<int> first = devices.firstWaveInDevice();
        // -1 stands for no device, and fillDevices treats any negative number as nothing selected.
        audio.integer(kWaveIn, first.value_or(-1));
        logWith(log, first ? QStringLiteral("SVR First Run - Wave In Device Found")
                           : QStringLiteral("SVR First Run - No Wave In Device Found"));
    }
    if (!audio.has(kWaveOut)) {
        const std::optional<int> first = devices.firstWaveOutDevice();
        audio.integer(kWaveOut, first.value_or(-1));
        logWith(log, first ? QStringLiteral("SVR First Run - Wave Out Device Found")
                           : QStringLiteral("SVR First Run - No Wave Out Device Found"));
    }
    // Three capture buffers; the speakers stay on while the server streams.
    if (!audio.has(kBuffers)) {
        audio.integer(kBuffers, 3);
        logWith(log, QStringLiteral("SVR First Run - Buffers Set to 3"));
    }
    if (!audio.has(kMute)) {
        audio.flag(kMute, false);
        logWith(log, QStringLiteral("SVR First Run - Speaker Mute Set to False"));
    }
    // The input to capture from: line in, else aux in. A microphone would put the room around
    // the server on the air for whoever logs in: it is only ever chosen by the user.
    if (!audio.has(kSource)) {
        // The capture device number is read back from the store, whether it was just written above
        // or was already there.
        const int waveIn = audio.key().readInteger(kWaveIn);
        struct Probe {
            wave::MixerSource source;
            const char* note;
        };
        static constexpr Probe kProbes[] = {
            {wave::MixerSource::Line, "SVR First Run - Audio Control Set to Line In"},
            {wave::MixerSource::Auxiliary, "SVR First Run - Audio Control Set to Aux In"},
        };
        bool chosen = false;
        try {
            for (const Probe& p : kProbes) {
                // A negative device number skips both probes; otherwise the result of
                // selectMixerSource decides, with Line tried before Auxiliary.
                if (waveIn >= 0 && devices.selectMixerSource(waveIn, p.source)) {
                    // The stored source number is the MixerSource value itself.
                    audio.integer(kSource, int(p.source));
                    logWith(log, QString::fromLatin1(p.note));
                    chosen = true;
                    break;
                }
            }
        } catch (const std::exception&) {
            // No mixer: the source stays unset.
        }
        // Reached when no probe succeeded or the mixer threw; the source stays unset, and
        // CaptureConfigFor then probes again at each start.
        if (!chosen)
            logWith(log, QStringLiteral("SVR First Run - No Line or Aux In, Audio Source Not Set"));
    }
    // A password an old tree kept in clear becomes its verifier.
    if (servers.has(kPassword)) {
        const QString stored = servers.key().readString(kPassword);
        // A value that already parses as a verifier is left alone, so the conversion happens only
        // once.
        if (!remote::PasswordVerifier::fromText(stored)) {
            // An empty stored password is deleted, which reads back as no password at all.
            if (stored.isEmpty())
                Registry::currentUser().openKey(keys::kServers, true)->deleteValue(kPassword);
            else
                servers.text(kPassword, remote::PasswordVerifier::make(stored).toText());
            logWith(log, QStringLiteral("SVR Password Now Kept as a Verifier"));
        }
    }
}

void ApplyServerFirstRunDefaults()
{
    // Uses this computer's audio devices.
    ApplyServerFirstRunDefaults(*wave::audioDevices());
}

TServerCaptureConfig CaptureConfigFor(const TServerSettings& settings, wave::AudioDevices& devices)
{
    TServerCaptureConfig c;
    // A device that is not set becomes -1.
    c.WaveInId = settings.WaveInId.value_or(-1);
    c.WaveOutId = settings.WaveOutId.value_or(-1);
    c.BufferCount = settings.BufferCount();
    c.MuteSpeakers = settings.MuteSpeakers;
    // A stored source is used as it is, with no probing.
    if (settings.AudioSource) {
        c.AudioSource = *settings.AudioSource;
        return c;
    }
    try {
        for (const wave::MixerSource s : {wave::MixerSource::Line, wave::MixerSource::Auxiliary}) {
            // Line is tried before Auxiliary, the same order as the first-run defaults; a
            // microphone is never chosen here.
            if (devices.selectMixerSource(c.WaveInId, s)) {
                c.AudioSource = int(s);
                break;
            }
        }
    } catch (const std::exception&) {
        // No mixer: the capture records what is selected.
    }
    // If neither source can be selected, AudioSource keeps the default of TServerCaptureConfig.
    return c;
}

// ---- Where the server listens -------------------------------------------------------------

namespace {

QString textOr(const std::optional<RegKey>& k, const QString& name)
{
    // A string value is returned trimmed; a missing value or any other type gives an empty string.
    return k && k->valueType(name) == registry::ValueType::String ? k->readString(name).trimmed() : QString();
}

QByteArray fileBytes(const QString& path, const QString& what)
{
    // An empty or blank path is reported as unset rather than as an unreadable file.
    if (path.trimmed().isEmpty())
        throw OperationError(QStringLiteral("TLS is on, but no %1 file is set").arg(what));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OperationError(QStringLiteral("The TLS %1 %2 cannot be read: %3").arg(what, path, file.errorString()));
    return file.readAll();
}

} // namespace

bool TListenSettings::OnNetwork() const
{
    const QHostAddress address(Address);
    return !address.isNull() && !address.isLoopback();
}

void TListenSettings::SetOnNetwork(bool network)
{
    if (network == OnNetwork())
        return;
    Address = QString::fromLatin1(network ? kNetworkAddress : kLoopbackAddress);
}

TListenSettings ReadListenValues()
{
    TListenSettings s;
    const std::optional<RegKey> servers = Registry::currentUser().openKeyReadOnly(keys::kServers);
    s.Address = textOr(servers, kListenAddress);
    // The port is taken only from an integer value within 1 to 65535; otherwise the
    // TListenSettings default stays.
    if (servers && servers->valueType(kListenPort) == registry::ValueType::Integer) {
        const std::int32_t port = servers->readInteger(kListenPort);
        if (port > 0 && port <= 65535)
            s.Port = port;
    }
    // UseTls is read only from an integer value; any other type leaves the default.
    if (servers && servers->valueType(kUseTls) == registry::ValueType::Integer)
        s.UseTls = servers->readBool(kUseTls);
    s.CertificateFile = textOr(servers, kTlsCertificate);
    s.KeyFile = textOr(servers, kTlsKey);
    if (servers && servers->valueType(kInquireOnlySessions) == registry::ValueType::Integer)
        s.InquireOnlySessions = boundedInquireOnlySessions(servers->readInteger(kInquireOnlySessions));
    return s;
}

void WriteListenValues(const TListenSettings& s)
{
    Writer servers(keys::kServers);
    // Every listen value is written on each save, unlike the optional server settings.
    servers.text(kListenAddress, s.Address.trimmed());
    // Example: a port of 0 is written as 1, and 70000 as 65535.
    servers.integer(kListenPort, std::clamp(s.Port, 1, 65535));
    servers.flag(kUseTls, s.UseTls);
    servers.text(kTlsCertificate, s.CertificateFile.trimmed());
    servers.text(kTlsKey, s.KeyFile.trimmed());
    servers.integer(kInquireOnlySessions, boundedInquireOnlySessions(s.InquireOnlySessions));
}

remote::RemoteServerSettings RemoteServerSettingsOf(const TListenSettings& s)
{
    remote::RemoteServerSettings settings;
    const QHostAddress address(s.Address);
    // A null address leaves the address at the default of RemoteServerSettings.
    if (!address.isNull())
        settings.address = address;
    settings.port = quint16(std::clamp(s.Port, 1, 65535));
    settings.limits.maxInquireOnlySessions = boundedInquireOnlySessions(s.InquireOnlySessions);
    // Without TLS the certificate and key files are never opened, so stale paths cause no error.
    if (!s.UseTls)
        return settings;
    settings.tls.enabled = true;
    // Reads every certificate in the PEM file in file order; an empty list, or a null first
    // certificate, is rejected.
    settings.tls.certificateChain = QSslCertificate::fromData(fileBytes(s.CertificateFile, QStringLiteral("certificate")), QSsl::Pem);
    if (settings.tls.certificateChain.isEmpty() || settings.tls.certificateChain.first().isNull())
        throw OperationError(QStringLiteral("%1 holds no PEM certificate").arg(s.CertificateFile));
    const QByteArray key = fileBytes(s.KeyFile, QStringLiteral("key"));
    // No passphrase is given, so only unencrypted keys load; RSA, EC and DSA are tried in turn,
    // and the first key that loads is kept.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        settings.tls.privateKey = QSslKey(key, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!settings.tls.privateKey.isNull())
            break;
    }
    // Still null after all three tries means the file holds no key of these types in a form that
    // loads.
    if (settings.tls.privateKey.isNull())
        throw OperationError(QStringLiteral("%1 holds no unencrypted PEM private key").arg(s.KeyFile));
    return settings;
}

} // namespace kivo::server
