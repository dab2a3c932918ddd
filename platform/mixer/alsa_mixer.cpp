#include "platform/mixer/alsa_mixer.h"

#include "platform/wave/alsa_api.h"

#include <cmath>

namespace kivo::mixer {

namespace {

void quietAlsaMixer(const char*, int, const char*, int, const char*, ...) {}

const QStringList kPlaybackMasters = {QStringLiteral("Master"), QStringLiteral("Speaker"), QStringLiteral("Headphone"),
                                      QStringLiteral("Front"), QStringLiteral("PCM")};
const QStringList kCaptureMasters = {QStringLiteral("Capture"), QStringLiteral("ADC"), QStringLiteral("Input")};
const QStringList kSourceSelections = {QStringLiteral("Capture Source"), QStringLiteral("Input Source")};

snd_mixer_t* attach(const QString& name)
{
    snd_mixer_t* handle = nullptr;
    if (!alsaLoaded() || alsa().mixer_open(&handle, 0) < 0)
        return nullptr;
    if (alsa().mixer_attach(handle, name.toLocal8Bit().constData()) < 0 || alsa().mixer_selem_register(handle, nullptr, nullptr) < 0
        || alsa().mixer_load(handle) < 0 || alsa().mixer_first_elem(handle) == nullptr) {
        alsa().mixer_close(handle);
        return nullptr;
    }
    return handle;
}

QString elemName(snd_mixer_elem_t* e)
{
    return QString::fromLocal8Bit(alsa().mixer_selem_get_name(e));
}

// One line (or destination): an element, or one item of the source selection.
struct Entry {
    snd_mixer_elem_t* elem = nullptr;
    int item = -1; // the item of the selection element `elem`
    LineInfo info;
};

class AlsaMixer : public MixerDevice {
public:
    AlsaMixer(QString name, snd_mixer_t* handle)
        : name_(std::move(name))
        , handle_(handle)
    {
        classify();
    }
    ~AlsaMixer() override { alsa().mixer_close(handle_); }

    QString name() const override { return name_; }

    bool hasDestination(Destination d) const override { return side(d).master.elem != nullptr; }

    QList<LineInfo> lines(Destination d) const override
    {
        QList<LineInfo> out;
        for (const Entry& e : side(d).lines)
            out.append(e.info);
        return out;
    }

    bool hasVolume(Destination d, int line) const override
    {
        const Entry* e = entry(d, line);
        return e && e->item < 0 && elemHasVolume(d, e->elem);
    }

    std::optional<int> volume(Destination d, int line) const override
    {
        refresh();
        const Entry* e = entry(d, line);
        if (!e || e->item >= 0 || !elemHasVolume(d, e->elem))
            return std::nullopt;
        long lo = 0, hi = 0, v = 0;
        if (d == Destination::Playback) {
            alsa().mixer_selem_get_playback_volume_range(e->elem, &lo, &hi);
            alsa().mixer_selem_get_playback_volume(e->elem, SND_MIXER_SCHN_FRONT_LEFT, &v);
        } else {
            alsa().mixer_selem_get_capture_volume_range(e->elem, &lo, &hi);
            alsa().mixer_selem_get_capture_volume(e->elem, SND_MIXER_SCHN_FRONT_LEFT, &v);
        }
        if (hi <= lo)
            return 0;
        return int(std::lround(double(v - lo) * 100.0 / double(hi - lo)));
    }

    bool setVolume(Destination d, int line, int percent) override
    {
        const Entry* e = entry(d, line);
        if (!e || e->item >= 0 || !elemHasVolume(d, e->elem))
            return false;
        percent = std::clamp(percent, 0, 100);
        long lo = 0, hi = 0;
        if (d == Destination::Playback) {
            alsa().mixer_selem_get_playback_volume_range(e->elem, &lo, &hi);
            return alsa().mixer_selem_set_playback_volume_all(e->elem, lo + std::lround(double(hi - lo) * percent / 100.0)) == 0;
        }
        alsa().mixer_selem_get_capture_volume_range(e->elem, &lo, &hi);
        return alsa().mixer_selem_set_capture_volume_all(e->elem, lo + std::lround(double(hi - lo) * percent / 100.0)) == 0;
    }

    std::optional<bool> mute(Destination d, int line) const override
    {
        refresh();
        const Entry* e = entry(d, line);
        if (!e || e->item >= 0 || !elemHasSwitch(d, e->elem))
            return std::nullopt;
        int on = 0;
        if (d == Destination::Playback)
            alsa().mixer_selem_get_playback_switch(e->elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
        else
            alsa().mixer_selem_get_capture_switch(e->elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
        return on == 0;
    }

    bool setMute(Destination d, int line, bool muted) override
    {
        const Entry* e = entry(d, line);
        if (!e || e->item >= 0 || !elemHasSwitch(d, e->elem))
            return false;
        if (d == Destination::Playback)
            return alsa().mixer_selem_set_playback_switch_all(e->elem, muted ? 0 : 1) == 0;
        return alsa().mixer_selem_set_capture_switch_all(e->elem, muted ? 0 : 1) == 0;
    }

    int recordingSource() const override
    {
        refresh();
        const QList<Entry>& lines = capture_.lines;
        for (int i = 0; i < lines.size(); ++i) {
            const Entry& e = lines[i];
            if (e.item >= 0) {
                unsigned item = 0;
                if (alsa().mixer_selem_get_enum_item(e.elem, SND_MIXER_SCHN_FRONT_LEFT, &item) == 0 && int(item) == e.item)
                    return i;
            } else if (alsa().mixer_selem_has_capture_switch(e.elem)) {
                int on = 0;
                alsa().mixer_selem_get_capture_switch(e.elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
                if (on)
                    return i;
            }
        }
        return -1;
    }

    bool selectRecordingSource(int line) override
    {
        if (line < 0 || line >= capture_.lines.size())
            return false;
        const Entry& e = capture_.lines[line];
        if (e.item >= 0) {
            bool ok = true;
            for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
                const auto ch = snd_mixer_selem_channel_id_t(c);
                if (alsa().mixer_selem_has_capture_channel(e.elem, ch) || c == 0)
                    ok = alsa().mixer_selem_set_enum_item(e.elem, ch, unsigned(e.item)) == 0 && ok;
            }
            return ok;
        }
        if (!alsa().mixer_selem_has_capture_switch(e.elem))
            return false;
        return alsa().mixer_selem_set_capture_switch_all(e.elem, 1) == 0;
    }

private:
    struct Side {
        Entry master;
        QList<Entry> lines;
    };

    const Side& side(Destination d) const { return d == Destination::Playback ? playback_ : capture_; }

    const Entry* entry(Destination d, int line) const
    {
        const Side& s = side(d);
        if (line == -1)
            return s.master.elem ? &s.master : nullptr;
        if (line < 0 || line >= s.lines.size())
            return nullptr;
        return &s.lines[line];
    }

    static bool elemHasVolume(Destination d, snd_mixer_elem_t* e)
    {
        return d == Destination::Playback ? alsa().mixer_selem_has_playback_volume(e) : alsa().mixer_selem_has_capture_volume(e);
    }
    static bool elemHasSwitch(Destination d, snd_mixer_elem_t* e)
    {
        return d == Destination::Playback ? alsa().mixer_selem_has_playback_switch(e) : alsa().mixer_selem_has_capture_switch(e);
    }

    // Another program may have changed the mixer: take its news before reading.
    void refresh() const { alsa().mixer_handle_events(handle_); }

    void classify()
    {
        QList<snd_mixer_elem_t*> play, cap;
        snd_mixer_elem_t* selection = nullptr;
        for (snd_mixer_elem_t* e = alsa().mixer_first_elem(handle_); e; e = alsa().mixer_elem_next(e)) {
            if (!alsa().mixer_selem_is_active(e))
                continue;
            if (alsa().mixer_selem_is_enum_capture(e) || (alsa().mixer_selem_is_enumerated(e) && kSourceSelections.contains(elemName(e)))) {
                if (!selection)
                    selection = e;
                continue;
            }
            if (alsa().mixer_selem_has_playback_volume(e) || alsa().mixer_selem_has_playback_switch(e))
                play.append(e);
            if (alsa().mixer_selem_has_capture_volume(e) || alsa().mixer_selem_has_capture_switch(e))
                cap.append(e);
        }
        build(playback_, play, kPlaybackMasters, Destination::Playback);
        build(capture_, cap, kCaptureMasters, Destination::Recording);
        if (selection) {
            const int items = alsa().mixer_selem_get_enum_items(selection);
            for (int i = 0; i < items; ++i) {
                char text[128] = {};
                if (alsa().mixer_selem_get_enum_item_name(selection, unsigned(i), sizeof text - 1, text) < 0)
                    continue;
                const QString name = QString::fromLocal8Bit(text);
                capture_.lines.append({selection, i, {name, lineKindOfName(name), 1, false}});
            }
            if (!capture_.master.elem)
                capture_.master = {selection, -1, {elemName(selection), LineKind::Other, 1, false}};
        }
    }

    static void build(Side& side, const QList<snd_mixer_elem_t*>& elems, const QStringList& masters, Destination d)
    {
        snd_mixer_elem_t* master = nullptr;
        for (const QString& m : masters) {
            for (snd_mixer_elem_t* e : elems) {
                if (!master && elemName(e) == m)
                    master = e;
            }
        }
        if (!master)
            return;
        auto count = [d](snd_mixer_elem_t* e) { return int(elemHasVolume(d, e)) + int(elemHasSwitch(d, e)); };
        side.master = {master, -1, {elemName(master), LineKind::Other, count(master), elemHasVolume(d, master)}};
        for (snd_mixer_elem_t* e : elems) {
            if (e == master)
                continue;
            const QString name = elemName(e);
            side.lines.append({e, -1, {name, lineKindOfName(name), count(e), elemHasVolume(d, e)}});
        }
    }

    QString name_;
    snd_mixer_t* handle_;
    Side playback_;
    Side capture_;
};

class AlsaMixerSystem : public MixerSystem {
public:
    AlsaMixerSystem()
    {
        if (alsaLoaded())
            alsa().lib_error_set_handler(&quietAlsaMixer);
    }

    QStringList mixerNames() override
    {
        QStringList names;
        if (snd_mixer_t* h = attach(QStringLiteral("default"))) {
            alsa().mixer_close(h);
            names << QStringLiteral("default");
        }
        int card = -1;
        while (alsaLoaded() && alsa().card_next(&card) == 0 && card >= 0) {
            snd_ctl_t* ctl = nullptr;
            if (alsa().ctl_open(&ctl, QStringLiteral("hw:%1").arg(card).toLocal8Bit().constData(), 0) < 0)
                continue;
            snd_ctl_card_info_t* info = nullptr;
            KIVO_ALSA_ALLOCA(&info, ctl_card_info);
            if (alsa().ctl_card_info(ctl, info) == 0)
                names << QStringLiteral("hw:CARD=") + QString::fromLocal8Bit(alsa().ctl_card_info_get_id(info));
            alsa().ctl_close(ctl);
        }
        return names;
    }

    std::unique_ptr<MixerDevice> open(int index) override
    {
        const QStringList names = mixerNames();
        if (index < 0 || index >= names.size())
            return nullptr;
        snd_mixer_t* handle = attach(names[index]);
        if (!handle)
            return nullptr;
        return std::make_unique<AlsaMixer>(names[index], handle);
    }
};

} // namespace

LineKind lineKindOfName(const QString& name)
{
    const QString n = name.toLower();
    if (n.contains(QStringLiteral("mic")))
        return LineKind::Microphone;
    if (n.startsWith(QStringLiteral("line")))
        return LineKind::Line;
    if (n.startsWith(QStringLiteral("aux")) || n.startsWith(QStringLiteral("cd")) || n.startsWith(QStringLiteral("video")))
        return LineKind::Auxiliary;
    if (n.startsWith(QStringLiteral("pcm")) || n.startsWith(QStringLiteral("wave")))
        return LineKind::WaveOut;
    return LineKind::Other;
}

std::shared_ptr<MixerSystem> makeAlsaMixerSystem()
{
    return std::make_shared<AlsaMixerSystem>();
}

} // namespace kivo::mixer
