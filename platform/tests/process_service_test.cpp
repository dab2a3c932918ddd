#include "platform/rtl/process_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using kivo::ProcessService;

namespace {

struct Counter {
    explicit Counter(int v)
        : value(v) {}
    ~Counter() { value = -1; }
    int read() const { return value; }
    volatile int value;
};

} // namespace

TEST(ProcessService, TheDefaultIsMadeOnceOnFirstUseAndServesWhenNothingIsPutInPlace)
{
    int made = 0;
    ProcessService<Counter> service([&] {
        ++made;
        return std::make_shared<Counter>(1);
    });
    EXPECT_EQ(service.ifMade(), nullptr);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(service.get()->read(), 1);
    EXPECT_EQ(service.get()->read(), 1);
    EXPECT_EQ(made, 1);

    service.set(std::make_shared<Counter>(2));
    EXPECT_EQ(service.get()->read(), 2);
    service.set(nullptr);
    EXPECT_EQ(service.get()->read(), 1);
    EXPECT_EQ(made, 1);
}

TEST(ProcessService, AnUnownedServiceIsUsedButNotDeleted)
{
    Counter owned(7);
    ProcessService<Counter> service([] { return std::make_shared<Counter>(1); });
    service.set(ProcessService<Counter>::unowned(&owned));
    EXPECT_EQ(service.get().get(), &owned);
    service.set(nullptr);
    EXPECT_EQ(owned.read(), 7);
}

// Users on other threads keep the service they hold while it is replaced again and again.
TEST(ProcessService, ReplacingItWhileOtherThreadsUseItIsSafe)
{
    ProcessService<Counter> service([] { return std::make_shared<Counter>(0); });
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> users;
    for (int i = 0; i < 4; ++i) {
        users.emplace_back([&] {
            while (!stop) {
                const auto held = service.get();
                for (int k = 0; k < 50; ++k) {
                    if (held->read() < 0)
                        ++bad;
                }
            }
        });
    }
    for (int n = 1; n <= 20000; ++n)
        service.set(n % 7 ? std::make_shared<Counter>(n) : nullptr);
    stop = true;
    for (auto& t : users)
        t.join();
    EXPECT_EQ(bad, 0);
}
