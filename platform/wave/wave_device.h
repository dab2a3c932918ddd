#pragma once

// An open capture or playback device, as the pipeline's stages use one: buffers go in, and each
// comes back once the device has filled or played it. Completions and problems are reported on
// the thread that opened the device (the GUI thread), through its event loop, so the stages
// need no lock. Behind the interface a worker thread of the backend talks to the device.
//
// Destroying a device stops it at once; completions not yet delivered are dropped with it, and
// every buffer it still held is released.

#include "platform/wave/wave_format.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace kivo::wave {

// One buffer of audio: `data` is its full size; `recorded` is what a capture device filled.
struct WaveBuffer {
    QByteArray data;
    int recorded = 0;
    std::uintptr_t user = 0;
};
using WaveBufferPtr = std::shared_ptr<WaveBuffer>;

// What a device reports. `bufferDone` comes once for every buffer given to it, in order: when
// a capture buffer is full (or the device was reset), when a playback buffer has been played.
// `problem` tells an underrun or overrun (`lost` false: the stream goes on) or a device that
// went away mid-stream (`lost` true: every buffer comes back, nothing more is done).
struct WaveDeviceEvents {
    std::function<void(const WaveBufferPtr&)> bufferDone;
    std::function<void(const QString& text, bool lost)> problem;
};

class WaveInDevice {
public:
    virtual ~WaveInDevice() = default;
    // Queues an empty buffer to be filled; false once the device is reset or lost.
    virtual bool addBuffer(const WaveBufferPtr& buffer) = 0;
    // Starts recording into the queued buffers.
    virtual bool start() = 0;
    // Stops recording and gives back every queued buffer as done (the one being filled with
    // what it holds, the others empty). The device takes no buffer afterwards.
    virtual void reset() = 0;
};

class WaveOutDevice {
public:
    virtual ~WaveOutDevice() = default;
    // Queues a buffer to be played after the ones before it; false once reset or lost.
    virtual bool write(const WaveBufferPtr& buffer) = 0;
    // Stops playing and gives back every buffer not yet played as done.
    virtual void reset() = 0;
    // Bytes played since the device was opened.
    virtual std::int64_t playedBytes() const = 0;
};

// Hands a backend's reports to the thread that opened the device. Made on that thread; post()
// may be called from any thread until close(); nothing posted is delivered after close().
class WaveEventPoster {
public:
    explicit WaveEventPoster(WaveDeviceEvents events);
    ~WaveEventPoster();
    WaveEventPoster(const WaveEventPoster&) = delete;
    WaveEventPoster& operator=(const WaveEventPoster&) = delete;

    void postDone(const WaveBufferPtr& buffer);
    void postProblem(const QString& text, bool lost);
    // Drops whatever is not yet delivered; call on the owning thread.
    void close();

private:
    class Receiver;
    Receiver* receiver_;
};

} // namespace kivo::wave
