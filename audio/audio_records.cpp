#include "audio/audio_records.h"

#include "platform/records/record_fields.h"

namespace kivo::audio {

QByteArray TAudioSettingsRec::toBytes() const
{
    return records::encodeRecord(*this);
}

std::optional<TAudioSettingsRec> TAudioSettingsRec::fromBytes(const QByteArray& bytes)
{
    return records::decodeRecord<TAudioSettingsRec>(bytes);
}

QByteArray TDSPSettingsRec::toBytes() const
{
    return records::encodeRecord(*this);
}

std::optional<TDSPSettingsRec> TDSPSettingsRec::fromBytes(const QByteArray& bytes)
{
    return records::decodeRecord<TDSPSettingsRec>(bytes);
}

} // namespace kivo::audio
