#include "platform/online/default_route_provider.h"
#include "platform/online/fake_online_state_provider.h"
#include "platform/online/network_information_provider.h"
#include "tests/support/kivo_test_support.h"
#include "platform/online/online_state.h"
#include "platform/online/route_change_watch.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QNetworkInterface>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace kivo::online;

namespace {

const QByteArray kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

QByteArray routeLine(const char* iface, const char* dest, const char* flags, const char* mask)
{
    return QByteArray(iface) + "\t" + dest + "\t0100A8C0\t" + flags + "\t0\t0\t100\t" + mask + "\t0\t0\t0\n";
}

QByteArray ipv6Line(const char* dest, const char* prefix, const char* flags, const char* iface)
{
    return QByteArray(dest) + " " + prefix + " 00000000000000000000000000000000 00 "
        + "fe800000000000000000000000000001 00000400 00000001 00000000 " + flags + " " + iface + "\n";
}

const char* kZero32 = "00000000000000000000000000000000";

} // namespace

TEST(DefaultRoute, FindsTheInterfacesOfIPv4DefaultRoutes)
{
    struct Case {
        const char* what;
        QByteArray table;
        QStringList expected;
    };
    const Case cases[] = {
        {"default route", kRouteHeader + routeLine("eth0", "00000000", "0003", "00000000")
                              + routeLine("eth0", "0000A8C0", "0001", "00FFFFFF"),
         {"eth0"}},
        {"only a local network", kRouteHeader + routeLine("eth0", "0000A8C0", "0001", "00FFFFFF"), {}},
        {"route not up", kRouteHeader + routeLine("eth0", "00000000", "0002", "00000000"), {}},
        {"reject route", kRouteHeader + routeLine("eth0", "00000000", "0201", "00000000"), {}},
        {"two default routes", kRouteHeader + routeLine("ppp0", "00000000", "0001", "00000000")
                                   + routeLine("wlan0", "00000000", "0003", "00000000"),
         {"ppp0", "wlan0"}},
        {"header only", kRouteHeader, {}},
        {"empty", QByteArray(), {}},
        {"garbage", "eth0 00000000\nnot a table at all\n\t\t\n", {}},
        {"bad flags", kRouteHeader + routeLine("eth0", "00000000", "zz", "00000000"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultRouteProvider::defaultRouteInterfacesV4(c.table), c.expected) << c.what;
}

TEST(DefaultRoute, FindsTheInterfacesOfIPv6DefaultRoutes)
{
    const QByteArray table = ipv6Line(kZero32, "00", "00200001", "lo")       // the kernel's loopback entry
        + ipv6Line("fe800000000000000000000000000000", "40", "00000001", "eth0") // link-local net
        + ipv6Line(kZero32, "00", "00200200", "eth0")                        // reject
        + ipv6Line(kZero32, "00", "00450003", "wlan0");                      // default via router
    EXPECT_EQ(DefaultRouteProvider::defaultRouteInterfacesV6(table), QStringList{"wlan0"});
    EXPECT_TRUE(DefaultRouteProvider::defaultRouteInterfacesV6("short line\n").isEmpty());
}

class DefaultRouteProviderTest : public testing::Test {
protected:
    void SetUp() override
    {
        v4 = kivo::test::homeFolder() + "/route";
        v6 = kivo::test::homeFolder() + "/ipv6_route";
    }
    void write(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    DefaultRouteProvider provider()
    {
        return DefaultRouteProvider(v4, v6, [this](const QString& name) { return interfaces.value(name); });
    }

    QString v4;
    QString v6;
    QMap<QString, InterfaceStatus> interfaces;
};

TEST_F(DefaultRouteProviderTest, OnlineOverAnInterfaceThatIsUp)
{
    write(v4, kRouteHeader + routeLine("eth0", "00000000", "0003", "00000000"));
    interfaces["eth0"] = {true, false};
    EXPECT_EQ(provider().state(), (OnlineState{true, Medium::Lan}));

    interfaces["eth0"] = {false, false};
    EXPECT_EQ(provider().state(), (OnlineState{false, Medium::Unknown}));
}

TEST_F(DefaultRouteProviderTest, ModemLinksAndTheFirstUsableRoute)
{
    write(v4, kRouteHeader + routeLine("eth0", "00000000", "0003", "00000000")
                  + routeLine("ppp0", "00000000", "0001", "00000000"));
    interfaces["eth0"] = {false, false};
    interfaces["ppp0"] = {true, true};
    EXPECT_EQ(provider().state(), (OnlineState{true, Medium::Modem}));
}

TEST_F(DefaultRouteProviderTest, IPv6OnlyHostsAndMissingTables)
{
    EXPECT_EQ(provider().state(), (OnlineState{false, Medium::Unknown}));
    write(v6, ipv6Line(kZero32, "00", "00450003", "wlan0"));
    interfaces["wlan0"] = {true, false};
    EXPECT_EQ(provider().state(), (OnlineState{true, Medium::Lan}));
}

TEST(SystemOnlineState, TheSystemAnswersWithSomeProvider)
{
    auto provider = makeSystemOnlineStateProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_FALSE(provider->name().isEmpty());
    RecordProperty("provider", provider->name().toStdString());
    const OnlineState state = provider->state();
    if (!state.connected) {
        EXPECT_EQ(state.medium, Medium::Unknown);
    }
}

namespace {

// The read calls this process made so far (the kernel's count, every thread).
qint64 processReadCalls()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("syscr:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

TEST(SystemOnlineState, AskingAgainAndAgainReadsNoTableWhileNothingChanges)
{
    // The companion asks every second: with the system's provider, whichever it is, that reads
    // the route tables once and then only after the kernel says something changed.
    const std::unique_ptr<OnlineStateProvider> p = makeSystemOnlineStateProvider();
    ASSERT_TRUE(p);
    p->state();
    const qint64 before = processReadCalls();
    ASSERT_GE(before, 0);
    for (int i = 0; i < 200; ++i)
        p->state();
    // Each question that read the tables would make at least four read calls (two tables).
    EXPECT_LT(processReadCalls() - before, 100) << qPrintable(p->name());
}

TEST(SystemOnlineState, InterfaceStatusFromTheSystem)
{
    struct Case {
        const char* name;
        bool up;
        bool modem;
    };
    const Case cases[] = {
        {"lo", true, false},
        {"no-such-if0", false, false},
        {"", false, false},
        {"ppp-name-longer-than-the-kernel-allows", false, false}, // not even by its name
        {"lo\nlo", false, false},
    };
    for (const Case& c : cases) {
        const InterfaceStatus status = DefaultRouteProvider::systemInterfaceStatus(QString::fromLatin1(c.name));
        EXPECT_EQ(status.up, c.up) << c.name;
        EXPECT_EQ(status.modem, c.modem) << c.name;
    }
}

TEST(SystemOnlineState, InterfaceStatusAgreesWithTheToolkitsInterfaceList)
{
    // Every interface of this system, as the toolkit's network library sees it.
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    ASSERT_FALSE(all.isEmpty());
    for (const QNetworkInterface& iface : all) {
        const auto flags = iface.flags();
        const bool up = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
        const bool modemType = iface.type() == QNetworkInterface::Ppp || iface.type() == QNetworkInterface::Slip;
        const InterfaceStatus status = DefaultRouteProvider::systemInterfaceStatus(iface.name());
        EXPECT_EQ(status.up, up) << qPrintable(iface.name());
        if (modemType)
            EXPECT_TRUE(status.modem) << qPrintable(iface.name());
        else if (!iface.name().startsWith(QLatin1String("ppp")) && !iface.name().startsWith(QLatin1String("ww")))
            EXPECT_FALSE(status.modem) << qPrintable(iface.name());
    }
}

TEST(SystemOnlineState, TheProcessWideProviderIsTheDefaultRouteUnlessTheServiceIsPutInPlace)
{
    // A program decides at start, before the first question: each case in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString service = makeSystemOnlineStateProvider()->name();
    for (const bool useService : {false, true}) {
        const QString expected = useService ? service : QStringLiteral("default route");
        const auto run = [useService, &expected] {
            if (useService)
                useNetworkInformationService();
            const QString name = onlineStateProvider()->name();
            std::fprintf(stderr, "provider: %s\n", qPrintable(name));
            std::exit(name == expected ? 0 : 1);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "provider: ") << useService;
    }
}

TEST(SystemOnlineState, TheProcessWideProviderCanBeReplaced)
{
    setOnlineStateProvider(std::make_unique<FakeOnlineStateProvider>(OnlineState{true, Medium::Modem}));
    EXPECT_EQ(onlineStateProvider()->name(), QStringLiteral("fake"));
    EXPECT_EQ(onlineStateProvider()->state(), (OnlineState{true, Medium::Modem}));
    setOnlineStateProvider(nullptr);
    EXPECT_NE(onlineStateProvider()->name(), QStringLiteral("fake"));
}

TEST(SystemOnlineState, AWorkerThreadBeforeTheGuiThreadGetsTheDefaultRoute)
{
    setOnlineStateProvider(nullptr);
    QString workerName;
    std::unique_ptr<QThread> worker(QThread::create([&] { workerName = onlineStateProvider()->name(); }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_EQ(workerName, QStringLiteral("default route"));
    // The GUI thread then makes the real one, and the workers use it.
    const QString guiName = onlineStateProvider()->name();
    worker.reset(QThread::create([&] { workerName = onlineStateProvider()->name(); }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_EQ(workerName, guiName);
}

// The periodic online check asks on a worker thread while a test (or the program) puts
// another provider in place.
TEST(SystemOnlineState, ReplacingTheProviderWhileAWorkerAsksIsSafe)
{
    setOnlineStateProvider(std::make_shared<FakeOnlineStateProvider>(OnlineState{true, Medium::Lan}));
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        while (!stop) {
            onlineStateProvider()->state();
            ++asked;
        }
    }));
    worker->start();
    // The replacements go on until the worker has asked many times (a loaded machine may start
    // it late), so the two really overlap.
    for (int n = 0; n < 5000 || asked < 1000; ++n)
        setOnlineStateProvider(std::make_shared<FakeOnlineStateProvider>(OnlineState{n % 2 == 0, Medium::Lan}));
    stop = true;
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_GT(asked, 0);
    setOnlineStateProvider(nullptr);
}

TEST(ChangeFollowing, TheTablesAreReadAgainOnlyWhenTheKernelSaysSomethingChanged)
{
    FakeOnlineStateProvider inner({true, Medium::Lan});
    bool changed = false;
    int asked = 0;
    ChangeFollowingProvider following(inner, [&] {
        ++asked;
        return std::exchange(changed, false);
    });
    const struct {
        const char* what;
        bool change;
        OnlineState now;
        OnlineState expected;
        int reads;
    } steps[] = {
        {"the first question reads", false, {true, Medium::Lan}, {true, Medium::Lan}, 1},
        {"nothing said: the last answer", false, {false, Medium::Unknown}, {true, Medium::Lan}, 1},
        {"again", false, {false, Medium::Unknown}, {true, Medium::Lan}, 1},
        {"a change said: read again", true, {false, Medium::Unknown}, {false, Medium::Unknown}, 2},
        {"a modem comes up", true, {true, Medium::Modem}, {true, Medium::Modem}, 3},
        {"and stays", false, {true, Medium::Modem}, {true, Medium::Modem}, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        inner.set(s.now);
        changed = s.change;
        EXPECT_EQ(following.state(), s.expected);
        EXPECT_EQ(inner.calls(), s.reads);
    }
    EXPECT_EQ(asked, 6) << "every question asks the watch";
    EXPECT_EQ(following.name(), "fake");
}

TEST(ChangeFollowing, TheKernelsWatchSaysChangedFirstAndThenOnlyOnNotifications)
{
    RouteChangeWatch watch;
    EXPECT_TRUE(watch.changed()) << "the first question";
    if (!watch.watching()) {
        EXPECT_TRUE(watch.changed()) << "without notifications every question reads";
        GTEST_SKIP() << "no netlink route socket here";
    }
    // Nothing here changes a route; a change elsewhere on the host may still come, so only
    // the answer of the system's provider is compared with a fresh reading.
    WatchedDefaultRouteProvider watched;
    DefaultRouteProvider fresh;
    EXPECT_EQ(watched.state(), fresh.state());
    EXPECT_EQ(watched.state(), fresh.state());
    EXPECT_EQ(watched.name(), fresh.name());
}
