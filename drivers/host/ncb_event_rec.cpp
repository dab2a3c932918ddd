#include "drivers/host/ncb_event_rec.h"

#include "platform/records/record_fields.h"

namespace kivo::server {

bool TNCBEventRec::RxNotify(std::int32_t kind, std::int32_t id, std::int32_t value)
{
    if (NotifyCount < 0 || NotifyCount >= kEntries)
        return false;
    Notify[std::size_t(NotifyCount++)] = {1, kind, id, value};
    return true;
}

bool TNCBEventRec::RxMessage(std::int32_t kind, const QString& text)
{
    if (MessageCount < 0 || MessageCount >= kEntries)
        return false;
    Messages[std::size_t(MessageCount++)] = {1, kind, text.left(TNCBMessageEntry::kTextCapacity)};
    return true;
}

void TNCBEventRec::clearButLevel()
{
    const std::int32_t level = Level;
    *this = TNCBEventRec{};
    Level = level;
}

QByteArray TNCBEventRec::encode() const
{
    return records::encodeRecord(*this);
}

std::optional<TNCBEventRec> TNCBEventRec::decode(const QByteArray& data)
{
    std::optional<TNCBEventRec> rec = records::decodeRecord<TNCBEventRec>(data);
    if (!rec)
        return std::nullopt;
    const auto filled = [](const auto& entries, std::int32_t count) {
        if (count < 0 || count > kEntries)
            return false;
        for (int k = 0; k < count; ++k)
            if (entries[std::size_t(k)].Used != 1)
                return false;
        return true;
    };
    if (!filled(rec->Notify, rec->NotifyCount) || !filled(rec->Messages, rec->MessageCount))
        return std::nullopt;
    return rec;
}

} // namespace kivo::server
