// The device list: which of ALSA's names become devices, and numbers that stay with a device.

#include "platform/wave/alsa_wave.h"
#include "platform/wave/audio_devices.h"
#include "platform/wave/fake_wave.h"
#include "platform/wave/wave_devices.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <dlfcn.h>

using namespace kivo::wave;

TEST(AlsaDeviceList, CardsServersAndOwnDevicesButNoHelpers)
{
    const QList<AlsaHint> hints = {
        {"null", "Discard all samples", ""},
        {"samplerate", "Rate Converter Plugin", ""},
        {"pulse", "PulseAudio Sound Server", ""},
        {"default", "Playback/recording through the PulseAudio sound server", ""},
        {"sysdefault:CARD=PCH", "HDA Intel PCH, ALC892 Analog, Default Audio Device", ""},
        {"front:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog, Front speakers", "Output"},
        {"hw:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog, Direct hardware device", ""},
        {"plughw:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog, Hardware device with conversions", ""},
        {"hw:CARD=Device,DEV=0", "USB Audio Device, USB Audio", "Input"},
        {"dmix:CARD=PCH,DEV=0", "HDA Intel PCH, Direct sample mixing device", "Output"},
        {"shack_line", "Test device", "Input"},
    };
    const QList<WaveDeviceInfo> list = alsaDevicesFromHints(hints);
    QStringList ids;
    for (const WaveDeviceInfo& d : list)
        ids << d.id;
    EXPECT_EQ(ids, (QStringList {"default", "pulse", "plughw:CARD=PCH,DEV=0", "plughw:CARD=Device,DEV=0", "shack_line"}));
    EXPECT_EQ(list[2].mixerName, "hw:CARD=PCH") << "a card's devices share the card's mixer";
    EXPECT_EQ(list[2].description, "HDA Intel PCH, ALC892 Analog, Direct hardware device");
    EXPECT_TRUE(list[3].capture);
    EXPECT_FALSE(list[3].playback) << "an input-only device";
    EXPECT_EQ(list[0].mixerName, "default");
    EXPECT_EQ(list[4].mixerName, "shack_line");

    // Without a server the server's plug-in still lists it; it is no device then.
    const QList<WaveDeviceInfo> bare = alsaDevicesFromHints({{"pulse", "PulseAudio Sound Server", ""}});
    EXPECT_TRUE(bare.isEmpty());
}

TEST(WaveDeviceNumbers, ADeviceKeepsItsNumberWhateverItsPlaceInTheList)
{
    auto fake = FakeWaveSystem::install();
    auto device = [](const char* id, bool capture, bool playback) {
        return WaveDeviceInfo {id, id, id, capture, playback};
    };
    fake->list = {device("default", true, true), device("usb", true, false), device("card", false, true)};
    EXPECT_EQ(waveInDevices().size(), 2);
    EXPECT_EQ(waveInDevices()[1].number, 1);
    EXPECT_EQ(waveOutDevices()[1].number, 2);

    // The USB dongle is unplugged, another comes, the list is reordered.
    fake->list = {device("other", true, false), device("card", false, true), device("default", true, true)};
    const QList<NumberedWaveDevice> in = waveInDevices();
    ASSERT_EQ(in.size(), 2);
    EXPECT_EQ(in[0].number, 3) << "a new device gets a new number";
    EXPECT_EQ(in[1].number, 0);
    EXPECT_FALSE(findWaveInDevice(1)) << "a stored device that is gone is not another one";
    EXPECT_EQ(waveDeviceId(1), "usb");
    EXPECT_EQ(findWaveOutDevice(2)->id, "card");
    EXPECT_EQ(findWaveInDevice(-1)->id, "default") << "no chosen device: the system's default";
    EXPECT_FALSE(findWaveInDevice(2)) << "a playback-only device is no capture device";
    EXPECT_FALSE(findWaveInDevice(77));

    QString error;
    EXPECT_EQ(openWaveIn(77, {}, {}, &error), nullptr);
    EXPECT_EQ(error, "No sound device has the number 77");
    auto opened = openWaveIn(3, {}, {}, &error);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(fake->lastIn()->id, "other");
    opened.reset();
    setWaveSystem(nullptr);
}

TEST(WaveDeviceNumbers, OneSnapshotListsOnceAndNumbersAsSingleQueriesDo)
{
    auto fake = FakeWaveSystem::install();
    auto device = [](const char* id, bool capture, bool playback) {
        return WaveDeviceInfo {id, id, id, capture, playback};
    };
    // A playback-only device listed before a capture-only one: capture devices are numbered
    // first when the capture list is asked for first, as single queries number them.
    fake->list = {device("default", true, true), device("card", false, true), device("usb", true, false)};
    {
        WaveDeviceSnapshot snapshot;
        const QList<NumberedWaveDevice> in = snapshot.inDevices();
        const QList<NumberedWaveDevice> out = snapshot.outDevices();
        ASSERT_EQ(in.size(), 2);
        ASSERT_EQ(out.size(), 2);
        EXPECT_EQ(in[1].number, 1);
        EXPECT_EQ(out[1].number, 2);
        EXPECT_EQ(snapshot.findIn(1)->id, "usb");
        EXPECT_EQ(snapshot.findOut(2)->id, "card");
        EXPECT_EQ(snapshot.findIn(-1)->id, "default");
        EXPECT_FALSE(snapshot.findIn(2)) << "a playback-only device is no capture device";
        EXPECT_FALSE(snapshot.findOut(77));
        EXPECT_EQ(fake->listings, 1) << "one snapshot asks the backend once";
    }
    EXPECT_EQ(waveDeviceId(1), "usb") << "the numbers a snapshot hands out are kept";
    EXPECT_EQ(waveDeviceId(2), "card");

    // A device plugged in after a look is seen by the next one, with a new number.
    fake->list.append(device("dongle", true, false));
    const QList<NumberedWaveDevice> in = WaveDeviceSnapshot().inDevices();
    ASSERT_EQ(in.size(), 3);
    EXPECT_EQ(in[2].info.id, "dongle");
    EXPECT_EQ(in[2].number, 3);
    EXPECT_EQ(findWaveInDevice(3)->id, "dongle");
    setWaveSystem(nullptr);
}

namespace {

// Whether the process has mapped ALSA's library.
bool alsaMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libasound.so");
}

// In a process of its own (a library once loaded stays): ALSA's library is not mapped until
// the device list is first asked for, then it is.
[[noreturn]] void listDevicesFirstTime()
{
    if (alsaMapped()) {
        std::fprintf(stderr, "mapped before the first use\n");
        std::exit(1);
    }
    const std::shared_ptr<WaveSystem> system = makeAlsaWaveSystem();
    system->devices();
    const bool mapped = alsaMapped();
    std::fprintf(stderr, "%s\n", mapped ? "loaded on first use" : "not loaded");
    std::exit(mapped ? 0 : 1);
}

} // namespace

TEST(AlsaLibrary, LoadedWhenTheDevicesAreFirstListed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(listDevicesFirstTime(), ::testing::ExitedWithCode(0), "loaded on first use");
}

namespace {

// Whether the process has the counting hook's module loaded now.
bool hookModuleLoaded()
{
    void* module = ::dlopen(KIVO_TEST_ALSA_HOOK, RTLD_NOW | RTLD_NOLOAD);
    if (module)
        ::dlclose(module);
    return module != nullptr;
}

// In a process of its own (ALSA keeps the program's configuration once read), with a hook in
// the user's configuration whose module counts its loads and calls: the first run's look-up.
// ALSA reads two configurations in it (the device list's own, then the program's for an open),
// runs the hook in each, and unloads a hook's module after each call.
[[noreturn]] void firstRunLookUpWithACountingHook()
{
    QFile rc(QDir(QDir::homePath()).filePath(QStringLiteral(".asoundrc")));
    if (!rc.open(QIODevice::WriteOnly))
        std::exit(2);
    rc.write(QStringLiteral("hook_func.kivo_counting {\n    lib \"%1\"\n    func \"kivo_test_counting_hook\"\n}\n"
                            "@hooks [ { func kivo_counting } ]\n")
                 .arg(QStringLiteral(KIVO_TEST_ALSA_HOOK))
                 .toUtf8());
    rc.close();
    bool loadedDuring = false;
    {
        const std::shared_ptr<AudioDevices> lookUp = makeSystemAudioDevices()->lookUp();
        const std::optional<int> in = lookUp->firstWaveInDevice();
        lookUp->firstWaveOutDevice();
        try {
            lookUp->selectMixerSource(in.value_or(-1), MixerSource::Line);
        } catch (const std::exception&) {
            // No capture device or no mixer on this computer.
        }
        loadedDuring = hookModuleLoaded();
    }
    const bool loadedAfter = hookModuleLoaded();
    QFile log(QDir(QDir::homePath()).filePath(QStringLiteral("alsa-hook.log")));
    const QList<QByteArray> lines = log.open(QIODevice::ReadOnly) ? log.readAll().split('\n') : QList<QByteArray>();
    std::fprintf(stderr, "loads %lld, calls %lld, loaded during the look-up %d, after it %d\n",
                 static_cast<long long>(lines.count("load")), static_cast<long long>(lines.count("call")),
                 int(loadedDuring), int(loadedAfter));
    std::exit(0);
}

} // namespace

TEST(AlsaLookUp, AHookModuleOfTheConfigurationIsLoadedOnceAndLetGoAtTheEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstRunLookUpWithACountingHook(), ::testing::ExitedWithCode(0),
                "loads 1, calls 2, loaded during the look-up 1, after it 0");
}
