#include "platform/mixer/fake_mixer.h"

namespace kivo::mixer {

namespace {

class FakeMixer : public MixerDevice {
public:
    explicit FakeMixer(std::shared_ptr<FakeMixerModel> model)
        : m_(std::move(model))
    {
        ++m_->opens;
    }

    QString name() const override { return m_->name; }
    bool hasDestination(Destination d) const override { return d == Destination::Playback ? m_->hasPlayback : m_->hasRecording; }
    QList<LineInfo> lines(Destination d) const override
    {
        QList<LineInfo> out;
        if (hasDestination(d)) {
            for (const FakeLine& l : side(d))
                out.append(l.info);
        }
        return out;
    }
    bool hasVolume(Destination d, int line) const override
    {
        const FakeLine* l = find(d, line);
        return l && l->info.hasVolume;
    }
    std::optional<int> volume(Destination d, int line) const override
    {
        const FakeLine* l = find(d, line);
        if (!l || !l->info.hasVolume)
            return std::nullopt;
        return l->volume;
    }
    bool setVolume(Destination d, int line, int percent) override
    {
        FakeLine* l = find(d, line);
        if (!l || !l->info.hasVolume)
            return false;
        l->volume = std::clamp(percent, 0, 100);
        return true;
    }
    std::optional<bool> mute(Destination d, int line) const override
    {
        const FakeLine* l = find(d, line);
        if (!l || !l->canMute)
            return std::nullopt;
        return l->muted;
    }
    bool setMute(Destination d, int line, bool muted) override
    {
        FakeLine* l = find(d, line);
        if (!l || !l->canMute)
            return false;
        l->muted = muted;
        return true;
    }
    int recordingSource() const override { return m_->hasRecording ? m_->selected : -1; }
    bool selectRecordingSource(int line) override
    {
        if (!m_->hasRecording || line < 0 || line >= m_->recording.size() || m_->unselectable.contains(line))
            return false;
        m_->selected = line;
        ++m_->selections;
        return true;
    }

private:
    const QList<FakeLine>& side(Destination d) const { return d == Destination::Playback ? m_->playback : m_->recording; }
    FakeLine* find(Destination d, int line) const
    {
        if (!hasDestination(d))
            return nullptr;
        if (line == -1)
            return d == Destination::Playback ? &m_->playbackMaster : &m_->recordingMaster;
        QList<FakeLine>& lines = d == Destination::Playback ? m_->playback : m_->recording;
        return line >= 0 && line < lines.size() ? &lines[line] : nullptr;
    }

    std::shared_ptr<FakeMixerModel> m_;
};

} // namespace

FakeMixerModel FakeMixerModel::classicCard(const QString& name)
{
    FakeMixerModel m;
    m.name = name;
    auto line = [](const char* n, LineKind kind) { return FakeLine {{QString::fromLatin1(n), kind, 2, true}}; };
    m.playback = {line("Line", LineKind::Line), line("CD", LineKind::Auxiliary), line("Mic", LineKind::Microphone),
                  line("PCM", LineKind::WaveOut)};
    m.recording = {line("Line", LineKind::Line), line("CD", LineKind::Auxiliary), line("Mic", LineKind::Microphone)};
    m.selected = 2;
    return m;
}

std::shared_ptr<FakeMixerModel> FakeMixerSystem::add(FakeMixerModel model)
{
    mixers.append(std::make_shared<FakeMixerModel>(std::move(model)));
    return mixers.last();
}

QStringList FakeMixerSystem::mixerNames()
{
    QStringList names;
    for (const auto& m : mixers)
        names << m->name;
    return names;
}

std::unique_ptr<MixerDevice> FakeMixerSystem::open(int index)
{
    if (refuseOpen || index < 0 || index >= mixers.size())
        return nullptr;
    return std::make_unique<FakeMixer>(mixers[index]);
}

std::shared_ptr<FakeMixerSystem> FakeMixerSystem::install()
{
    auto fake = std::make_shared<FakeMixerSystem>();
    setMixerSystem(fake);
    return fake;
}

} // namespace kivo::mixer
