#pragma once

// The companion's settings record "KIVONet.cfg" in the user folder: exactly one packed,
// little-endian record of 336 bytes. Reserved bytes are kept as they were read, so a file
// written by a later version keeps what it stored there.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kivo::net {

// The pages of the window, as the record stores the page shown at start.
enum TNetPage : std::int32_t {
    npReport = 0,
    npProperties = 1,
    npTimeServers = 2,
    npLog = 3,
    npLinks = 4, // never stored: a start on it shows Properties
};

// The clock-synchronisation intervals the Properties page offers.
enum TSyncInterval : std::int32_t {
    siEvery10Minutes = 0,
    siEvery20Minutes = 1,
    siEvery30Minutes = 2,
    siEveryHour = 3,
};

namespace config_offset {
inline constexpr int UpdatePropagation = 0;
inline constexpr int SyncClock = 1;
inline constexpr int Reserved2 = 2;
inline constexpr int SyncInterval = 4;
inline constexpr int UpdateOnlyIfConnected = 8;
inline constexpr int ShowHints = 9;
inline constexpr int Reserved10 = 10;
inline constexpr int LastPropagationUpdate = 16;
inline constexpr int LastClockSync = 24;
inline constexpr int ShowOnDesktop = 32;
inline constexpr int Reserved33 = 33;
inline constexpr int StartPage = 36;
inline constexpr int DeskLeft = 40;
inline constexpr int DeskTop = 44;
inline constexpr int Closed = 48;
inline constexpr int Reserved49 = 49;
inline constexpr int WindowLeft = 52;
inline constexpr int WindowTop = 56;
inline constexpr int HangUp = 60;
inline constexpr int LoadAtStart = 61;
inline constexpr int Note = 62;
inline constexpr int Reserved318 = 318;
inline constexpr int ShowSeconds = 320;
inline constexpr int Reserved321 = 321;
inline constexpr int ShowToolbar = 328;
inline constexpr int Reserved329 = 329;
} // namespace config_offset

struct TKivoNetConfigRec {
    static constexpr int kSize = 336;
    static constexpr int kNoteCapacity = 255;

    bool UpdatePropagation = true;
    bool SyncClock = false;
    QByteArray Reserved2 = QByteArray(2, 0);
    std::int32_t SyncInterval = siEvery30Minutes;
    bool UpdateOnlyIfConnected = true;
    bool ShowHints = true;
    QByteArray Reserved10 = QByteArray(6, 0);
    double LastPropagationUpdate = 0; // UTC day count of the last successful report update
    double LastClockSync = 0;         // UTC day count (also the end of a failed pass over the list)
    bool ShowOnDesktop = true;
    QByteArray Reserved33 = QByteArray(3, 0);
    std::int32_t StartPage = npProperties;
    std::int32_t DeskLeft = 0;
    std::int32_t DeskTop = 0;
    bool Closed = false; // set when the window closes; never read
    QByteArray Reserved49 = QByteArray(3, 0);
    std::int32_t WindowLeft = 0; // stored at close; never read
    std::int32_t WindowTop = 0;
    bool HangUp = true;
    bool LoadAtStart = false;
    QString Note; // shown among the overlay's lines; the program never changes it
    QByteArray Reserved318 = QByteArray(2, 0);
    bool ShowSeconds = true;
    QByteArray Reserved321 = QByteArray(7, 0);
    bool ShowToolbar = true;
    QByteArray Reserved329 = QByteArray(7, 0);

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.UpdatePropagation);
        f(r.SyncClock);
        f.bytes(r.Reserved2, 2);
        f(r.SyncInterval);
        f(r.UpdateOnlyIfConnected);
        f(r.ShowHints);
        f.bytes(r.Reserved10, 6);
        f(r.LastPropagationUpdate);
        f(r.LastClockSync);
        f(r.ShowOnDesktop);
        f.bytes(r.Reserved33, 3);
        f(r.StartPage);
        f(r.DeskLeft);
        f(r.DeskTop);
        f(r.Closed);
        f.bytes(r.Reserved49, 3);
        f(r.WindowLeft);
        f(r.WindowTop);
        f(r.HangUp);
        f(r.LoadAtStart);
        f.shortString(r.Note, kNoteCapacity);
        f.bytes(r.Reserved318, 2);
        f(r.ShowSeconds);
        f.bytes(r.Reserved321, 7);
        f(r.ShowToolbar);
        f.bytes(r.Reserved329, 7);
    }

    QByteArray encode() const;
    // Nothing unless `bytes` is exactly one record.
    static std::optional<TKivoNetConfigRec> decode(const QByteArray& bytes);

    // The two stored times as UTC date-times (a record's 0 is 1899-12-30, long ago).
    QDateTime lastPropagationUpdateUtc() const;
    void setLastPropagationUpdateUtc(const QDateTime& utc);
    QDateTime lastClockSyncUtc() const;
    void setLastClockSyncUtc(const QDateTime& utc);

    // The page to show at start: the stored one, Properties for any other value.
    TNetPage startPage() const;

    friend bool operator==(const TKivoNetConfigRec&, const TKivoNetConfigRec&) = default;
};

} // namespace kivo::net
