#pragma once

// The beacon network's fixed tables and the two beacon records: the table of the 18 beacons
// read from "BEACONS1.CSV" and the user's beacon settings, the 560-byte TBeaconConfigRec kept
// as the registry value "Beacons Config".
//
// The network's 18 beacons take turns on five bands in a 3-minute cycle: every beacon sends
// for 10 seconds on each band, one band after the other.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::propagation {

// The five beacon bands in Hz: 20, 17, 15, 12 and 10 m, in this order everywhere.
inline constexpr int kBeaconBandCount = 5;
inline constexpr std::array<int, kBeaconBandCount> kBeaconBands = {14100000, 18110000, 21150000, 24930000, 28200000};

// The network has 18 beacons; the table always holds 18 entries.
inline constexpr int kBeaconCount = 18;

// Each beacon row of the matrix: column 0 the beacon itself, columns 1-5 its bands.
inline constexpr int kMatrixColumns = 1 + kBeaconBandCount;
inline constexpr int kMatrixSize = kBeaconCount * kMatrixColumns; // 108

// The matrix byte of beacon `beacon` (0..17) and column `column` (0 the beacon, 1..5 a band).
constexpr int MatrixIndex(int beacon, int column) { return kMatrixColumns * beacon + column; }

// One beacon of the network.
struct TBeaconRec {
    static constexpr int kCallLength = 16;
    static constexpr int kLocationLength = 32;
    static constexpr int kValueCount = 7;

    QString Call;     // up to 16 characters
    QString Location; // up to 32 characters
    std::array<std::int32_t, kValueCount> Values {}; // carried from the file, not used
    std::array<std::uint8_t, kBeaconBandCount> Bands {}; // 1: heard on that band
    std::uint8_t Active = 0; // 1 when any band is 1

    friend bool operator==(const TBeaconRec&, const TBeaconRec&) = default;
};

using TBeaconTable = std::array<TBeaconRec, kBeaconCount>;

// The user's beacon settings (560 bytes). The monitor sets are what the beacon window's
// monitor commands follow; the scheduled sets what a scheduled recording would follow.
struct TBeaconConfigRec {
    static constexpr int kSize = 560;
    static constexpr int kNameLength = 128; // FileName, FolderName

    // PreferredRadio
    static constexpr std::int32_t kRadioAutomatic = 0;
    static constexpr std::int32_t kRadio1 = 1;
    static constexpr std::int32_t kRadio2 = 2;
    // DataPoints
    static constexpr std::uint8_t kDataEvery = 0;
    static constexpr std::uint8_t kDataAverage = 1;
    static constexpr std::uint8_t kDataPeak = 2;
    // ScanMode
    static constexpr std::uint8_t kScanFrequency = 0;
    static constexpr std::uint8_t kScanLocation = 1;
    static constexpr std::uint8_t kScanMatrix = 2;
    // Metric
    static constexpr std::uint8_t kMetricDbm = 0;
    static constexpr std::uint8_t kMetricRatio = 1;

    std::array<std::uint8_t, kBeaconBandCount> MonitorBands {};
    std::array<std::uint8_t, kBeaconCount> MonitorLocations {};
    std::array<std::uint8_t, kMatrixSize> MonitorMatrix {};
    std::int32_t PreferredRadio = kRadioAutomatic;
    std::uint8_t DataPoints = kDataEvery;
    std::uint8_t ScanMode = kScanFrequency;
    QString FileName;   // up to 128 characters
    QString FolderName; // up to 128 characters
    bool IncludePropagation = false;
    std::array<std::uint8_t, kBeaconBandCount> ScheduledBands {};
    std::array<std::uint8_t, kBeaconCount> ScheduledLocations {};
    std::array<std::uint8_t, kMatrixSize> ScheduledMatrix {};
    std::uint8_t Metric = kMetricDbm;
    bool ScheduleRecording = false;
    double StartTime = 0; // day-count time of day, UTC
    double StopTime = 0;  // day-count time of day, UTC
    bool UpdateMapAndProp = false;
    bool SynchronizeClock = false;

    // The settings of a user who has none: all five monitor bands on, peak data points, the
    // scheduled sets copies of the monitor sets, everything else off.
    static TBeaconConfigRec Defaults();

    // The record's field list (platform/records/record_fields.h).
    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.MonitorBands);
        f(r.MonitorLocations);
        f(r.MonitorMatrix);
        f.pad(1);
        f(r.PreferredRadio);
        f(r.DataPoints);
        f(r.ScanMode);
        f.shortString(r.FileName, kNameLength);
        f.shortString(r.FolderName, kNameLength);
        f(r.IncludePropagation);
        f(r.ScheduledBands);
        f(r.ScheduledLocations);
        f(r.ScheduledMatrix);
        f(r.Metric);
        f(r.ScheduleRecording);
        f.pad(6);
        f(r.StartTime);
        f(r.StopTime);
        f(r.UpdateMapAndProp);
        f(r.SynchronizeClock);
        f.pad(6);
    }

    // The 560 bytes of the record.
    QByteArray encode() const;
    // The record of exactly 560 bytes; nothing for data of any other size. Text lengths over
    // the capacity are clamped.
    static std::optional<TBeaconConfigRec> decode(const QByteArray& bytes);

    friend bool operator==(const TBeaconConfigRec&, const TBeaconConfigRec&) = default;
};

} // namespace kivo::propagation
