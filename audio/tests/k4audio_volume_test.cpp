// The mixer stage on fake mixers: the set-up, the tables, the lines and the monitor mute.

#include "audio/k4audio_volume.h"
#include "audio/k4audioclasses_2.h"

#include "audio/tests/audio_test_support.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::audio;
using mixer::Destination;
using mixer::FakeMixerModel;

namespace {

class MixerStage : public testing::Test {
protected:
    fixture::FakeSound sound;
    fixture::LogLines log;
    std::shared_ptr<FakeMixerModel> card = sound.mixers->add(FakeMixerModel::classicCard("card"));

    // The stage as a container of mode 4 makes it (no library, no pipeline).
    std::unique_ptr<TK4AudioContainer> container(TAudioSource source)
    {
        return std::make_unique<TK4AudioContainer>(TAudioMode::ReceiverPlayback, sound.in, sound.out, source);
    }
};

} // namespace

TEST_F(MixerStage, FindsTheDevicesMixerSelectsTheSourceAndLogsIt)
{
    // Another mixer first: the stage takes the one named after the device.
    sound.mixers->mixers.prepend(std::make_shared<FakeMixerModel>(FakeMixerModel::classicCard("other")));
    auto c = container(TAudioSource::Line);
    TK4AudioVolume& v = *c->Stages().Volume;
    EXPECT_EQ(v.RecordingMixer(), 1);
    EXPECT_EQ(v.PlaybackMixer(), 1);
    EXPECT_EQ(v.RecordingLine(), 0);
    EXPECT_EQ(card->selected, 0) << "line in now records";
    EXPECT_EQ(v.MonitorLine(), 0) << "the line's monitor path";
    EXPECT_EQ(v.WaveOutLine(), 3);
    EXPECT_EQ(card->opens, 1) << "one mixer serves both devices";
    EXPECT_EQ(log.lines(), (QStringList {"Mixer LineCount     3", "MixerInSourceLineID 0", "Pre   Selected Line 2",
                                         "Post  Selected Line 0"}));
}

TEST_F(MixerStage, AutomaticSourceSelectsNothingAndLogsNothing)
{
    auto c = container(TAudioSource::Automatic);
    TK4AudioVolume& v = *c->Stages().Volume;
    EXPECT_EQ(card->selections, 0);
    EXPECT_EQ(card->selected, 2);
    EXPECT_EQ(v.RecordingLine(), -1);
    EXPECT_EQ(v.MonitorLine(), 0) << "line in, as the mixer has one";
    EXPECT_TRUE(log.lines().isEmpty());

    // Without line in, a microphone.
    card->recording.removeFirst();
    card->playback.removeFirst();
    auto m = container(TAudioSource::Automatic);
    EXPECT_EQ(m->Stages().Volume->MonitorLine(), 1);
}

TEST_F(MixerStage, PresenceAndControlTables)
{
    card->playback[1].info.controlCount = 0; // CD monitor without controls: not there
    card->playback[3].info.hasVolume = false; // PCM without a volume
    auto c = container(TAudioSource::Microphone);
    struct Entry {
        int kind;
        bool present;
    };
    for (const Entry e : {Entry {1, true}, {2, true}, {3, true}, {4, false}, {5, true}, {6, false}, {7, true},
                          {8, true}, {9, true}, {0, false}, {10, false}})
        EXPECT_EQ(c->HasSource(e.kind), e.present) << e.kind;
    EXPECT_TRUE(c->HasControl(1));
    EXPECT_FALSE(c->HasControl(2)) << "wave-out has no volume";
    EXPECT_TRUE(c->HasControl(3));
    EXPECT_TRUE(c->HasControl(4));
    EXPECT_FALSE(c->HasControl(5));
}

TEST_F(MixerStage, VolumesAndMutesOfTheFourLines)
{
    auto c = container(TAudioSource::Auxiliary);
    card->playback[1].volume = 30;  // CD monitor
    card->playback[3].volume = 60;  // PCM
    card->playbackMaster.volume = 80;
    card->recording[1].volume = 10; // CD recording
    struct Line {
        int line, volume;
    };
    for (const Line l : {Line {1, 30}, {2, 60}, {3, 80}, {4, 10}}) {
        c->SetVolumeLine(std::uint8_t(l.line));
        EXPECT_EQ(c->GetVolume(), l.volume) << l.line;
        c->SetVolume(l.volume + 5);
        EXPECT_EQ(c->GetVolume(), l.volume + 5) << l.line;
    }
    EXPECT_EQ(card->recording[1].volume, 15);

    c->SetVolumeLine(2);
    c->SetSelectedMute(1);
    EXPECT_TRUE(card->playback[3].muted);
    EXPECT_EQ(c->GetSelectedMute(), 1);
    c->SetMute(3, 1);
    EXPECT_TRUE(card->playbackMaster.muted);
    EXPECT_EQ(c->GetMute(3), 1);

    // Out of range, or mute of the recording line: nothing changes and the getter gives its
    // argument back.
    c->SetMute(4, 1);
    EXPECT_FALSE(card->recording[1].muted);
    EXPECT_EQ(c->GetMute(4), 4);
    EXPECT_EQ(c->GetMute(0), 0);
    c->SetVolumeLine(7);
    EXPECT_EQ(c->GetVolume(), 7);
    c->SetVolume(99);

    card->playback[1].info.hasVolume = false;
    auto noVolume = container(TAudioSource::Auxiliary);
    noVolume->SetVolumeLine(1);
    EXPECT_EQ(noVolume->GetVolume(), -1) << "a line without a volume control";
}

TEST_F(MixerStage, ARunMutesTheMonitorPathOnceAndPutsItBack)
{
    auto c = container(TAudioSource::Line);
    for (bool before : {false, true, false}) {
        card->playback[0].muted = before;
        c->Start();
        EXPECT_TRUE(card->playback[0].muted) << "only the processed audio is heard";
        c->Stop();
        EXPECT_EQ(card->playback[0].muted, before) << "as it was before the run";
    }
    c->Start();
    c.reset();
    EXPECT_FALSE(card->playback[0].muted) << "freed without Stop, still put back";
}

TEST_F(MixerStage, AProbeFreedWithoutCloseLeavesTheMonitorLineAsItWas)
{
    {
        TK4AudioVolume probe(sound.in, sound.out);
        EXPECT_TRUE(probe.HasSource(1));
        EXPECT_TRUE(probe.HasSource(3));
        probe.Open();
        EXPECT_TRUE(card->playback[0].muted);
    }
    EXPECT_FALSE(card->playback[0].muted);
    EXPECT_EQ(card->selections, 0) << "a probe selects nothing";
}

TEST_F(MixerStage, WithoutAMixerEverythingIsLeftAlone)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no mixer named after the device", [&] { card->name = "another card"; }},
        {"a device that is gone", [&] { sound.devices->list.clear(); }},
        {"a mixer that does not open", [&] { sound.mixers->refuseOpen = true; }},
        {"no destinations", [&] {
             card->hasPlayback = false;
             card->hasRecording = false;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        *card = FakeMixerModel::classicCard("card");
        sound.devices->list = {{"card-in", "Card in", "card", true, false}, {"card-out", "Card out", "card", false, true}};
        sound.mixers->refuseOpen = false;
        k.arrange();
        auto c = container(TAudioSource::Line);
        const TK4AudioVolume& v = *c->Stages().Volume;
        EXPECT_EQ(v.RecordingLine(), -1);
        EXPECT_EQ(v.MonitorLine(), -1);
        for (int line = 1; line <= 4; ++line) {
            c->SetVolumeLine(std::uint8_t(line));
            EXPECT_EQ(c->GetVolume(), line);
            EXPECT_FALSE(c->HasControl(line));
        }
        EXPECT_TRUE(c->HasSource(9)) << "speakers are always there";
        EXPECT_FALSE(c->HasSource(1));
        c->Start();
        EXPECT_TRUE(c->Running());
        c->Stop();
    }
    EXPECT_EQ(TK4AudioVolume(-1, -1).RecordingMixer(), TK4AudioVolume::kNotFound);
}
