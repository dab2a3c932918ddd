#pragma once

// A service of which the process has one, and which can be put in place at run time: by the
// layer that implements it (the sound devices) or by a test (a fake online state, a registry
// in memory, a clock that a test turns). The online-state provider, the current user's registry
// backend, the drivers' clock and the sound devices are all kept this way.
//
// Every access is safe from any thread. get() hands out shared ownership: a caller that holds
// the service keeps it alive while another thread puts a new one in place, and the new one
// serves from the next get() on.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace kivo {

template <class Service>
class ProcessService {
public:
    using Maker = std::function<std::shared_ptr<Service>()>;

    // `makeDefault` makes the service that serves while none is put in place; it runs once, on
    // first use.
    explicit ProcessService(Maker makeDefault)
        : makeDefault_(std::move(makeDefault))
    {
    }
    ProcessService(const ProcessService&) = delete;
    ProcessService& operator=(const ProcessService&) = delete;

    // The service put in place, else the default one.
    std::shared_ptr<Service> get()
    {
        std::lock_guard lock(mutex_);
        if (installed_)
            return installed_;
        if (!default_)
            default_ = makeDefault_();
        return default_;
    }

    // Like get(), but makes no default: null while none has been made or put in place.
    std::shared_ptr<Service> ifMade()
    {
        std::lock_guard lock(mutex_);
        return installed_ ? installed_ : default_;
    }

    // Puts `service` in place; null brings the default back.
    void set(std::shared_ptr<Service> service)
    {
        std::shared_ptr<Service> replaced;
        {
            std::lock_guard lock(mutex_);
            replaced = std::exchange(installed_, std::move(service));
        }
        // `replaced` goes here, outside the lock: its end may use the service again.
    }

    // A service that someone else owns and keeps alive while it is in place (a test's clock, a
    // static instance).
    static std::shared_ptr<Service> unowned(Service* service)
    {
        return std::shared_ptr<Service>(std::shared_ptr<Service>(), service);
    }

private:
    std::mutex mutex_;
    Maker makeDefault_;
    std::shared_ptr<Service> installed_;
    std::shared_ptr<Service> default_;
};

} // namespace kivo
