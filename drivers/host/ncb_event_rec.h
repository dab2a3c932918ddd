#pragma once

// The receiver events a polling client of the radio server collects with NCB: the record the
// server fills from its driver's events between two polls (TNCBEventRec, 2952 bytes, packed,
// little-endian). The poll's result carries it as element 0 (remote::TNCBResult).
//
// The record comes from the other computer: its reader checks both counts and the entries
// they claim before anything is used, and refuses what does not fit.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::server {

// One Notify(Kind, Id, Value) of the driver, 13 bytes.
struct TNCBNotifyEntry {
    static constexpr int kSize = 13;

    std::uint8_t Used = 0; // 1 when filled
    std::int32_t Kind = 0;
    std::int32_t Id = 0;
    std::int32_t Value = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Used);
        f(r.Kind);
        f(r.Id);
        f(r.Value);
    }
    friend bool operator==(const TNCBNotifyEntry&, const TNCBNotifyEntry&) = default;
};

// One Message(Kind, Text) of the driver, 134 bytes; the text is cut to 128 characters.
struct TNCBMessageEntry {
    static constexpr int kSize = 134;
    static constexpr int kTextCapacity = 128;

    std::uint8_t Used = 0;
    std::int32_t Kind = 0;
    QString Text;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Used);
        f(r.Kind);
        f.shortString(r.Text, kTextCapacity);
    }
    friend bool operator==(const TNCBMessageEntry&, const TNCBMessageEntry&) = default;
};

struct TNCBEventRec {
    static constexpr int kSize = 2952;
    static constexpr int kEntries = 20;
    static constexpr int kNotifyOffset = 4;
    static constexpr int kNotifyCountOffset = 264;
    static constexpr int kMessageOffset = 268;
    static constexpr int kMessageCountOffset = 2948;

    std::int32_t Level = 0; // the last Signal level; kept across polls
    std::array<TNCBNotifyEntry, kEntries> Notify{};
    std::int32_t NotifyCount = 0; // entries 1..NotifyCount are filled
    std::array<TNCBMessageEntry, kEntries> Messages{};
    std::int32_t MessageCount = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Level);
        f(r.Notify);
        f(r.NotifyCount);
        f(r.Messages);
        f(r.MessageCount);
    }

    // The event-record writers. A kind whose 20 entries are filled drops further events until
    // the next poll; false when the event was dropped.
    void RxSignal(std::int32_t level) { Level = level; }
    bool RxNotify(std::int32_t kind, std::int32_t id, std::int32_t value);
    bool RxMessage(std::int32_t kind, const QString& text);
    // What a poll leaves: every entry delivered once, the level kept.
    void clearButLevel();

    QByteArray encode() const;
    // Nothing unless `data` is exactly one record whose counts lie within 0..20 and whose
    // entries up to each count are filled.
    static std::optional<TNCBEventRec> decode(const QByteArray& data);

    friend bool operator==(const TNCBEventRec&, const TNCBEventRec&) = default;
};

} // namespace kivo::server
