#pragma once

// The main program's settings record "kivo4.cfg" (one TMainConfigRec of 5296 bytes, little
// endian, no header), its two inner records TDockSiteRec and TDatabaseEntryRec, and the list
// of recently closed databases kept in the registry value "MRU Data".

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace kivo::shell {

constexpr int kDockSiteCount = 10;      // 0 floating, 1 P1, 2..4 P2..P4, 5..9 floating groups
constexpr int kDockSiteWindows = 10;    // windows recorded per site
constexpr int kDockNameLength = 10;     // characters of a window's component name kept
constexpr int kDatabaseEntryCount = 10; // Reopen and "MRU Data" entries
constexpr int kDatabasePathLength = 128;

// The layout of one docking site.
struct TDockSiteRec {
    static constexpr int Size = 236;
    std::int32_t Count = 0;
    std::array<QString, kDockSiteWindows> Names{};
    std::array<std::int32_t, kDockSiteWindows> Tops{};
    std::array<std::int32_t, kDockSiteWindows> Lefts{};
    std::array<std::int32_t, kDockSiteWindows> Slots{};

    // The record's field list (platform/records/record_fields.h).
    template <class F, class R>
    static void fields(F& f, R& r);
    bool operator==(const TDockSiteRec&) const = default;
};

using TDockLayout = std::array<TDockSiteRec, kDockSiteCount>;

enum class TDatabaseWindowState : std::uint8_t { Normal = 0, Minimized = 1, Maximized = 2 };

// One database window: in the reopen list of the settings record and in "MRU Data".
struct TDatabaseEntryRec {
    static constexpr int Size = 152;
    QString Path; // full path of the database table; empty = unused entry
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::int32_t Bottom = 0; // Top + Height
    std::int32_t Right = 0;  // Left + Width
    std::uint8_t WindowState = 0;
    bool Active = false;

    bool isUsed() const { return !Path.isEmpty(); }
    // The record's field list (platform/records/record_fields.h).
    template <class F, class R>
    static void fields(F& f, R& r);
    bool operator==(const TDatabaseEntryRec&) const = default;
};

using TDatabaseList = std::array<TDatabaseEntryRec, kDatabaseEntryCount>;

enum class TUpdateMode : std::int32_t { Manual = 0, AutomaticWhenOnline = 1, Automatic = 2 };

struct TMainConfigRec {
    static constexpr int Size = 5296;

    TDockLayout DockSites{};
    TDatabaseList Reopen{};
    std::int32_t ConfigPage = 0;
    std::uint8_t DistanceUnit = 0; // 0 miles, 1 kilometres, 2 nautical miles
    std::int32_t HomeLat = 0;
    std::int32_t HomeLon = 0;
    QString HomeName;
    std::int32_t TargetLat = 0;
    std::int32_t TargetLon = 0;
    QString TargetName;
    std::uint8_t MapFlag = 0;
    std::uint8_t MapProjection = 0; // 0 Mercator, 1 azimuthal equidistant
    std::uint8_t Reserved4715 = 0;  // a reserved byte the defaults set to 1
    std::int32_t Flux = 0;
    std::int32_t SunspotNumber = 0;
    std::int32_t KIndex = 0;
    std::int32_t RxGain = 0;
    std::uint8_t NoiseClass = 0;
    std::int32_t TxGain = 0;
    std::int32_t Power = 0;
    std::int32_t StationFrequency = 0;
    bool LongPath = false;
    bool UseCompanionValues = false;
    bool UseAverageFlux = false;
    bool MapShowDistance = false;
    std::uint8_t MapPathDisplay = 0; // 0 none, 1 short, 2 long, 3 both
    bool MapShowHome = false;
    bool MapShowAway = false;
    bool MapAuroraNorth = false;
    bool MapAuroraSouth = false;
    std::int32_t PlacesFlux = 0;
    std::int32_t PlacesSunspotNumber = 0;
    std::int32_t PlacesKIndex = 0;
    std::uint8_t PlacesNoiseClass = 0;
    std::int32_t PlacesTxGain = 0;
    double PlacesDate = 0;
    std::int32_t PlacesHour = 0;
    std::int32_t PlacesPower = 0;
    std::int32_t PlacesFrequency = 0;
    std::array<std::uint8_t, 2> Reserved4804{}; // the defaults set both to 1
    QString PlacesCountry;
    QString PlacesLocation;
    std::uint32_t Radio1DisplayColor = 0; // 0x00BBGGRR
    std::uint32_t Radio2DisplayColor = 0;
    std::uint32_t Radio1GraphColor = 0;
    std::uint32_t Radio2GraphColor = 0;
    std::array<std::int32_t, 10> RecallFrequencies{};
    std::array<std::int32_t, 10> RecallModes{};
    std::int32_t ProgramUpdateMode = 0;
    bool ProgramUpdateAsk = false;
    std::int32_t PropagationUpdateMode = 0;
    bool PropagationUpdateAsk = false;

    // The record's field list (platform/records/record_fields.h).
    template <class F, class R>
    static void fields(F& f, R& r);
    bool operator==(const TMainConfigRec&) const = default;
};

// Field-by-field codecs. The decoders take exactly the record's size; anything else is refused
// (false), so a short or overlong file never fills the record half-way.
QByteArray encodeDockSite(const TDockSiteRec& rec);
TDockSiteRec decodeDockSite(const QByteArray& bytes);
QByteArray encodeDatabaseEntry(const TDatabaseEntryRec& rec);
TDatabaseEntryRec decodeDatabaseEntry(const QByteArray& bytes);
QByteArray encodeMainConfig(const TMainConfigRec& rec);
bool decodeMainConfig(const QByteArray& bytes, TMainConfigRec& rec);

// "MRU Data": 10 database entries, most recent first. Any other length reads as an empty list.
QByteArray encodeDatabaseList(const TDatabaseList& list);
TDatabaseList decodeDatabaseList(const QByteArray& bytes);

// Sets the defaults of the settings file; every other field keeps its value.
void SetConfigDefaults(TMainConfigRec& rec);

} // namespace kivo::shell
