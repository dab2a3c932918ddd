// The remote receiver's audio at the radio window: the pipeline's settings, and the packets
// played on an ALSA file device or handed to the audio window that has taken them over (the
// hand-over kept when the pipeline is made again).

#include "platform/wave/testkit/sound_testkit.h"
#include "platform/wave/wave_devices.h"
#include "shell/radio/remote_audio.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace kivo;
using namespace kivo::radio;

namespace {

TEST(RemoteAudioSettings, NetworkFormatInPcmOutAndTheBufferCountKeptInRange)
{
    TWaveFormatRec network = TWaveFormatRec::defaultFormat();
    network.Format[0] = 7; // any other format
    const std::pair<int, int> counts[] = {{2, 2}, {0, 1}, {-5, 1}, {255, 255}, {1000, 255}};
    for (const auto& [asked, kept] : counts) {
        const audio::TAudioSettingsRec s = RemoteAudioSettings(network, asked);
        EXPECT_EQ(s.StreamFormat, network);
        EXPECT_EQ(s.PcmFormat, TWaveFormatRec::defaultFormat());
        EXPECT_EQ(s.BufferSize, 2048);
        EXPECT_EQ(s.BufferCount, kept) << asked;
        EXPECT_EQ(s.Flag, 0);
    }
}

TEST(RemoteRadioAudio, PacketsArePlayedOrHandedOverWhileTakenOver)
{
    const QString played = QDir(kivo::test::homeFolder()).filePath("played.raw");
    kivo::test::writeAsoundrc({{"kivo_out", {}, played, false}});
    TRemoteAudioDevices devices;
    devices.waveOut = wave::waveDeviceNumber("kivo_out");
    devices.source = audio::TAudioSource::Line;
    const QByteArray packet(2048, '\x10');

    TRemoteRadioAudio remote;
    remote.ServerAudio(packet); // no pipeline yet: dropped
    remote.Start(TWaveFormatRec::defaultFormat().toBytes(), devices);
    ASSERT_TRUE(remote.Running());
    int handed = 0;
    remote.SetRoute([&](const char*, int count) { handed += count; });
    remote.ServerAudio(packet);
    EXPECT_EQ(handed, 2048);
    // A new pipeline (the receiver's first contact again) keeps the hand-over.
    remote.Start(TWaveFormatRec::defaultFormat().toBytes(), devices);
    remote.ServerAudio(packet);
    EXPECT_EQ(handed, 4096);
    remote.SetRoute({});
    EXPECT_FALSE(remote.Routed());
    remote.ServerAudio(packet);
    EXPECT_EQ(handed, 4096);
    remote.Stop();
    EXPECT_FALSE(remote.Running());
    remote.ServerAudio(packet);
}

} // namespace
