#pragma once

// TParseInput: cuts a received stream into frames at a terminator (byte frames) or into lines
// (text), and hands each one to a callback.

#include "drivers/common/recontr_common.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace kivo::drivers {

class TParseInput {
public:
    static constexpr int kMinCapacity = 4096;
    static constexpr int kGrowLimit = 16384;
    static constexpr int kGrowStep = 255;

    enum Mode : std::uint8_t { ByteFrames = 0, TextLines = 1 };

    using FrameCallback = std::function<void(const TDynByteArray&)>;
    using LineCallback = std::function<void(const QString&)>;

    TParseInput(std::uint8_t frameMode, int minLength, int capacity, int termLength, const QByteArray& terminator);
    ~TParseInput();
    TParseInput(const TParseInput&) = delete;
    TParseInput& operator=(const TParseInput&) = delete;

    std::uint8_t frameMode() const { return frameMode_; }
    int capacity() const { return capacity_; }
    int bufferSize() const { return static_cast<int>(buffer_.size()); }
    int length() const { return len_; }
    int termLength() const { return termLength_; }

    int minLength() const { return minLength_; }
    // Stores the minimum frame length and lengthens the buffer in 255-byte steps while it is
    // shorter than that and shorter than 16384 bytes.
    void setMinLength(int minLength);

    // Frames are handed on only while the accumulator runs.
    void start() { active_ = true; }
    void stop() { active_ = false; }
    bool active() const { return active_; }

    void setFrameCallback(FrameCallback cb) { onFrame_ = std::move(cb); }
    void setLineCallback(LineCallback cb) { onLine_ = std::move(cb); }
    void setTextTerminator(const QString& t) { textTerminator_ = t; }
    QString text() const { return text_; }

    // Byte frames: every byte is stored; a byte that completes the terminator delivers the bytes
    // before it as one frame (none for an empty frame). In text mode the bytes are taken as
    // Latin-1 text. A callback may free the accumulator (its driver disconnected): the rest of
    // the bytes are then dropped.
    void AddBytes(const QByteArray& bytes);
    void AddBytes(const char* bytes, int count);
    // Appends to the text buffer and hands every line cut at the text terminator (the whole
    // terminator is removed) to the line callback; empty lines are not handed on.
    void AddText(const QString& text);

    // Frames dropped because they outgrew the buffer without a terminator.
    int overflows() const { return overflows_; }

private:
    void addByte(char b);
    bool terminatorComplete() const;
    void deliver();

    std::uint8_t frameMode_;
    int capacity_;
    int minLength_ = 0;
    QByteArray terminator_;
    int termLength_;
    TDynByteArray buffer_;
    int len_ = 0;
    QString text_;
    QString textTerminator_;
    bool active_ = false;
    int overflows_ = 0;
    FrameCallback onFrame_;
    LineCallback onLine_;
    // Cleared when the accumulator goes, so that a loop whose callback freed it stops.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace kivo::drivers
