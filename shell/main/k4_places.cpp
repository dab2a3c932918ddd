#include "shell/main/k4_places.h"

#include "platform/app/data_files.h"
#include "platform/records/record_fields.h"

#include <QFileInfo>

#include <algorithm>

namespace kivo::shell {

namespace {

// Far more than any places list needs (the shipped one is a few megabytes).
constexpr qint64 MaxPlacesFileBytes = 64 * 1024 * 1024;

constexpr int LocationLengthOffset = 0;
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

QList<TPlaceRec> ReadPlacesFile(const QString& path)
{
    QByteArray bytes;
    switch (readDataFile(path, MaxPlacesFileBytes + 1, bytes)) {
    case DataFileRead::Ok:
        break;
    case DataFileRead::Missing:
        throw PlacesFileError(QStringLiteral("The places file %1 does not exist.").arg(path).toStdString());
    case DataFileRead::NotRegular:
        throw PlacesFileError(QStringLiteral("The places file %1 is not a regular file.").arg(path).toStdString());
    case DataFileRead::Unreadable:
        throw PlacesFileError(QStringLiteral("The places file %1 cannot be read.").arg(path).toStdString());
    }
    const auto damaged = [&path](const QString& why) {
        return PlacesFileError(QStringLiteral("The places file %1 is damaged: %2.").arg(path, why).toStdString());
    };
    if (bytes.size() > MaxPlacesFileBytes)
        throw damaged(QStringLiteral("it is larger than any places list"));
    if (bytes.size() % TPlaceRec::kSize != 0)
        throw damaged(QStringLiteral("its size of %1 bytes is no whole number of %2-byte places")
                          .arg(bytes.size())
                          .arg(TPlaceRec::kSize));
    QList<TPlaceRec> places;
    places.reserve(bytes.size() / TPlaceRec::kSize);
    for (qsizetype at = 0; at < bytes.size(); at += TPlaceRec::kSize) {
        const QByteArray record = bytes.mid(at, TPlaceRec::kSize);
        const int number = static_cast<int>(at / TPlaceRec::kSize) + 1;
        if (static_cast<std::uint8_t>(record[LocationLengthOffset]) > TPlaceRec::LocationCapacity
            || static_cast<std::uint8_t>(record[CountryLengthOffset]) > TPlaceRec::CountryCapacity)
            throw damaged(QStringLiteral("place %1 has a name longer than its field").arg(number));
        const TPlaceRec place = *records::decodeRecord<TPlaceRec>(record);
        if (place.Lat < -90 || place.Lat > 90 || place.Lon < -180 || place.Lon > 180)
            throw damaged(QStringLiteral("place %1 lies at latitude %2, longitude %3")
                              .arg(number)
                              .arg(place.Lat)
                              .arg(place.Lon));
        places.append(place);
    }
    return places;
}

QByteArray EncodePlaces(const QList<TPlaceRec>& places)
{
    QByteArray bytes;
    bytes.reserve(places.size() * TPlaceRec::kSize);
    for (const TPlaceRec& place : places)
        bytes += records::encodeRecord(place);
    return bytes;
}

int TPlacesTable::indexOf(int recid) const
{
    for (int i = 0; i < size(); ++i)
        if (rows_[i].recid == recid)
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
    const int recid = nextRecid_++;
    insertSorted(Row{location.left(LocationWidth), country.left(CountryWidth), lat, lon, recid});
    return recid;
}

bool TPlacesTable::Update(int recid, const QString& location, const QString& country, std::int32_t lat, std::int32_t lon)
{
    const int i = indexOf(recid);
    if (i < 0)
        return false;
    rows_.removeAt(i);
    insertSorted(Row{location.left(LocationWidth), country.left(CountryWidth), lat, lon, recid});
    return true;
}

bool TPlacesTable::Remove(int recid)
{
    const int i = indexOf(recid);
    if (i < 0)
        return false;
    rows_.removeAt(i);
    return true;
}

void TPlacesTable::Clear()
{
    rows_.clear();
}

void TPlacesTable::ImportLocations(const TLocationList& list)
{
    Clear();
    // Sorted once rather than row by row: a shipped list holds many thousands.
    rows_.reserve(list.Objects.size());
    for (const TLocations& place : list.Objects)
        rows_.append(Row{place.Location.left(LocationWidth), place.Country.left(CountryWidth), place.Lat, place.Lon,
                         nextRecid_++});
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const Row& a, const Row& b) { return lessByName(a.Location, b.Location); });
}

std::optional<TLocations> TPlacesTable::Lookup(const QString& name) const
{
    const auto first = std::lower_bound(rows_.begin(), rows_.end(), name,
                                        [](const Row& row, const QString& n) { return lessByName(row.Location, n); });
    for (auto it = first; it != rows_.end() && QString::compare(it->Location, name, Qt::CaseInsensitive) == 0; ++it)
        if (it->Location == name)
            return locationOf(*it);
    return std::nullopt;
}

std::optional<TLocations> TPlacesTable::FindNearestPlace(std::int32_t lat, std::int32_t lon) const
{
    const Row* best = nullptr;
    std::int64_t bestDistance = 0;
    for (const Row& r : rows_) {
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
    QList<TPlaceRec> places;
    places.reserve(rows_.size());
    for (const Row& r : rows_)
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

TPlacesStore::TPlacesStore(TPlacesTable& table, QString userFolder, QString dataFolder)
    : table_(table)
    , userFolder_(std::move(userFolder))
    , dataFolder_(std::move(dataFolder))
{
}

void TPlacesStore::LoadAtStart()
{
    loaded_ = false;
    table_.Clear();
    QString setAsideNote;
    if (QFileInfo::exists(userFile()) || QFileInfo(userFile()).isSymLink()) {
        try {
            ImportLocations(table_, userFile());
            loaded_ = true;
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
    try {
        ImportLocations(table_, defaultFile());
    } catch (const PlacesFileError& e) {
        const QString what = QString::fromStdString(e.what());
        throw PlacesFileError((setAsideNote.isEmpty() ? what : setAsideNote + QLatin1Char('\n') + what).toStdString());
    }
    loaded_ = true;
    save();
    if (!setAsideNote.isEmpty())
        throw PlacesFileError(
            (setAsideNote + QStringLiteral("\nThe places shipped with the program were loaded instead.")).toStdString());
}

void TPlacesStore::SaveAtShutdown() const
{
    if (loaded_)
        save();
}

void TPlacesStore::save() const
{
    QString error;
    if (!writeDataFile(userFile(), EncodePlaces(table_.Places()), &error))
        throw PlacesFileError(QStringLiteral("The places cannot be saved to %1: %2").arg(userFile(), error).toStdString());
}

} // namespace kivo::shell
