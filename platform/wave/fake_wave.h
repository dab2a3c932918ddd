#pragma once

// A sound backend that a test drives: devices as the test lists them; capture buffers filled
// with the bytes the test gives, playback buffers kept and played when the test says so.
// Completions reach the opening thread through its event loop, as the real ones do.

#include "platform/wave/wave_system.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <memory>

namespace kivo::wave {

class FakeWaveIn : public WaveInDevice {
public:
    FakeWaveIn(QString id, WaveFormat format, WaveDeviceEvents events);
    ~FakeWaveIn() override;

    bool addBuffer(const WaveBufferPtr& buffer) override;
    bool start() override;
    void reset() override;

    // Fills the oldest queued buffer with `bytes` (cut to its size) and reports it done; false
    // when no buffer is queued or the device is not started.
    bool deliver(const QByteArray& bytes);
    // Reports a problem; a lost device gives its buffers back and takes no more.
    void fail(const QString& text, bool lost);

    const QString id;
    const WaveFormat format;
    std::deque<WaveBufferPtr> queued;
    bool started = false;
    bool wasReset = false;
    bool lost = false;

private:
    WaveEventPoster poster_;
};

class FakeWaveOut : public WaveOutDevice {
public:
    FakeWaveOut(QString id, WaveFormat format, WaveDeviceEvents events);
    ~FakeWaveOut() override;

    bool write(const WaveBufferPtr& buffer) override;
    void reset() override;
    std::int64_t playedBytes() const override { return played_; }

    // Plays the oldest `count` written buffers (reports them done); false when fewer wait.
    bool play(int count = 1);
    void fail(const QString& text, bool lost);

    const QString id;
    const WaveFormat format;
    int leadMs = 0;
    QList<QByteArray> written;       // every buffer's bytes, in order
    std::deque<WaveBufferPtr> waiting; // written and not yet played
    bool wasReset = false;
    bool lost = false;

private:
    WaveEventPoster poster_;
    std::int64_t played_ = 0;
};

class FakeWaveSystem : public WaveSystem {
public:
    QList<WaveDeviceInfo> list;
    // Ids that do not open.
    QStringList refused;
    // Every device opened, for the test to drive; a closed one is null.
    QList<FakeWaveIn*> ins;
    QList<FakeWaveOut*> outs;

    // How often the device list was asked for.
    int listings = 0;

    QList<WaveDeviceInfo> devices() override
    {
        ++listings;
        return list;
    }
    std::unique_ptr<WaveInDevice> openIn(const QString& id, const WaveFormat& format, WaveDeviceEvents events,
                                         QString* error) override;
    std::unique_ptr<WaveOutDevice> openOut(const QString& id, const WaveFormat& format, int leadMs,
                                           WaveDeviceEvents events, QString* error) override;

    FakeWaveIn* lastIn() const { return ins.isEmpty() ? nullptr : ins.last(); }
    FakeWaveOut* lastOut() const { return outs.isEmpty() ? nullptr : outs.last(); }
    // How many devices are open now.
    int openCount() const;

    // Puts a new fake in place and returns it (setWaveSystem(nullptr) takes it away).
    static std::shared_ptr<FakeWaveSystem> install();

private:
    friend class FakeWaveIn;
    friend class FakeWaveOut;
};

} // namespace kivo::wave
