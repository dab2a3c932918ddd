#include "audio/codec/wave_file_decoder.h"

#include <QFile>

#include <sndfile.h>

namespace kivo::audio::codec {

std::unique_ptr<WaveFileDecoder> WaveFileDecoder::open(const QString& path, QString* why)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        if (why)
            *why = QString::fromLocal8Bit(sf_strerror(nullptr));
        return nullptr;
    }
    std::unique_ptr<WaveFileDecoder> d(new WaveFileDecoder);
    d->file_ = file;
    d->channels_ = info.channels;
    d->rate_ = info.samplerate;
    d->frames_ = info.frames;
    // Float samples at full scale become full-scale integers.
    sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    return d;
}

WaveFileDecoder::~WaveFileDecoder()
{
    if (file_)
        sf_close(file_);
}

int WaveFileDecoder::read(std::int16_t* out, int frames)
{
    if (!file_ || frames <= 0)
        return 0;
    return int(sf_readf_short(file_, out, frames));
}

} // namespace kivo::audio::codec
