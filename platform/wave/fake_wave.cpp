#include "platform/wave/fake_wave.h"

namespace kivo::wave {

namespace {

// The installed fake, so that a device can tell it that it closed.
std::weak_ptr<FakeWaveSystem>& current()
{
    static std::weak_ptr<FakeWaveSystem> fake;
    return fake;
}

template <class D>
void forget(QList<D*>& list, D* device)
{
    for (D*& d : list) {
        if (d == device)
            d = nullptr;
    }
}

} // namespace

FakeWaveIn::FakeWaveIn(QString id, WaveFormat format, WaveDeviceEvents events)
    : id(std::move(id))
    , format(format)
    , poster_(std::move(events))
{
}

FakeWaveIn::~FakeWaveIn()
{
    poster_.close();
    if (auto fake = current().lock())
        forget(fake->ins, this);
}

bool FakeWaveIn::addBuffer(const WaveBufferPtr& buffer)
{
    if (wasReset || lost)
        return false;
    queued.push_back(buffer);
    return true;
}

bool FakeWaveIn::start()
{
    started = !wasReset && !lost;
    return started;
}

void FakeWaveIn::reset()
{
    wasReset = true;
    for (const WaveBufferPtr& b : queued)
        poster_.postDone(b);
    queued.clear();
}

bool FakeWaveIn::deliver(const QByteArray& bytes)
{
    if (!started || queued.empty())
        return false;
    WaveBufferPtr b = queued.front();
    queued.pop_front();
    const int n = int(std::min<qsizetype>(bytes.size(), b->data.size()));
    std::copy_n(bytes.constData(), n, b->data.data());
    b->recorded = n;
    poster_.postDone(b);
    return true;
}

void FakeWaveIn::fail(const QString& text, bool isLost)
{
    poster_.postProblem(text, isLost);
    if (isLost) {
        lost = true;
        for (const WaveBufferPtr& b : queued)
            poster_.postDone(b);
        queued.clear();
    }
}

FakeWaveOut::FakeWaveOut(QString id, WaveFormat format, WaveDeviceEvents events)
    : id(std::move(id))
    , format(format)
    , poster_(std::move(events))
{
}

FakeWaveOut::~FakeWaveOut()
{
    poster_.close();
    if (auto fake = current().lock())
        forget(fake->outs, this);
}

bool FakeWaveOut::write(const WaveBufferPtr& buffer)
{
    if (wasReset || lost)
        return false;
    written.append(buffer->data);
    waiting.push_back(buffer);
    return true;
}

void FakeWaveOut::reset()
{
    wasReset = true;
    for (const WaveBufferPtr& b : waiting)
        poster_.postDone(b);
    waiting.clear();
}

bool FakeWaveOut::play(int count)
{
    if (int(waiting.size()) < count)
        return false;
    for (int i = 0; i < count; ++i) {
        played_ += waiting.front()->data.size();
        poster_.postDone(waiting.front());
        waiting.pop_front();
    }
    return true;
}

void FakeWaveOut::fail(const QString& text, bool isLost)
{
    poster_.postProblem(text, isLost);
    if (isLost) {
        lost = true;
        for (const WaveBufferPtr& b : waiting)
            poster_.postDone(b);
        waiting.clear();
    }
}

std::unique_ptr<WaveInDevice> FakeWaveSystem::openIn(const QString& id, const WaveFormat& format,
                                                     WaveDeviceEvents events, QString* error)
{
    if (refused.contains(id) || !format.valid()) {
        if (error)
            *error = QStringLiteral("Cannot open sound device \"%1\"").arg(id);
        return nullptr;
    }
    auto device = std::make_unique<FakeWaveIn>(id, format, std::move(events));
    ins.append(device.get());
    return device;
}

std::unique_ptr<WaveOutDevice> FakeWaveSystem::openOut(const QString& id, const WaveFormat& format, int leadMs,
                                                       WaveDeviceEvents events, QString* error)
{
    if (refused.contains(id) || !format.valid()) {
        if (error)
            *error = QStringLiteral("Cannot open sound device \"%1\"").arg(id);
        return nullptr;
    }
    auto device = std::make_unique<FakeWaveOut>(id, format, std::move(events));
    device->leadMs = leadMs;
    outs.append(device.get());
    return device;
}

int FakeWaveSystem::openCount() const
{
    int n = 0;
    for (auto* d : ins)
        n += d != nullptr;
    for (auto* d : outs)
        n += d != nullptr;
    return n;
}

std::shared_ptr<FakeWaveSystem> FakeWaveSystem::install()
{
    auto fake = std::make_shared<FakeWaveSystem>();
    current() = fake;
    setWaveSystem(fake);
    return fake;
}

} // namespace kivo::wave
