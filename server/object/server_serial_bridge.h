#pragma once

// The radio server's serial bridge, receiving half: what the receiver's port reads goes to the
// served driver's IK4Serial90, on the GUI thread, after the read handler has returned.
//
// Arrivals are appended to the block that waits for delivery; a delivery is posted once for
// however many arrivals come before it runs, and hands the driver everything in arrival order,
// in pieces of at most kBlockSize bytes. Nothing that arrived is lost or reordered, whatever
// the driver does while it takes a piece (a nested event loop included). While the driver is
// detached (between two clients) what the port reads is dropped: it is the receiver's late
// answer to the last client. A driver's failure is logged; the bridge goes on.
//
// Bytes are characters in Latin-1: a text-mode driver gets each byte as the character of the
// same code (0x80 to 0xFF included); a byte-mode driver gets a one-byte piece as
// ReceiveBytes(byte, empty, 1) and a longer piece as ReceiveBytes(0, bytes, count).

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_ptr.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace kivo::server {

class TServerSerialBridge : public QObject {
    Q_OBJECT
public:
    // The largest piece handed to the driver in one call (the port's input buffer).
    static constexpr int kBlockSize = 4096;

    // Where the received bytes go: the driver's serial interface and whether it takes bytes
    // (AttachSerial's mode 1). None while the driver is detached.
    struct Target {
        com::ComPtr<drivers::IK4Serial90> serial;
        bool byteMode = false;
    };
    using TargetOf = std::function<std::optional<Target>()>;
    using LogError = std::function<void(const std::exception& error, const QString& where)>;

    TServerSerialBridge(TargetOf target, LogError logError, QObject* parent = nullptr);

    // Bytes the port read: appended to the waiting block (dropped while detached), and a
    // delivery posted unless one is posted already.
    void Arrive(const QByteArray& bytes);
    // Serving stopped: what waits is dropped.
    void Drop();
    // Hands the driver what waits, now (what the posted delivery does).
    void Deliver();

    // What waits for delivery.
    const QByteArray& Pending() const { return pending_; }

private:
    void deliverPiece(drivers::IK4Serial90& serial, bool byteMode, const QByteArray& piece);

    TargetOf target_;
    LogError logError_;
    QByteArray pending_;
    bool posted_ = false;
    bool delivering_ = false;
};

} // namespace kivo::server
