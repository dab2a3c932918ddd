// ALSA's mixers, on a sound server's mixer: its volume and mute are the server's own.

#include "platform/mixer/alsa_mixer.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::mixer;

TEST(AlsaMixerNames, LineKindsFromElementNames)
{
    const std::pair<const char*, LineKind> cases[] = {
        {"Line", LineKind::Line},        {"Line In", LineKind::Line},          {"Mic", LineKind::Microphone},
        {"Front Mic", LineKind::Microphone}, {"Internal Mic", LineKind::Microphone}, {"Aux", LineKind::Auxiliary},
        {"CD", LineKind::Auxiliary},     {"Video", LineKind::Auxiliary},       {"PCM", LineKind::WaveOut},
        {"Wave", LineKind::WaveOut},     {"Master", LineKind::Other},          {"Beep", LineKind::Other},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(lineKindOfName(name), kind) << name;
}

TEST(AlsaMixerNames, WithoutCardOrServerThereIsNoMixer)
{
    test::writeAsoundrc({});
    qunsetenv("PULSE_SERVER");
    const std::shared_ptr<MixerSystem> system = makeAlsaMixerSystem();
    // No card exists where the suite's tests run; a developer's computer may have one.
    for (const QString& name : system->mixerNames())
        EXPECT_TRUE(name == "default" || name.startsWith("hw:CARD=")) << name.toStdString();
    EXPECT_EQ(system->open(99), nullptr);
}

TEST(SoundServerMixer, TheServersMasterAndCaptureAreItsSinkAndSource)
{
    test::writeAsoundrc({});
    test::SoundServer server;
    if (!server.start())
        GTEST_SKIP() << server.error().toStdString();
    const std::shared_ptr<MixerSystem> system = makeAlsaMixerSystem();
    const int index = findMixer(*system, "default");
    ASSERT_EQ(index, 0);
    std::unique_ptr<MixerDevice> m = system->open(index);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->hasDestination(Destination::Playback));
    EXPECT_TRUE(m->hasDestination(Destination::Recording));
    EXPECT_TRUE(m->lines(Destination::Playback).isEmpty()) << "a server has no analogue lines";
    EXPECT_EQ(m->recordingSource(), -1);
    EXPECT_FALSE(m->selectRecordingSource(0));

    ASSERT_TRUE(m->setVolume(Destination::Playback, -1, 40));
    EXPECT_EQ(m->volume(Destination::Playback, -1), 40);
    EXPECT_TRUE(server.pactl({"get-sink-volume", "kivo_null"}).contains("40%"));
    ASSERT_TRUE(m->setMute(Destination::Playback, -1, true));
    EXPECT_TRUE(server.pactl({"get-sink-mute", "kivo_null"}).contains("yes"));
    server.pactl({"set-sink-mute", "kivo_null", "0"});
    // The server tells its clients of the change a moment later.
    EXPECT_TRUE(kivo::test::waitUntil([&] { return m->mute(Destination::Playback, -1) == false; }))
        << "a change made elsewhere is seen";
    EXPECT_EQ(m->volume(Destination::Playback, 0), std::nullopt);
    EXPECT_FALSE(m->setVolume(Destination::Playback, 3, 10));
}
