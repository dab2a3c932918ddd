#pragma once

// The places table: named places with their country and whole-degree coordinates. It turns a
// station's location name into coordinates, finds the place nearest to a click on the map and
// feeds the places lists of the other windows. The shipped "locations.k20" seeds it at the
// first start; from then on the user's "user_locations.k21" in the user folder is checked at
// start, read when the table is first used, and saved at shutdown when it changed. No
// widgets: the windows read it through the main window.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

class QIODevice;

namespace kivo::shell {

// One place of "locations.k20" (and of the tuning services), 84 bytes, no header.
struct TPlaceRec {
    static constexpr int kSize = 84;
    static constexpr int LocationCapacity = 31;
    static constexpr int CountryCapacity = 43;
    // What the main window fills of a place it hands on.
    static constexpr int kLocationFill = 30;
    static constexpr int kCountryFill = 40;

    QString Location;
    std::int32_t Lat = 0;
    std::int32_t Lon = 0;
    QString Country;

    bool operator==(const TPlaceRec&) const = default;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f.shortString(r.Location, LocationCapacity); // 0
        f(r.Lat);                                     // 32
        f(r.Lon);                                     // 36
        f.shortString(r.Country, CountryCapacity);    // 40
    }
};

// How many places are read at a time when a places file is checked or copied: 344 KB, whole
// pages, few system calls, and a block the processor's cache still holds when it is written.
inline constexpr int PlacesPerReadBlock = 4096;

// A place that a list box carries with its item.
struct TLocations {
    QString Location;
    QString Country;
    std::int32_t Lat = 0;
    std::int32_t Lon = 0;

    void Assign(const TLocations& other) { *this = other; }
    bool operator==(const TLocations&) const = default;
};

// A places file that cannot be used; the message says which file and why.
class PlacesFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The places of a file in file order. Throws PlacesFileError when the file cannot be read or
// is damaged (a size that is no whole number of records, a length byte over its field, a
// latitude outside -90 .. 90 or a longitude outside -180 .. 180): a damaged file gives no
// places at all rather than some.
QList<TPlaceRec> ReadPlacesFile(const QString& path);
// Checks a places file as ReadPlacesFile does, a block at a time, keeping none of it.
void CheckPlacesFile(const QString& path);
// The places as the file's bytes (names cut to their fields).
QByteArray EncodePlaces(const QList<TPlaceRec>& places);
// The bytes of a checked places file in table order, as a table that imported it would save
// them (EncodePlaces of its Places()), made without decoding every place.
QByteArray SortedPlacesFile(const QByteArray& places);
// The same, written to `out` a block at a time; false when a write failed.
bool WriteSortedPlaces(const QByteArray& places, QIODevice& out);
// Whether the Latin-1 name `a` comes before `b` in the table's order (letter case aside, as
// the table compares its texts), told from the bytes alone.
bool LessByPlaceName(QByteArrayView a, QByteArrayView b);

// A text list with one place per item: the item texts, and the places they carry.
struct TLocationList {
    QStringList Items;
    QList<TLocations> Objects;
};

// The table `dxLocations`: rows kept sorted by Location without regard to letter case (rows
// whose names differ only in case keep the order they came in), each with a record number of
// its own that stays with it.
class TPlacesTable {
public:
    static constexpr int LocationWidth = 30;
    static constexpr int CountryWidth = 40;
    // A map click selects only places within this many degrees in latitude and in longitude.
    static constexpr int NearestWindow = 20;

    struct Row {
        QString Location;
        QString Country;
        std::int32_t Lat = 0;
        std::int32_t Lon = 0;
        int recid = 0;
    };

    int size() const { return static_cast<int>(loaded().size()); }
    bool isEmpty() const { return loaded().isEmpty(); }
    const Row& row(int index) const { return loaded().at(index); }
    const QList<Row>& rows() const { return loaded(); }
    // The row index of a record number, or -1.
    int indexOf(int recid) const;

    // Adds a row in its sorted place (Location cut to 30 characters, Country to 40) and
    // returns its record number.
    int Append(const QString& location, const QString& country, std::int32_t lat, std::int32_t lon);
    // Changes the row of a record number (it moves to its new sorted place); false when there
    // is no such row.
    bool Update(int recid, const QString& location, const QString& country, std::int32_t lat, std::int32_t lon);
    bool Remove(int recid);
    void Clear();

    // Empties the table and appends one row per place of the list.
    void ImportLocations(const TLocationList& list);

    // The coordinates of the row whose Location equals `name` exactly, letter case included.
    std::optional<TLocations> Lookup(const QString& name) const;
    // The row nearest to a latitude and longitude: only rows within NearestWindow degrees in
    // each axis count, distance is the sum of the squared degree differences, and the first
    // row in table order wins a tie. Longitudes are compared the short way round, so a place
    // at 179 W is 2 degrees from a click at 179 E. Latitudes do not wrap over a pole.
    std::optional<TLocations> FindNearestPlace(std::int32_t lat, std::int32_t lon) const;

    // The whole table as places, in table order.
    QList<TPlaceRec> Places() const;

    // Empties the table and has it read the places file `path` when it is first used, as
    // ImportLocations(table, path) would. A file that cannot be read then leaves the table
    // empty and failed() true.
    void ImportLocationsLater(const QString& path);
    // Whether the rows of ImportLocationsLater are still unread.
    bool pending() const { return !pendingFile_.isEmpty(); }
    // Whether the file of ImportLocationsLater could not be read when it was needed.
    bool failed() const { return failed_; }
    // Counts the changes made to the rows (adds, changes, removals, imports, clearing).
    quint64 changes() const { return changes_; }

private:
    const QList<Row>& loaded() const;
    void insertSorted(Row row);
    void importRows(const QList<TPlaceRec>& places) const;

    mutable QList<Row> rows_;
    mutable QString pendingFile_;
    mutable bool failed_ = false;
    mutable int nextRecid_ = 1;
    quint64 changes_ = 0;
};

// The places of a file as a text list, one item per place with its Location as the text.
// Throws PlacesFileError as ReadPlacesFile.
TLocationList LoadLocationList(const QString& path);
// Imports a places file into the table (emptied first). Throws PlacesFileError, leaving the
// table empty.
void ImportLocations(TPlacesTable& table, const QString& path);

// Where the table comes from at start and goes at shutdown.
class TPlacesStore {
public:
    static constexpr auto UserFileName = "user_locations.k21";
    static constexpr auto DefaultFileName = "locations.k20";

    // `userFolder` and `dataFolder` end with '/'. A start that finds the user's file sound
    // remembers it (in the registry) and does not read it again while it stays as it was;
    // a file changed less than `settled` before a start is not remembered (the file system's
    // times are too coarse to tell a second change made within the same tick).
    TPlacesStore(TPlacesTable& table, QString userFolder, QString dataFolder,
                 std::chrono::nanoseconds settled = std::chrono::seconds(2));

    // Checks the user's file and has the table read it when first used; when it is missing,
    // imports the shipped list and saves it as the user's file. A user's file that is damaged is set aside (".bad") with the user told, and
    // the shipped list takes its place. Throws PlacesFileError with the message to show: the
    // shipped list missing ("Default Location File is Missing") or unreadable, the user's file
    // damaged. The table is empty when nothing could be loaded.
    void LoadAtStart();
    // Saves the table as the user's file when it changed since it was loaded or saved (or the
    // user's file could not be written at start); nothing when the start loaded no table (so a
    // failed start never replaces the user's file or the seeding of the next start), nor when
    // the file could not be read when the table was first used. Throws PlacesFileError when
    // the file cannot be written.
    void SaveAtShutdown();

    bool loaded() const { return loaded_; }
    // Whether the last LoadAtStart read the user's whole file to check it (it does not when
    // the file has not changed since an earlier start found it sound).
    bool checkedAtStart() const { return checkedAtStart_; }
    QString userFile() const { return userFolder_ + QLatin1String(UserFileName); }
    QString defaultFile() const { return dataFolder_ + QLatin1String(DefaultFileName); }

private:
    void save();

    TPlacesTable& table_;
    QString userFolder_;
    QString dataFolder_;
    bool loaded_ = false;
    std::chrono::nanoseconds settled_;
    bool checkedAtStart_ = false;
    // Whether the user's file holds the table as it was when `savedChanges_` was counted.
    bool saved_ = false;
    quint64 savedChanges_ = 0;
};

} // namespace kivo::shell
