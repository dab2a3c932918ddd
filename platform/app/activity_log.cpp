#include "platform/app/activity_log.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace kivo {

namespace {

// The registered sink. A report handed to another thread carries the registration's number
// and is delivered only while that registration is the current one.
struct Registration {
    std::recursive_mutex mutex; // a sink may itself report (its own write failures)
    QPointer<QObject> owner;
    LogSink sink;
    std::uint64_t number = 0;
    std::atomic<bool> listening {false}; // a sink is registered
};

Registration& registration()
{
    static Registration r;
    return r;
}

void deliver(std::uint64_t number, const std::optional<ErrorDescription>& error, const QString& text)
{
    Registration& r = registration();
    const std::lock_guard lock(r.mutex);
    if (r.number == number && r.sink)
        r.sink(error ? &*error : nullptr, text);
}

void report(const std::optional<ErrorDescription>& error, const QString& text)
{
    Registration& r = registration();
    const std::lock_guard lock(r.mutex);
    if (!r.sink || !r.owner)
        return;
    if (QThread::currentThread() == r.owner->thread()) {
        r.sink(error ? &*error : nullptr, text);
        return;
    }
    // Posted while the registration is held, so the owner is alive; events posted from one
    // thread to one object arrive in the order they were posted.
    QMetaObject::invokeMethod(
        r.owner.data(), [number = r.number, error, text] { deliver(number, error, text); }, Qt::QueuedConnection);
}

} // namespace

void LogError(const std::exception& error, const QString& text)
{
    report(describeError(error), text);
}

void LogText(const QString& text)
{
    report(std::nullopt, text);
}

void SetLogSink(const QObject* owner, LogSink sink)
{
    Registration& r = registration();
    const std::lock_guard lock(r.mutex);
    r.owner = const_cast<QObject*>(owner);
    r.sink = owner ? std::move(sink) : LogSink();
    r.listening = static_cast<bool>(r.sink);
    ++r.number;
}

void RemoveLogSink(const QObject* owner)
{
    Registration& r = registration();
    const std::lock_guard lock(r.mutex);
    if (r.owner.data() != owner)
        return;
    r.owner = nullptr;
    r.sink = nullptr;
    r.listening = false;
    ++r.number;
}

bool LogListening()
{
    return registration().listening.load(std::memory_order_relaxed);
}

} // namespace kivo
