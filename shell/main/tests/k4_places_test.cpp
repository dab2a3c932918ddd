// The places table: its files, lookups, the nearest place, and where it comes from at start.

#include "shell/config/k4_places.h"

#include "platform/app/file_writer.h"
#include "platform/gui/kivo_application.h"
#include "platform/records/record_fields.h"
#include "shell/main/k4_main.h"
#include "tests/support/kivo_test_support.h"
#include "tests/support/small_places.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

using namespace kivo::shell;
using kivo::test::homeFolder;
using kivo::test::waitUntil;

namespace {

// Writes the bytes as the whole file, dropping any earlier content. An ASSERT here returns only
// from this helper.
void writePlacesFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a table by Append alone, with no file behind it. The rows come out in the table's own
// sorted order.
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
    // k20 is the shipped list in data/, and k21 is the user's copy in user/.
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

// A record is 84 bytes: a length byte and the name in bytes 0 to 31, latitude and longitude as
// little-endian 32-bit integers at 32 and 36, then a length byte and the country from 40 to 83.
// Longitude -64 is stored as C0 FF FF FF.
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

// LoadLocationList keeps file order. ImportLocations replaces whatever the table held ("stale"
// goes) and sorts without regard to case, so lowercase paris comes after Oslo.
TEST_F(PlacesFolders, AFileIsReadInFileOrderAndTheTableSortsItWithoutRegardToCase)
{
    writePlacesFile(k20(), EncodePlaces({{"paris", 49, 2, "France"}, {"Bern", 47, 7, "Switzerland"}, {"Oslo", 60, 11, "Norway"}}));
    const TLocationList list = LoadLocationList(k20());
    EXPECT_EQ(list.Items, QStringList({"paris", "Bern", "Oslo"}));
    EXPECT_EQ(list.Objects[2], (TLocations{"Oslo", "Norway", 60, 11}));

    TPlacesTable t;
    t.Append("stale", "", 0, 0);
    ImportLocations(t, k20());
    EXPECT_EQ(namesOf(t), QStringList({"Bern", "Oslo", "paris"}));
    EXPECT_EQ(t.row(0).Country, "Switzerland");
}

// The file may hold a 31-byte name and a 43-byte country, but the table keeps 30 and 40. Lookups
// then match only the cut name.
TEST_F(PlacesFolders, ANameOf31CharactersIsCutTo30InTheTable)
{
    const QString name31 = "Villa Nueva de los Infantes XYZ";
    ASSERT_EQ(name31.size(), 31);
    const QString country43 = QString(43, 'C');
    writePlacesFile(k20(), EncodePlaces({{name31, 38, -3, country43}}));
    ASSERT_EQ(LoadLocationList(k20()).Items[0], name31) << "the file holds all 31";
    TPlacesTable t;
    ImportLocations(t, k20());
    EXPECT_EQ(t.row(0).Location, name31.left(30));
    EXPECT_EQ(t.row(0).Country, country43.left(40));
    EXPECT_TRUE(t.Lookup(name31.left(30)).has_value());
    EXPECT_FALSE(t.Lookup(name31).has_value());
}

// Each damage makes ImportLocations throw a PlacesFileError naming the reason and the path, and
// the table is left empty rather than keeping its earlier row. Offset 84 starts place 2, so 84 is
// its name length and 84 + 32 its latitude. 40 and 36 are place 1's country length and longitude,
// and 4B FF FF FF there is -181.
TEST_F(PlacesFolders, ADamagedFileGivesNoPlacesAndSaysWhy)
{
    const QByteArray good = EncodePlaces({{"Bern", 47, 7, "Switzerland"}, {"Oslo", 60, 11, "Norway"}});
    // Overwrites the bytes at offset in a copy of the good two-place file.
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
        writePlacesFile(k20(), c.bytes);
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
    // Opening a FIFO for reading would block, so ReadPlacesFile must reject it and throw.
    ASSERT_EQ(mkfifo(QFile::encodeName(k20()).constData(), 0600), 0);
    EXPECT_THROW(ReadPlacesFile(k20()), PlacesFileError);
}

// Lookup is exact and case-sensitive. Lima and LIMA both stay and are found apart, while lima and
// the prefix Lim find nothing. The two names that are equal ignoring case keep their insertion
// order.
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

// Append returns a record number that stays with the row through Update. Update re-sorts the row,
// so Accra renamed Zurich moves after Zagreb, and indexOf maps the number to its current row. A
// removed number can be neither removed nor updated again.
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

// FindNearestPlace takes whole degrees. Longitudes wrap across the date line and latitudes do not,
// and a place exactly 20 degrees off is too far.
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
    // At -80,-175, McMurdo is 18 degrees of longitude away across the line and 2 of latitude. At
    // 89,100, Longyearbyen is 11 degrees of latitude away but 84 of longitude, so nothing is
    // found. At 10,11 both twins lie 1 degree off, and Twin A wins because the sorted table puts
    // it first, though it was appended second.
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
        // The streamed Location is evaluated only when the expectation fails, that is when found
        // holds a value.
        if (!c.expected)
            EXPECT_FALSE(found.has_value()) << found->Location.toStdString();
        else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->Location, c.expected);
        }
    }
}

// The first start, with no user file, imports the shipped list and writes the user's file at once,
// unreadable by group and others. Later starts read only the user's file, so the edits survive and
// the changed shipped list is ignored.
TEST_F(PlacesFolders, AFirstStartImportsTheShippedPlacesAndLaterStartsKeepTheUsersOwn)
{
    writePlacesFile(k20(), EncodePlaces({{"Bern", 47, 7, "Switzerland"}, {"Oslo", 60, 11, "Norway"}}));
    TPlacesTable t;
    TPlacesStore store(t, user, data);
    store.LoadAtStart();
    EXPECT_EQ(namesOf(t), QStringList({"Bern", "Oslo"}));
    EXPECT_EQ(ReadPlacesFile(k21()).size(), 2) << "saved at once";
    EXPECT_EQ(QFileInfo(k21()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    t.Append("Sackville", "Canada", 46, -64);
    // Row 0 of the sorted table is Bern.
    t.Remove(t.row(0).recid);
    store.SaveAtShutdown();

    // The shipped list changes; the user's places stay as they were edited.
    writePlacesFile(k20(), EncodePlaces({{"Quito", 0, -78, "Ecuador"}}));
    TPlacesTable again;
    TPlacesStore(again, user, data).LoadAtStart();
    EXPECT_EQ(namesOf(again), QStringList({"Oslo", "Sackville"}));
}

// The damaged user file is renamed with .bad and its bytes kept. The start throws naming that
// path, and the shipped list is imported and saved as a new user file.
TEST_F(PlacesFolders, ADamagedUserFileIsKeptAsideAndTheShippedPlacesTakeOver)
{
    writePlacesFile(k20(), EncodePlaces({{"Bern", 47, 7, "Switzerland"}}));
    const QByteArray usersOwn = EncodePlaces({{"Sackville", 46, -64, "Canada"}}) + "torn";
    writePlacesFile(k21(), usersOwn);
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

// With neither file, the start throws the fixed message, empties the table and leaves nothing to
// save, so shutdown writes no user file. A damaged shipped list behaves the same, and its message
// names the place and its coordinates.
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
    writePlacesFile(k20(), "short");
    // The same store is started again here after the shipped file has been written.
    EXPECT_THROW(store.LoadAtStart(), PlacesFileError);
    store.SaveAtShutdown();
    EXPECT_FALSE(QFileInfo::exists(k21()));
    // A damaged place: the place is named.
    writePlacesFile(k20(), EncodePlaces({{"Bern", 47, 7, "Switzerland"}, {"Nowhere", 95, 7, "Nowhere"}}));
    try {
        store.LoadAtStart();
        ADD_FAILURE() << "not told";
    } catch (const PlacesFileError& e) {
        EXPECT_STREQ(e.what(), qPrintable(QString("The places file %1 is damaged: place 2 lies at latitude 95, longitude 7.").arg(k20())));
    }
    EXPECT_FALSE(QFileInfo::exists(k21()));
}

// Reads the shipped list from the source tree. The nearest place to -41,175 must be in New
// Zealand.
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

// A full program start with the shipped list. No error reaches the presenter, the table is still
// pending after start, and the user's file holds 84 bytes per place. A place appended in the
// running program is saved at close and found after the next start.
TEST(PlacesAtStart, AFreshStartLoadsTheShippedPlacesAndSavesThemForTheUser)
{
    kivo::test::useShippedPlaces();
    QStringList shown;
    kivo::KivoApplication::instance()->setErrorPresenter(
        [&](const QString& cls, const QString& message) { shown << cls + ": " + message; });
    auto main = std::make_unique<TKIVO4MF>(QStringList{});
    ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_TRUE(main->places().pending()) << "the places are read when first used, not at start";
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
    EXPECT_TRUE(main->places().pending());
    EXPECT_EQ(main->places().Lookup("Zz Test Hill"), (TLocations{"Zz Test Hill", "Nowhere", 1, 2}));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

namespace {

// What tells one file from its replacement: the checked writer puts a new file in place.
struct FileIdentity {
    // An identity of all zeros stands for a file that could not be stat'ed.
    ino_t inode = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Returns zeros when stat fails, for example for a missing file.
FileIdentity identityOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

// The user's file is rewritten at shutdown only when the table's contents changed, which shows as
// a new inode or modification time. Lookups and nearest-place searches read the file but leave it
// alone. Removing an unknown record number, such as -5, is no change, while Clear is one.
TEST_F(PlacesFolders, TheUsersFileIsReadWhenFirstUsedAndWrittenAtShutdownOnlyWhenChanged)
{
    const struct {
        const char* what;
        std::function<void(TPlacesTable&)> use;
        bool rewritten;
        QStringList names;
    } cases[] = {
        {"not used", [](TPlacesTable&) {}, false, {"Bern", "Oslo"}},
        {"looked up", [](TPlacesTable& t) { (void)t.Lookup("Oslo"); }, false, {"Bern", "Oslo"}},
        {"a click on the map", [](TPlacesTable& t) { (void)t.FindNearestPlace(60, 10); }, false, {"Bern", "Oslo"}},
        {"added to", [](TPlacesTable& t) { t.Append("Apia", "Samoa", -14, -172); }, true, {"Apia", "Bern", "Oslo"}},
        {"changed", [](TPlacesTable& t) { t.Update(t.row(1).recid, "Bergen", "Norway", 60, 5); }, true, {"Bergen", "Bern"}},
        {"removed from", [](TPlacesTable& t) { t.Remove(t.row(0).recid); }, true, {"Oslo"}},
        {"a removal of nothing", [](TPlacesTable& t) { t.Remove(-5); }, false, {"Bern", "Oslo"}},
        {"emptied", [](TPlacesTable& t) { t.Clear(); }, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writePlacesFile(k21(), EncodePlaces({{"Bern", 47, 7, "Switzerland"}, {"Oslo", 60, 11, "Norway"}}));
        const FileIdentity before = identityOf(k21());
        // Makes sure the first stat succeeded, so that before is a real identity.
        ASSERT_NE(before.inode, ino_t(0));

        TPlacesTable t;
        TPlacesStore store(t, user, data);
        store.LoadAtStart();
        // LoadAtStart leaves the table pending, to be read on its first use.
        EXPECT_TRUE(t.pending()) << "read at start";
        c.use(t);
        store.SaveAtShutdown();

        EXPECT_EQ(identityOf(k21()) != before, c.rewritten);
        TPlacesTable again;
        TPlacesStore(again, user, data).LoadAtStart();
        EXPECT_EQ(namesOf(again), c.names);
    }
}

namespace {

// Waits until the system's clock for file times has gone past the last change of `path`'s
// status, so that a change made now gets other times than the one before it.
void waitPastLastChange(const QString& path)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The status-change time is moved by writes, renames and permission changes alike.
    const auto statusNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    // Polls the coarse real-time clock, for up to 30 seconds, until it reads past that
    // status-change time.
    ASSERT_TRUE(waitUntil([&] {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec > statusNs;
    }, 30000));
}

} // namespace

// A start checks the user's file only when it changed since a start found it sound: of two starts
// on the same file, the first checks and the second does not. Each change below is caught. A
// damage caught at start sets the file aside as .bad and imports the shipped Lima list.
TEST_F(PlacesFolders, AStartReadsTheUsersFileAgainOnlyWhenItChangedSinceAStartFoundItSound)
{
    const QByteArray bernOslo = EncodePlaces({{"Bern", 47, 7, "Switzerland"}, {"Oslo", 60, 11, "Norway"}});
    QByteArray bernAtLatitude99 = bernOslo;
    // Byte 32 is the low byte of place 1's latitude, so Bern now lies at 99.
    bernAtLatitude99[32] = 99; // the same size; a latitude out of range
    const struct {
        const char* what;
        std::function<void()> change;
        bool checked;
        bool damaged;
    } cases[] = {
        {"left as it was", [] {}, false, false},
        {"damaged where it lies, its size and modification time kept",
         [&] {
             struct stat st {};
             ASSERT_EQ(::stat(QFile::encodeName(k21()).constData(), &st), 0);
             QFile f(k21());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_EQ(f.write(bernAtLatitude99), bernAtLatitude99.size());
             f.close();
             // Puts back the access and modification times, so only the contents and the
             // status-change time differ.
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(k21()).constData(), times, 0), 0);
         },
         true, true},
        {"replaced by another file", [&] {
             writePlacesFile(user + "other", EncodePlaces({{"Apia", -14, -172, "Samoa"}}));
             ASSERT_TRUE(QFile::remove(k21()));
             ASSERT_TRUE(QFile::rename(user + "other", k21()));
         },
         true, false},
        {"given other permissions", [&] { ASSERT_TRUE(QFile::setPermissions(k21(), QFile::ReadOwner | QFile::WriteOwner)); },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the .bad left by the damaged case, so each case starts without one.
        QFile::remove(k21() + ".bad");
        // Gives the coming rewrite a new status time, so the first start below sees it as changed.
        if (QFileInfo::exists(k21()))
            waitPastLastChange(k21());
        writePlacesFile(k21(), bernOslo);
        for (const bool checked : {true, false}) {
            TPlacesTable t;
            // The last argument is zero here; with one hour in the later test, a file changed that
            // recently is checked at every start.
            TPlacesStore store(t, user, data, std::chrono::nanoseconds(0));
            store.LoadAtStart();
            EXPECT_EQ(store.checkedAtStart(), checked);
            EXPECT_EQ(namesOf(t), QStringList({"Bern", "Oslo"}));
        }
        waitPastLastChange(k21());
        c.change();
        // A new shipped list lets a damaged case show the import that replaces the user's places.
        writePlacesFile(k20(), EncodePlaces({{"Lima", -12, -77, "Peru"}}));
        TPlacesTable t;
        TPlacesStore store(t, user, data, std::chrono::nanoseconds(0));
        EXPECT_EQ([&] {
            try {
                store.LoadAtStart();
                return false;
            } catch (const PlacesFileError&) {
                return true;
            }
        }(), c.damaged);
        EXPECT_EQ(store.checkedAtStart(), c.checked);
        EXPECT_EQ(QFileInfo::exists(k21() + ".bad"), c.damaged);
        if (c.damaged)
            EXPECT_EQ(namesOf(t), QStringList({"Lima"}));
    }
}

// With a one-hour window, a file written a moment ago counts as changed just before the start, so
// both starts check it.
TEST_F(PlacesFolders, AUsersFileThatChangedJustBeforeAStartIsReadAtEveryStart)
{
    writePlacesFile(k21(), EncodePlaces({{"Bern", 47, 7, "Switzerland"}}));
    for (int start = 0; start < 2; ++start) {
        TPlacesTable t;
        TPlacesStore store(t, user, data, std::chrono::hours(1));
        store.LoadAtStart();
        EXPECT_TRUE(store.checkedAtStart()) << "start " << start;
    }
}

// The file is replaced after LoadAtStart but before first use, so the deferred read fails: the
// table is empty and failed. Shutdown then leaves the torn file in place instead of saving the one
// row added since.
TEST_F(PlacesFolders, AUsersFileDamagedAfterTheStartLeavesTheTableEmptyAndTheFileAsItIs)
{
    writePlacesFile(k21(), EncodePlaces({{"Bern", 47, 7, "Switzerland"}}));
    TPlacesTable t;
    TPlacesStore store(t, user, data);
    store.LoadAtStart();
    const QByteArray torn = EncodePlaces({{"Oslo", 60, 11, "Norway"}}) + "torn";
    writePlacesFile(k21(), torn);

    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.failed());
    t.Append("Apia", "Samoa", -14, -172);
    store.SaveAtShutdown();
    EXPECT_EQ(readFile(k21()), torn) << "not replaced by what little the table holds";
}

// CheckPlacesFile must throw exactly the message ReadPlacesFile throws, or nothing when reading
// succeeds. That includes an empty file.
TEST_F(PlacesFolders, TheCheckAtStartFindsWhatTheReadingFinds)
{
    QByteArray farOff = EncodePlaces({{"Bern", 47, 7, "Switzerland"}, {"Oslo", 60, 11, "Norway"}});
    // Place 2's latitude byte set to 91.
    farOff[84 + 32] = char(91);
    QByteArray tooLong = EncodePlaces({{"Bern", 47, 7, "Switzerland"}});
    // Country length one past its capacity.
    tooLong[40] = char(TPlaceRec::CountryCapacity + 1);
    // A damaged place in a file of the wrong size: the size is said.
    const QByteArray both = farOff + "x";
    // Far past the first block of places that the check reads at a time.
    QByteArray lateDamage;
    for (int i = 0; i < 5000; ++i)
        lateDamage += EncodePlaces({{"Bern", 47, 7, "Switzerland"}});
    // The low byte of place 5000's longitude, which makes it 200.
    lateDamage[4999 * 84 + 36] = char(200);
    const QByteArray cases[] = {farOff, tooLong, both, lateDamage, EncodePlaces({{"Bern", 47, 7, "Switzerland"}}), {}};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        writePlacesFile(k20(), bytes);
        std::string read, checked;
        try {
            ReadPlacesFile(k20());
        } catch (const PlacesFileError& e) {
            read = e.what();
        }
        try {
            CheckPlacesFile(k20());
        } catch (const PlacesFileError& e) {
            checked = e.what();
        }
        EXPECT_EQ(checked, read);
    }
    // A missing file is an error for the check too.
    EXPECT_THROW(CheckPlacesFile(data + "none.k20"), PlacesFileError);
    // Nor is a FIFO in the file's place opened (the check would wait on it for ever).
    QFile::remove(k20());
    ASSERT_EQ(mkfifo(QFile::encodeName(k20()).constData(), 0600), 0);
    EXPECT_THROW(CheckPlacesFile(k20()), PlacesFileError);
}

// SortedPlacesFile must give exactly what the table saves after importing the same file. It sorts
// as the table does, cuts names to 30 and countries to 40, and drops any bytes left in a field
// after its text. The start then writes that as the user's file while the table stays pending.
TEST_F(PlacesFolders, TheFirstStartsCopyOfTheShippedPlacesIsWhatTheTableWouldSave)
{
    const auto withPadding = [](QByteArray bytes, int at) {
        bytes[at] = 'x'; // something after a name, inside its field
        return bytes;
    };
    const QByteArray mixed = EncodePlaces({
        {"Zürich", 47, 8, "Switzerland"},
        {"lima", -12, -77, "Peru"},
        {"Lima", -12, -77, "Peru"},
        {"LIMA", 41, -84, "United States"},
        {"Émile", 45, 2, "France"},
        {"emile", 45, 3, "France"},
        {"Fuß", 50, 8, "Germany"},
        {"FUSS", 51, 8, "Germany"},
        {QString::fromLatin1("\xB5m"), 1, 1, "Nowhere"}, // the micro sign folds outside Latin-1
        {QString::fromLatin1("\xFF"), 2, 2, "Nowhere"},
        {"", 3, 3, "No name"},
        {QString(31, 'A'), 4, 4, QString(43, 'C')}, // longer than the table keeps
        {QString(30, 'A') + "B", 5, 5, "Country"},
        {QString(30, 'A'), 6, 6, "Country"},
        {"Bern", 47, 7, "Switzerland"},
    });
    struct Case {
        const char* what;
        QByteArray file;
    };
    // Place 15 is Bern. 84 * 14 + 1 + 4 + 1 is the second byte after its name, and 84 * 14 + 40 +
    // 1 + 11 + 2 the third byte after Switzerland.
    const Case cases[] = {
        {"names of every kind", mixed},
        {"bytes after a name", withPadding(mixed, 84 * 14 + 1 + 4 + 1)},
        {"bytes after a country", withPadding(mixed, 84 * 14 + 40 + 1 + 11 + 2)},
        {"nothing", {}},
        {"the shipped list", readFile(kivo::test::sourceFolder() + "/data/locations.k20")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePlacesFile(k20(), c.file);
        TPlacesTable table;
        ImportLocations(table, k20());
        EXPECT_EQ(SortedPlacesFile(c.file), EncodePlaces(table.Places()));
    }

    // And the start writes it so.
    writePlacesFile(k20(), mixed);
    TPlacesTable t;
    TPlacesStore(t, user, data).LoadAtStart();
    TPlacesTable imported;
    ImportLocations(imported, k20());
    EXPECT_EQ(readFile(k21()), EncodePlaces(imported.Places()));
    EXPECT_TRUE(t.pending());
    EXPECT_EQ(t.Places(), imported.Places());
}

TEST(ShippedPlaces, AreInTableOrderAsTheTableSavesThem)
{
    // So a first start writes them as they lie; a list made again by make_locations.py that
    // is not in this order fails here.
    const QByteArray shipped = readFile(kivo::test::sourceFolder() + "/data/locations.k20");
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_TRUE(SortedPlacesFile(shipped) == shipped);
}

TEST_F(PlacesFolders, AFirstStartWritesAShippedListInTableOrderAsItIsAndSortsOneThatIsNot)
{
    const auto places = [](std::initializer_list<const char*> names) {
        QList<TPlaceRec> list;
        // Latitudes count up, so no two places are the same record.
        int lat = 0;
        for (const char* name : names)
            list.append(TPlaceRec{QString::fromLatin1(name), lat++, 0, "Country"});
        return EncodePlaces(list);
    };
    const auto withPadding = [](QByteArray bytes, int at) {
        bytes[at] = 'x'; // something after a name, inside its field
        return bytes;
    };
    const QByteArray thirtyA(30, 'A');
    struct Case {
        const char* what;
        QByteArray file;
        bool inOrder; // the file is what the table saves of it
    };
    // Ordering ignores case, with ties in file order. É (0xC9) sorts after z, the micro sign after
    // 0xFF, and ß after ss. Any padding in a field, even its last byte (84 + 31, 84 + 83), or a
    // name the table would cut, makes the file differ from what the table saves.
    const Case cases[] = {
        {"in order", places({"Apia", "Bern", "Oslo"}), true},
        {"the same name in any case, in file order", places({"lima", "LIMA", "Lima", "lima"}), true},
        {"a shorter name first", places({"Lim", "Lima"}), true},
        {"a longer name first", places({"Lima", "Lim"}), false},
        {"capitals before small letters", places({"Zurich", "apia"}), false},
        {"a Latin-1 capital after z", places({"Zurich", "\xC9mile"}), true},
        {"a Latin-1 capital before z", places({"\xC9mile", "Zurich"}), false},
        {"the micro sign after \xFF", places({"\xFF", "\xB5m"}), true},
        {"the micro sign before \xFF", places({"\xB5m", "\xFF"}), false},
        {"the sharp s after ss", places({"Fuss", "Fu\xDF"}), true},
        {"the sharp s before ss", places({"Fu\xDF", "Fuss"}), false},
        {"out of order only at the end", places({"Apia", "Bern", "Oslo", "Lima"}), false},
        {"bytes after a name", withPadding(places({"Apia", "Bern"}), 84 + 1 + 4 + 1), false},
        {"a byte right after a name", withPadding(places({"Apia", "Bern"}), 84 + 1 + 4), false},
        {"bytes after a country", withPadding(places({"Apia", "Bern"}), 40 + 1 + 7 + 2), false},
        {"a byte right after a country", withPadding(places({"Apia", "Bern"}), 40 + 1 + 7), false},
        {"the last byte of a name's field", withPadding(places({"Apia", "Bern"}), 84 + 31), false},
        {"the last byte of a country's field", withPadding(places({"Apia", "Bern"}), 84 + 83), false},
        {"names alike in what the table keeps", places({(thirtyA + "B").constData(), thirtyA.constData()}), false},
        {"a name longer than the table keeps", places({(thirtyA + "A").constData()}), false},
        {"nothing", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePlacesFile(k20(), c.file);
        QFile::remove(k21());
        TPlacesTable t;
        TPlacesStore(t, user, data).LoadAtStart();
        const QByteArray sorted = SortedPlacesFile(c.file);
        // Checks the case's premise before its outcome is checked.
        ASSERT_EQ(sorted == c.file, c.inOrder) << "the case is what it says";
        EXPECT_EQ(readFile(k21()), sorted);
        EXPECT_EQ(t.Places(), ReadPlacesFile(k21()));
    }
}

// The user-folder path is a regular file, so the save fails and the start throws a cannot-be-saved
// error. The table still holds the places sorted, and shutdown tries to save again and throws
// again.
TEST_F(PlacesFolders, AFirstStartThatCannotSaveStillHasThePlacesAndTriesAgainAtShutdown)
{
    writePlacesFile(k20(), EncodePlaces({{"Oslo", 60, 11, "Norway"}, {"Bern", 47, 7, "Switzerland"}}));
    // A file where the user folder should be: nothing can be written in it.
    const QString blocked = homeFolder() + "/blocked";
    writePlacesFile(blocked, "a file");
    TPlacesTable t;
    TPlacesStore store(t, blocked + "/", data);
    try {
        store.LoadAtStart();
        ADD_FAILURE() << "not told";
    } catch (const PlacesFileError& e) {
        EXPECT_TRUE(QString(e.what()).contains("cannot be saved")) << e.what();
    }
    EXPECT_EQ(namesOf(t), QStringList({"Bern", "Oslo"}));
    EXPECT_THROW(store.SaveAtShutdown(), PlacesFileError) << "tried again";
}

// LessByPlaceName compares raw Latin-1 bytes and must agree with QString's case-insensitive
// compare for every pair of the 256 byte values in four shapes. Only the first ten disagreements
// are reported.
TEST(PlaceNames, TheBytesOrderAsTheTableOrdersTheirTexts)
{
    // Every pair of Latin-1 letters, alone, ahead of names that differ later, and as a name
    // against a longer one that begins with it.
    const auto shapes = [](char x, char y) {
        return std::vector<std::pair<QByteArray, QByteArray>>{
            {QByteArray(1, x), QByteArray(1, y)},
            {QByteArray(1, x) + 'b', QByteArray(1, y) + 'a'},
            {QByteArray("m") + x + 'a', QByteArray("m") + y + 'b'},
            {QByteArray(1, x), QByteArray(1, y) + 'a'},
        };
    };
    int disagreements = 0;
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
            for (const auto& [a, b] : shapes(char(x), char(y))) {
                const bool table = QString::compare(QString::fromLatin1(a), QString::fromLatin1(b), Qt::CaseInsensitive) < 0;
                if (LessByPlaceName(a, b) != table && ++disagreements <= 10)
                    ADD_FAILURE() << "0x" << std::hex << x << " 0x" << y << ": \"" << a.toHex().constData() << "\" before \""
                                  << b.toHex().constData() << "\" is " << table << " in the table";
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
}

// The first start reads the shipped list PlacesPerReadBlock places at a time. The order check must
// still compare the last place of one block with the first of the next. A damaged place in a later
// block must stop the start before anything is written.
TEST_F(PlacesFolders, AFirstStartJudgesAListLongerThanItsReadingBlocksAcrossTheirEdges)
{
    // The list is read PlacesPerReadBlock places at a time; these cases put what matters at or
    // after the first edge.
    constexpr int edge = PlacesPerReadBlock;
    static_assert(edge > 3 && edge < 5000);
    // Names are P and five digits, so P00000 to P04999 sort in file order; for example name(12) is
    // P00012.
    const auto name = [](int i) { return QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')); };
    // `count` places named P00000, P00001 ... but for the last ones, named `last`; the very last
    // at latitude `lastLat`.
    const auto places = [&name](int count, const QStringList& last, int lastLat = 0) {
        QList<TPlaceRec> list;
        for (int i = 0; i < count; ++i) {
            // fromEnd is 1 for the last place. The final last.size() places take the names in
            // last, in their order.
            const qsizetype fromEnd = count - i;
            list.append(TPlaceRec{fromEnd <= last.size() ? last[last.size() - fromEnd] : name(i),
                                  fromEnd == 1 ? lastLat : 0, 0, "Country"});
        }
        return EncodePlaces(list);
    };
    struct Case {
        const char* what;
        QByteArray file;
        bool inOrder;
        QString error; // what the start says, or nothing
    };
    // "P0" is a prefix of every earlier name, so it sorts before them. name(edge - 1) in lower
    // case equals the place before it when case is ignored, so it keeps its file position. A
    // trailing zero character makes a name longer, so it sorts after the name it extends.
    const Case cases[] = {
        {"in order to the end", places(5000, {"P99999"}), true, {}},
        {"the last place before the one before it", places(5000, {"P0"}), false, {}},
        {"the first place of the second block before the last of the first", places(edge + 1, {"P0"}), false, {}},
        {"the first place of the second block after the last of the first", places(edge + 1, {name(edge)}), true, {}},
        {"the first place of the second block named as the last of the first in other letters",
         places(edge + 1, {name(edge - 1).toLower()}), true, {}},
        {"the first place of the second block before the last of the first after letters alike but for case",
         places(edge + 1, {name(edge - 2).toLower()}), false, {}},
        {"a name as the one before it with a zero byte more",
         places(edge + 1, {name(edge - 1), name(edge - 1) + QChar(0)}), true, {}},
        {"a name as the one before it with a zero byte less",
         places(edge + 1, {name(edge - 1) + QChar(0), name(edge - 1)}), false, {}},
        {"a damaged place in the second block", places(edge + 4, {"P99999"}, 91), false,
         QStringLiteral("place %1 lies at latitude 91").arg(edge + 4)},
        {"a piece of a place at the end", places(edge + 4, {"P99999"}) + "x", false, QStringLiteral("no whole number")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePlacesFile(k20(), c.file);
        QFile::remove(k21());
        TPlacesTable t;
        TPlacesStore store(t, user, data);
        if (!c.error.isEmpty()) {
            try {
                store.LoadAtStart();
                ADD_FAILURE() << "not told";
            } catch (const PlacesFileError& e) {
                EXPECT_TRUE(QString(e.what()).contains(c.error)) << e.what();
            }
            // Hidden files count too, so no temporary file may be left.
            EXPECT_EQ(QDir(user).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing written";
            continue;
        }
        store.LoadAtStart();
        const QByteArray sorted = SortedPlacesFile(c.file);
        ASSERT_EQ(sorted == c.file, c.inOrder) << "the case is what it says";
        EXPECT_EQ(readFile(k21()), sorted);
    }
}

// Each failing write step makes the first start throw a cannot-be-saved error with the system's
// reason, leave nothing in the user folder, and keep the shipped places sorted in the table. Once
// the failure is cleared, shutdown writes the sorted list. Both an in-order and an out-of-order
// shipped list are tried.
TEST_F(PlacesFolders, AFirstStartWhoseWritingFailsLeavesNoUsersFileAndKeepsTheShippedPlaces)
{
    const QByteArray inOrder = EncodePlaces({{"Bern", 47, 7, "Switzerland"}, {"Oslo", 60, 11, "Norway"}});
    const QByteArray outOfOrder = EncodePlaces({{"Oslo", 60, 11, "Norway"}, {"Bern", 47, 7, "Switzerland"}});
    struct Case {
        const char* what;
        kivo::FileWriteStep step;
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {"the disk full", kivo::FileWriteStep::Write, ENOSPC, "No space left on device"},
        {"the sync failing", kivo::FileWriteStep::Sync, EIO, "Input/output error"},
        {"the rename failing", kivo::FileWriteStep::Rename, EACCES, "Permission denied"},
    };
    for (const Case& c : cases) {
        for (const QByteArray& shipped : {inOrder, outOfOrder}) {
            SCOPED_TRACE(std::string(c.what) + (shipped == inOrder ? ", in order" : ", out of order"));
            writePlacesFile(k20(), shipped);
            QFile::remove(k21());
            TPlacesTable t;
            TPlacesStore store(t, user, data);
            kivo::FileWriter::failStepForTesting(c.step, c.code);
            try {
                store.LoadAtStart();
                ADD_FAILURE() << "not told";
            } catch (const PlacesFileError& e) {
                EXPECT_TRUE(QString(e.what()).contains(QStringLiteral("cannot be saved"))) << e.what();
                EXPECT_TRUE(QString(e.what()).contains(c.reason)) << e.what();
            }
            // The injected failure is cleared before the shutdown save, which must then succeed.
            kivo::FileWriter::failStepForTesting(kivo::FileWriteStep::None, 0);
            EXPECT_EQ(QDir(user).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing left behind";
            EXPECT_EQ(namesOf(t), QStringList({"Bern", "Oslo"}));
            store.SaveAtShutdown();
            EXPECT_EQ(readFile(k21()), SortedPlacesFile(shipped)) << "written at shutdown";
        }
    }
}
