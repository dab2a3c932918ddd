// A station picked in another window: the deferred tune on a fake clock (bursts, two radios, a
// radio closed while a tune waits), the place a tuning record names, the recorder's modes and
// open-radio bits, and the main window's services and recorder answers on radios of the test.

#include "shell/main/k4_main.h"
#include "audio/recorder/k4_recorder_link.h"
#include "shell/bases/k4_station_select.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <cstdlib>
#include <map>
#include <vector>

using namespace kivo::shell;
using kivo::test::waitUntil;

namespace {

// A fake clock with the one-shot timer it drives.
class FakeTimer : public TTuneTimer {
public:
    // Starting puts the due time on the fake clock, so Start(120) at time 0 comes due at 120. A
    // restart while the timer is active moves that time and never queues a second firing, and
    // starts counts every call.
    void Start(int ms) override
    {
        due_ = now_ + ms;
        active_ = true;
        ++starts;
    }
    void Stop() override { active_ = false; }
    bool IsActive() const override { return active_; }
    // Moves the clock on to `ms`, firing the timer when it comes due on the way.
    void AdvanceTo(int ms)
    {
        // The clock stands at the due time while the callback runs, so a tune or a restart made
        // inside it carries the firing time. At most one firing happens per call, even when the
        // callback restarts the timer for a time before `ms`.
        if (active_ && due_ <= ms) {
            now_ = due_;
            // Cleared before the callback, so Fire finds the timer idle and may start it again for
            // the next burst.
            active_ = false;
            onTimeout();
        }
        now_ = ms;
    }
    int now() const { return now_; }

    // Each test sets this to call TDeferredTune::Fire before anything can come due; an empty
    // std::function would throw std::bad_function_call when called.
    std::function<void()> onTimeout;
    // The burst tests expect this to equal the number of tunes, which shows that a request joining
    // a burst does not restart the timer.
    int starts = 0;

private:
    int now_ = 0;
    int due_ = 0;
    bool active_ = false;
};

// One call of FakeRadios::Tune, stamped with the fake clock's time. The defaulted == compares all
// five fields, so the expected vectors must match in content and order.
struct Tuned {
    int at;
    int slot;
    int hz;
    int mode;
    bool remember;
    bool operator==(const Tuned&) const = default;
};

// Lets gtest print Tuned values in its failure messages.
std::ostream& operator<<(std::ostream& os, const Tuned& t)
{
    return os << "{at " << t.at << " radio " << t.slot << ' ' << t.hz << " Hz mode " << t.mode << (t.remember ? " remember}" : "}");
}

// Radios 1 and 2 of the test: which are open, and what they were asked.
class FakeRadios : public TRadioSlots {
public:
    // Without a clock every Tuned.at is 0, as in the main-window tests, where the window's own
    // timer runs on real time.
    explicit FakeRadios(const FakeTimer* clock = nullptr) : clock_(clock) {}
    // count is checked before at(), so a slot missing from the map reads as closed instead of
    // throwing, and the query never grows the map.
    bool IsOpen(int slot) const override { return open.count(slot) && open.at(slot); }
    // Answers are built from the slot so a test can tell which radio was asked: slot 1 gives
    // 1000000 Hz, mode 5 and level 41.
    std::int32_t Frequency(int slot) const override { return 1000000 * slot; }
    std::int32_t Mode(int slot) const override { return slot + 4; }
    int SignalLevel(int slot) const override { return 40 + slot; }
    void Tune(int slot, std::int32_t hz, std::int32_t mode, bool remember) override
    {
        tuned.push_back({clock_ ? clock_->now() : 0, slot, hz, mode, remember});
    }
    // operator[] inserts, so these maps hold exactly the slots that were written, with the last
    // state of each.
    void SetLamp(int slot, bool on) override { lamps[slot] = on; }
    void Lock(int slot, bool locked) override { this->locked[slot] = locked; }

    // Each test fills this; any slot it leaves out counts as closed.
    std::map<int, bool> open;
    std::map<int, bool> lamps;
    std::map<int, bool> locked;
    std::vector<Tuned> tuned;

private:
    const FakeTimer* clock_;
};

// One station picked in another window at fake time `at`.
struct Request {
    int at;
    int slot;
    int hz;
    int mode;
};

// ---------------------------------------------------------------- the deferred tune

TEST(DeferredTune, ABurstTunesOnce120MsAfterItsFirstRequestWithTheLastValues)
{
    struct Case {
        const char* what;
        std::vector<Request> requests;
        std::vector<Tuned> expected;
    };
    // The timer starts at the burst's first request and is never restarted. At 10 it comes due at
    // 130, and the request at 129 joins the burst, so 7000000 Hz is tuned at 130. In the fourth
    // case the advance to 120 fires first, tuning 6000000. The request at 120 then starts a new
    // timer due at 240, and the one at 200 replaces 7000000 with 8000000. Slots 3 and 0 are not
    // open.
    const Case cases[] = {
        {"one request", {{0, 1, 9400000, 1}}, {{120, 1, 9400000, 1, true}}},
        {"three clicks within 100 ms", {{0, 1, 6000000, 1}, {40, 1, 7000000, 5}, {95, 1, 9500000, 6}},
         {{120, 1, 9500000, 6, true}}},
        {"a request just before the timer is still in the burst", {{10, 1, 6000000, 1}, {129, 1, 7000000, 1}},
         {{130, 1, 7000000, 1, true}}},
        {"a request after the timer fired starts a burst of its own", {{0, 1, 6000000, 1}, {120, 1, 7000000, 1}, {200, 1, 8000000, 1}},
         {{120, 1, 6000000, 1, true}, {240, 1, 8000000, 1, true}}},
        {"a burst over both radios tunes only the last one's", {{0, 1, 6000000, 1}, {50, 2, 7000000, 5}},
         {{120, 2, 7000000, 5, true}}},
        {"requests for a closed radio start nothing", {{0, 3, 6000000, 1}, {0, 0, 6000000, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTimer timer;
        FakeRadios radios(&timer);
        radios.open = {{1, true}, {2, true}};
        TDeferredTune tune(timer, &radios);
        timer.onTimeout = [&] { tune.Fire(); };
        for (const Request& r : c.requests) {
            // The clock is advanced before each request, so a tune that comes due at that moment
            // fires before the new request can join its burst.
            timer.AdvanceTo(r.at);
            tune.Request(r.slot, r.hz, r.mode, true);
        }
        // Lets any waiting tune fire, so every case ends with nothing pending.
        timer.AdvanceTo(1000);
        EXPECT_EQ(radios.tuned, c.expected);
        EXPECT_EQ(timer.starts, static_cast<int>(c.expected.size()));
        EXPECT_FALSE(tune.pending());
        EXPECT_FALSE(timer.IsActive());
    }
}

TEST(DeferredTune, ARequestForARadioThatIsNotOpenIsIgnoredAndLeavesAWaitingOneAlone)
{
    FakeTimer timer;
    FakeRadios radios(&timer);
    radios.open = {{1, true}, {2, false}};
    TDeferredTune tune(timer, &radios);
    timer.onTimeout = [&] { tune.Fire(); };
    // A closed radio is refused at once, and no timer is started for it.
    EXPECT_FALSE(tune.Request(2, 5955000, 1, true));
    EXPECT_FALSE(timer.IsActive());
    EXPECT_TRUE(tune.Request(1, 6000000, 1, true));
    timer.AdvanceTo(30);
    // The refused request at 30 neither replaces nor delays the waiting tune, which still fires at
    // 120 with radio 1's values.
    EXPECT_FALSE(tune.Request(2, 5955000, 1, true));
    timer.AdvanceTo(500);
    EXPECT_EQ(radios.tuned, (std::vector<Tuned>{{120, 1, 6000000, 1, true}}));
}

TEST(DeferredTune, ARadioClosedWhileItsTuneWaitsIsNotTunedAndTheNextBurstStartsAfresh)
{
    FakeTimer timer;
    FakeRadios radios(&timer);
    radios.open = {{1, true}};
    TDeferredTune tune(timer, &radios);
    timer.onTimeout = [&] { tune.Fire(); };
    tune.Request(1, 6000000, 1, true);
    timer.AdvanceTo(60);
    // The radio closes at 60. Fire at 120 then finds it closed, tunes nothing and clears the
    // pending request.
    radios.open[1] = false;
    timer.AdvanceTo(200);
    EXPECT_TRUE(radios.tuned.empty());
    EXPECT_FALSE(tune.pending());
    radios.open[1] = true;
    timer.AdvanceTo(300);
    // The request at 300 starts a new timer due at 420. The remember flag of false is carried
    // through to the radio unchanged.
    tune.Request(1, 7000000, 5, false);
    timer.AdvanceTo(1000);
    EXPECT_EQ(radios.tuned, (std::vector<Tuned>{{420, 1, 7000000, 5, false}}));
}

TEST(DeferredTune, WithoutRadiosOrAfterCancelNothingIsTuned)
{
    FakeTimer timer;
    // With no radio slots given, every request is refused.
    TDeferredTune none(timer);
    EXPECT_FALSE(none.Request(1, 6000000, 1, true));
    FakeRadios radios(&timer);
    radios.open = {{1, true}};
    TDeferredTune tune(timer, &radios);
    timer.onTimeout = [&] { tune.Fire(); };
    tune.Request(1, 6000000, 1, true);
    // Whether or not the timer still comes due after Cancel, nothing is tuned.
    tune.Cancel();
    timer.AdvanceTo(1000);
    EXPECT_TRUE(radios.tuned.empty());
}

// ---------------------------------------------------------------- the place of a record

class TablePlaces : public TPlaceFinder {
public:
    // Only the exact name "Sackville" is found. Its country is filled in so the tests can see
    // whether the result keeps it.
    std::optional<TPlaceRec> FindLocation(const QString& location) const override
    {
        if (location == QStringLiteral("Sackville"))
            return TPlaceRec{location, 46, -64, QStringLiteral("Canada")};
        return std::nullopt;
    }
    std::optional<TPlaceRec> FindNearestPlace(std::int32_t lat, std::int32_t lon) const override
    {
        // The nearest-place test is strict: only points within 19 degrees of 52,5 on each axis get
        // a place. So 50,8 gets one, and 75,0 is 23 degrees off and gets none. The returned name
        // (43 characters) and country (48) are longer than the 30 and 40 the window cuts them to.
        if (std::abs(lat - 52) < 20 && std::abs(lon - 5) < 20)
            return TPlaceRec{QStringLiteral("Flevoland Lelystad Transmitter Park Dronten"), 52, 5,
                             QStringLiteral("Netherlands, Kingdom of the, European part of it")};
        return std::nullopt;
    }
};

TEST(PlaceOfTuneRec, TakesThePlaceFromTheRecordOrTheTableByName)
{
    const TablePlaces table;
    const QString longName = QStringLiteral("Radio Transmitter Station Sackville NB"); // 38 characters
    struct Case {
        const char* what;
        bool valid;
        bool lookup;
        QString location;
        const TPlaceFinder* places;
        std::optional<TPlaceRec> expected;
    };
    // A record with readable coordinates and no lookup gives its own 12,34. A lookup, or
    // unreadable coordinates with a name, gives the table's 46,-64. Unreadable coordinates without
    // a name give nothing. Only the name is cut to 30 characters.
    const Case cases[] = {
        {"no place in the record", false, false, QString(), &table, std::nullopt},
        {"coordinates that cannot be read: the place of its name", false, false, QStringLiteral("Sackville"), &table,
         TPlaceRec{QStringLiteral("Sackville"), 46, -64, {}}},
        {"coordinates that cannot be read and a name the table lacks", false, false, QStringLiteral("Nowhere"), &table,
         std::nullopt},
        {"coordinates that cannot be read and no table", false, false, QStringLiteral("Sackville"), nullptr, std::nullopt},
        {"coordinates of the record", true, false, QStringLiteral("Sackville"), &table, TPlaceRec{QStringLiteral("Sackville"), 12, 34, {}}},
        {"looked up by name", true, true, QStringLiteral("Sackville"), &table, TPlaceRec{QStringLiteral("Sackville"), 46, -64, {}}},
        {"a name the table does not hold", true, true, QStringLiteral("Nowhere"), &table, std::nullopt},
        {"a lookup without a table", true, true, QStringLiteral("Sackville"), nullptr, std::nullopt},
        {"a long name cut to 30", true, false, longName, nullptr, TPlaceRec{longName.left(30), 12, 34, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTuneRec rec;
        rec.LocationValid = c.valid;
        rec.LookupLatLon = c.lookup;
        rec.Location = c.location;
        // Every record carries 12,34, so a result of 46,-64 shows that the table was used.
        rec.Lat = 12;
        rec.Lon = 34;
        const std::optional<TPlaceRec> place = PlaceOfTuneRec(rec, c.places);
        // The ASSERT keeps the dereferences below from running on an empty result.
        ASSERT_EQ(place.has_value(), c.expected.has_value());
        if (!place)
            continue;
        EXPECT_EQ(place->Location, c.expected->Location);
        EXPECT_EQ(place->Lat, c.expected->Lat);
        EXPECT_EQ(place->Lon, c.expected->Lon);
        // The country is empty even when the table answers "Canada": only name and coordinates are
        // taken from a place.
        EXPECT_TRUE(place->Country.isEmpty());
    }
}

TEST(PlaceOfTuneRec, ThePlacesTableAnswersByNameAndNearestAcrossTheDateLine)
{
    TPlacesTable table;
    table.Append(QStringLiteral("Suva"), QStringLiteral("Fiji"), -18, 178);
    table.Append(QStringLiteral("Apia"), QStringLiteral("Samoa"), -14, -172);
    const TPlacesTableFinder places(table);
    TTuneRec rec;
    rec.LocationValid = true;
    rec.LookupLatLon = true;
    rec.Location = QStringLiteral("Apia");
    const std::optional<TPlaceRec> apia = PlaceOfTuneRec(rec, &places);
    ASSERT_TRUE(apia.has_value());
    EXPECT_EQ(apia->Lat, -14);
    EXPECT_EQ(apia->Lon, -172);
    rec.Location = QStringLiteral("apia");
    EXPECT_FALSE(PlaceOfTuneRec(rec, &places).has_value()) << "names match with their letter case";
    // From -17,-179, Suva at 178 is 3 degrees of longitude away across the date line, while Apia
    // at -172 is 7. Suva is found only because longitude wraps; without wrapping it would be 357
    // degrees away.
    const std::optional<TPlaceRec> nearest = places.FindNearestPlace(-17, -179);
    ASSERT_TRUE(nearest.has_value());
    EXPECT_EQ(nearest->Location, "Suva");
    EXPECT_EQ(nearest->Country, "Fiji");
    // Far from both places, no place is returned.
    EXPECT_FALSE(places.FindNearestPlace(60, 0).has_value());
}

TEST(RecorderRules, ModesAndOpenRadioBits)
{
    // Recorder modes 1 to 4 map to 1, 5, 6 and 10. Every other value, including 0 and negatives,
    // maps to 0.
    const std::pair<int, int> modes[] = {{1, 1}, {2, 5}, {3, 6}, {4, 10}, {0, 0}, {5, 0}, {-1, 0}};
    for (const auto& [recorder, generic] : modes)
        EXPECT_EQ(GenericModeOfRecorderMode(recorder), generic) << "recorder mode " << recorder;
    // Radio 1 is bit value 2 and radio 2 is bit value 4, so both open give 6 and the lowest bit is
    // never set.
    EXPECT_EQ(OpenRadioBits(false, false), 0);
    EXPECT_EQ(OpenRadioBits(true, false), 2);
    EXPECT_EQ(OpenRadioBits(false, true), 4);
    EXPECT_EQ(OpenRadioBits(true, true), 6);
}

// ---------------------------------------------------------------- the main window's services

class RecorderOfTheTest : public TRecorderLink {
public:
    // Records the answer object it was connected to and each open-radio mask it was told, in
    // order.
    void Connect(TRecorderRequests& answers) override { connected = &answers; }
    void SetOpenRadios(int bits) override { told.push_back(bits); }
    TRecorderRequests* connected = nullptr;
    std::vector<int> told;
};

class MainWindowServices : public testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<TKIVO4MF>(QStringList{});
        // The fake radios and place finder are installed only after startup has completed; if
        // startup never completes, the test stops here.
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
        auto owned = std::make_unique<FakeRadios>();
        radios = owned.get();
        // The window takes ownership of the radios. The raw pointer stays usable only while main
        // lives.
        main->setRadioSlots(std::move(owned));
        // Members are destroyed in reverse order, so places would go before the window that points
        // to it. TearDown therefore resets main itself.
        main->setPlaceFinder(&places);
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
    }

    std::unique_ptr<TKIVO4MF> main;
    FakeRadios* radios = nullptr;
    TablePlaces places;
};

TEST_F(MainWindowServices, AStationForAClosedRadioIsNotTunedButItsPlaceBecomesTheTarget)
{
    radios->open = {{1, true}};
    TTuneRec rec;
    rec.Tune = true;
    rec.Radio = 2;
    rec.Frequency = 5955000;
    rec.LocationValid = true;
    rec.LookupLatLon = true;
    rec.Location = QStringLiteral("Sackville");
    // Radio 2 is closed, so no tune waits. The lookup still makes the table's Sackville, 46,-64,
    // the target.
    main->StationSelected(rec);
    EXPECT_FALSE(main->deferredTune().pending());
    EXPECT_EQ(main->config().TargetName, QStringLiteral("Sackville"));
    EXPECT_EQ(main->config().TargetLat, 46);
    EXPECT_EQ(main->config().TargetLon, -64);

    // A name the places table does not hold moves nothing.
    rec.Location = QStringLiteral("Nowhere");
    // The name is not in the table, so the target keeps its previous value.
    main->StationSelected(rec);
    EXPECT_EQ(main->config().TargetName, QStringLiteral("Sackville"));
}

TEST_F(MainWindowServices, ABurstOfStationsTunesTheRadioOnceOnTheWindowsTimer)
{
    radios->open = {{1, true}};
    TTuneRec rec;
    rec.Tune = true;
    rec.Radio = 1;
    for (int hz : {6000000, 7000000, 9500000}) {
        rec.Frequency = hz;
        // Three picks in a row, with no events run between them, form one burst on the window's
        // timer.
        main->StationSelected(rec);
    }
    EXPECT_TRUE(radios->tuned.empty()) << "the tune waits for the timer";
    ASSERT_TRUE(waitUntil([this] { return !radios->tuned.empty(); }));
    // This extra wait gives a second tune, if there were one, time to show. The single tune
    // carries the last frequency and mode 0, the mode the record is never given here, and at 0
    // because these radios have no clock.
    QTest::qWait(300);
    EXPECT_EQ(radios->tuned, (std::vector<Tuned>{{0, 1, 9500000, 0, true}}));
}

TEST_F(MainWindowServices, AMapClickTakesTheNearestPlaceOrThePointClicked)
{
    TPlaceRec place{{}, 50, 8, {}};
    // The window writes the found place back into the caller's record, cut to 30 and 40
    // characters. The target latitude is the place's 52, not the 50 that was clicked.
    main->MapPlaceSelected(place, Qt::NoModifier);
    EXPECT_EQ(place.Location.size(), 30);
    EXPECT_EQ(place.Country.size(), 40);
    EXPECT_EQ(main->config().TargetName, place.Location);
    EXPECT_EQ(main->config().TargetLat, 52);

    // Far from every place (or with a places table that could not be read) the point clicked
    // itself becomes the target, named by its degrees.
    struct Case {
        std::int32_t lat, lon;
        const char* name;
    };
    // The name is built from whole degrees with a hemisphere letter. Zero counts as north and
    // east, so 0,-150 is "0N 150W". The country is cleared and the clicked coordinates are kept.
    for (const Case& c : {Case{-40, 170, "40S 170E"}, Case{0, -150, "0N 150W"}, Case{75, 0, "75N 0E"}}) {
        TPlaceRec far{QStringLiteral("x"), c.lat, c.lon, QStringLiteral("y")};
        main->MapPlaceSelected(far, Qt::NoModifier);
        EXPECT_EQ(far, (TPlaceRec{QLatin1String(c.name), c.lat, c.lon, QString()}));
        EXPECT_EQ(main->config().TargetName, QLatin1String(c.name));
        EXPECT_EQ(main->config().TargetLat, c.lat);
        EXPECT_EQ(main->config().TargetLon, c.lon);
    }
}

TEST_F(MainWindowServices, ReadsOpenRadiosAndLightsOnlyTheCurrentRadiosLamp)
{
    radios->open = {{1, true}};
    EXPECT_EQ(main->GetRadioFrequency(1), 1000000);
    EXPECT_EQ(main->GetRadioMode(1), 5);
    EXPECT_EQ(main->GetSignalLevel(1, 1), 41);
    // For the closed radio 2, frequency and mode are 0 and the level is its slot number rather
    // than the fake's 42. So the fake is not asked about a closed radio.
    EXPECT_EQ(main->GetRadioFrequency(2), 0);
    EXPECT_EQ(main->GetRadioMode(2), 0);
    EXPECT_EQ(main->GetSignalLevel(2, 2), 2);
    // Each change writes only the lamp of the radio being left, as the maps after each call show.
    main->SetCurrentRadio(2);
    EXPECT_EQ(radios->lamps, (std::map<int, bool>{{1, false}}));
    main->SetCurrentRadio(1);
    EXPECT_EQ(radios->lamps, (std::map<int, bool>{{1, false}, {2, false}}));
}

TEST_F(MainWindowServices, TheRecorderIsToldOfTheOpenRadiosOnceItIsThere)
{
    radios->open = {{2, true}};
    // No recorder is set, so this call tells nothing and is not counted below.
    main->RadiosChanged(); // reaches no recorder: logged
    RecorderOfTheTest recorder;
    main->setRecorder(&recorder);
    // setRecorder connects the recorder to the window's answer object but sends it no mask. That
    // is why told holds only the two masks sent by the calls after it.
    EXPECT_EQ(recorder.connected, &main->recorderRequests());
    main->RadiosChanged();
    radios->open[1] = true;
    main->RadiosChanged();
    EXPECT_EQ(recorder.told, (std::vector<int>{4, 6}));
    // The recorder is removed before the local one goes out of scope.
    main->setRecorder(nullptr);
}

TEST_F(MainWindowServices, ARecordingLocksAnOpenRadioAndLeavesItOpen)
{
    radios->open = {{1, true}};
    main->acRecorder()->setVisible(true); // an action out of sight is never enabled
    TRecorderRequests& r = main->recorderRequests();
    std::int32_t hz = -1, mode = -1;
    // With true the call only reads the radio: 1000000 Hz and mode 5 from the fake.
    r.Radio(1, true, hz, mode);
    EXPECT_EQ(hz, 1000000);
    EXPECT_EQ(mode, 5);
    // With false the radio is taken for recording. It is locked, its command is disabled, the
    // record command turns to cancelling, and the recorder command is disabled.
    r.Radio(1, false, hz, mode);
    EXPECT_TRUE(radios->locked[1]);
    EXPECT_FALSE(main->acRadio1()->isEnabled());
    EXPECT_EQ(main->acRecordNow()->text(), QStringLiteral("Cancel Recording"));
    EXPECT_FALSE(main->acRecorder()->isEnabled());
    // Tune takes the mode before the frequency. Recorder mode 3 reaches the radio as mode 6, and
    // recorder mode 1 in the release as mode 1, both without remembering.
    r.Tune(1, 3, 7100000);
    // Release unlocks the radio and enables the commands again, but leaves the radio open.
    r.ReleaseRadio(1, 1, 6000000);
    EXPECT_FALSE(radios->locked[1]);
    EXPECT_TRUE(radios->open[1]);
    EXPECT_EQ(radios->tuned, (std::vector<Tuned>{{0, 1, 7100000, 6, false}, {0, 1, 6000000, 1, false}}));
    EXPECT_TRUE(main->acRadio1()->isEnabled());
    EXPECT_EQ(main->acRecordNow()->text(), QStringLiteral("Record Now"));
    EXPECT_TRUE(main->acRecorder()->isEnabled());
    EXPECT_EQ(r.SignalLevel(2), 2) << "a closed radio reports its slot number";
}

TEST_F(MainWindowServices, ARadioIsLockedBeforeAnyOtherEventRuns)
{
    // What waits in the event queue (a recorder tick, the listener's click on the radio's
    // controls) finds the radio already prepared for the recording.
    radios->open = {{1, true}};
    bool lockedWhenItRan = false;
    bool commandEnabledWhenItRan = true;
    bool ran = false;
    // Queued, the lambda runs only when the event loop next runs. If Radio ran the loop before
    // locking, it would see an unlocked radio.
    QMetaObject::invokeMethod(
        main.get(),
        [&] {
            ran = true;
            lockedWhenItRan = radios->locked[1];
            commandEnabledWhenItRan = main->acRadio1()->isEnabled();
        },
        Qt::QueuedConnection);
    std::int32_t hz = -1, mode = -1;
    main->recorderRequests().Radio(1, false, hz, mode);
    EXPECT_FALSE(ran) << "the preparation let another event in";
    ASSERT_TRUE(waitUntil([&] { return ran; }));
    EXPECT_TRUE(lockedWhenItRan);
    EXPECT_FALSE(commandEnabledWhenItRan);
    // The radio is released so the window is not torn down with it locked.
    main->recorderRequests().ReleaseRadio(1, 1, 6000000);
}

TEST_F(MainWindowServices, TheRecordersStatusTextsAndPropagationValues)
{
    TRecorderRequests& r = main->recorderRequests();
    // Slot 2 shows the text alone, and slot 3 shows it after its first argument and a colon.
    r.StatusText(2, QStringLiteral("Start"), QStringLiteral("Recording 9410 kHz"));
    r.StatusText(3, QStringLiteral("Start"), QStringLiteral("BBC"));
    EXPECT_EQ(main->statusText(2), QStringLiteral("Recording 9410 kHz"));
    EXPECT_EQ(main->statusText(3), QStringLiteral("Start: BBC"));
    // "Stop" with no text clears slot 3's status.
    r.StatusText(3, QStringLiteral("Stop"), QString());
    EXPECT_TRUE(main->statusText(3).isEmpty());
    TMainConfigRec config = main->config();
    config.Flux = 142;
    config.KIndex = 3;
    main->setConfig(config);
    std::int32_t flux = 0, k = 0;
    // The flux and K index come from the window's settings record, here 142 and 3.
    r.Propagation(flux, k);
    EXPECT_EQ(flux, 142);
    EXPECT_EQ(k, 3);
    // UtcTime is allowed to differ from the current UTC time by at most 2 seconds.
    EXPECT_LE(std::abs(r.UtcTime().secsTo(QDateTime::currentDateTimeUtc())), 2);
}

} // namespace
