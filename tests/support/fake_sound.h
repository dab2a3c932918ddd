#pragma once

// A computer's sound as the settings dialogs' tests see it, through the wave and mixer fakes
// of the platform layer (a test program that uses it links kivo_sound_testkit's fakes): a
// sound card with line, aux and microphone in, and a USB headset with only a microphone, its
// one recording line selected. Installed while the object lives.

#include "platform/mixer/fake_mixer.h"
#include "platform/wave/fake_wave.h"
#include "platform/wave/wave_devices.h"

#include <memory>

namespace kivo::test {

struct FakeCardAndHeadset {
    FakeCardAndHeadset()
    {
        waves = wave::FakeWaveSystem::install();
        waves->list = {{"hw:Card", "Sound Card", "Card", true, true}, {"hw:Headset", "USB Headset", "Headset", true, true}};
        mixers = mixer::FakeMixerSystem::install();
        cardMixer = mixers->add(mixer::FakeMixerModel::classicCard("Card"));
        mixer::FakeMixerModel headset = mixer::FakeMixerModel::classicCard("Headset");
        headset.recording = {headset.recording[2]};
        headset.selected = 0;
        headsetMixer = mixers->add(headset);
        card = wave::waveDeviceNumber("hw:Card");
        usb = wave::waveDeviceNumber("hw:Headset");
    }
    ~FakeCardAndHeadset()
    {
        wave::setWaveSystem(nullptr);
        mixer::setMixerSystem(nullptr);
    }
    FakeCardAndHeadset(const FakeCardAndHeadset&) = delete;
    FakeCardAndHeadset& operator=(const FakeCardAndHeadset&) = delete;

    std::shared_ptr<wave::FakeWaveSystem> waves;
    std::shared_ptr<mixer::FakeMixerSystem> mixers;
    std::shared_ptr<mixer::FakeMixerModel> cardMixer;
    std::shared_ptr<mixer::FakeMixerModel> headsetMixer;
    // The wave device numbers of the card and of the headset.
    int card = -1;
    int usb = -1;
};

} // namespace kivo::test
