#include "platform/wave/alsa_wave.h"

#include "platform/wave/alsa_api.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>

namespace kivo::wave {

namespace {

// ALSA writes its complaints to stderr; the layer reports what matters itself.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

QString alsaText(int error)
{
    // The system's text of the error number when the library is not there.
    return QString::fromLocal8Bit(alsaLoaded() ? alsa().strerror(error) : std::strerror(error < 0 ? -error : error));
}

// The names that ALSA's plug-ins list beside the devices: converters, effects, other servers'
// bridges and the null device.
const QSet<QString> kHelperNames = {
    QStringLiteral("null"),      QStringLiteral("lavrate"),   QStringLiteral("samplerate"),
    QStringLiteral("speexrate"), QStringLiteral("speex"),     QStringLiteral("jack"),
    QStringLiteral("oss"),       QStringLiteral("upmix"),     QStringLiteral("vdownmix"),
    QStringLiteral("a52"),       QStringLiteral("usbstream"), QStringLiteral("sysdefault"),
    QStringLiteral("dmix"),      QStringLiteral("dsnoop"),    QStringLiteral("pulse"),
    QStringLiteral("pipewire"),  QStringLiteral("default"),   QStringLiteral("arcam_av"),
};
const QSet<QString> kServerNames = {QStringLiteral("pulse"), QStringLiteral("pipewire")};

QList<AlsaHint> readHints()
{
    QList<AlsaHint> hints;
    void** list = nullptr;
    if (!alsaLoaded() || alsa().device_name_hint(-1, "pcm", &list) < 0 || !list)
        return hints;
    auto take = [](void* hint, const char* id) {
        char* text = alsa().device_name_get_hint(hint, id);
        QString s = text ? QString::fromLocal8Bit(text) : QString();
        free(text);
        return s;
    };
    for (void** h = list; *h; ++h)
        hints.append({take(*h, "NAME"), take(*h, "DESC").replace(u'\n', QStringLiteral(", ")), take(*h, "IOID")});
    alsa().device_name_free_hint(list);
    return hints;
}

// Opens a PCM with the format, or nothing with `error` set.
snd_pcm_t* openPcm(const QString& id, snd_pcm_stream_t stream, const WaveFormat& format, QString* error)
{
    auto fail = [&](const QString& what, int code) -> snd_pcm_t* {
        if (error)
            *error = QStringLiteral("%1 \"%2\": %3").arg(what, id, alsaText(code));
        return nullptr;
    };
    if (!format.valid())
        return fail(QStringLiteral("Unsupported wave format for"), -EINVAL);
    if (QString missing; !alsaLoaded(&missing)) {
        if (error)
            *error = missing;
        return nullptr;
    }
    snd_pcm_t* pcm = nullptr;
    int rc = alsa().pcm_open(&pcm, id.toLocal8Bit().constData(), stream, SND_PCM_NONBLOCK);
    if (rc < 0)
        return fail(QStringLiteral("Cannot open sound device"), rc);

    snd_pcm_hw_params_t* hw = nullptr;
    KIVO_ALSA_ALLOCA(&hw, pcm_hw_params);
    unsigned rate = unsigned(format.sampleRate);
    unsigned bufferTime = 400000;
    unsigned periodTime = 50000;
    int dir = 0;
    if ((rc = alsa().pcm_hw_params_any(pcm, hw)) < 0
        || (rc = alsa().pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0
        || (rc = alsa().pcm_hw_params_set_format(pcm, hw, format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE)) < 0
        || (rc = alsa().pcm_hw_params_set_channels(pcm, hw, unsigned(format.channels))) < 0
        || (rc = alsa().pcm_hw_params_set_rate(pcm, hw, rate, 0)) < 0
        || (rc = alsa().pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, &dir)) < 0
        || (rc = alsa().pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, &dir)) < 0
        || (rc = alsa().pcm_hw_params(pcm, hw)) < 0) {
        alsa().pcm_close(pcm);
        return fail(QStringLiteral("Sound device does not take the format"), rc);
    }
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t bufferSize = 0;
    alsa().pcm_hw_params_get_period_size(hw, &period, &dir);
    alsa().pcm_hw_params_get_buffer_size(hw, &bufferSize);

    snd_pcm_sw_params_t* sw = nullptr;
    KIVO_ALSA_ALLOCA(&sw, pcm_sw_params);
    if ((rc = alsa().pcm_sw_params_current(pcm, sw)) < 0
        || (rc = alsa().pcm_sw_params_set_start_threshold(pcm, sw, stream == SND_PCM_STREAM_PLAYBACK ? bufferSize : 1)) < 0
        || (rc = alsa().pcm_sw_params_set_avail_min(pcm, sw, period)) < 0 || (rc = alsa().pcm_sw_params(pcm, sw)) < 0
        || (rc = alsa().pcm_prepare(pcm)) < 0) {
        alsa().pcm_close(pcm);
        return fail(QStringLiteral("Cannot set up sound device"), rc);
    }
    return pcm;
}

// ALSA runs the hooks of a configuration ("@hooks") when it first searches it: a hook's
// function lies in a module that ALSA loads, calls and unloads again, for each configuration
// it reads. A look-up reads two: the device list reads one of its own, and an open of a device
// or mixer reads the program's. PulseAudio's hook ("is the server running?") is such a module.
// While the object this returns lives, the modules of the program's configuration's hooks stay
// loaded, so that each is loaded once in the look-up; the hooks themselves still run as before.
// Reads the program's configuration (as the look-up's first open would); holds nothing when it
// has no hook left to run (run already by an earlier open) or names no module.
std::shared_ptr<void> holdHookModules()
{
    struct Held {
        std::vector<void*> modules;
        ~Held()
        {
            for (void* module : modules)
                alsa().dlclose(module);
        }
    };
    if (!alsaLoaded())
        return nullptr;
    snd_config_t* top = nullptr;
    if (alsa().config_update_ref(&top) < 0)
        return nullptr;
    auto held = std::make_shared<Held>();
    snd_config_t* hooks = nullptr;
    snd_config_t* functions = nullptr;
    if (alsa().config_search(top, "@hooks", &hooks) >= 0 && alsa().config_search(top, "hook_func", &functions) >= 0) {
        // Each hook names its function ("func"), and hook_func.<function>.lib its module.
        for (snd_config_iterator_t i = alsa().config_iterator_first(hooks); i != alsa().config_iterator_end(hooks);
             i = alsa().config_iterator_next(i)) {
            snd_config_t* node = nullptr;
            snd_config_t* function = nullptr;
            const char* name = nullptr;
            const char* library = nullptr;
            if (alsa().config_search(alsa().config_iterator_entry(i), "func", &node) < 0
                || alsa().config_get_string(node, &name) < 0 || alsa().config_search(functions, name, &function) < 0
                || alsa().config_search(function, "lib", &node) < 0 || alsa().config_get_string(node, &library) < 0)
                continue;
            // Loaded as ALSA loads it (its folder of plug-ins for a bare name); one that does
            // not load is ALSA's to report when the hook runs.
            if (void* module = alsa().dlopen(library, RTLD_NOW, nullptr, 0))
                held->modules.push_back(module);
        }
    }
    alsa().config_unref(top);
    return held->modules.empty() ? nullptr : held;
}

bool opens(const QString& id, snd_pcm_stream_t stream)
{
    snd_pcm_t* pcm = nullptr;
    if (!alsaLoaded() || alsa().pcm_open(&pcm, id.toLocal8Bit().constData(), stream, SND_PCM_NONBLOCK) < 0)
        return false;
    alsa().pcm_close(pcm);
    return true;
}

// What both directions share: the PCM, the worker thread and its queue.
class AlsaStream {
public:
    AlsaStream(snd_pcm_t* pcm, const WaveFormat& format, WaveDeviceEvents events, const QString& id)
        : pcm_(pcm)
        , frameBytes_(format.blockAlign())
        , poster_(std::move(events))
        , id_(id)
    {
    }

protected:
    // Ends the worker and closes the PCM; what is not yet delivered is dropped.
    void shutDown()
    {
        stopWorker();
        poster_.close();
        if (pcm_) {
            alsa().pcm_drop(pcm_);
            alsa().pcm_close(pcm_);
            pcm_ = nullptr;
        }
    }

    void stopWorker()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }

    // Gives every queued buffer back as done (after the worker has ended).
    void returnQueued()
    {
        std::deque<WaveBufferPtr> rest;
        {
            std::lock_guard lock(mutex_);
            rest.swap(queue_);
        }
        for (const WaveBufferPtr& b : rest)
            poster_.postDone(b);
    }

    bool enqueue(const WaveBufferPtr& buffer)
    {
        {
            std::lock_guard lock(mutex_);
            if (stop_ || lost_ || !buffer)
                return false;
            queue_.push_back(buffer);
        }
        wake_.notify_all();
        return true;
    }

    bool stopping()
    {
        std::lock_guard lock(mutex_);
        return stop_;
    }

    // An error the stream does not recover from: the device went away.
    void lose(int code)
    {
        {
            std::lock_guard lock(mutex_);
            lost_ = true;
        }
        poster_.postProblem(QStringLiteral("Sound device \"%1\" lost: %2").arg(id_, alsaText(code)), true);
    }

    snd_pcm_t* pcm_;
    const int frameBytes_;
    WaveEventPoster poster_;
    const QString id_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WaveBufferPtr> queue_;
    bool stop_ = false;
    bool lost_ = false;
    std::thread worker_;
};

class AlsaWaveIn : public WaveInDevice, private AlsaStream {
public:
    using AlsaStream::AlsaStream;
    ~AlsaWaveIn() override { shutDown(); }

    bool addBuffer(const WaveBufferPtr& buffer) override { return enqueue(buffer); }

    bool start() override
    {
        if (worker_.joinable() || stopping())
            return false;
        worker_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "kivo-wave-in");
            run();
        });
        return true;
    }

    void reset() override
    {
        stopWorker();
        returnQueued();
    }

private:
    void run()
    {
        int rc = alsa().pcm_start(pcm_);
        if (rc < 0 && rc != -EBADFD) {
            lose(rc);
            return;
        }
        for (;;) {
            WaveBufferPtr buffer;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_)
                    return;
                buffer = queue_.front();
            }
            const bool whole = fill(*buffer);
            {
                std::lock_guard lock(mutex_);
                if (!whole && stop_)
                    return; // reset: the buffer goes back with the others, as far as it was filled
                queue_.pop_front();
            }
            poster_.postDone(buffer);
            if (!whole) {
                returnQueued(); // lost: the device gives back what it held
                return;
            }
        }
    }

    // Fills the buffer; false when stopped or lost before it was full.
    bool fill(WaveBuffer& buffer)
    {
        const snd_pcm_uframes_t total = snd_pcm_uframes_t(buffer.data.size() / frameBytes_);
        snd_pcm_uframes_t got = 0;
        buffer.recorded = 0;
        while (got < total) {
            if (stopping())
                return false;
            const snd_pcm_sframes_t n = alsa().pcm_readi(pcm_, buffer.data.data() + got * frameBytes_, total - got);
            if (n == -EAGAIN) {
                alsa().pcm_wait(pcm_, 50);
                continue;
            }
            if (n == -EPIPE || n == -ESTRPIPE || n == -EINTR) {
                if (n == -EPIPE)
                    poster_.postProblem(QStringLiteral("Audio In Overrun on \"%1\"").arg(id_), false);
                if (alsa().pcm_recover(pcm_, int(n), 1) < 0 || alsa().pcm_start(pcm_) < 0) {
                    lose(int(n));
                    return false;
                }
                continue;
            }
            if (n < 0) {
                lose(int(n));
                return false;
            }
            got += snd_pcm_uframes_t(n);
            buffer.recorded = int(got) * frameBytes_;
        }
        return true;
    }
};

class AlsaWaveOut : public WaveOutDevice, private AlsaStream {
public:
    AlsaWaveOut(snd_pcm_t* pcm, const WaveFormat& format, int leadMs, WaveDeviceEvents events, const QString& id)
        : AlsaStream(pcm, format, std::move(events), id)
        , lead_(std::max(leadMs, 0))
    {
        worker_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "kivo-wave-out");
            run();
        });
    }
    ~AlsaWaveOut() override { shutDown(); }

    bool write(const WaveBufferPtr& buffer) override { return enqueue(buffer); }

    void reset() override
    {
        stopWorker();
        for (const auto& [buffer, end] : inFlight_)
            poster_.postDone(buffer);
        inFlight_.clear();
        returnQueued();
    }

    std::int64_t playedBytes() const override { return played_.load() * frameBytes_; }

private:
    void run()
    {
        for (;;) {
            WaveBufferPtr buffer;
            {
                std::unique_lock lock(mutex_);
                // While buffers are being played out, look at the device every 10 ms.
                if (inFlight_.empty())
                    wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                else
                    wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return stop_ || !queue_.empty(); });
                if (stop_)
                    return;
                if (!queue_.empty()) {
                    buffer = queue_.front();
                    queue_.pop_front();
                }
            }
            if (buffer && !play(buffer))
                return;
            if (!completePlayed())
                return;
        }
    }

    bool play(const WaveBufferPtr& buffer)
    {
        const snd_pcm_uframes_t total = snd_pcm_uframes_t(buffer->data.size() / frameBytes_);
        // The stream ran dry since the last write: the listener heard a gap.
        if (alsa().pcm_state(pcm_) == SND_PCM_STATE_XRUN) {
            poster_.postProblem(QStringLiteral("Audio Out Underrun on \"%1\"").arg(id_), false);
            completeAll();
            alsa().pcm_prepare(pcm_);
        }
        snd_pcm_uframes_t done = 0;
        while (done < total) {
            if (stopping()) {
                inFlight_.push_back({buffer, written_});
                return false;
            }
            const snd_pcm_sframes_t n = alsa().pcm_writei(pcm_, buffer->data.constData() + done * frameBytes_, total - done);
            if (n == -EAGAIN) {
                alsa().pcm_wait(pcm_, 50);
                if (!completePlayed()) {
                    poster_.postDone(buffer); // lost while this one was being written
                    return false;
                }
                continue;
            }
            if (n == -EPIPE || n == -ESTRPIPE || n == -EINTR) {
                if (n == -EPIPE) {
                    poster_.postProblem(QStringLiteral("Audio Out Underrun on \"%1\"").arg(id_), false);
                    completeAll();
                }
                if (alsa().pcm_recover(pcm_, int(n), 1) < 0) {
                    inFlight_.push_back({buffer, written_});
                    lose(int(n));
                    returnAll();
                    return false;
                }
                continue;
            }
            if (n < 0) {
                inFlight_.push_back({buffer, written_});
                lose(int(n));
                returnAll();
                return false;
            }
            if (!firstWrite_ && alsa().pcm_state(pcm_) == SND_PCM_STATE_PREPARED)
                firstWrite_ = std::chrono::steady_clock::now();
            done += snd_pcm_uframes_t(n);
            written_ += n;
        }
        inFlight_.push_back({buffer, written_});
        return true;
    }

    // Delivers the buffers played out by now; false when the device is lost.
    bool completePlayed()
    {
        if (inFlight_.empty())
            return true;
        std::int64_t played = written_;
        const snd_pcm_state_t state = alsa().pcm_state(pcm_);
        if (state == SND_PCM_STATE_PREPARED) {
            // Written, not yet playing: it starts its lead after the first write (or when its
            // buffer is full).
            if (firstWrite_ && std::chrono::steady_clock::now() - *firstWrite_ >= lead_) {
                alsa().pcm_start(pcm_);
                firstWrite_.reset();
            }
            return true;
        }
        if (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_DRAINING) {
            firstWrite_.reset();
            snd_pcm_sframes_t delay = 0;
            const int rc = alsa().pcm_delay(pcm_, &delay);
            if (rc == 0 && delay > 0)
                played = written_ - delay;
            else if (rc < 0 && rc != -EPIPE) {
                lose(rc);
                returnAll();
                return false;
            }
        } else if (state == SND_PCM_STATE_DISCONNECTED) {
            lose(-ENODEV);
            returnAll();
            return false;
        }
        played_ = played;
        while (!inFlight_.empty() && inFlight_.front().second <= played) {
            poster_.postDone(inFlight_.front().first);
            inFlight_.pop_front();
        }
        return true;
    }

    void completeAll()
    {
        played_ = written_;
        for (const auto& [buffer, end] : inFlight_)
            poster_.postDone(buffer);
        inFlight_.clear();
    }

    // A lost device gives back everything it held.
    void returnAll()
    {
        completeAll();
        returnQueued();
    }

    std::deque<std::pair<WaveBufferPtr, std::int64_t>> inFlight_; // worker only, until it ends
    std::int64_t written_ = 0;                                    // frames, worker only
    const std::chrono::milliseconds lead_;
    // When the first buffer since the stream was (re)prepared was written; worker only.
    std::optional<std::chrono::steady_clock::time_point> firstWrite_;
    std::atomic<std::int64_t> played_ {0};
};

class AlsaWaveSystem : public WaveSystem {
public:
    AlsaWaveSystem()
    {
        if (alsaLoaded())
            alsa().lib_error_set_handler(&quietAlsa);
    }

    QList<WaveDeviceInfo> devices() override
    {
        const QList<AlsaHint> hints = readHints();
        QList<WaveDeviceInfo> list = alsaDevicesFromHints(hints);
        const bool defaultListed = !list.isEmpty() && list.first().id == QStringLiteral("default");
        if (!defaultListed) {
            // A card's "default" that no configuration describes: it is there when it opens.
            WaveDeviceInfo info {QStringLiteral("default"), QStringLiteral("Default Audio Device"),
                                 QStringLiteral("default"), opens(QStringLiteral("default"), SND_PCM_STREAM_CAPTURE),
                                 opens(QStringLiteral("default"), SND_PCM_STREAM_PLAYBACK)};
            if (info.capture || info.playback)
                list.prepend(info);
        }
        return list;
    }

    std::shared_ptr<void> holdForLookUp() override { return holdHookModules(); }

    std::unique_ptr<WaveInDevice> openIn(const QString& id, const WaveFormat& format, WaveDeviceEvents events,
                                         QString* error) override
    {
        snd_pcm_t* pcm = openPcm(id, SND_PCM_STREAM_CAPTURE, format, error);
        if (!pcm)
            return nullptr;
        return std::make_unique<AlsaWaveIn>(pcm, format, std::move(events), id);
    }

    std::unique_ptr<WaveOutDevice> openOut(const QString& id, const WaveFormat& format, int leadMs,
                                           WaveDeviceEvents events, QString* error) override
    {
        snd_pcm_t* pcm = openPcm(id, SND_PCM_STREAM_PLAYBACK, format, error);
        if (!pcm)
            return nullptr;
        return std::make_unique<AlsaWaveOut>(pcm, format, leadMs, std::move(events), id);
    }
};

} // namespace

QList<WaveDeviceInfo> alsaDevicesFromHints(const QList<AlsaHint>& hints)
{
    QList<WaveDeviceInfo> defaults, servers, cards, own;
    QSet<QString> seen;
    bool defaultListed = false;
    for (const AlsaHint& h : hints)
        defaultListed = defaultListed || h.name == QStringLiteral("default");

    for (const AlsaHint& h : hints) {
        WaveDeviceInfo info;
        info.capture = h.ioid != QStringLiteral("Output");
        info.playback = h.ioid != QStringLiteral("Input");
        info.description = h.description;
        const qsizetype colon = h.name.indexOf(u':');
        QList<WaveDeviceInfo>* into = nullptr;
        if (h.name == QStringLiteral("default")) {
            info.id = info.mixerName = h.name;
            into = &defaults;
        } else if (kServerNames.contains(h.name)) {
            if (!defaultListed)
                continue; // listed by its plug-in even when no server runs
            info.id = info.mixerName = h.name;
            into = &servers;
        } else if (colon > 0) {
            const QString kind = h.name.left(colon);
            if (kind != QStringLiteral("hw") && kind != QStringLiteral("plughw"))
                continue;
            const QString args = h.name.mid(colon + 1);
            info.id = QStringLiteral("plughw:") + args;
            info.mixerName = QStringLiteral("hw:") + args.section(u',', 0, 0);
            into = &cards;
        } else if (!kHelperNames.contains(h.name) && !h.name.isEmpty()) {
            info.id = info.mixerName = h.name;
            into = &own;
        }
        if (!into || seen.contains(info.id))
            continue;
        seen.insert(info.id);
        into->append(info);
    }
    return defaults + servers + cards + own;
}

std::shared_ptr<WaveSystem> makeAlsaWaveSystem()
{
    return std::make_shared<AlsaWaveSystem>();
}

} // namespace kivo::wave
