// The places table: its files, lookups, the nearest place, and where it comes from at start.

#include "shell/main/k4_places.h"

#include "platform/gui/kivo_application.h"
#include "platform/records/record_fields.h"
#include "shell/main/k4_main.h"
#include "tests/support/kivo_test_support.h"
#include "tests/support/small_places.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace kivo::shell;
using kivo::test::homeFolder;
using kivo::test::waitUntil;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TPlacesTable tableOf(std::initializer_list<TLocations> places)
{
    TPlacesTable t;
    for (const TLocations& p : places)
        t.Append(p.Location, p.Country, p.Lat, p.Lon);
    return t;
}

QStringList namesOf(const TPlacesTable& t)
{
    QStringList names;
    for (const auto& r : t.rows())
        names << r.Location;
    return names;
}

// A user folder and a data folder of the test's own.
class PlacesFolders : public testing::Test {
protected:
    void SetUp() override
    {
        user = homeFolder() + "/user/";
        data = homeFolder() + "/data/";
        ASSERT_TRUE(QDir().mkpath(user));
        ASSERT_TRUE(QDir().mkpath(data));
    }
    QString k20() const { return data + "locations.k20"; }
    QString k21() const { return user + "user_locations.k21"; }

    QString user, data;
};

} // namespace

TEST(PlaceRecord, HasItsSizeAndOffsets)
{
    const QByteArray r = kivo::records::encodeRecord(TPlaceRec{"Sackville", 46, -64, "Canada"});
    ASSERT_EQ(r.size(), 84);
    EXPECT_EQ(r[0], 9);
    EXPECT_EQ(r.mid(1, 9), "Sackville");
    EXPECT_EQ(r.mid(32, 4), kivo::test::bytesOf({46, 0, 0, 0}));
    EXPECT_EQ(r.mid(36, 4), kivo::test::bytesOf({0xC0, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(r[40], 6);
    EXPECT_EQ(r.mid(41, 6), "Canada");
    EXPECT_EQ(kivo::records::decodeRecord<TPlaceRec>(r), (TPlaceRec{"Sackville", 46, -64, "Canada"}));
}

TEST_F(PlacesFolders, AFileIsReadInFileOrderAndTheTableSortsItWithoutRegardToCase)
{
    writeFile(k20(), EncodePlaces({{"paris", 49, 2, "France"}, {"Bern", 47, 7, "Switzerland"}, {"Oslo", 60, 11, "Norway"}}));
    const TLocationList list = LoadLocationList(k20());
    EXPECT_EQ(list.Items, QStringList({"paris", "Bern", "Oslo"}));
    EXPECT_EQ(list.Objects[2], (TLocations{"Oslo", "Norway", 60, 11}));

    TPlacesTable t;
    t.Append("stale", "", 0, 0);
    ImportLocations(t, k20());
    EXPECT_EQ(namesOf(t), QStringList({"Bern", "Oslo", "paris"}));
    EXPECT_EQ(t.row(0).Country, "Switzerland");
}

TEST_F(PlacesFolders, ANameOf31CharactersIsCutTo30InTheTable)
{
    const QString name31 = "Villa Nueva de los Infantes XYZ";
    ASSERT_EQ(name31.size(), 31);
    const QString country43 = QString(43, 'C');
    writeFile(k20(), EncodePlaces({{name31, 38, -3, country43}}));
    ASSERT_EQ(LoadLocationList(k20()).Items[0], name31) << "the file holds all 31";
    TPlacesTable t;
    ImportLocations(t, k20());
    EXPECT_EQ(t.row(0).Location, name31.left(30));
    EXPECT_EQ(t.row(0).Country, country43.left(40));
    EXPECT_TRUE(t.Lookup(name31.left(30)).has_value());
    EXPECT_FALSE(t.Lookup(name31).has_value());
}

TEST_F(PlacesFolders, ADamagedFileGivesNoPlacesAndSaysWhy)
{
    const QByteArray good = EncodePlaces({{"Bern", 47, 7, "Switzerland"}, {"Oslo", 60, 11, "Norway"}});
    const auto with = [&good](int offset, QByteArray bytes) { return QByteArray(good).replace(offset, bytes.size(), bytes); };
    const struct {
        const char* what;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"cut short", good.left(100), "no whole number"},
        {"one byte over", good + 'x', "no whole number"},
        {"location length 32", with(84, kivo::test::bytesOf({32})), "place 2 has a name longer"},
        {"country length 44", with(40, kivo::test::bytesOf({44})), "place 1 has a name longer"},
        {"latitude 91", with(84 + 32, kivo::test::bytesOf({91})), "place 2 lies at latitude 91"},
        {"longitude -181", with(36, kivo::test::bytesOf({0x4B, 0xFF, 0xFF, 0xFF})), "longitude -181"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(k20(), c.bytes);
        TPlacesTable t = tableOf({{"Before", "", 1, 1}});
        try {
            ImportLocations(t, k20());
            ADD_FAILURE() << "accepted";
        } catch (const PlacesFileError& e) {
            EXPECT_TRUE(QString(e.what()).contains(c.says)) << e.what();
            EXPECT_TRUE(QString(e.what()).contains(k20())) << e.what();
        }
        EXPECT_TRUE(t.isEmpty());
    }
    // A folder or a FIFO in the file's place is never opened.
    QFile::remove(k20());
    ASSERT_EQ(mkfifo(QFile::encodeName(k20()).constData(), 0600), 0);
    EXPECT_THROW(ReadPlacesFile(k20()), PlacesFileError);
}

TEST(PlacesTable, LookupFindsOnlyTheNameOfTheSameCase)
{
    const TPlacesTable t = tableOf({{"Lima", "Peru", -12, -77}, {"LIMA", "United States", 41, -84}, {"Limassol", "Cyprus", 35, 33}});
    EXPECT_EQ(namesOf(t), QStringList({"Lima", "LIMA", "Limassol"})) << "both stay, in the order they came";
    EXPECT_EQ(t.Lookup("Lima"), (TLocations{"Lima", "Peru", -12, -77}));
    EXPECT_EQ(t.Lookup("LIMA"), (TLocations{"LIMA", "United States", 41, -84}));
    EXPECT_FALSE(t.Lookup("lima").has_value());
    EXPECT_FALSE(t.Lookup("Lim").has_value());
    EXPECT_FALSE(TPlacesTable().Lookup("Lima").has_value());
}

TEST(PlacesTable, EditedRowsKeepTheirRecordNumberAndTheirSortedPlace)
{
    TPlacesTable t;
    const int a = t.Append("Accra", "Ghana", 6, 0);
    const int z = t.Append("Zagreb", "Croatia", 46, 16);
    ASSERT_TRUE(t.Update(a, "Zurich", "Switzerland", 47, 9));
    EXPECT_EQ(namesOf(t), QStringList({"Zagreb", "Zurich"}));
    EXPECT_EQ(t.row(t.indexOf(a)).Location, "Zurich");
    ASSERT_TRUE(t.Remove(z));
    EXPECT_EQ(namesOf(t), QStringList({"Zurich"}));
    EXPECT_FALSE(t.Remove(z));
    EXPECT_FALSE(t.Update(z, "x", "", 0, 0));
}

TEST(PlacesTable, NearestPlace)
{
    const TPlacesTable t = tableOf({
        {"Suva", "Fiji", -18, 178},
        {"Apia", "Samoa", -14, -172},
        {"Anadyr", "Russian Federation", 65, 178},
        {"Nome", "United States", 64, -165},
        {"Alert", "Canada", 82, -62},
        {"Longyearbyen", "Svalbard", 78, 16},
        {"McMurdo", "Antarctica", -78, 167},
        {"Twin B", "", 10, 10},
        {"Twin A", "", 10, 12},
        {"Quito", "Ecuador", 0, -78},
    });
    const struct {
        int lat, lon;
        const char* expected; // nullptr: none
    } cases[] = {
        {-17, 179, "Suva"},
        {-15, -179, "Suva"}, // 3 across the date line and 3 south beats Apia, 7 east and 1 north
        {-14, -175, "Apia"},
        {65, -179, "Anadyr"},  // 3 across the line, Nome 14 away
        {64, -168, "Nome"},
        {-80, -175, "McMurdo"}, // 18 across the line near the south pole
        {89, 10, "Longyearbyen"},
        {90, -60, "Alert"},
        {89, 100, nullptr}, // latitudes never wrap over the pole
        {-90, 0, nullptr},
        {10, 11, "Twin A"}, // equal distance: the first in table order
        {0, -58, nullptr},  // exactly 20 degrees off is outside
        {0, -59, "Quito"},
        {40, 60, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon);
        const auto found = t.FindNearestPlace(c.lat, c.lon);
        if (!c.expected)
            EXPECT_FALSE(found.has_value()) << found->Location.toStdString();
        else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->Location, c.expected);
        }
    }
}

TEST_F(PlacesFolders, AFirstStartImportsTheShippedPlacesAndLaterStartsKeepTheUsersOwn)
{
    writeFile(k20(), EncodePlaces({{"Bern", 47, 7, "Switzerland"}, {"Oslo", 60, 11, "Norway"}}));
    TPlacesTable t;
    TPlacesStore store(t, user, data);
    store.LoadAtStart();
    EXPECT_EQ(namesOf(t), QStringList({"Bern", "Oslo"}));
    EXPECT_EQ(ReadPlacesFile(k21()).size(), 2) << "saved at once";
    EXPECT_EQ(QFileInfo(k21()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    t.Append("Sackville", "Canada", 46, -64);
    t.Remove(t.row(0).recid);
    store.SaveAtShutdown();

    // The shipped list changes; the user's places stay as they were edited.
    writeFile(k20(), EncodePlaces({{"Quito", 0, -78, "Ecuador"}}));
    TPlacesTable again;
    TPlacesStore(again, user, data).LoadAtStart();
    EXPECT_EQ(namesOf(again), QStringList({"Oslo", "Sackville"}));
}

TEST_F(PlacesFolders, ADamagedUserFileIsKeptAsideAndTheShippedPlacesTakeOver)
{
    writeFile(k20(), EncodePlaces({{"Bern", 47, 7, "Switzerland"}}));
    const QByteArray usersOwn = EncodePlaces({{"Sackville", 46, -64, "Canada"}}) + "torn";
    writeFile(k21(), usersOwn);
    TPlacesTable t;
    TPlacesStore store(t, user, data);
    try {
        store.LoadAtStart();
        ADD_FAILURE() << "not told";
    } catch (const PlacesFileError& e) {
        EXPECT_TRUE(QString(e.what()).contains(k21() + ".bad")) << e.what();
    }
    EXPECT_EQ(readFile(k21() + ".bad"), usersOwn) << "the user's places are kept";
    EXPECT_EQ(namesOf(t), QStringList({"Bern"}));
    EXPECT_EQ(ReadPlacesFile(k21()).size(), 1);
}

TEST_F(PlacesFolders, WithoutAnyPlacesFileTheStartSaysSoAndWritesNothing)
{
    TPlacesTable t = tableOf({{"Before", "", 1, 1}});
    TPlacesStore store(t, user, data);
    try {
        store.LoadAtStart();
        ADD_FAILURE() << "not told";
    } catch (const PlacesFileError& e) {
        EXPECT_STREQ(e.what(), "Default Location File is Missing");
    }
    EXPECT_TRUE(t.isEmpty());
    store.SaveAtShutdown();
    EXPECT_FALSE(QFileInfo::exists(k21())) << "the next start still imports the shipped list";

    // A damaged shipped list: the same, with the reason.
    writeFile(k20(), "short");
    EXPECT_THROW(store.LoadAtStart(), PlacesFileError);
    store.SaveAtShutdown();
    EXPECT_FALSE(QFileInfo::exists(k21()));
}

TEST(ShippedPlaces, HoldTheWorldsCitiesAndFindThemByNameAndByClick)
{
    TPlacesTable t;
    ImportLocations(t, kivo::test::sourceFolder() + "/data/locations.k20");
    EXPECT_GT(t.size(), 20000);
    for (const char* city : {"London", "Berlin", "Kyiv", "Tokyo", "Suva", "Apia", "Quito", "Longyearbyen"})
        EXPECT_TRUE(t.Lookup(city).has_value()) << city;
    EXPECT_EQ(t.Lookup("Paris")->Country.isEmpty(), false);
    const auto nearWellington = t.FindNearestPlace(-41, 175);
    ASSERT_TRUE(nearWellington.has_value());
    EXPECT_EQ(nearWellington->Country, "New Zealand");
}

TEST(PlacesAtStart, AFreshStartLoadsTheShippedPlacesAndSavesThemForTheUser)
{
    kivo::test::useShippedPlaces();
    QStringList shown;
    kivo::KivoApplication::instance()->setErrorPresenter(
        [&](const QString& cls, const QString& message) { shown << cls + ": " + message; });
    auto main = std::make_unique<TKIVO4MF>(QStringList{});
    ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_GT(main->places().size(), 20000);
    EXPECT_TRUE(main->places().Lookup("London").has_value());
    const QString k21 = main->userFolder() + "user_locations.k21";
    EXPECT_EQ(QFileInfo(k21).size(), main->places().size() * 84);

    // A place added in the running program is there at the next start.
    main->places().Append("Zz Test Hill", "Nowhere", 1, 2);
    main->close();
    main.reset();
    main = std::make_unique<TKIVO4MF>(QStringList{});
    ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
    EXPECT_EQ(main->places().Lookup("Zz Test Hill"), (TLocations{"Zz Test Hill", "Nowhere", 1, 2}));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}
