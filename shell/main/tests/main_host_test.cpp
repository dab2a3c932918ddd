// What the main window offers the windows it hosts (shell/host): each subscription hears the
// one event it names, only while its context lives, and the host the windows look up is the
// main window while it lives.

#include "shell/host/main_host.h"
#include "shell/main/k4_main.h"
#include "shell/config/k4_places.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QObject>

#include <array>
#include <functional>
#include <memory>

using kivo::shell::TMainHost;
using kivo::shell::TPlaceRec;
using kivo::test::waitUntil;

namespace {

class MainHost : public testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<TKIVO4MF>(QStringList{});
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
    }

    std::unique_ptr<TKIVO4MF> main;
};

struct EventCase {
    const char* name;
    // Subscribes through the interface; the handler counts.
    std::function<void(TMainHost&, QObject*, int&)> subscribe;
    std::function<void(TKIVO4MF&)> emitIt;
};

TEST_F(MainHost, EachSubscriptionHearsItsOwnEventOnlyWhileItsContextLives)
{
    const std::array<EventCase, 7> cases{{
        {"clock tick", [](TMainHost& h, QObject* c, int& n) { h.whenClockTicked(c, [&n] { ++n; }); },
         [](TKIVO4MF& m) { emit m.clockTicked(); }},
        {"UTC minute", [](TMainHost& h, QObject* c, int& n) { h.whenUtcMinuteChanged(c, [&n] { ++n; }); },
         [](TKIVO4MF& m) { emit m.utcMinuteChanged(); }},
        {"radio windows", [](TMainHost& h, QObject* c, int& n) { h.whenRadioWindowsChanged(c, [&n] { ++n; }); },
         [](TKIVO4MF& m) { emit m.radioWindowsChanged(); }},
        {"online check",
         [](TMainHost& h, QObject* c, int& n) { h.whenOnlineChecked(c, [&n](bool online) { n += online ? 1 : 100; }); },
         [](TKIVO4MF& m) { emit m.onlineChecked(true); }},
        {"radio frequency",
         [](TMainHost& h, QObject* c, int& n) {
             h.whenRadioFrequencyChanged(c, [&n](int slot, int hz) { n += slot == 2 && hz == 5955000 ? 1 : 100; });
         },
         [](TKIVO4MF& m) { emit m.radioFrequencyChanged(2, 5955000); }},
        {"database audio",
         [](TMainHost& h, QObject* c, int& n) { h.whenDatabaseAudioChanged(c, [&n](bool on) { n += on ? 1 : 100; }); },
         [](TKIVO4MF& m) { emit m.databaseAudioChanged(true); }},
        {"map place",
         [](TMainHost& h, QObject* c, int& n) {
             h.whenMapPlacePicked(c, [&n](const TPlaceRec& place, Qt::KeyboardModifiers modifiers) {
                 n += place.Location == QStringLiteral("Sackville") && modifiers == Qt::ShiftModifier ? 1 : 100;
             });
         },
         [](TKIVO4MF& m) {
             TPlaceRec place;
             place.Location = QStringLiteral("Sackville");
             emit m.mapPlacePicked(place, Qt::ShiftModifier);
         }},
    }};
    for (std::size_t fired = 0; fired < cases.size(); ++fired) {
        SCOPED_TRACE(cases[fired].name);
        auto context = std::make_unique<QObject>();
        std::array<int, cases.size()> heard{};
        for (std::size_t i = 0; i < cases.size(); ++i)
            cases[i].subscribe(*main, context.get(), heard[i]);
        cases[fired].emitIt(*main);
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(heard[i], i == fired ? 1 : 0) << "heard by the subscription to " << cases[i].name;
        context.reset();
        cases[fired].emitIt(*main);
        EXPECT_EQ(heard[fired], 1) << "a subscription ends with its context";
    }
}

TEST_F(MainHost, TheHostTheWindowsLookUpIsTheMainWindowWhileItLives)
{
    EXPECT_EQ(TMainHost::current(), static_cast<TMainHost*>(main.get()));
    main->close();
    main.reset();
    EXPECT_EQ(TMainHost::current(), nullptr) << "a window freed after the main window must not reach it";
}

} // namespace
