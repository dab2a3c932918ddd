#pragma once

// Mixers a test describes: lines with volumes and mutes kept in memory, which the test reads
// back after the code under test has changed them.

#include "platform/mixer/mixer.h"

#include <QList>

#include <memory>

namespace kivo::mixer {

struct FakeLine {
    LineInfo info;
    int volume = 50;
    bool canMute = true;
    bool muted = false;
};

struct FakeMixerModel {
    QString name;
    bool hasPlayback = true;
    bool hasRecording = true;
    FakeLine playbackMaster {{QStringLiteral("Master"), LineKind::Other, 2, true}};
    FakeLine recordingMaster {{QStringLiteral("Capture"), LineKind::Other, 2, true}};
    QList<FakeLine> playback;
    QList<FakeLine> recording;
    int selected = -1;
    // Recording lines that cannot be selected.
    QList<int> unselectable;
    int selections = 0; // how often a source was selected
    int opens = 0;      // how often the mixer was opened

    // A card as the classic sound cards laid it out: line, aux (CD), microphone and wave-out
    // lines on the playback side (monitor paths), line, aux and microphone to record from.
    static FakeMixerModel classicCard(const QString& name);
};

class FakeMixerSystem : public MixerSystem {
public:
    QList<std::shared_ptr<FakeMixerModel>> mixers;
    bool refuseOpen = false;

    std::shared_ptr<FakeMixerModel> add(FakeMixerModel model);

    QStringList mixerNames() override;
    std::unique_ptr<MixerDevice> open(int index) override;

    // Puts a new fake in place and returns it (setMixerSystem(nullptr) takes it away).
    static std::shared_ptr<FakeMixerSystem> install();
};

} // namespace kivo::mixer
