#pragma once

// The playing pipeline (mode 2): a RIFF WAVE file, its sample data copied to a work file, read
// a block at a time through libsndfile (any codec it knows), converted to PCM mono at the file's
// rate, filtered (and shown) and played. The next block is read each time the device has played
// one; the container's OnPlayEnd comes when the last block has been heard.
//
// The file is checked before anything plays: only a regular file, its chunks and the sizes and
// fields of its format (ParseResult gives the code); a file that fails plays nothing, is logged
// and ends at once.

#include "audio/k4audio_base.h"

#include <QString>

#include <memory>

namespace kivo::audio {

namespace codec {
class WaveFileDecoder;
}

class TK4AudioOut;

class TK4AudioReader : public TK4AudioBase {
public:
    // Beyond the codes of the file's chunks (codec/riff_wave.h, -1 to -8): the work file could
    // not be made, and no codec reads the file's format.
    static constexpr int kWorkFileFailed = -10;
    static constexpr int kNoCodec = -9;

    // Makes the converter, filter, display and playback stages in the container's references.
    explicit TK4AudioReader(TK4AudioContainer* container);
    ~TK4AudioReader() override;

    // Reads the container's file and starts playing it.
    void Open() override;
    // Deletes the work file and closes the stages.
    void Close() override;
    // Stops playing (OnPlayEnd follows).
    void StopPlaying();
    // Reads, converts and sends the next block; the playback stage calls it for every block it
    // has played. At the end it sends what is held back and, once all is heard, raises
    // OnPlayEnd.
    void ReadNext(bool afterPlayed = false);

    // "Playing <file>     m:ss   NN%", or with kilobytes, or "Playing <file>".
    void GetStatusText(QString& text) const;

    int ParseResult() const { return parseResult_; }
    int BlockSize() const { return blockSize_; }
    bool Playing() const { return playing_; }
    bool MoreData() const { return moreData_; }
    std::int64_t DataSize() const { return dataSize_; }
    std::int64_t BytesRead() const { return bytesRead_; }
    // Frames the file plays (its "fact" count where it gives one).
    std::int64_t Frames() const { return frames_; }
    const TWaveFormatRec& FileFormat() const { return fileFormat_; }
    const TWaveFormatRec& PlaybackFormat() const { return playbackFormat_; }

private:
    int parse();
    void start();
    // One block through the converter to the filter; false when none was left.
    bool readAndSend();
    void send(const QByteArray& pcm);
    void end();

    TAudioSettingsRec settings_;
    TDSPSettingsRec dsp_;
    QString fileName_;
    QString workFile_;
    int parseResult_ = 0;
    TWaveFormatRec fileFormat_;
    TWaveFormatRec playbackFormat_;
    int blockSize_ = 512;
    std::int64_t dataSize_ = 0;
    std::int64_t bytesRead_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t framesRead_ = 0;
    std::unique_ptr<codec::WaveFileDecoder> decoder_;
    bool playing_ = false;
    bool moreData_ = false;
    bool ended_ = false;
    bool playEndRaised_ = false;
};

} // namespace kivo::audio
