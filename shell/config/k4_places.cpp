#include "shell/config/k4_places.h"

#include "platform/app/data_files.h"
#include "platform/app/file_writer.h"
#include "platform/records/record_fields.h"
#include "platform/registry/registry.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <QtGlobal>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <vector>
#include <utility>

namespace kivo::shell {

namespace {

// Far more than any places list needs (the shipped one is a few megabytes).
constexpr qint64 MaxPlacesFileBytes = 64 * 1024 * 1024;

constexpr int LocationLengthOffset = 0;
constexpr int LatOffset = 32;
constexpr int LonOffset = 36;
constexpr int CountryLengthOffset = 40;

bool lessByName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// The difference of two longitudes the short way round, -180 .. 180.
int longitudeDifference(std::int32_t a, std::int32_t b)
{
    int d = static_cast<int>((static_cast<std::int64_t>(a) - b) % 360);
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

TLocations locationOf(const TPlacesTable::Row& r)
{
    return TLocations{r.Location, r.Country, r.Lat, r.Lon};
}

} // namespace

namespace {

// Blocks of whole places, so that no place is split between two.
constexpr qint64 PlacesPerBlock = PlacesPerReadBlock;

[[noreturn]] void throwUnread(DataFileRead result, const QString& path)
{
    switch (result) {
    case DataFileRead::Missing:
        throw PlacesFileError(QStringLiteral("The places file %1 does not exist.").arg(path).toStdString());
    case DataFileRead::NotRegular:
        throw PlacesFileError(QStringLiteral("The places file %1 is not a regular file.").arg(path).toStdString());
    case DataFileRead::Ok:
    case DataFileRead::Unreadable:
        break;
    }
    throw PlacesFileError(QStringLiteral("The places file %1 cannot be read.").arg(path).toStdString());
}

PlacesFileError damaged(const QString& path, const QString& why)
{
    return PlacesFileError(QStringLiteral("The places file %1 is damaged: %2.").arg(path, why).toStdString());
}

void checkSize(const QString& path, qint64 size)
{
    if (size > MaxPlacesFileBytes)
        throw damaged(path, QStringLiteral("it is larger than any places list"));
    if (size % TPlaceRec::kSize != 0)
        throw damaged(path, QStringLiteral("its size of %1 bytes is no whole number of %2-byte places")
                                .arg(size)
                                .arg(TPlaceRec::kSize));
}

// Decodes the place `number` (from 1) at `record`; what is wrong with it, or an empty text.
// What is wrong with the place `record` (the `number`th), or nothing. Only the name lengths and
// the position are looked at, where they lie, without decoding the names: a start checks the
// user's whole list this way.
QString checkPlace(const char* record, qint64 number)
{
    if (static_cast<std::uint8_t>(record[LocationLengthOffset]) > TPlaceRec::LocationCapacity
        || static_cast<std::uint8_t>(record[CountryLengthOffset]) > TPlaceRec::CountryCapacity)
        return QStringLiteral("place %1 has a name longer than its field").arg(number);
    records::RecordReader position(QByteArray::fromRawData(record + LatOffset, LonOffset + 4 - LatOffset));
    const std::int32_t lat = position.i32();
    const std::int32_t lon = position.i32();
    if (lat < -90 || lat > 90 || lon < -180 || lon > 180)
        return QStringLiteral("place %1 lies at latitude %2, longitude %3").arg(number).arg(lat).arg(lon);
    return {};
}

// Whether the place `record` passes checkPlace, looked at where it lies with nothing made:
// the check at a warm start runs it over every place of the user's list.
bool placeIsSound(const char* record)
{
    const auto lat = qFromLittleEndian<std::int32_t>(record + LatOffset);
    const auto lon = qFromLittleEndian<std::int32_t>(record + LonOffset);
    return static_cast<std::uint8_t>(record[LocationLengthOffset]) <= TPlaceRec::LocationCapacity
           && static_cast<std::uint8_t>(record[CountryLengthOffset]) <= TPlaceRec::CountryCapacity && lat >= -90
           && lat <= 90 && lon >= -180 && lon <= 180;
}

QString decodePlace(const char* record, qint64 number, TPlaceRec& place)
{
    if (QString why = checkPlace(record, number); !why.isEmpty())
        return why;
    place = *records::decodeRecord<TPlaceRec>(QByteArray::fromRawData(record, TPlaceRec::kSize));
    return {};
}

// The places of a file's `bytes`, decoded. Throws as ReadPlacesFile.
QList<TPlaceRec> decodePlaces(const QString& path, QByteArrayView bytes)
{
    checkSize(path, bytes.size());
    QList<TPlaceRec> places(bytes.size() / TPlaceRec::kSize);
    for (qsizetype i = 0; i < places.size(); ++i)
        if (const QString why = decodePlace(bytes.data() + i * TPlaceRec::kSize, i + 1, places[i]); !why.isEmpty())
            throw damaged(path, why);
    return places;
}

// The places of a file. Throws as ReadPlacesFile.
QList<TPlaceRec> readPlaces(const QString& path)
{
    QByteArray bytes;
    if (const DataFileRead result = readDataFile(path, MaxPlacesFileBytes + 1, bytes); result != DataFileRead::Ok)
        throwUnread(result, path);
    return decodePlaces(path, bytes);
}

// Qt's case folding of a Latin-1 character (QChar::toCaseFolded), which QString::compare
// applies without regard to letter case: the capitals to their small letters, and the micro
// sign to the Greek small mu, outside Latin-1. Every other character, the sharp s and the small
// y with diaeresis among them, folds to itself.
constexpr char16_t foldLatin1(int c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char16_t(c + 0x20);
    return c == 0xB5 ? u'\u03BC' : char16_t(c);
}

constexpr std::array<char16_t, 256> kLatin1Folding = [] {
    std::array<char16_t, 256> f {};
    for (int c = 0; c < 256; ++c)
        f[c] = foldLatin1(c);
    return f;
}();

// The Location of a checked place as the table keeps it (cut to its width), in Latin-1.
QByteArrayView tableLocation(const char* record)
{
    const int length = std::min<int>(static_cast<std::uint8_t>(record[LocationLengthOffset]), TPlacesTable::LocationWidth);
    return QByteArrayView(record + LocationLengthOffset + 1, length);
}

// lessByName for Latin-1 names: the same order without making texts of them. Bytes that are
// the same fold the same: only where they differ is the folding looked up.
bool lessByLatin1Name(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        const char16_t ca = kLatin1Folding[static_cast<std::uint8_t>(a[i])];
        const char16_t cb = kLatin1Folding[static_cast<std::uint8_t>(b[i])];
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

// The first letters of a Latin-1 name as one number that orders as lessByLatin1Name orders
// them: each letter's rank among the folded letters (1 and up; 0 after the name's end), nine
// bits each, the first letter highest. Names alike in those letters are told apart by
// lessByLatin1Name itself.
std::uint64_t nameKey(QByteArrayView name)
{
    static const std::array<std::uint16_t, 256> rank = [] {
        const auto& fold = kLatin1Folding;
        std::array<char16_t, 256> folded = fold;
        std::sort(folded.begin(), folded.end());
        std::array<std::uint16_t, 256> r {};
        for (int c = 0; c < 256; ++c)
            r[c] = std::uint16_t(std::lower_bound(folded.begin(), folded.end(), fold[c]) - folded.begin() + 1);
        return r;
    }();
    constexpr int kLetters = 7;
    std::uint64_t key = 0;
    for (int i = 0; i < kLetters; ++i)
        key = (key << 9) | (i < name.size() ? rank[static_cast<std::uint8_t>(name[i])] : 0);
    return key;
}

// The bytes of an eight-byte word (read little-endian) from its `n`th byte on (n from 0 to 8):
// what must be zero in a word where a name's padding begins `n` bytes in.
constexpr std::array<std::uint64_t, 9> kBytesFrom = [] {
    std::array<std::uint64_t, 9> m {};
    for (int n = 0; n < 8; ++n)
        m[n] = ~std::uint64_t(0) << (8 * n);
    return m;
}();

// The words of a name's field at `field` (eight bytes each, little-endian; the last at `lastAt`,
// which may overlap the one before it), with the bits set that must be zero for each length
// of the name: the field's bytes after the name (the first byte is the length).
template <int words, int lastAt, int maxLength>
struct PaddingMasks {
    static constexpr int offset(int k) { return k + 1 < words ? 8 * k : lastAt; }
    std::array<std::array<std::uint64_t, words>, maxLength + 1> mask {};

    constexpr PaddingMasks()
    {
        for (int length = 0; length <= maxLength; ++length)
            for (int k = 0; k < words; ++k)
                mask[length][k] = kBytesFrom[std::clamp(1 + length - offset(k), 0, 8)];
    }

    // Whether the field holds nothing but zeros after a name of `length` (at most maxLength).
    // No branch on the length: a first start runs this over every shipped place, whose names
    // differ in length from one to the next.
    bool zeroAfter(const char* field, int length) const
    {
        std::uint64_t any = 0;
        for (int k = 0; k < words; ++k)
            any |= qFromLittleEndian<std::uint64_t>(field + offset(k)) & mask[length][k];
        return any == 0;
    }
};

// The Location's field is bytes 0 to 31 (four words); the Country's 40 to 83, five words and
// the last eight bytes.
static_assert(LatOffset - LocationLengthOffset == 32 && TPlaceRec::kSize - CountryLengthOffset == 44);
constexpr PaddingMasks<4, 24, TPlacesTable::LocationWidth> kLocationPadding;
constexpr PaddingMasks<6, 36, TPlacesTable::CountryWidth> kCountryPadding;

// Whether a checked place's bytes are what the table would save for it: names within the
// table's widths and nothing but zeros after them.
bool savedAsItIs(const char* record)
{
    const int location = static_cast<std::uint8_t>(record[LocationLengthOffset]);
    const int country = static_cast<std::uint8_t>(record[CountryLengthOffset]);
    return location <= TPlacesTable::LocationWidth && country <= TPlacesTable::CountryWidth
           && kLocationPadding.zeroAfter(record + LocationLengthOffset, location)
           && kCountryPadding.zeroAfter(record + CountryLengthOffset, country);
}

// Whether the Location of `record` comes before the one of `previous` in table order, both places
// saved as they are (savedAsItIs), so that their fields hold nothing but zeros after the names.
// The fields are compared eight bytes at a time up to their first difference; the folding is
// looked up only from there.
bool nameBefore(const char* record, const char* previous)
{
    const char* a = record + LocationLengthOffset;
    const char* b = previous + LocationLengthOffset;
    const int lengthA = static_cast<std::uint8_t>(a[0]);
    const int lengthB = static_cast<std::uint8_t>(b[0]);
    // The names' bytes 1 to 31 as four words, the last overlapping the one before.
    for (const int at : {1, 9, 17, 24}) {
        const std::uint64_t diff = qFromLittleEndian<std::uint64_t>(a + at) ^ qFromLittleEndian<std::uint64_t>(b + at);
        if (diff == 0)
            continue;
        const int first = at - 1 + std::countr_zero(diff) / 8; // in the names
        if (first >= std::min(lengthA, lengthB))
            return lengthA < lengthB;
        const char16_t ca = kLatin1Folding[static_cast<std::uint8_t>(a[1 + first])];
        const char16_t cb = kLatin1Folding[static_cast<std::uint8_t>(b[1 + first])];
        if (ca != cb)
            return ca < cb;
        return lessByLatin1Name(QByteArrayView(a + 1 + first, lengthA - first), QByteArrayView(b + 1 + first, lengthB - first));
    }
    // The same bytes: names alike but for zero bytes at their ends.
    return lengthA < lengthB;
}

// Checks the places of a file as ReadPlacesFile does, a block of whole places at a time, each
// place looked at where it lies with nothing made of it unless it is damaged; and, when asked,
// tells whether they are already what the table would save of them (SortedPlacesFile(bytes) ==
// bytes): each place after the one before it in table order and savedAsItIs. The size decides
// first, as when the whole file is read; so the first damaged place is only noted on the way.
class PlacesCheck {
public:
    explicit PlacesCheck(bool order)
        : asSaved_(order)
    {
    }

    // The next bytes of the file; only the last block may end in part of a place.
    void add(QByteArrayView block)
    {
        const qsizetype places = block.size() / TPlaceRec::kSize;
        for (qsizetype i = 0; firstDamage_.isEmpty() && i < places; ++i) {
            const char* record = block.data() + i * TPlaceRec::kSize;
            if (!placeIsSound(record)) {
                firstDamage_ = checkPlace(record, size_ / TPlaceRec::kSize + i + 1);
                asSaved_ = false;
            } else if (asSaved_) {
                // Places of the same name keep their order in the table: only a name before
                // the one before it is out of order.
                asSaved_ = savedAsItIs(record) && !(previous_ && nameBefore(record, previous_));
                previous_ = record;
            }
        }
        // The block's bytes go when the next is read: the last name's field is kept.
        if (asSaved_ && previous_ && previous_ != previousField_.data()) {
            std::copy_n(previous_ + LocationLengthOffset, previousField_.size(), previousField_.begin());
            previous_ = previousField_.data();
        }
        size_ += block.size();
    }

    // Throws as ReadPlacesFile when the file is damaged.
    void finish(const QString& path) const
    {
        checkSize(path, size_);
        if (!firstDamage_.isEmpty())
            throw damaged(path, firstDamage_);
    }

    // Whether the places seen so far are sound and as the table saves them.
    bool asSaved() const { return asSaved_; }

private:
    qint64 size_ = 0;
    QString firstDamage_;
    bool asSaved_;
    // The Location's field of the place before, saved as it is.
    const char* previous_ = nullptr;
    std::array<char, LatOffset - LocationLengthOffset> previousField_ {};
};

// The bytes of a block of whole places read at a time.
constexpr qint64 PlacesBlockBytes = PlacesPerBlock * TPlaceRec::kSize;

// Checks the places file `path` as ReadPlacesFile does (and throws as it) and writes its places
// to `out` as the table would save them. A list already so (the shipped one) is read once, a
// block at a time, each block written on as soon as it was checked; one that is not (a
// replaced list out of table order) is read again whole and sorted. False when the writing
// failed: `out.error()` says why, and nothing was replaced.
bool writePlacesAsSaved(const QString& path, FileWriter& out)
{
    bool writing = out.open();
    PlacesCheck check(true);
    const DataFileRead read = readDataFileInBlocks(path, PlacesBlockBytes, MaxPlacesFileBytes + 1, [&](QByteArrayView block) {
        check.add(block);
        if (writing && check.asSaved())
            writing = out.write(block.data(), block.size()) == block.size();
        return true;
    });
    if (read != DataFileRead::Ok)
        throwUnread(read, path);
    check.finish(path);
    if (check.asSaved())
        return writing && out.commit();
    out.cancel();
    QByteArray places;
    if (const DataFileRead again = readDataFile(path, MaxPlacesFileBytes + 1, places); again != DataFileRead::Ok)
        throwUnread(again, path);
    // Checked again: the file may have changed since it was read.
    PlacesCheck whole(false);
    whole.add(places);
    whole.finish(path);
    return out.open() && WriteSortedPlaces(places, out) && out.commit();
}

} // namespace

QList<TPlaceRec> ReadPlacesFile(const QString& path)
{
    return readPlaces(path);
}

bool LessByPlaceName(QByteArrayView a, QByteArrayView b)
{
    return lessByLatin1Name(a, b);
}

bool WriteSortedPlaces(const QByteArray& places, QIODevice& out)
{
    const qsizetype count = places.size() / TPlaceRec::kSize;
    const char* at = places.constData();
    // Sorted by the names' first letters packed into one number, the names themselves looked
    // at only where those are the same; places of the same name keep their order.
    struct Entry {
        std::uint64_t key;
        qsizetype index;
    };
    std::vector<Entry> order(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = Entry{nameKey(tableLocation(at + i * TPlaceRec::kSize)), i};
    std::sort(order.begin(), order.end(), [at](const Entry& a, const Entry& b) {
        if (a.key != b.key)
            return a.key < b.key;
        const QByteArrayView nameA = tableLocation(at + a.index * TPlaceRec::kSize);
        const QByteArrayView nameB = tableLocation(at + b.index * TPlaceRec::kSize);
        if (lessByLatin1Name(nameA, nameB))
            return true;
        return !lessByLatin1Name(nameB, nameA) && a.index < b.index;
    });
    // A block at a time: the sorted list is never held whole beside the list it comes from.
    QByteArray block;
    block.reserve(PlacesBlockBytes);
    const auto flush = [&out, &block] {
        const bool written = out.write(block) == block.size();
        block.resize(0); // keeps its memory for the next block
        return written;
    };
    for (const Entry& entry : order) {
        const char* record = at + entry.index * TPlaceRec::kSize;
        if (savedAsItIs(record)) {
            block.append(record, TPlaceRec::kSize);
        } else {
            TPlaceRec place = *records::decodeRecord<TPlaceRec>(QByteArray::fromRawData(record, TPlaceRec::kSize));
            place.Location.truncate(TPlacesTable::LocationWidth);
            place.Country.truncate(TPlacesTable::CountryWidth);
            block += records::encodeRecord(place);
        }
        if (block.size() >= PlacesBlockBytes && !flush())
            return false;
    }
    return block.isEmpty() || flush();
}

QByteArray SortedPlacesFile(const QByteArray& places)
{
    QBuffer sorted;
    sorted.open(QIODevice::WriteOnly);
    WriteSortedPlaces(places, sorted);
    return sorted.data();
}

void CheckPlacesFile(const QString& path)
{
    // A block at a time into one buffer: a warm start checks the user's whole list, megabytes
    // of it. (Mapping the file instead costs several times more here, in setting up and taking
    // down the mappings, than copying it through a buffer that stays in the processor's cache.)
    PlacesCheck check(false);
    const DataFileRead result = readDataFileInBlocks(path, PlacesBlockBytes, MaxPlacesFileBytes + 1, [&](QByteArrayView block) {
        check.add(block);
        return true;
    });
    if (result != DataFileRead::Ok)
        throwUnread(result, path);
    check.finish(path);
}

QByteArray EncodePlaces(const QList<TPlaceRec>& places)
{
    QByteArray bytes;
    bytes.reserve(places.size() * TPlaceRec::kSize);
    for (const TPlaceRec& place : places)
        bytes += records::encodeRecord(place);
    return bytes;
}

const QList<TPlacesTable::Row>& TPlacesTable::loaded() const
{
    if (!pendingFile_.isEmpty()) {
        const QString path = std::exchange(pendingFile_, QString());
        try {
            importRows(ReadPlacesFile(path));
        } catch (const PlacesFileError& e) {
            // The file was checked at start; it changed since. The table stays empty.
            failed_ = true;
            qWarning("%s", e.what());
        }
    }
    return rows_;
}

void TPlacesTable::importRows(const QList<TPlaceRec>& places) const
{
    rows_.clear();
    rows_.reserve(places.size());
    for (const TPlaceRec& place : places)
        rows_.append(Row{place.Location.left(LocationWidth), place.Country.left(CountryWidth), place.Lat, place.Lon,
                         nextRecid_++});
    // Sorted once rather than row by row (a shipped list holds many thousands), and only when
    // the file is not in table order already, as the user's file saved by the table is.
    const auto byName = [](const Row& a, const Row& b) { return lessByName(a.Location, b.Location); };
    if (!std::is_sorted(rows_.begin(), rows_.end(), byName))
        std::stable_sort(rows_.begin(), rows_.end(), byName);
}

void TPlacesTable::ImportLocationsLater(const QString& path)
{
    Clear();
    pendingFile_ = path;
}

int TPlacesTable::indexOf(int recid) const
{
    const QList<Row>& rows = loaded();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].recid == recid)
            return i;
    return -1;
}

void TPlacesTable::insertSorted(Row row)
{
    // After every row of an equal name, so such rows keep the order they came in.
    const auto at = std::upper_bound(rows_.begin(), rows_.end(), row.Location,
                                     [](const QString& name, const Row& r) { return lessByName(name, r.Location); });
    rows_.insert(at, std::move(row));
}

int TPlacesTable::Append(const QString& location, const QString& country, std::int32_t lat, std::int32_t lon)
{
    loaded();
    ++changes_;
    const int recid = nextRecid_++;
    insertSorted(Row{location.left(LocationWidth), country.left(CountryWidth), lat, lon, recid});
    return recid;
}

bool TPlacesTable::Update(int recid, const QString& location, const QString& country, std::int32_t lat, std::int32_t lon)
{
    const int i = indexOf(recid);
    if (i < 0)
        return false;
    ++changes_;
    rows_.removeAt(i);
    insertSorted(Row{location.left(LocationWidth), country.left(CountryWidth), lat, lon, recid});
    return true;
}

bool TPlacesTable::Remove(int recid)
{
    const int i = indexOf(recid);
    if (i < 0)
        return false;
    ++changes_;
    rows_.removeAt(i);
    return true;
}

void TPlacesTable::Clear()
{
    rows_.clear();
    pendingFile_.clear();
    failed_ = false;
    ++changes_;
}

void TPlacesTable::ImportLocations(const TLocationList& list)
{
    Clear();
    QList<TPlaceRec> places;
    places.reserve(list.Objects.size());
    for (const TLocations& place : list.Objects)
        places.append(TPlaceRec{place.Location, place.Lat, place.Lon, place.Country});
    importRows(places);
}

std::optional<TLocations> TPlacesTable::Lookup(const QString& name) const
{
    const QList<Row>& rows = loaded();
    const auto first = std::lower_bound(rows.begin(), rows.end(), name,
                                        [](const Row& row, const QString& n) { return lessByName(row.Location, n); });
    for (auto it = first; it != rows.end() && QString::compare(it->Location, name, Qt::CaseInsensitive) == 0; ++it)
        if (it->Location == name)
            return locationOf(*it);
    return std::nullopt;
}

std::optional<TLocations> TPlacesTable::FindNearestPlace(std::int32_t lat, std::int32_t lon) const
{
    const Row* best = nullptr;
    std::int64_t bestDistance = 0;
    for (const Row& r : loaded()) {
        const std::int64_t dLat = static_cast<std::int64_t>(r.Lat) - lat;
        const std::int64_t dLon = longitudeDifference(r.Lon, lon);
        if (dLat <= -NearestWindow || dLat >= NearestWindow || dLon <= -NearestWindow || dLon >= NearestWindow)
            continue;
        const std::int64_t distance = dLon * dLon + dLat * dLat;
        if (!best || distance < bestDistance) {
            best = &r;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    return locationOf(*best);
}

QList<TPlaceRec> TPlacesTable::Places() const
{
    const QList<Row>& rows = loaded();
    QList<TPlaceRec> places;
    places.reserve(rows.size());
    for (const Row& r : rows)
        places.append(TPlaceRec{r.Location, r.Lat, r.Lon, r.Country});
    return places;
}

TLocationList LoadLocationList(const QString& path)
{
    TLocationList list;
    const QList<TPlaceRec> places = ReadPlacesFile(path);
    list.Items.reserve(places.size());
    list.Objects.reserve(places.size());
    for (const TPlaceRec& p : places) {
        list.Items.append(p.Location);
        list.Objects.append(TLocations{p.Location, p.Country, p.Lat, p.Lon});
    }
    return list;
}

void ImportLocations(TPlacesTable& table, const QString& path)
{
    table.Clear();
    table.ImportLocations(LoadLocationList(path));
}

namespace {

// Where a start keeps what the user's places file was like when it last found it sound.
const registry::KeyPath kPlacesKey(QStringLiteral("Software\\Halvex\\Kivo4\\Places"));
const QString kCheckedStamp = QStringLiteral("Checked File Stamp");

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// What tells the file at `path` from any other file or any other state of it: its device and
// inode (the checked writer puts a new file in place), its size, and the times of its last
// change of contents and of status (set by the system at every write, rename or change of
// attributes, and not settable by programs). Empty when it cannot be told, or when its status
// changed less than `settled` ago: it may change again within the same tick of the file
// system's clock and keep its times.
QString settledStamp(const QString& path, std::chrono::nanoseconds settled)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (nanoseconds(now) - nanoseconds(st.st_ctim) < settled.count())
        return QString();
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino))
        .arg(qint64(st.st_size))
        .arg(nanoseconds(st.st_mtim))
        .arg(nanoseconds(st.st_ctim));
}

QString keptStamp()
{
    const auto key = registry::Registry::currentUser().openKeyReadOnly(kPlacesKey);
    if (!key || key->valueType(kCheckedStamp) != registry::ValueType::String)
        return QString();
    return key->readString(kCheckedStamp);
}

// Keeping the stamp is only a saving for later starts: a store that cannot keep it costs the
// next start a check, nothing more.
void keepStamp(const QString& stamp)
{
    try {
        if (auto key = registry::Registry::currentUser().openKey(kPlacesKey, true))
            key->writeString(kCheckedStamp, stamp);
    } catch (const registry::RegistryError&) {
    }
}

} // namespace

TPlacesStore::TPlacesStore(TPlacesTable& table, QString userFolder, QString dataFolder, std::chrono::nanoseconds settled)
    : table_(table)
    , userFolder_(std::move(userFolder))
    , dataFolder_(std::move(dataFolder))
    , settled_(settled)
{
}

void TPlacesStore::LoadAtStart()
{
    loaded_ = saved_ = checkedAtStart_ = false;
    table_.Clear();
    QString setAsideNote;
    if (QFileInfo::exists(userFile()) || QFileInfo(userFile()).isSymLink()) {
        try {
            // Checked now, so that a damaged file is said at start; read when first needed. A
            // file that has not changed since a start found it sound is not read again.
            const QString stamp = settledStamp(userFile(), settled_);
            checkedAtStart_ = stamp.isEmpty() || stamp != keptStamp();
            if (checkedAtStart_) {
                CheckPlacesFile(userFile());
                if (!stamp.isEmpty())
                    keepStamp(stamp);
            }
            table_.ImportLocationsLater(userFile());
            loaded_ = saved_ = true;
            savedChanges_ = table_.changes();
            return;
        } catch (const PlacesFileError& e) {
            // The user's places stay in the copy set aside; the shipped list takes over.
            const QString aside = setAsideDamagedFile(userFile());
            setAsideNote = aside.isEmpty()
                               ? QStringLiteral("%1 It was left in place.").arg(QString::fromStdString(e.what()))
                               : QStringLiteral("%1 It was kept as %2.").arg(QString::fromStdString(e.what()), aside);
            if (aside.isEmpty())
                throw PlacesFileError(setAsideNote.toStdString());
        }
    }
    if (!QFileInfo::exists(defaultFile())) {
        const QString missing = QStringLiteral("Default Location File is Missing");
        throw PlacesFileError((setAsideNote.isEmpty() ? missing : setAsideNote + QLatin1Char('\n') + missing).toStdString());
    }
    // The user's file is the shipped list in table order, as the table would save it; the
    // table reads it back when it is first used. The list ships so: then it is copied as it
    // lies, and sorted only when someone replaced it with one that is not.
    FileWriter file(userFile(), FileAccess::UserOnly);
    bool written = false;
    try {
        written = writePlacesAsSaved(defaultFile(), file);
    } catch (const PlacesFileError& e) {
        const QString what = QString::fromStdString(e.what());
        throw PlacesFileError((setAsideNote.isEmpty() ? what : setAsideNote + QLatin1Char('\n') + what).toStdString());
    }
    loaded_ = true;
    if (!written) {
        table_.ImportLocationsLater(defaultFile());
        throw PlacesFileError(
            QStringLiteral("The places cannot be saved to %1: %2").arg(userFile(), file.error().reason).toStdString());
    }
    table_.ImportLocationsLater(userFile());
    saved_ = true;
    savedChanges_ = table_.changes();
    if (!setAsideNote.isEmpty())
        throw PlacesFileError(
            (setAsideNote + QStringLiteral("\nThe places shipped with the program were loaded instead.")).toStdString());
}

void TPlacesStore::SaveAtShutdown()
{
    if (!loaded_ || table_.failed() || (saved_ && table_.changes() == savedChanges_))
        return;
    save();
}

void TPlacesStore::save()
{
    QString error;
    if (!writeDataFile(userFile(), EncodePlaces(table_.Places()), &error))
        throw PlacesFileError(QStringLiteral("The places cannot be saved to %1: %2").arg(userFile(), error).toStdString());
    saved_ = true;
    savedChanges_ = table_.changes();
}

} // namespace kivo::shell
