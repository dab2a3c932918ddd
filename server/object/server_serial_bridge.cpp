#include "server/object/server_serial_bridge.h"

#include "platform/com/com_base.h"

namespace kivo::server {

TServerSerialBridge::TServerSerialBridge(TargetOf target, LogError logError, QObject* parent)
    : QObject(parent)
    , target_(std::move(target))
    , logError_(std::move(logError))
{
}

void TServerSerialBridge::Arrive(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !target_())
        return;
    pending_.append(bytes);
    if (posted_ || delivering_)
        return; // the delivery on its way (or running now) takes these too
    posted_ = true;
    QMetaObject::invokeMethod(this, [this] {
        posted_ = false;
        Deliver();
    }, Qt::QueuedConnection);
}

void TServerSerialBridge::Drop()
{
    pending_.clear();
}

void TServerSerialBridge::Deliver()
{
    // A driver that runs an event loop while it takes a piece may have more arrive: they are
    // appended and taken by this loop, after what came before them.
    if (delivering_)
        return;
    delivering_ = true;
    while (!pending_.isEmpty()) {
        const std::optional<Target> target = target_();
        if (!target || !target->serial) {
            pending_.clear();
            break;
        }
        const QByteArray piece = pending_.left(kBlockSize);
        pending_.remove(0, piece.size());
        deliverPiece(*target->serial, target->byteMode, piece);
    }
    delivering_ = false;
}

void TServerSerialBridge::deliverPiece(drivers::IK4Serial90& serial, bool byteMode, const QByteArray& piece)
{
    // The driver is kept alive for the call, whatever it does meanwhile.
    com::ComPtr<drivers::IK4Serial90> keep(&serial);
    com::HRESULT hr = com::S_OK;
    if (!byteMode)
        hr = serial.ReceiveText(QString::fromLatin1(piece));
    else if (piece.size() == 1)
        hr = serial.ReceiveBytes(std::uint8_t(piece[0]), QByteArray(), 1);
    else
        hr = serial.ReceiveBytes(0, piece, std::int32_t(piece.size()));
    if (com::failed(hr) && logError_)
        logError_(com::ComError(hr, byteMode ? QStringLiteral("ReceiveBytes") : QStringLiteral("ReceiveText")),
                  QStringLiteral("Serial"));
}

} // namespace kivo::server

#include "moc_server_serial_bridge.cpp"
