/*
 * Tests the settings accessors: each plain value reads its default in a fresh home, round-trips
 * under its key and stored type, and reads the same in a second process started from this binary.
 * plainValues pairs each getter and setter with its key, type, default and sample. groupedValues
 * turns each multi-value reader into one text, so both tables can be compared across processes.
 * Further tests cover colour texts, the whole settings tree and its reset, the first-run audio
 * setup over fake sound devices, and measuring the processor clock from cpuinfo-style text.
 */
#include "core/kivo4_settings.h"

#include "platform/app/text_bounds.h"
#include "platform/mixer/fake_mixer.h"
#include "platform/wave/audio_devices.h"
#include "platform/wave/fake_wave.h"
#include "shell/common/k4_errlog.h"
#include "tests/support/kivo_test_support.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <functional>

using namespace kivo;
using registry::KeyPath;
using registry::Registry;
using registry::ValueType;
namespace keys = settings_keys;

namespace {

// One value with a plain getter and setter.
struct PlainValue {
    // The value's name inside its key; the round-trip test also uses it to look up the stored
    // type.
    const char* name;
    KeyPath key;
    // The registry type the setter must write, checked after each round trip.
    ValueType storedAs;
    // Returns the value, or for values that report presence, a two-item list of the presence flag
    // and the out value.
    std::function<QVariant()> get;
    std::function<void(const QVariant&)> set;
    // What get must return in a fresh home.
    QVariant defaultValue;
    // What set writes. An invalid QVariant means the setter ignores its argument, and get is not
    // compared with it.
    QVariant sample;
};

// Text values read as an empty string when missing and are stored as strings.
#define TEXT_VALUE(Name, Key, Getter, Setter, Sample) \
    PlainValue{Name, Key, ValueType::String, [] { return QVariant(Getter()); }, [](const QVariant& v) { Setter(v.toString()); }, QVariant(QString()), QVariant(QString(Sample))}
// Flags are stored as integers, read false by default, and take true as their sample.
#define FLAG_VALUE(Name, Key, Getter, Setter) \
    PlainValue{Name, Key, ValueType::Integer, [] { return QVariant(Getter()); }, [](const QVariant& v) { Setter(v.toBool()); }, QVariant(false), QVariant(true)}
// Times are doubles stored as binary data, reading 0.0 when missing.
#define TIME_VALUE(Name, Key, Getter, Setter) \
    PlainValue{Name, Key, ValueType::Binary, [] { return QVariant(Getter()); }, [](const QVariant& v) { Setter(v.toDouble()); }, QVariant(0.0), QVariant(46004.5625)}

// A value that reports whether it was present: the getter's result and out value.
#define PRESENT_NUMBER(Name, Key, Getter, Setter, Default, Sample)                              \
    PlainValue{Name, Key, ValueType::Integer,                                                   \
               [] { int v = 12345; const bool present = Getter(v); return QVariant(QVariantList{present, v}); }, \
               [](const QVariant& v) { Setter(v.toList().at(1).toInt()); },                     \
               QVariant(QVariantList{false, Default}), QVariant(QVariantList{true, Sample})}

// The PRESENT_NUMBER entries seed their out value with 12345 yet expect Default when the value is
// missing. So each such getter writes its default even when it returns false, which is 2 for
// Remote Receiver Buffers and 0 for the others.
std::vector<PlainValue> plainValues()
{
    // Status Bar Color and CPU Speed read defaults that hold only while their key is missing, as
    // the tests below show. The CPU Speed setter measures a value instead of taking one.
    return {
        TEXT_VALUE("User Folder", keys::kConfig, GetUserFolder, SetUserFolder, "/home/ann/.local/share/Halvex/Kivo4/"),
        TEXT_VALUE("Program Folder", keys::kConfig, GetProgramFolder, SetProgramFolder, "/opt/kivo4/bin/"),
        TIME_VALUE("Last Web Update Time", keys::kConfig, GetLastWebUpdateTime, SetLastWebUpdateTime),
        TIME_VALUE("Last Propagation Update Time", keys::kConfig, GetLastPropagationUpdateTime, SetLastPropagationUpdateTime),
        FLAG_VALUE("Error Log Enabled", keys::kConfig, GetErrorLogEnabled, SetErrorLogEnabled),
        TEXT_VALUE("Most Recent Profile", keys::kConfig, GetMostRecentProfile, SetMostRecentProfile, "Europe 49m"),
        TEXT_VALUE("Most Recent Data Folder", keys::kConfig, GetMostRecentDataFolder, SetMostRecentDataFolder, "/data/logs"),
        TEXT_VALUE("Newly Created Database", keys::kConfig, GetNewlyCreatedDatabase, SetNewlyCreatedDatabase, "/db/new.db"),
        FLAG_VALUE("Use Background Scan", keys::kConfig, GetUseBackgroundScan, SetUseBackgroundScan),
        FLAG_VALUE("Use Fast AGC Scan", keys::kConfig, GetUseFastAGCScan, SetUseFastAGCScan),
        FLAG_VALUE("Beta Mode Enabled", keys::kConfig, GetBetaModeEnabled, SetBetaModeEnabled),
        TEXT_VALUE("User Name", keys::kConfig, GetUserNameSetting, SetUserNameSetting, "Ann Listener"),
        FLAG_VALUE("DCOM Available", keys::kConfig, GetDCOMAvailable, SetDCOMAvailable),
        TEXT_VALUE("OS", keys::kConfig, GetRegOS, SetRegOS, "Debian GNU/Linux 12 (bookworm)"),
        FLAG_VALUE("Paradox Net Dir Changed", keys::kConfig, GetParadoxNetDirChanged, SetParadoxNetDirChanged),
        PlainValue{"Last Web Update", keys::kConfig, ValueType::Integer,
                   [] { return QVariant(GetLastWebUpdate()); }, [](const QVariant& v) { SetLastWebUpdate(v.toInt()); },
                   QVariant(-1), QVariant(20261214)},
        FLAG_VALUE("Last Update Was Beta", keys::kConfig, GetLastUpdateWasBeta, SetLastUpdateWasBeta),
        FLAG_VALUE("Repeat Rollback", keys::kConfig, GetRepeatRollback, SetRepeatRollback),
        TEXT_VALUE("Update Server", keys::kConfig, GetUpdateServer, SetUpdateServer, "updates.example.org:2121"),
        TEXT_VALUE("Update Public Key", keys::kConfig, GetUpdatePublicKey, SetUpdatePublicKey, "qKBKIMeM0kLjru4Em41DkaC8zhY/3FbW8mxzsTb4o1I="),
        TEXT_VALUE("GlobalHF", keys::kPropagation, GetGlobalHF, SetGlobalHF, "Fair"),
        PlainValue{"Space Weather Address", keys::kPropagation, ValueType::String,
                   [] { return QVariant(GetSpaceWeatherAddress()); }, [](const QVariant& v) { SetSpaceWeatherAddress(v.toString()); },
                   QVariant(QString("https://services.swpc.noaa.gov/text/")), QVariant(QString("https://127.0.0.1:8443/text/"))},
        PlainValue{"HF Conditions Address", keys::kPropagation, ValueType::String,
                   [] { return QVariant(GetHFConditionsAddress()); }, [](const QVariant& v) { SetHFConditionsAddress(v.toString()); },
                   QVariant(QString("https://www.sws.bom.gov.au/HF_Systems/1/1")), QVariant(QString("https://127.0.0.1:8443/hf"))},
        TEXT_VALUE("Last Propagation Display Preference", keys::kPropagation, GetPropagationDisplayPreference, SetPropagationDisplayPreference, "SNR"),
        FLAG_VALUE("Spectra Vue Support", keys::kPropagation, GetSpectraVueSupport, SetSpectraVueSupport),
        TEXT_VALUE("Spectra Vue Support Port", keys::kPropagation, GetSpectraVueSupportPort, SetSpectraVueSupportPort, "/dev/ttyUSB0"),
        TEXT_VALUE("Audio Folder", keys::kAudio, GetAudioFolder, SetAudioFolder, "/home/ann/Documents/Kivo_Audio"),
        FLAG_VALUE("Disable On Tune", keys::kAudio, GetDisableOnTune, SetDisableOnTune),
        TEXT_VALUE("Most Recent Recording", keys::kAudio, GetMostRecentRecording, SetMostRecentRecording, "/rec/a.wav"),
        PRESENT_NUMBER("Scan Window Width", keys::kConfig, GetScanWindowWidth, SetScanWindowWidth, 0, 640),
        PRESENT_NUMBER("Scan Window Height", keys::kConfig, GetScanWindowHeight, SetScanWindowHeight, 0, 380),
        PRESENT_NUMBER("Wave In ID", keys::kAudio, GetWaveInID, SetWaveInID, 0, -1),
        PRESENT_NUMBER("Wave Out ID", keys::kAudio, GetWaveOutID, SetWaveOutID, 0, 3),
        PRESENT_NUMBER("Audio Source", keys::kAudio, GetAudioSource, SetAudioSource, 0, 2),
        PRESENT_NUMBER("Remote Receiver Buffers", keys::kAudio, GetRemoteReceiverBuffers, SetRemoteReceiverBuffers, 2, 6),
        PlainValue{"Use Callbacks", keys::kServers, ValueType::Integer,
                   [] { bool v = true; const bool present = GetUseCallbacks(v); return QVariant(QVariantList{present, v}); },
                   [](const QVariant& v) { SetUseCallbacks(v.toList().at(1).toBool()); },
                   QVariant(QVariantList{false, false}), QVariant(QVariantList{true, true})},
        PlainValue{"Status Bar Color", keys::kConfig, ValueType::Integer,
                   [] { return QVariant(GetStatusBarColor()); }, [](const QVariant& v) { SetStatusBarColor(v.toInt()); },
                   QVariant(12120), QVariant(0x00112233)},
        PlainValue{"CPU Speed", keys::kConfig, ValueType::Integer,
                   [] { return QVariant(GetCPUSpeed()); }, [](const QVariant&) { SetRegCPUSpeed(); },
                   QVariant(300), QVariant()},
    };
}

// The values read and written in groups or with out values, each as one text.
std::vector<std::pair<QString, std::function<QString()>>> groupedValues()
{
    // Out values are seeded where the missing case leaves them alone: the address starts as "none"
    // and the Home numbers at 0. The defaults below therefore show which readers write and which
    // keep.
    return {
        {"E Mail Address", [] { QString a = "none"; GetEMailAddress(a); return a; }},
        {"Use Alt Serial Device", [] { bool b = false; const bool p = GetUseAltSerialDevice(b); return QStringLiteral("%1 %2").arg(p).arg(b); }},
        {"DB Colors", [] { TColor n, h, a, b; GetDBColors(n, h, a, b); return QStringLiteral("%1 %2 %3 %4").arg(n).arg(h).arg(a).arg(b); }},
        {"Home", [] { QString n; int lat = 0, lon = 0; const bool p = GetHome(n, lat, lon); return QStringLiteral("%1 %2 %3 %4").arg(p).arg(n).arg(lat).arg(lon); }},
        {"Propagation", [] {
             // Default-constructed, so a missing key leaves Flux 100, K 1, Gain 0, Noise 1, Power
             // 100000 and TxGain 0, which is the order of the default text below.
             TPropagationSettings v;
             const bool p = GetPropagationSettings(v);
             return QStringLiteral("%1 %2 %3 %4 %5 %6 %7").arg(p).arg(v.Flux).arg(v.K).arg(v.Gain).arg(v.Noise).arg(v.Power).arg(v.TxGain);
         }},
        {"Field Strength Color", [] { return GetFieldStrengthColor(); }},
        {"SNR Color", [] { return GetSNRColor(); }},
        {"Recording Format", [] { QByteArray f; QString d; const bool p = GetRecordingFormat(f, d); return QStringLiteral("%1 %2 %3").arg(p).arg(QString::fromLatin1(f.toHex()), d); }},
        {"Preferred Server Codec", [] { QByteArray f; QString d; const bool p = GetPreferredServerCodec(f, d); return QStringLiteral("%1 %2 %3").arg(p).arg(QString::fromLatin1(f.toHex()), d); }},
        {"Last Main Form Position", [] { TFormPositionRec r; const bool p = GetLastMainFormPosition(r); return QStringLiteral("%1 %2 %3 %4 %5").arg(p).arg(r.Top).arg(r.Left).arg(r.Width).arg(r.Height); }},
        {"MRU Data", [] { return QString::fromLatin1(GetMRUData().toHex()); }},
    };
}

// Writes one sample into every group that groupedValues reads. The preferred codec gets an empty
// description, which stores the default format instead of the given one, so the peer must see that
// default.
void setGroupedSamples()
{
    SetEMailAddress("ann@example.org");
    SetUseAltSerialDevice(false);
    SetDBColors(clNavy, 0x123456, clLime, TColor(0xF0FBFF));
    SetHome("Ottawa", 45, -76);
    SetPropagationSettings({180, 3, 2, 2, 250000, 4});
    SetFieldStrengthColor(0x00ABCDEF);
    SetSNRColor(clFuchsia);
    // A 129-byte format record with only its first byte set.
    QByteArray gsm(129, '\0');
    gsm[0] = 0x31;
    SetRecordingFormat(gsm, "GSM 6.10");
    SetPreferredServerCodec(gsm, "");
    SetLastMainFormPosition({10, 20, 800, 600});
    // 1520 bytes, the size GetMRUData always returns, with one marker byte.
    QByteArray mru(1520, '\0');
    mru[7] = 'k';
    SetMRUData(mru);
}

// Environment variable that carries the config folder to the peer process. Its presence is what
// lets SettingsPeer.Act run.
const char* kPeerConfigVar = "KIVO_SETTINGS_PEER_CONFIG";

// Joins a list's items with commas and prints anything else as its text, so a presence pair {true,
// 640} reads "true,640" in both processes.
QString describe(const QVariant& v)
{
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& item : v.toList())
            parts << item.toString();
        return parts.join(u',');
    }
    return v.toString();
}

} // namespace

// A fresh home has no settings tree. Every getter must return its default without creating the
// root key, which is checked after the loop.
TEST(SettingsStore, EveryValueReadsItsDefaultOnAFreshHome)
{
    for (const PlainValue& v : plainValues()) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(v.get(), v.defaultValue);
    }
    EXPECT_FALSE(Registry::currentUser().keyExists(keys::kRoot)) << "reading must not create keys";
}

TEST(SettingsStore, GroupedValuesReadTheirDefaultsOnAFreshHome)
{
    // Colours show as numbers with blue in the high byte: black 0, blue 16711680 (0xFF0000), red
    // 255 and white 16777215. The MRU data is 1520 zero bytes, which is 3040 hex zeros.
    const QMap<QString, QString> defaults = {
        {"E Mail Address", "none"},
        {"Use Alt Serial Device", "0 0"},
        {"DB Colors", "0 16711680 255 16777215"},
        {"Home", "0  0 0"},
        {"Propagation", "0 100 1 0 1 100000 0"},
        {"Field Strength Color", ""},
        {"SNR Color", ""},
        {"Recording Format", "0  "},
        {"Preferred Server Codec", "0  "},
        {"Last Main Form Position", "0 0 0 0 0"},
        {"MRU Data", QString(3040, u'0')},
    };
    for (const auto& [name, read] : groupedValues()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(defaults.contains(name));
        EXPECT_EQ(read(), defaults.value(name));
    }
    EXPECT_FALSE(Registry::currentUser().keyExists(keys::kRoot));
}

// Each setter must create its key and write the value under its name with the stored type. CPU
// Speed's sample is invalid, so for it only the positive measured value is checked at the end.
TEST(SettingsStore, EveryValueRoundTripsUnderItsKeyAndName)
{
    for (const PlainValue& v : plainValues()) {
        SCOPED_TRACE(v.name);
        v.set(v.sample);
        if (v.sample.isValid()) {
            EXPECT_EQ(v.get(), v.sample);
        }
        auto key = Registry::currentUser().openKeyReadOnly(v.key);
        ASSERT_TRUE(key) << "the setter creates the key";
        EXPECT_EQ(key->valueType(QString::fromLatin1(v.name)), v.storedAs);
    }
    EXPECT_GT(GetCPUSpeed(), 0);
}

// The other program: prints every value as it reads them.
TEST(SettingsPeer, Act)
{
    // Set only when ASecondProgramReadsEveryValueThisOneWrote starts this binary; a normal run
    // skips this test.
    const QString config = qEnvironmentVariable(kPeerConfigVar);
    if (config.isEmpty())
        GTEST_SKIP() << "runs only as the second program of the cross-process test";
    // Points the user-scope INI settings at the first program's config folder, so both processes
    // read the same file.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    for (const PlainValue& v : plainValues())
        printf("PEER:%s=%s\n", v.name, qPrintable(describe(v.get())));
    for (const auto& [name, read] : groupedValues())
        printf("PEER:%s=%s\n", qPrintable(name), qPrintable(read()));
    // Flushed so the whole output is written before the process ends and the parent reads it.
    fflush(stdout);
}

TEST(SettingsStore, ASecondProgramReadsEveryValueThisOneWrote)
{
    const auto values = plainValues();
    for (const PlainValue& v : values)
        v.set(v.sample);
    setGroupedSamples();

    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Gives the peer the config folder inside this test home, which SettingsPeer.Act sets as its
    // settings path.
    env.insert(kPeerConfigVar, kivo::test::homeFolder() + "/.config");
    peer.setProcessEnvironment(env);
    // Starts this same test binary again, filtered to the peer test alone.
    peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsPeer.Act"});
    // Waits up to 60000 ms for the peer to finish.
    ASSERT_TRUE(kivo::test::hasEnded(peer, 60000));
    QMap<QString, QString> seen;
    for (const QString& line : QString::fromUtf8(peer.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith("PEER:")) {
            const qsizetype eq = line.indexOf(u'=');
            // "PEER:" is five characters long. For "PEER:OS=x" the = is at 7, so the name is the
            // two characters from 5, and the value is what follows the =.
            seen.insert(line.mid(5, eq - 5), line.mid(eq + 1).trimmed());
        }
    }
    for (const PlainValue& v : values) {
        SCOPED_TRACE(v.name);
        // Compared with what this process reads, not with the samples, so setters that change what
        // they store are still checked.
        EXPECT_EQ(seen.value(v.name), describe(v.get()));
    }
    for (const auto& [name, read] : groupedValues()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(seen.value(name), read());
    }
    // Spot checks that both processes read the grouped samples and not their defaults.
    EXPECT_EQ(seen.value("Home"), "1 Ottawa 45 -76");
    EXPECT_EQ(seen.value("Propagation"), "1 180 3 2 2 250000 4");
}

TEST(SettingsStore, AValueThatCannotBeStoredRaises)
{
    // Makes sure the settings file exists before it is replaced by a folder.
    SetUserFolder("/kept/");
    // From now on the settings file cannot be replaced: a folder stands where it should be.
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, "Halvex", "Kivo4").fileName();
    ASSERT_TRUE(QFile::remove(file));
    // mkpath on the file's own path leaves a folder there, so every later write of the settings
    // file fails.
    ASSERT_TRUE(QDir().mkpath(file));
    const std::pair<const char*, std::function<void()>> setters[] = {
        {"text", [] { SetUserFolder("/lost/"); }},
        {"flag", [] { SetBetaModeEnabled(true); }},
        {"number", [] { SetStatusBarColor(clRed); }},
        {"date-time", [] { SetLastWebUpdateTime(45000.5); }},
        {"binary", [] { SetMRUData(QByteArray(kMRUDataSize, 'x')); }},
        {"several values", [] { SetHome("Sackville", 45, -64); }},
    };
    // One setter for each kind of stored value, and each must raise a RegistryError.
    for (const auto& [kind, set] : setters)
        EXPECT_THROW(set(), registry::RegistryError) << kind;
}

TEST(SettingsStore, StatusBarColorTellsAMissingKeyFromAMissingValue)
{
    // 12120 is returned only while no Config key exists. Once SetUserFolder creates the key, the
    // missing value reads 0.
    EXPECT_EQ(GetStatusBarColor(), 12120);
    SetUserFolder("/x/"); // creates Config without the colour
    EXPECT_EQ(GetStatusBarColor(), 0);
    SetStatusBarColor(clRed);
    EXPECT_EQ(GetStatusBarColor(), clRed);
}

TEST(SettingsStore, EMailAddressIsLeftAsItIsWithoutTheKeyAndEmptyWithoutTheValue)
{
    QString address = "kept@example.org";
    // Without the key, the caller's text is left as it is. With the key but no value, it is
    // cleared to empty.
    GetEMailAddress(address);
    EXPECT_EQ(address, "kept@example.org");
    SetUserFolder("/x/");
    GetEMailAddress(address);
    EXPECT_EQ(address, "");
    SetEMailAddress("ann@example.org");
    GetEMailAddress(address);
    EXPECT_EQ(address, "ann@example.org");
}

TEST(SettingsStore, DatabaseColoursAreStoredAsColourTextsAndReadTogether)
{
    // Seeded with 1, so the defaults that come back show GetDBColors wrote them.
    TColor n = 1, h = 1, a = 1, b = 1;
    GetDBColors(n, h, a, b);
    EXPECT_EQ(n, clBlack);
    EXPECT_EQ(h, clBlue);
    EXPECT_EQ(a, clRed);
    EXPECT_EQ(b, clWhite);

    SetDBColors(clLime, 0x00123456, clBtnFace, clAqua);
    auto key = Registry::currentUser().openKeyReadOnly(keys::kConfig);
    // Named colours are stored by name and all others as $ with eight hex digits.
    EXPECT_EQ(key->readString("DB Normal Color"), "clLime");
    EXPECT_EQ(key->readString("DB Highlight Color"), "$00123456");
    EXPECT_EQ(key->readString("DB Active Color"), "clBtnFace");
    EXPECT_EQ(key->readString("DB Background Color"), "clAqua");
    GetDBColors(n, h, a, b);
    EXPECT_EQ(n, clLime);
    EXPECT_EQ(h, 0x00123456);
    EXPECT_EQ(a, clBtnFace);
    EXPECT_EQ(b, clAqua);

    // Text that is no colour keeps that colour's default; the other colours are read.
    Registry::currentUser().openKey(keys::kConfig, true)->writeString("DB Active Color", "reddish");
    Registry::currentUser().openKey(keys::kConfig, true)->deleteValue("DB Normal Color");
    GetDBColors(n, h, a, b);
    EXPECT_EQ(n, clBlack);
    EXPECT_EQ(h, 0x00123456);
    EXPECT_EQ(a, clRed);
}

// "GlobalHF" comes from a page on the network: the setter keeps a short text, and a long one
// found in the settings file (an older version wrote it) is read cut and replaced by its cut.
TEST(SettingsStore, GlobalHFKeepsAShortTextWrittenOrFound)
{
    // Reads the raw stored text, bypassing the getter.
    const auto stored = [] {
        return Registry::currentUser().openKeyReadOnly(keys::kPropagation)->readString("GlobalHF");
    };
    const struct {
        const char* name;
        qsizetype length;
        qsizetype kept;
    } cases[] = {
        {"the longest kept whole", kMaxSettingsTextLength, kMaxSettingsTextLength},
        {"one more is cut", kMaxSettingsTextLength + 1, kMaxSettingsTextLength},
        {"three megabytes are cut", 3 * 1024 * 1024, kMaxSettingsTextLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix is 37 characters long, so padding with length minus 37 x's gives a text of
        // exactly the case's length.
        const QString text = "Global HF Propagation Conditions IPS " + QString(c.length - 37, u'x');
        ASSERT_EQ(text.size(), c.length);

        SetGlobalHF(text);
        EXPECT_EQ(stored(), text.left(c.kept));
        EXPECT_EQ(GetGlobalHF(), text.left(c.kept));

        // Writing straight to the store skips the setter's cut, so the getter must both cut the
        // text on reading and store the cut text back.
        Registry::currentUser().openKey(keys::kPropagation, true)->writeString("GlobalHF", text);
        EXPECT_EQ(GetGlobalHF(), text.left(c.kept));
        EXPECT_EQ(stored(), text.left(c.kept)) << "the settings file holds the short text again";
    }
}

TEST(SettingsStore, ChartColoursAreTextsEmptyWithoutTheKey)
{
    EXPECT_EQ(GetFieldStrengthColor(), "");
    EXPECT_EQ(GetSNRColor(), "");
    // Setting GlobalHF creates the propagation key, and the chart colours then read as their
    // default colour names.
    SetGlobalHF("Good");
    EXPECT_EQ(GetFieldStrengthColor(), "clLime");
    EXPECT_EQ(GetSNRColor(), "clAqua");
    SetFieldStrengthColor(0x00ABCDEF);
    SetSNRColor(clFuchsia);
    EXPECT_EQ(GetFieldStrengthColor(), "$00ABCDEF");
    // StringToColor returns an optional, so the comparison checks that it holds the colour.
    EXPECT_EQ(StringToColor(GetFieldStrengthColor()), 0x00ABCDEF);
    EXPECT_EQ(GetSNRColor(), "clFuchsia");
}

TEST(SettingsStore, CPUSpeedIs300WithoutTheKeyAndMustExistWithIt)
{
    EXPECT_EQ(GetCPUSpeed(), 300);
    // With the Config key present, the CPU speed value must exist, so reading it raises instead of
    // falling back to 300.
    SetUserFolder("/x/");
    EXPECT_THROW(GetCPUSpeed(), registry::RegistryError);
}

TEST(SettingsStore, UseAltSerialDeviceLeavesTheCallersValueWhenMissing)
{
    // The result tells whether the value is present; the out value is written only when it is.
    bool use = true;
    EXPECT_FALSE(GetUseAltSerialDevice(use));
    EXPECT_TRUE(use);
    use = false;
    EXPECT_FALSE(GetUseAltSerialDevice(use));
    EXPECT_FALSE(use);
    SetUseAltSerialDevice(true);
    EXPECT_TRUE(GetUseAltSerialDevice(use));
    EXPECT_TRUE(use);
}

TEST(SettingsStore, HomeFailsWithoutTheKeyAndNeedsBothNumbers)
{
    QString name = "unchanged";
    int lat = 1, lon = 2;
    EXPECT_FALSE(GetHome(name, lat, lon));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(lat, 1);

    SetHome("Ottawa", 45, -76);
    EXPECT_TRUE(GetHome(name, lat, lon));
    EXPECT_EQ(name, "Ottawa");
    EXPECT_EQ(lat, 45);
    EXPECT_EQ(lon, -76);

    // With Home Lon gone the key still exists, so GetHome raises instead of returning false.
    Registry::currentUser().openKey(keys::kLocation, true)->deleteValue("Home Lon");
    EXPECT_THROW(GetHome(name, lat, lon), registry::RegistryError);
}

TEST(SettingsStore, PropagationSettingsFailWithoutTheKeyAndDefaultEachMissingValue)
{
    // Flux 77 shows that nothing is overwritten while the key is missing.
    TPropagationSettings values;
    values.Flux = 77;
    EXPECT_FALSE(GetPropagationSettings(values));
    EXPECT_EQ(values.Flux, 77) << "nothing is changed without the key";

    // Only Flux is stored, so the other fields come back as the defaults of a default-constructed
    // record, which is what expected holds.
    Registry::currentUser().openKey(keys::kPropagation, true)->writeInteger("Flux", 150);
    EXPECT_TRUE(GetPropagationSettings(values));
    TPropagationSettings expected;
    expected.Flux = 150;
    EXPECT_EQ(values, expected);
    EXPECT_EQ(expected.K, 1);
    EXPECT_EQ(expected.Noise, 1);
    EXPECT_EQ(expected.Power, 100000);

    const TPropagationSettings stored{210, 5, 3, 2, 500, 6};
    SetPropagationSettings(stored);
    EXPECT_TRUE(GetPropagationSettings(values));
    EXPECT_EQ(values, stored);
}

TEST(SettingsStore, TheDefaultWaveFormatIsPcm11025Mono16Bit)
{
    // 129 bytes in all: 18 header bytes of little-endian fields followed by 111 zero bytes.
    const QByteArray f = TWaveFormatRec::defaultFormat().toBytes();
    ASSERT_EQ(f.size(), 129);
    EXPECT_EQ(f.left(18).toHex(), QByteArray("0100" "0100" "112b0000" "22560000" "0200" "1000" "0000"));
    EXPECT_EQ(f.mid(18), QByteArray(111, '\0'));
    EXPECT_EQ(kDefaultWaveFormatDescription, "PCM 11.025 kHz, 16 Bit, Mono");
}

TEST(SettingsStore, FormatSettersStoreTheDefaultFormatWhenTheDescriptionIsEmpty)
{
    QByteArray format;
    QString desc = "unchanged";
    EXPECT_FALSE(GetRecordingFormat(format, desc));
    EXPECT_FALSE(GetPreferredServerCodec(format, desc));
    EXPECT_EQ(desc, "unchanged");

    QByteArray gsm(129, '\0');
    gsm[0] = 0x31; // GSM 6.10
    gsm[128] = 20;
    // An empty description stores the default format and its description instead of the given GSM
    // record.
    SetRecordingFormat(gsm, "");
    ASSERT_TRUE(GetRecordingFormat(format, desc));
    EXPECT_EQ(format, TWaveFormatRec::defaultFormat().toBytes());
    EXPECT_EQ(desc, "PCM 11.025 kHz, 16 Bit, Mono");

    SetRecordingFormat(gsm, "GSM 6.10 8 kHz");
    ASSERT_TRUE(GetRecordingFormat(format, desc));
    EXPECT_EQ(format, gsm);
    EXPECT_EQ(desc, "GSM 6.10 8 kHz");

    SetPreferredServerCodec(gsm, "");
    ASSERT_TRUE(GetPreferredServerCodec(format, desc));
    EXPECT_EQ(format, TWaveFormatRec::defaultFormat().toBytes());

    // A format whose description is missing reads with an empty description.
    Registry::currentUser().openKey(keys::kAudio, true)->deleteValue("Recording Format Desc");
    // Deleting only the description leaves the format, which still reads with a true result and an
    // empty description.
    ASSERT_TRUE(GetRecordingFormat(format, desc));
    EXPECT_EQ(desc, "");
    EXPECT_EQ(format, gsm);

    // The server format is stored just as given, so the raw record and its description are checked
    // directly.
    SetServerAudioFormat(gsm, "GSM");
    auto key = Registry::currentUser().openKeyReadOnly(keys::kAudio);
    EXPECT_EQ(key->readBinary("Server Audio Format", 129), gsm);
    EXPECT_EQ(key->readString("Server Audio Format Desc"), "GSM");
}

TEST(SettingsStore, MainFormPositionIsA16ByteRecord)
{
    TFormPositionRec p{10, 20, 800, 600};
    const QByteArray bytes = p.encode();
    ASSERT_EQ(bytes.size(), 16);
    // Four little-endian 32-bit integers: 800 is 0x320, stored as 20 03 00 00, and 600 is 0x258,
    // stored as 58 02 00 00.
    EXPECT_EQ(bytes.toHex(), QByteArray("0a000000" "14000000" "20030000" "58020000"));

    TFormPositionRec read{1, 1, 1, 1};
    EXPECT_FALSE(GetLastMainFormPosition(read));
    // Negative positions survive the round trip.
    SetLastMainFormPosition(TFormPositionRec{-5, 7, 1024, 768});
    EXPECT_TRUE(GetLastMainFormPosition(read));
    EXPECT_EQ(read, (TFormPositionRec{-5, 7, 1024, 768}));
    EXPECT_EQ(Registry::currentUser().openKeyReadOnly(keys::kConfig)->dataSize("Last Main Form Position"), 16);
}

TEST(SettingsStore, MRUDataIsAlways1520Bytes)
{
    // Missing data reads as 1520 zero bytes.
    EXPECT_EQ(GetMRUData(), QByteArray(1520, '\0'));
    QByteArray data(1520, '\0');
    data[0] = 3;
    data[1519] = 'z';
    SetMRUData(data);
    EXPECT_EQ(GetMRUData(), data);
    // A shorter stored value is zero-filled behind its bytes.
    Registry::currentUser().openKey(keys::kConfig, true)->writeBinary("MRU Data", QByteArray("\x07\x08", 2));
    // The two stored bytes come back followed by 1518 zeros.
    QByteArray expected(1520, '\0');
    expected[0] = 7;
    expected[1] = 8;
    EXPECT_EQ(GetMRUData(), expected);
}

// ---------------------------------------------------------------------------------------------
// Colour texts

TEST(ColourTexts, NamedColoursAndHexTexts)
{
    struct Case {
        TColor color;
        const char* text;
    };
    const Case cases[] = {
        {clBlack, "clBlack"}, {clRed, "clRed"}, {clLime, "clLime"}, {clBlue, "clBlue"},
        {clAqua, "clAqua"}, {clWhite, "clWhite"}, {0xC0DCC0, "clMoneyGreen"}, {clBtnFace, "clBtnFace"},
        {clWindow, "clWindow"}, {clNone, "clNone"}, {clDefault, "clDefault"},
        {0x00123456, "$00123456"}, {0x00ABCDEF, "$00ABCDEF"}, {12120, "$00002F58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each pair is checked both ways, including clMoneyGreen given as a number and 12120
        // written as $00002F58.
        EXPECT_EQ(ColorToString(c.color), c.text);
        EXPECT_EQ(StringToColor(c.text), c.color);
    }
}

TEST(ColourTexts, ReadingAcceptsAnyCaseNumbersAndSecondNames)
{
    EXPECT_EQ(StringToColor("CLLIME"), clLime);
    EXPECT_EQ(StringToColor("clltgray"), clSilver);
    // A plain number is the colour value itself, so 255 is red. A 0x or $ prefix reads hex, and
    // 0xFF0000 is blue because red sits in the low byte.
    EXPECT_EQ(StringToColor("255"), clRed);
    EXPECT_EQ(StringToColor("0xFF0000"), clBlue);
    EXPECT_EQ(StringToColor("$ff"), clRed);
    EXPECT_EQ(StringToColor(""), std::nullopt);
    EXPECT_EQ(StringToColor("lime"), std::nullopt);
    // Nine hex digits go beyond 32 bits and are refused, as is a name without its cl prefix.
    EXPECT_EQ(StringToColor("$1FFFFFFFF"), std::nullopt);
}

TEST(ColourTexts, ColoursOnScreen)
{
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
    // TColor holds red in its low byte, so 0x00123456 becomes red 0x56, green 0x34 and blue 0x12.
    EXPECT_EQ(ColorToQColor(0x00123456), QColor(0x56, 0x34, 0x12));
    // clNone has no screen colour, while the system colour clBtnFace maps to a valid one.
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
    EXPECT_TRUE(ColorToQColor(clBtnFace).isValid());
    EXPECT_EQ(QColorToColor(QColor(0x56, 0x34, 0x12)), 0x00123456);
}

// ---------------------------------------------------------------------------------------------
// The tree as a whole

TEST(SettingsTree, ReceiversInstalledTellsAFirstRun)
{
    EXPECT_FALSE(ReceiversInstalled());
    // Creating the ReceiversInstalled key alone is enough to mark a later run.
    Registry::currentUser().createKey(keys::kReceiversInstalled);
    EXPECT_TRUE(ReceiversInstalled());
}

TEST(SettingsTree, ResetDeletesTheDriverFilesAndTheWholeTree)
{
    const QString folder = kivo::test::homeFolder() + "/user/";
    QDir().mkpath(folder);
    // .ctr and .usr files are deleted in any case. A file that only contains .ctr inside its name,
    // and the .cfg file, stay.
    for (const char* f : {"R8B.ctr", "R8B.usr", "FT.CTR", "kivo4.cfg", "notes.ctr.txt"}) {
        QFile file(folder + QString::fromLatin1(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    SetUserFolder(folder);
    Registry::currentUser().openKey(keys::kReceiversInstalled.child("R8B / shack"), true)->writeString("Name", "R8B");
    // Writes the propagation key too, so the reset has more than one subtree to remove.
    SetPropagationSettings({});

    ResetRegistryTree(folder);

    EXPECT_FALSE(Registry::currentUser().keyExists(keys::kRoot));
    EXPECT_FALSE(ReceiversInstalled());
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"kivo4.cfg", "notes.ctr.txt"})) << "the extension is matched without case";
    // The next start finds a first run and fills the tree again.
    FirstRunAudioSettings();
    bool use = false;
    EXPECT_TRUE(GetUseCallbacks(use));
    EXPECT_TRUE(Registry::currentUser().keyExists(keys::kAudio));
}

TEST(SettingsTree, ResetLeavesARelativeOrEmptyFolderAlone)
{
    const QString folder = kivo::test::homeFolder() + "/cwd/";
    QDir().mkpath(folder);
    QFile file(folder + "keep.ctr");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder);
    // A relative stored user folder, with the working folder holding keep.ctr. Neither an empty
    // nor a "." folder may delete files there, yet the tree is still removed.
    SetUserFolder("x");
    ResetRegistryTree("");
    ResetRegistryTree(".");
    QDir::setCurrent(before);
    EXPECT_TRUE(QFile::exists(folder + "keep.ctr"));
    EXPECT_FALSE(Registry::currentUser().keyExists(keys::kRoot));
}

// ---------------------------------------------------------------------------------------------
// First-run audio settings

namespace {

// Sound devices under the test's control. The first capture and playback numbers are set directly,
// and each mixer probe records its source and device before answering from selectable.
class FakeDevices : public wave::AudioDevices {
public:
    std::optional<int> in;
    std::optional<int> out;
    QList<wave::MixerSource> selectable;
    // When set, every probe throws InOutError before anything is recorded.
    bool mixerFails = false;
    QList<wave::MixerSource> tried;
    QList<int> probedDevices;

    std::optional<int> firstWaveInDevice() override { return in; }
    std::optional<int> firstWaveOutDevice() override { return out; }
    bool selectMixerSource(int device, wave::MixerSource s) override
    {
        if (mixerFails)
            throw InOutError("no mixer");
        tried << s;
        probedDevices << device;
        return selectable.contains(s);
    }
};

// Each test starts with an empty activity log and a device layer that reports no devices. TearDown
// drops the device layer and frees the log.
class FirstRun : public testing::Test {
protected:
    void SetUp() override
    {
        log = OpenActivityLog(kivo::test::homeFolder());
        log->model().clear();
        wave::setAudioDevices(wave::makeNoAudioDevices());
    }
    void TearDown() override
    {
        // Clears the installed devices so one test's fakes cannot reach later tests.
        wave::setAudioDevices(nullptr);
        delete log;
    }
    // The log's lines without their times.
    QStringList notes() const
    {
        QStringList out;
        // The first 14 characters of each line hold its time and are dropped so texts can be
        // compared.
        for (const QString& line : log->model().lines())
            out << line.mid(14);
        return out;
    }
    TfrmErrLog* log = nullptr;
};

} // namespace

TEST_F(FirstRun, WithoutSoundDevicesEveryMissingValueIsFilledAndNoted)
{
    FirstRunAudioSettings();

    bool flag = false;
    int n = 99;
    EXPECT_TRUE(GetUseCallbacks(flag) && flag);
    EXPECT_TRUE(GetUseAltSerialDevice(flag) && flag);
    QByteArray format;
    QString desc;
    EXPECT_TRUE(GetPreferredServerCodec(format, desc));
    EXPECT_EQ(format, TWaveFormatRec::defaultFormat().toBytes());
    EXPECT_EQ(desc, kDefaultWaveFormatDescription);
    EXPECT_FALSE(GetRecordingFormat(format, desc)) << "the main window writes the recording format itself";
    auto audio = Registry::currentUser().openKeyReadOnly(keys::kAudio);
    EXPECT_EQ(audio->readString("Server Audio Format Desc"), kDefaultWaveFormatDescription);
    // Server Buffers is set to 3, while Remote Receiver Buffers stays unset.
    EXPECT_EQ(audio->readInteger("Server Buffers"), 3);
    EXPECT_FALSE(GetRemoteReceiverBuffers(n));
    EXPECT_TRUE(GetWaveInID(n));
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(GetWaveOutID(n));
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(GetAudioSource(n));
    EXPECT_EQ(n, 0);

    // The notes follow the order of the steps: format, buffers, capture device, playback device,
    // then the mixer check.
    EXPECT_EQ(notes(), (QStringList{
                           "Preset Audio Format to PCM 11.025 kHz, 16 Bit, Mono",
                           "First Run - Buffers Set to 3",
                           "First Run - No Wave In Device Found",
                           "First Run - No Wave Out Device Found",
                           "Proceeding with Mixer Check",
                           "Audio Source Not Found",
                       }));
}

TEST_F(FirstRun, ValuesThatExistAreLeftAloneButTheBufferStepRepeats)
{
    // Every value is preset, so only the buffer step writes and notes anything.
    SetUseCallbacks(false);
    SetUseAltSerialDevice(false);
    SetRecordingFormat({}, "");
    SetWaveInID(2);
    SetWaveOutID(1);
    SetAudioSource(3);
    FirstRunAudioSettings();
    bool flag = true;
    int n = 0;
    EXPECT_TRUE(GetUseCallbacks(flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(GetUseAltSerialDevice(flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(GetWaveInID(n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(GetAudioSource(n));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(notes(), QStringList{"First Run - Buffers Set to 3"});

    log->model().clear();
    // The buffer step repeats while Remote Receiver Buffers is missing, which it still is after a
    // first run. Storing it makes the step silent.
    SetRemoteReceiverBuffers(4);
    FirstRunAudioSettings();
    EXPECT_TRUE(notes().isEmpty());
}

TEST_F(FirstRun, DevicesFoundAndTheFirstSelectableMixerSourceIsTaken)
{
    auto devices = std::make_shared<FakeDevices>();
    devices->in = 0;
    devices->out = 3; // the first playback device present has kept an older number
    devices->selectable = {wave::MixerSource::Auxiliary, wave::MixerSource::Microphone};
    wave::setAudioDevices(devices);
    FirstRunAudioSettings();
    int n = -5;
    EXPECT_TRUE(GetWaveInID(n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(GetWaveOutID(n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(GetAudioSource(n));
    EXPECT_EQ(n, 2);
    // Line is tried first and refused, then Auxiliary is taken, so Audio Source is 2 and
    // Microphone is never probed.
    EXPECT_EQ(devices->tried, (QList<wave::MixerSource>{wave::MixerSource::Line, wave::MixerSource::Auxiliary}));
    EXPECT_EQ(devices->probedDevices, (QList<int>{0, 0})) << "the mixer of the capture device found";
    const QStringList n2 = notes();
    EXPECT_TRUE(n2.contains("First Run - Wave In Device Found"));
    EXPECT_TRUE(n2.contains("First Run - Wave Out Device Found"));
    EXPECT_EQ(n2.last(), "SVR First Run - Audio Control Set to Aux In");
}

TEST_F(FirstRun, NoDeviceRecordedWithoutLookingIsLookedForOnceMore)
{
    // What a tree of a program without a sound layer holds.
    SetWaveInID(-1);
    SetWaveOutID(-1);
    SetAudioSource(0);
    SetRemoteReceiverBuffers(2);
    SetRecordingFormat({}, "");
    auto devices = std::make_shared<FakeDevices>();
    devices->in = 1;
    devices->out = 0;
    devices->selectable = {wave::MixerSource::Line};
    wave::setAudioDevices(devices);

    // The stored -1 and 0 count as never looked for. Capture device 1 is found, and its mixer
    // takes Line, giving source 1.
    FirstRunAudioSettings();
    int n = 0;
    EXPECT_TRUE(GetWaveInID(n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(GetWaveOutID(n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(GetAudioSource(n));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(devices->probedDevices, QList<int>{1});

    // Once looked for, "none" is the user's or the computer's answer, and it stays.
    SetWaveInID(-1);
    SetAudioSource(0);
    // Cleared so the empty check covers only this second run.
    log->model().clear();
    FirstRunAudioSettings();
    EXPECT_TRUE(GetWaveInID(n));
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(GetAudioSource(n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(notes().isEmpty());
}

TEST_F(FirstRun, AMixerWithoutAnySelectableSourceWritesNothing)
{
    auto devices = std::make_shared<FakeDevices>();
    wave::setAudioDevices(devices);
    // With no devices and no selectable source, all three sources are tried and refused. No source
    // is stored, and the mixer check is the last note.
    FirstRunAudioSettings();
    int n = 0;
    EXPECT_FALSE(GetAudioSource(n));
    EXPECT_EQ(devices->tried.size(), 3);
    EXPECT_EQ(notes().last(), "Proceeding with Mixer Check");
}

TEST_F(FirstRun, TheSystemDevicesAreListedOnceForTheWholeLookUp)
{
    // The system's devices over a backend and mixers that count what they are asked.
    auto sound = wave::FakeWaveSystem::install();
    // The dongle comes first in the list and the card second.
    sound->list = {{"usb", "USB dongle", "usb-mixer", true, false}, {"card", "Card", "card-mixer", true, true}};
    auto mixers = mixer::FakeMixerSystem::install();
    mixers->add(mixer::FakeMixerModel::classicCard("card-mixer"));
    const auto usb = mixers->add(mixer::FakeMixerModel::classicCard("usb-mixer"));
    usb->unselectable = {0}; // its line input: the probes go on to the next source
    wave::setAudioDevices(nullptr);

    FirstRunAudioSettings();
    // The device list is read once for the whole look-up.
    EXPECT_EQ(sound->listings, 1) << "wave in, wave out and the mixer check share one list";
    int n = -5;
    EXPECT_TRUE(GetWaveInID(n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(GetWaveOutID(n));
    // 1 is the card's place in the list, not a count of playback devices alone.
    EXPECT_EQ(n, 1) << "the card keeps the number it got as a capture device";
    EXPECT_TRUE(GetAudioSource(n));
    EXPECT_EQ(n, int(wave::MixerSource::Auxiliary));
    EXPECT_EQ(usb->opens, 1) << "the first capture device's mixer, opened once for every probe";
    EXPECT_EQ(usb->selected, 2) << "the source selected before (the microphone) is back";
    EXPECT_EQ(notes(), (QStringList{
                           "Preset Audio Format to PCM 11.025 kHz, 16 Bit, Mono",
                           "First Run - Buffers Set to 3",
                           "First Run - Wave In Device Found",
                           "First Run - Wave Out Device Found",
                           "Proceeding with Mixer Check",
                           "SVR First Run - Audio Control Set to Aux In",
                       }));
    // The test uses no ASSERT, so these resets always run and the fake systems do not outlive it.
    wave::setWaveSystem(nullptr);
    mixer::setMixerSystem(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Processor clock

TEST(CPUSpeed, ReadFromCpuinfoOrCpufreq)
{
    const QString dir = kivo::test::homeFolder() + "/";
    // Writes a file in the test home and returns its path.
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return dir + name;
    };
    const QString x86 = write("x86", "processor\t: 0\nmodel name\t: Some CPU\ncpu MHz\t\t: 2394.454\ncache size\t: 1 KB\n");
    const QString arm = write("arm", "processor\t: 0\nBogoMIPS\t: 48.00\n");
    const QString freq = write("freq", "1800000\n");
    const QString junk = write("junk", "fast\n");
    // 2394.454 MHz reads as 2394. The cpufreq file is missing and not needed, since cpuinfo has a
    // clock line.
    EXPECT_EQ(MeasureCPUSpeed(x86, dir + "none"), 2394);
    // Without a clock line the cpufreq value, in kHz, is used: 1800000 / 1000 = 1800.
    EXPECT_EQ(MeasureCPUSpeed(arm, freq), 1800);
    // When neither source gives a clock, a missing cpufreq file raises InOutError and non-numeric
    // cpufreq text raises ConvertError.
    EXPECT_THROW(MeasureCPUSpeed(arm, dir + "none"), InOutError);
    EXPECT_THROW(MeasureCPUSpeed(arm, junk), ConvertError);
}

// The clock is the first processor's "cpu MHz" line wherever it lies in the text: after other
// processors' long entries, split over the reader's blocks, last without a line end.
TEST(CPUSpeed, TheFirstProcessorsClockLineCounts)
{
    const QString dir = kivo::test::homeFolder() + "/";
    const QString freq = dir + "freq";
    {
        QFile f(freq);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1800000\n");
    }
    // A 300-character flags line makes each processor entry long, so repeated entries span many
    // read blocks.
    const QByteArray flags = "flags\t\t: " + QByteArray(300, 'x') + "\n";
    const QByteArray entry = "processor\t: 0\nmodel name\t: Some CPU\n" + flags;
    // The clock is rounded: 1200.6 gives 1201 and 2394.454 gives 2394. A value needs a colon
    // before it and digits on both sides of any point, so 12a, 1., .5, a line without a colon and
    // an empty value are passed over until " 700 ", whose spaces are allowed. In the block case,
    // 4090 filler bytes and a newline put the clock line's start at offset 4091.
    const struct {
        const char* what;
        QByteArray text;
        int mhz;
    } cases[] = {
        {"only line, no line end", "cpu MHz\t\t: 2394.454", 2394},
        {"Windows line ends", "processor\t: 0\r\ncpu MHz\t\t: 1200.6\r\n", 1201},
        {"first of several processors", entry + "cpu MHz\t\t: 3000.000\n" + entry + "cpu MHz\t\t: 800.000\n", 3000},
        {"a line that is not a clock is passed over", "cpu MHz dynamic\t: yes\ncpu MHz\t\t: 1000\n", 1000},
        {"a clock that is not a number is passed over",
         "cpu MHz\t: 12a\ncpu MHz\t: 1.\ncpu MHz\t: .5\ncpu MHz\t 900\ncpu MHz :\ncpu MHz : 700 \n", 700},
        {"after many blocks", entry.repeated(40) + "cpu MHz\t\t: 2100.000\n", 2100},
        // The line starts a few bytes before the end of the reader's first block.
        {"across a block's end", QByteArray(4090, '#') + "\ncpu MHz\t\t: 1500.000\n", 1500},
        {"no clock line: the cpufreq maximum", entry.repeated(20), 1800},
    };
    for (const auto& c : cases) {
        const QString path = dir + "cpuinfo";
        QFile f(path);
        // Truncated so that a shorter text does not keep the end of the previous case.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        EXPECT_EQ(MeasureCPUSpeed(path, freq), c.mhz) << c.what;
    }
}

TEST(CPUSpeed, TheMeasuredClockIsStored)
{
    // Stores the measured clock, then reads it back through the getter.
    SetRegCPUSpeed();
    const int mhz = GetCPUSpeed();
    EXPECT_GT(mhz, 0);
    // 300 is expected where measuring raises, so SetRegCPUSpeed must store 300 in that case.
    int expected = 300;
    try {
        expected = MeasureCPUSpeed();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(mhz, expected);
}
