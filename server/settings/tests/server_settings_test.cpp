// The radio server's settings in the per-user tree: read and written whole, the first-run
// defaults on the devices a computer may have, the password kept as a verifier only, and the
// server's login checked against that verifier by a client in another process.

#include "platform/registry/registry.h"
#include "platform/remote/remote_server.h"
#include "platform/wave/audio_devices.h"
#include "server/object/server_object.h"
#include "server/object/testkit/peer_process.h"
#include "server/settings/server_settings.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"

#include <QDirIterator>
#include <QFile>

#include <set>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::server;
using registry::Registry;

namespace {

// The fewest rounds the verifier accepts, so that the hashing in these tests stays quick.
constexpr int kFewRounds = remote::PasswordVerifier::kMinIterations;

// Opens read-only, so a key that was never written comes back empty; the capture-start test relies
// on this.
std::optional<registry::RegKey> key(const registry::KeyPath& path)
{
    return Registry::currentUser().openKeyReadOnly(path);
}

// Devices as a test describes them: the first capture and playback device, and the recording
// sources the capture device's mixer offers (no mixer at all: every probe raises).
class TableDevices : public wave::AudioDevices {
public:
    // Empty means the computer has no capture device.
    std::optional<int> in;
    std::optional<int> out;
    // False makes every source probe throw, as a computer with no mixer would.
    bool mixer = true;
    std::set<wave::MixerSource> sources;
    // Every device a source was probed on, in order, so tests can check which device was asked.
    QList<int> probedDevices;

    std::optional<int> firstWaveInDevice() override { return in; }
    std::optional<int> firstWaveOutDevice() override { return out; }
    // Records the device before anything else, so a probe that throws is still counted. It reports
    // success only for a source listed in `sources`.
    bool selectMixerSource(int device, wave::MixerSource source) override
    {
        probedDevices << device;
        if (!mixer)
            throw InOutError(QStringLiteral("no mixer"));
        return sources.count(source) > 0;
    }
};

// Every file under HOME that holds `text` (in UTF-8 or UTF-16).
QStringList filesHolding(const QString& text)
{
    QStringList found;
    // Hidden and system files and all subdirectories are searched, so a value stored in a dot file
    // is found too.
    QDirIterator it(kivo::test::homeFolder(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // Files that cannot be opened are skipped, not failed on.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = f.readAll();
        // The text's UTF-16 code units as raw bytes, two per character, in the machine's own byte
        // order.
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        if (data.contains(text.toUtf8()) || data.contains(utf16))
            found << f.fileName();
    }
    return found;
}

} // namespace

TEST(ServerSettings, AnEmptyTreeGivesTheDefaults)
{
    // Read with nothing stored, every field takes its default value.
    const TServerSettings s = ReadServerSettings();
    EXPECT_EQ(s, TServerSettings{});
    EXPECT_EQ(s.StreamFormat, TWaveFormatRec::defaultFormat());
    EXPECT_EQ(s.StreamFormatDesc, "PCM 11.025 kHz, 16 Bit, Mono");
    EXPECT_TRUE(s.StreamAudio);
    EXPECT_FALSE(s.UsePassword);
    EXPECT_FALSE(s.WaveInId);
    EXPECT_FALSE(s.AudioSource);
    // Unset Buffers reads as 2; the first-run defaults store 3 instead.
    EXPECT_EQ(s.BufferCount(), 2) << "readers take 2 buffers when none are set";
}

TEST(ServerSettings, WhatIsWrittenIsReadBackUnderTheServersValueNames)
{
    TServerSettings s;
    s.StreamFormat = TWaveFormatRec::defaultFormat();
    s.StreamFormat.Format[0] = 7; // u-law
    s.StreamFormatDesc = "CCITT u-Law 8.000 kHz, 8 Bit, Mono";
    s.WaveInId = 4;
    s.WaveOutId = -1;
    s.AudioSource = 2;
    s.Buffers = 5;
    s.MuteSpeakers = true;
    s.StreamAudio = false;
    s.UsePassword = true;
    // Only a verifier of the password is stored in the settings.
    s.SetPassword("Antenne!", kFewRounds);
    s.UseAltSerial = true;
    s.UseCallbacks = false;
    WriteServerSettings(s);
    EXPECT_EQ(ReadServerSettings(), s);

    const auto audio = key(settings_keys::kAudio);
    ASSERT_TRUE(audio);
    // The format is stored as a 129-byte block: the 18 bytes written in the out-of-range test plus
    // 111 padding bytes make 129.
    EXPECT_EQ(audio->readBinary("Server Audio Format", 129), s.StreamFormat.toBytes());
    EXPECT_EQ(audio->readString("Server Audio Format Desc"), s.StreamFormatDesc);
    EXPECT_EQ(audio->readInteger("Server Wave In ID"), 4);
    EXPECT_EQ(audio->readInteger("Server Wave Out ID"), -1);
    EXPECT_EQ(audio->readInteger("Server Audio Source"), 2);
    EXPECT_EQ(audio->readInteger("Server Buffers"), 5);
    EXPECT_TRUE(audio->readBool("Mute Server Speakers"));
    const auto servers = key(settings_keys::kServers);
    ASSERT_TRUE(servers);
    EXPECT_FALSE(servers->readBool("Stream Audio"));
    EXPECT_TRUE(servers->readBool("Use Password"));
    // The stored value is verifier text in its scheme's form, not the password itself.
    EXPECT_TRUE(servers->readString("Password").startsWith("scram-sha-256$"));
    EXPECT_TRUE(servers->readBool("Use Alt Serial Device"));
    EXPECT_FALSE(servers->readBool("Use Callbacks"));

    // Values left unset are left as they are; a password taken away is gone from the tree.
    TServerSettings less = s;
    less.WaveInId.reset();
    less.AudioSource.reset();
    less.PasswordVerifier.clear();
    WriteServerSettings(less);
    const TServerSettings back = ReadServerSettings();
    EXPECT_EQ(back.WaveInId, 4);
    EXPECT_EQ(back.AudioSource, 2);
    EXPECT_FALSE(back.HasPassword());
    // `servers` was opened before the second write, and it no longer finds the value.
    EXPECT_FALSE(servers->valueExists("Password"));
}

TEST(ServerSettings, OutOfRangeValuesAreReadAsTheNearestThatMeansSomething)
{
    auto audio = Registry::currentUser().openKey(settings_keys::kAudio, true);
    // 40 buffers reads back as 5, the most that is kept.
    audio->writeInteger("Server Buffers", 40);
    // Sources run 1 to 3 (line, aux, microphone), so 9 names no source.
    audio->writeInteger("Server Audio Source", 9);
    audio->writeBinary("Server Audio Format", QByteArray(18, '\1')); // short: padded
    const TServerSettings s = ReadServerSettings();
    EXPECT_EQ(s.Buffers, 5);
    EXPECT_FALSE(s.AudioSource) << "no such source: none chosen";
    // The 18 stored bytes are padded with 111 zeros to the full 129-byte format.
    EXPECT_EQ(s.StreamFormat.toBytes(), QByteArray(18, '\1') + QByteArray(111, '\0'));
}

// "Inquire Only Sessions" under Servers: a number bounded to 0 .. 32, 4 when missing or not a
// number; what is read is what the remote layer gets, and what is written is bounded.
TEST(ServerSettings, InquireOnlySessionsAreBoundedAndReachTheRemoteLayer)
{
    // Each case stores the value in its own way, then says what both the read and the remote
    // limits must hold.
    const struct {
        const char* name;
        std::function<void(registry::RegKey&)> store;
        int expected;
    } cases[] = {
        {"missing", [](registry::RegKey& k) { k.deleteValue("Inquire Only Sessions"); }, 4},
        {"a number in range", [](registry::RegKey& k) { k.writeInteger("Inquire Only Sessions", 2); }, 2},
        {"the least kept", [](registry::RegKey& k) { k.writeInteger("Inquire Only Sessions", 0); }, 0},
        {"negative", [](registry::RegKey& k) { k.writeInteger("Inquire Only Sessions", -1); }, 0},
        {"the most kept", [](registry::RegKey& k) { k.writeInteger("Inquire Only Sessions", 32); }, 32},
        {"one more", [](registry::RegKey& k) { k.writeInteger("Inquire Only Sessions", 33); }, 32},
        {"huge", [](registry::RegKey& k) { k.writeInteger("Inquire Only Sessions", 2147483647); }, 32},
        {"text", [](registry::RegKey& k) { k.writeString("Inquire Only Sessions", "many"); }, 4},
        {"a number as text", [](registry::RegKey& k) { k.writeString("Inquire Only Sessions", "7"); }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopened each round, so each case starts from a key it can write to.
        auto servers = Registry::currentUser().openKey(settings_keys::kServers, true);
        c.store(*servers);
        const TListenSettings read = ReadListenValues();
        EXPECT_EQ(read.InquireOnlySessions, c.expected);
        // The remote layer's limit takes the value read unchanged, with nothing bounded a second
        // time.
        EXPECT_EQ(RemoteServerSettingsOf(read).limits.maxInquireOnlySessions, c.expected);
    }

    TListenSettings written;
    // Writing bounds too: 1000 is stored as 32.
    written.InquireOnlySessions = 1000;
    WriteListenValues(written);
    EXPECT_EQ(key(settings_keys::kServers)->readInteger("Inquire Only Sessions"), 32);
    written.InquireOnlySessions = 3;
    WriteListenValues(written);
    EXPECT_EQ(ReadListenValues(), written);
}

// ---- The first run ------------------------------------------------------------------------------

struct FirstRunCase {
    // Also names the generated test.
    const char* name;
    // What the fake reports as the first capture and playback devices; empty means none.
    std::optional<int> in, out;
    bool mixer;
    std::set<wave::MixerSource> sources;
    // The device numbers expected to be stored; -1 stands for no device found.
    int wantIn, wantOut;
    // Empty when no source should be stored.
    std::optional<int> wantSource;
    // The last log line expected, which reports the source outcome.
    const char* sourceLine;
};

// Logged whenever no line or aux in is found, on the first run and again on later starts.
constexpr const char* kNoSource = "SVR First Run - No Line or Aux In, Audio Source Not Set";

class FirstRun : public testing::TestWithParam<FirstRunCase> {};

TEST_P(FirstRun, FillsEveryMissingValueAndNeverPicksTheMicrophone)
{
    const FirstRunCase& c = GetParam();
    TableDevices devices;
    devices.in = c.in;
    devices.out = c.out;
    devices.mixer = c.mixer;
    devices.sources = c.sources;
    QStringList log;
    // Every line the defaults log is collected in order, so the test can check the exact sequence.
    ApplyServerFirstRunDefaults(devices, [&](const QString& line) { log << line; });

    const TServerSettings s = ReadServerSettings();
    EXPECT_EQ(s.UseCallbacks, true);
    EXPECT_EQ(s.StreamFormat, TWaveFormatRec::defaultFormat());
    EXPECT_EQ(s.StreamFormatDesc, "PCM 11.025 kHz, 16 Bit, Mono");
    EXPECT_EQ(s.WaveInId, c.wantIn);
    EXPECT_EQ(s.WaveOutId, c.wantOut);
    // The first run stores 3 buffers, not the 2 read when none are set.
    EXPECT_EQ(s.Buffers, 3);
    EXPECT_FALSE(s.MuteSpeakers);
    EXPECT_EQ(s.AudioSource, c.wantSource);
    // Sources are probed only on the capture device being stored.
    for (int probed : devices.probedDevices)
        EXPECT_EQ(probed, c.wantIn) << "the sources are those of the capture device written";

    // The log follows the order the values are filled: format, devices, buffers, mute, then the
    // source.
    QStringList expected{"SVR Preset Audio Format to PCM 11.025 kHz, 16 Bit, Mono",
                         c.in ? "SVR First Run - Wave In Device Found" : "SVR First Run - No Wave In Device Found",
                         c.out ? "SVR First Run - Wave Out Device Found" : "SVR First Run - No Wave Out Device Found",
                         "SVR First Run - Buffers Set to 3", "SVR First Run - Speaker Mute Set to False", c.sourceLine};
    EXPECT_EQ(log, expected);

    // A second start finds everything there and changes nothing; a source still unset is
    // looked for again (a card with line in may have come since).
    log.clear();
    ApplyServerFirstRunDefaults(devices, [&](const QString& line) { log << line; });
    // Only the missing source is tried again and logged; every stored value stays as it was.
    EXPECT_EQ(log, c.wantSource ? QStringList() : QStringList{kNoSource});
    EXPECT_EQ(ReadServerSettings(), s);
}

using wave::MixerSource;

// Line in wins over aux (source 1 over 2). A microphone alone, no mixer, or no capture device
// leaves the source unset. With no capture device the line that is offered goes unused, and the
// input is stored as -1.
INSTANTIATE_TEST_SUITE_P(Devices, FirstRun,
    testing::Values(
        FirstRunCase{"no_devices", {}, {}, false, {}, -1, -1, {}, kNoSource},
        FirstRunCase{"line_aux_and_mic", 0, 0, true, {MixerSource::Line, MixerSource::Auxiliary, MixerSource::Microphone},
                     0, 0, 1, "SVR First Run - Audio Control Set to Line In"},
        FirstRunCase{"aux_and_mic", 2, 5, true, {MixerSource::Auxiliary, MixerSource::Microphone}, 2, 5, 2,
                     "SVR First Run - Audio Control Set to Aux In"},
        FirstRunCase{"only_a_microphone", 0, 0, true, {MixerSource::Microphone}, 0, 0, {}, kNoSource},
        FirstRunCase{"devices_without_a_mixer", 1, 1, false, {}, 1, 1, {}, kNoSource},
        FirstRunCase{"playback_only", {}, 3, true, {MixerSource::Line}, -1, 3, {}, kNoSource}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServerSettingsFirstRun, APasswordFoundInClearBecomesItsVerifier)
{
    auto servers = Registry::currentUser().openKey(settings_keys::kServers, true);
    // A password stored as plain text, the way the settings could hold it before verifiers.
    servers->writeString("Password", "Kurzwelle-7");
    // Plain text is not taken as a verifier, so the server has no password until the first run
    // converts it.
    EXPECT_FALSE(ReadServerSettings().HasPassword()) << "clear text is no verifier";
    TableDevices devices;
    QStringList log;
    ApplyServerFirstRunDefaults(devices, [&](const QString& line) { log << line; });
    EXPECT_TRUE(log.contains("SVR Password Now Kept as a Verifier"));
    const auto verifier = remote::PasswordVerifier::fromText(servers->readString("Password"));
    ASSERT_TRUE(verifier);
    const QByteArray challenge("client-nonce,server-nonce");
    // The verifier accepts a proof computed from the original password with its own salt and
    // rounds, so it was built from that password.
    EXPECT_TRUE(verifier->verify(challenge, remote::PasswordVerifier::answer("Kurzwelle-7", verifier->salt(),
                                                                            verifier->iterations(), challenge).proof));
    // The plain text is gone from every file; on failure, the files still holding it are listed.
    EXPECT_TRUE(filesHolding("Kurzwelle-7").isEmpty()) << filesHolding("Kurzwelle-7").join(' ').toStdString();
}

// ---- What a capture start takes ------------------------------------------------------------------

struct CaptureCase {
    const char* name;
    // Empty means no source was stored.
    std::optional<int> storedSource;
    std::set<MixerSource> offered;
    bool mixer;
    // 0 means the capture selects no source.
    int wantSource;
};

class CaptureStart : public testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureStart, TakesTheStoredSourceElseLineOrAuxAndStoresNothing)
{
    const CaptureCase& c = GetParam();
    TServerSettings s;
    s.WaveInId = 6;
    s.AudioSource = c.storedSource;
    s.MuteSpeakers = true;
    TableDevices devices;
    devices.sources = c.offered;
    devices.mixer = c.mixer;
    // Builds the capture settings from the stored ones, probing the device's mixer only when no
    // source is stored.
    const TServerCaptureConfig config = CaptureConfigFor(s, devices);
    EXPECT_EQ(config.AudioSource, c.wantSource);
    EXPECT_EQ(config.WaveInId, 6);
    // An unset output device comes out as -1.
    EXPECT_EQ(config.WaveOutId, -1) << "a missing device is the system's default";
    // Unset Buffers becomes 2 buffers for the capture.
    EXPECT_EQ(config.BufferCount, 2);
    EXPECT_TRUE(config.MuteSpeakers);
    for (int probed : devices.probedDevices)
        EXPECT_EQ(probed, 6);
    // Probing and choosing a source store nothing, so the key is never created.
    EXPECT_FALSE(key(settings_keys::kAudio)) << "a capture start writes nothing";
}

// A stored source is taken as it is, even the microphone. Otherwise line (1) wins over aux (2),
// and a microphone alone or no mixer gives 0. First run leaves that same case unset instead.
INSTANTIATE_TEST_SUITE_P(Sources, CaptureStart,
    testing::Values(CaptureCase{"stored_line", 1, {}, true, 1},
                    CaptureCase{"stored_microphone_the_user_chose", 3, {MixerSource::Line}, true, 3},
                    CaptureCase{"missing_line_offered", {}, {MixerSource::Line, MixerSource::Microphone}, true, 1},
                    CaptureCase{"missing_aux_offered", {}, {MixerSource::Auxiliary, MixerSource::Microphone}, true, 2},
                    CaptureCase{"missing_only_a_microphone", {}, {MixerSource::Microphone}, true, 0},
                    CaptureCase{"missing_no_mixer", {}, {}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The password and the login ------------------------------------------------------------------

TEST(ServerPassword, TheVerifierAnswersOnlyThePasswordAndAnOnSwitchWithoutOneLetsNobodyIn)
{
    const QByteArray challenge("c-nonce,s-nonce");
    // Checks a proof built from the guessed password against the verifier's own salt and rounds.
    auto accepts = [&](const remote::PasswordVerifier& v, const QString& password) {
        return v.verify(challenge, remote::PasswordVerifier::answer(password, v.salt(), v.iterations(), challenge).proof);
    };
    TServerSettings s;
    s.SetPassword("Antenne!", kFewRounds);
    // Setting a password alone does not turn the login on.
    EXPECT_FALSE(LoginVerifier(s)) << "\"Use Password\" off: no login needed";

    s.UsePassword = true;
    const auto v = LoginVerifier(s);
    ASSERT_TRUE(v);
    EXPECT_TRUE(accepts(*v, "Antenne!"));
    EXPECT_FALSE(accepts(*v, "antenne!"));
    EXPECT_FALSE(accepts(*v, ""));

    // Each verifier of the same password has its own salt.
    TServerSettings again;
    again.SetPassword("Antenne!", kFewRounds);
    // The verifiers differ even for the same password and rounds.
    EXPECT_NE(again.PasswordVerifier, s.PasswordVerifier);

    s.PasswordVerifier.clear();
    const auto closed = LoginVerifier(s);
    // With the login on but no verifier, a verifier is still returned, and it refuses every
    // password.
    ASSERT_TRUE(closed) << "a password is asked for: never an open server";
    EXPECT_FALSE(accepts(*closed, ""));
    EXPECT_FALSE(accepts(*closed, "Antenne!"));
}

TEST(ServerPassword, TheServerLogsAClientInWithTheStoredPasswordOnlyAndNeverKeepsItInClear)
{
    const QString password = QStringLiteral("Kl4ng-und-Rausch");
    TServerSettings written;
    written.UsePassword = true;
    written.SetPassword(password, kFewRounds);
    WriteServerSettings(written);
    EXPECT_TRUE(filesHolding(password).isEmpty()) << "the password is nowhere in the user's files";

    // The server as its window sets it up: the settings read, the login from their verifier.
    const TServerSettings settings = ReadServerSettings();
    TServerState state;
    // Copies the settings into the server state; its password switch follows the stored one.
    ApplyServerSettings(settings, state);
    EXPECT_TRUE(state.UsePassword);
    remote::RemoteServer server;
    server.setVerifier(LoginVerifier(settings));
    // Builds one server object per session, all on the same state.
    server.setServerObjectFactory([&state](remote::RemoteSession&) {
        return com::ComPtr<remote::IK4Server80>(TK4Server80::create(state).get());
    });
    int refused = 0;
    QObject::connect(&server, &remote::RemoteServer::loginRefused, [&] { ++refused; });
    remote::RemoteServerSettings listen;
    // Port 0 makes the system choose a free port, which is read back for the client.
    listen.port = 0;
    ASSERT_TRUE(server.listen(listen)) << server.errorString().toStdString();

    auto client = [&](const QString& typed) {
        // The client runs in its own process and logs in over TCP with the typed password.
        testkit::PeerProcess peer("remote_test_peer", {"client", "--host", "127.0.0.1", "--port",
                                                       QString::number(server.serverPort()), "--password", typed,
                                                       "--script", "login"});
        // Waits up to 20 s for the login outcome line.
        return peer.waitForLine("LOGIN", 20000);
    };
    EXPECT_EQ(client(password), "LOGIN Accepted");
    EXPECT_EQ(client("Klang-und-Rausch"), "LOGIN Refused");
    EXPECT_EQ(client(QString()), "LOGIN Refused");
    // Both refusals, the wrong password and the empty one, were counted.
    EXPECT_EQ(refused, 2);
}
