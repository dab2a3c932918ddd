#pragma once

// The byte form of what crosses a remote connection. Every frame is a 32-bit little-endian
// length and that many bytes; the first byte of a frame says what it is. Calls, answers and
// events carry their values as a count and a list of tagged values (a 32-bit integer, a text
// as UTF-8, or bytes), each length first. A reader checks every length and count against
// what is left and against the limits before it takes anything.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace kivo::remote::wire {

enum FrameType : std::uint8_t {
    ftHello = 1,       // server: greeting, salt and challenge
    ftLogin = 2,       // client: its nonce and proof
    ftLoginAnswer = 3, // server: accepted or not, access, the server's proof
    ftCall = 4,        // client: call id, object, member, values
    ftReply = 5,       // server: call id, result, values
    ftEvent = 6,       // server: sink, member, values
    ftHeartbeat = 7,   // either: nothing
    ftBye = 8,         // either: the connection ends
};

inline constexpr char kMagic[] = "KIVO4RS1";
inline constexpr int kMagicBytes = 8;
inline constexpr std::uint8_t kProtocolVersion = 1;
inline constexpr int kNonceBytes = 32;
inline constexpr int kLengthBytes = 4;
// No call carries more values than this.
inline constexpr int kMaxValues = 16;

enum LoginAnswerCode : std::uint8_t {
    laRefused = 0, // wrong password
    laAccepted = 1,
    laBusy = 2,    // the password was right but the server takes no session now
};

enum ValueTag : std::uint8_t {
    vtInt = 1,
    vtText = 2,
    vtBytes = 3,
};

using Value = std::variant<std::int32_t, QString, QByteArray>;
using Values = QList<Value>;

// The value at `i` of a call whose signature was checked on arrival.
inline std::int32_t intAt(const Values& v, int i) { return std::get<std::int32_t>(v[i]); }
inline QString textAt(const Values& v, int i) { return std::get<QString>(v[i]); }
inline QByteArray bytesAt(const Values& v, int i) { return std::get<QByteArray>(v[i]); }

// A value list's types as a signature: 'i' integer, 't' text, 'b' bytes.
QByteArray signatureOf(const Values& values);

class Writer {
public:
    explicit Writer(FrameType type);
    Writer& u8(std::uint8_t v);
    Writer& u32(std::uint32_t v);
    Writer& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    // A length and the bytes.
    Writer& bytes(const QByteArray& v);
    Writer& raw(const QByteArray& v);
    Writer& values(const Values& v);
    // The frame's payload (without its length).
    const QByteArray& payload() const { return buf_; }

private:
    QByteArray buf_;
};

// Reads a frame's payload; once anything does not fit, every later read yields nothing and
// ok() is false.
class Reader {
public:
    Reader(QByteArray payload, int maxTextBytes, int maxBytes);
    std::optional<std::uint8_t> u8();
    std::optional<std::uint32_t> u32();
    std::optional<std::int32_t> i32();
    // A length and as many bytes: nothing when the length is over `limit` or over what is left.
    std::optional<QByteArray> bytes(int limit);
    std::optional<QByteArray> raw(int count);
    // A count (at most kMaxValues) and the values; each must match `signature` (nothing
    // otherwise).
    std::optional<Values> values(const QByteArray& signature);
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == data_.size(); }

private:
    bool need(qsizetype count);

    QByteArray data_;
    qsizetype pos_ = 1; // the frame type is read by whoever dispatches the frame
    int maxText_;
    int maxBytes_;
    bool ok_ = true;
};

// Prefixes a payload with its length.
QByteArray frame(const QByteArray& payload);

// Cuts frames out of a byte stream. A length of 0 or over the limit is a protocol error.
class FrameAssembler {
public:
    enum class Status { NeedMore, Frame, Invalid };

    explicit FrameAssembler(int maxFrameBytes) : max_(maxFrameBytes) {}
    void setMaxFrameBytes(int bytes) { max_ = bytes; }
    // How many more bytes the current frame (or its length) needs.
    qsizetype wanted() const;
    // Takes `data` (at most wanted() bytes); Frame when a whole frame is in (take it with
    // takeFrame()), Invalid when the length is not allowed.
    Status feed(const QByteArray& data);
    // Reads from `device` what the current frame still needs, but no more than has arrived:
    // a frame takes memory as its bytes come, not as its announced length says.
    Status readFrom(QIODevice& device);
    QByteArray takeFrame();
    // What the frame being assembled holds in memory now.
    qsizetype bufferCapacity() const { return buf_.capacity(); }

private:
    int max_;
    QByteArray buf_;
    qsizetype length_ = -1;
};

} // namespace kivo::remote::wire
