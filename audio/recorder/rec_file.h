#pragma once

// "RECORDER.K81": the recorder's events as a stream of tagged values, little-endian:
//   integer    tag 2 + 1 signed byte (-128 .. 127), tag 3 + 2 bytes (-32768 .. 32767),
//              else tag 4 + 4 bytes
//   text       tag 6 + a length byte + up to 255 bytes; longer: tag 12 + a 4-byte length
//   boolean    tag 8 (false) or tag 9 (true)
//   date-time  tag 17 + an 8-byte day count (UTC)
// Contents: integer version (1), integer number of events, then per event the 19 values of
// recEventFields() in that order. Texts are UTF-8 (a text that is not is taken as Latin-1).
//
// Reading checks every tag, count and length against the bytes the file holds, and that
// nothing follows the last event; it does not check the version. A damaged file gives every
// whole event before the damage, with the offset and what was wrong. An event whose file name
// is not one file name (RecFileNameFault) is read unticked, its last run saying why.

#include "audio/recorder/rec_object.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace kivo::recorder {

constexpr int kRecFileVersion = 1;
// Longer texts and larger counts than a recorder ever writes mark a damaged file.
constexpr std::int64_t kRecMaxTextBytes = 65536;
constexpr std::int32_t kRecMaxEvents = 10000;

enum class TRecValueTag : std::uint8_t {
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    ShortText = 6,
    False = 8,
    True = 9,
    LongText = 12,
    DateTime = 17,
};

enum class TRecValueKind : std::uint8_t { Integer, Text, Boolean, DateTime };
using TRecValue = std::variant<std::int32_t, QString, bool, QDateTime>;

// One stored field of an event: reading applies it through the event's setter, in the order
// of the list (so FrequencyText is parsed before the type is known, and Duration sets End
// again after Start).
struct TRecEventField {
    const char* name;
    TRecValueKind kind;
    std::function<TRecValue(const TK4RecObject&)> get;
    std::function<void(TK4RecObject&, const TRecValue&)> set;
};
constexpr int kRecEventFieldCount = 19;
const std::array<TRecEventField, kRecEventFieldCount>& recEventFields();

class TRecValueWriter {
public:
    void integer(std::int32_t v);
    void text(const QString& v);
    void boolean(bool v);
    void dateTime(const QDateTime& utc);
    void value(const TRecValue& v);
    const QByteArray& data() const { return data_; }

private:
    QByteArray data_;
};

// Reads values of an expected kind; the first failure sticks (ok() false, error() says what
// and where) and every later read fails too.
class TRecValueReader {
public:
    explicit TRecValueReader(QByteArray data) : data_(std::move(data)) {}

    bool integer(std::int32_t& v);
    bool text(QString& v);
    bool boolean(bool& v);
    bool dateTime(QDateTime& v);
    bool value(TRecValueKind kind, TRecValue& v);

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    qsizetype offset() const { return pos_; }
    qsizetype remaining() const { return data_.size() - pos_; }
    bool fail(const QString& what);

private:
    bool take(qsizetype count, const char*& bytes);
    bool tag(TRecValueTag& t);

    QByteArray data_;
    qsizetype pos_ = 0;
    QString error_;
};

using TRecEventList = std::vector<std::unique_ptr<TK4RecObject>>;

QByteArray encodeEventFile(const TRecEventList& events);
// The events of the file, or false and `error` (what is wrong and where) for a damaged file:
// then `events` holds every whole event before the damage, or is left as it was when there
// is none.
bool decodeEventFile(const QByteArray& data, TRecEventList& events, QString* error);

// The file on disk: written whole into a temporary file that then replaces it.
bool writeEventFile(const QString& path, const TRecEventList& events, QString* error);
bool readEventFile(const QString& path, TRecEventList& events, QString* error);

} // namespace kivo::recorder
