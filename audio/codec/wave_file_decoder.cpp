#include "audio/codec/wave_file_decoder.h"

#include "platform/app/suite_module.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <sndfile.h>

namespace kivo::audio::codec {

namespace {

// libsndfile, loaded the first time a sound file is read: it brings seven codec libraries
// that a start of a program does not need.
struct SndFile {
    decltype(&::sf_open) open = nullptr;
    decltype(&::sf_strerror) strerror = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_readf_short) readShort = nullptr;
    decltype(&::sf_readf_float) readFloat = nullptr;
    QString error;
};

const SndFile& sndFile()
{
    static const SndFile api = [] {
        static LazyLibrary library(LazyLibrary::SystemLibrary, QStringLiteral("sndfile"),
                                   QStringLiteral("reads sound files"), 1);
        SndFile f;
        library.resolveAll({libraryFunction(f.open, "sf_open"), libraryFunction(f.strerror, "sf_strerror"),
                            libraryFunction(f.close, "sf_close"), libraryFunction(f.readShort, "sf_readf_short"),
                            libraryFunction(f.readFloat, "sf_readf_float")},
                           &f.error);
        return f;
    }();
    return api;
}

} // namespace

std::unique_ptr<WaveFileDecoder> WaveFileDecoder::open(const QString& path, QString* why)
{
    const SndFile& sf = sndFile();
    if (!sf.open) {
        if (why)
            *why = sf.error;
        return nullptr;
    }
    SF_INFO info {};
    SNDFILE* file = sf.open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        if (why)
            *why = QString::fromLocal8Bit(sf.strerror(nullptr));
        return nullptr;
    }
    std::unique_ptr<WaveFileDecoder> d(new WaveFileDecoder);
    d->file_ = file;
    d->channels_ = info.channels;
    d->rate_ = info.samplerate;
    d->frames_ = info.frames;
    // Float samples are read as they are and scaled here: libsndfile would either scale them
    // by the file's peak (a quiet file played loud) or not at all.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    d->float_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    return d;
}

WaveFileDecoder::~WaveFileDecoder()
{
    if (file_)
        sndFile().close(file_);
}

int WaveFileDecoder::read(std::int16_t* out, int frames)
{
    if (!file_ || frames <= 0)
        return 0;
    if (!float_)
        return int(sndFile().readShort(file_, out, frames));
    // 1.0 is full scale; what lies beyond clips.
    floats_.resize(std::size_t(frames) * std::size_t(std::max(channels_, 1)));
    const int got = int(sndFile().readFloat(file_, floats_.data(), frames));
    const std::size_t n = std::size_t(std::max(got, 0)) * std::size_t(std::max(channels_, 1));
    for (std::size_t i = 0; i < n; ++i) {
        const float v = floats_[i];
        out[i] = std::isnan(v) ? 0 : std::int16_t(std::clamp(std::lrint(double(v) * 32767.0), -32768L, 32767L));
    }
    return got;
}

} // namespace kivo::audio::codec
