#include "receiver/K4Receiver90LIB_TLB.h"

#include "platform/records/record_fields.h"

namespace kivo::drivers {

std::optional<QByteArray> serialBlock(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count)
{
    if (Count == 1)
        return QByteArray(1, static_cast<char>(Value & 0xFF));
    if (Count < 0 || Count > Bytes.size())
        return std::nullopt;
    return Bytes.left(Count);
}

namespace {
const char* const modeNames[GenericModeCount] = {
    "None", "AM", "AMSync", " AMSync Upper", "AMS Lower", "USB", "LSB",
    "ISB", "Data", "Fax", "CW", "FM", "WFM",
};
} // namespace

QString genericModeName(int mode)
{
    if (mode < 0 || mode >= GenericModeCount)
        return {};
    return QString::fromLatin1(modeNames[mode]);
}

QStringList genericModeNames()
{
    QStringList names;
    for (int i = 0; i < GenericModeCount; ++i)
        names << genericModeName(i);
    return names;
}

template <class F, class R>
void TMemoryChannelRec::fields(F& f, R& r)
{
    f(r.Channel);
    f.shortString(r.Label, kLabelCapacity);
    f(r.Frequency);
    f(r.Values);
}

QByteArray TMemoryChannelRec::encode() const
{
    return records::encodeRecord(*this);
}

std::optional<TMemoryChannelRec> TMemoryChannelRec::decode(const QByteArray& data)
{
    return records::decodeRecord<TMemoryChannelRec>(data);
}

QByteArray encodeChannelArray(const QList<TMemoryChannelRec>& channels)
{
    QByteArray out;
    out.reserve(channels.size() * TMemoryChannelRec::kSize);
    for (const TMemoryChannelRec& c : channels)
        out += c.encode();
    return out;
}

std::optional<QList<TMemoryChannelRec>> decodeChannelArray(const QByteArray& data)
{
    if (data.size() % TMemoryChannelRec::kSize != 0)
        return std::nullopt;
    QList<TMemoryChannelRec> out;
    for (qsizetype at = 0; at < data.size(); at += TMemoryChannelRec::kSize) {
        auto rec = TMemoryChannelRec::decode(data.mid(at, TMemoryChannelRec::kSize));
        if (!rec)
            return std::nullopt;
        out << *rec;
    }
    return out;
}

} // namespace kivo::drivers
