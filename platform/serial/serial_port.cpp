#include "platform/serial/serial_port.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <QPointer>

#include <poll.h>
#include <unistd.h>

namespace kivo::serial {

namespace {
constexpr int kCloseFlushMs = 1000;
// A byte written on its own is waited for at most this long, as the port's write time-out.
constexpr int kByteWriteMs = 1000;
}

SerialPort::SerialPort(QObject* parent)
    : QObject(parent)
    , port_(new QSerialPort(this))
{
    connect(port_, &QSerialPort::readyRead, this, &SerialPort::onReadyRead);
    connect(port_, &QSerialPort::errorOccurred, this, &SerialPort::onError);
    connect(port_, &QSerialPort::bytesWritten, this, &SerialPort::bytesWritten);
}

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open(int portNumber, const LineSettings& settings)
{
    return open(devicePathForPort(portNumber), settings);
}

bool SerialPort::open(const QString& device, const LineSettings& settings)
{
    const PortConfigResult cfg = toPortConfig(settings);
    if (!cfg.config) {
        close();
        path_ = devicePathForPort(device);
        error_ = cfg.error;
        warnings_.clear();
        return false;
    }
    return openWith(device, *cfg.config);
}

bool SerialPort::openWith(const QString& device, const PortConfig& c)
{
    close();
    error_.clear();
    warnings_.clear();
    pending_.clear();
    readWakeups_ = true;
    path_ = devicePathForPort(device);
    if (path_.isEmpty()) {
        error_ = QStringLiteral("no serial device for port \"%1\"").arg(device);
        return false;
    }
    // A device that is not there (unplugged, or an emulator's link that is gone) is said to be
    // missing: QSerialPort would take its lock first and might blame the lock instead.
    const QFileInfo info(path_);
    if (!info.exists()) {
        error_ = QStringLiteral("%1: the device is not there (%2)").arg(path_, qt_error_string(ENOENT));
        return false;
    }
    // QSerialPort takes a bare name as a name under /dev; hand it the canonical path so a
    // symbolic link made by an emulator or socat opens the device it names.
    port_->setPortName(info.canonicalFilePath());
    pseudoTerminal_ = info.canonicalFilePath().startsWith(QLatin1String("/dev/pts/"));
    applyingLines_ = true;
    const bool opened = port_->open(QIODevice::ReadWrite);
    applyingLines_ = false;
    if (!opened) {
        error_ = QStringLiteral("%1: %2").arg(path_, port_->errorString());
        return false;
    }
    if (!applyConfig(c)) {
        error_ = QStringLiteral("%1: %2").arg(path_, port_->errorString());
        port_->close();
        return false;
    }
    return true;
}

bool SerialPort::reconfigure(const PortConfig& c)
{
    if (!port_->isOpen()) {
        error_ = QStringLiteral("the port is not open");
        return false;
    }
    warnings_.clear();
    if (!applyConfig(c)) {
        error_ = QStringLiteral("%1: %2").arg(path_, port_->errorString());
        return false;
    }
    return true;
}

bool SerialPort::applyConfig(const PortConfig& c)
{
    applyingLines_ = true;
    for (const QString& a : c.approximations)
        warnings_ << QStringLiteral("Not available here: %1").arg(a);
    bool ok = port_->setBaudRate(c.baudRate) && port_->setStopBits(c.stopBits);
    // A pseudo-terminal (an emulator, a virtual serial pair to another program) carries eight
    // bits without parity or flow control and may refuse the rest; what it carries is the same
    // characters.
    const auto frame = [&](bool applied, const char* what) {
        if (applied || !ok || !pseudoTerminal_)
            return applied;
        warnings_ << QStringLiteral("%1: %2").arg(QLatin1String(what), port_->errorString());
        port_->clearError();
        return true;
    };
    ok = ok && frame(port_->setFlowControl(c.flowControl), "Flow control");
    ok = ok && frame(port_->setDataBits(c.dataBits), "Data bits");
    ok = ok && frame(port_->setParity(c.parity), "Parity");
    if (!ok) {
        applyingLines_ = false;
        return false;
    }
    // Modem lines: a pseudo-terminal has none and the ioctls fail; that is no reason to refuse
    // the port.
    if (c.dtr && !port_->setDataTerminalReady(*c.dtr)) {
        warnings_ << QStringLiteral("DTR: %1").arg(port_->errorString());
        port_->clearError();
    }
    if (c.rts && !port_->setRequestToSend(*c.rts)) {
        warnings_ << QStringLiteral("RTS: %1").arg(port_->errorString());
        port_->clearError();
    }
    applyingLines_ = false;
    return true;
}

void SerialPort::close()
{
    if (!port_->isOpen())
        return;
    // What was written last (a driver's closing commands) leaves before the port closes; a
    // receiver that no longer reads holds the close up for a second at most.
    flush(kCloseFlushMs);
    port_->close();
    pending_.clear();
}

bool SerialPort::isOpen() const
{
    return port_->isOpen();
}

bool SerialPort::write(const QByteArray& bytes)
{
    if (!port_->isOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    if (!byteByByte_) {
        // While nothing waits in the port's own buffer the bytes go to the device directly:
        // through the port, every write switches its write notifier on and off, and each switch
        // wakes the thread once more. What the device cannot take yet goes through the port.
        qsizetype done = 0;
        if (port_->bytesToWrite() == 0) {
            ssize_t n;
            do
                n = ::write(static_cast<int>(port_->handle()), bytes.constData(), static_cast<size_t>(bytes.size()));
            while (n < 0 && errno == EINTR);
            if (n > 0) {
                done = n;
                emit bytesWritten(n);
            }
        }
        const qsizetype rest = bytes.size() - done;
        return rest == 0 || port_->write(bytes.constData() + done, rest) == rest;
    }
    for (const char byte : bytes) {
        if (port_->write(&byte, 1) != 1 || !flush(kByteWriteMs))
            return false;
    }
    return true;
}

void SerialPort::purge()
{
    pending_.clear();
    if (port_->isOpen())
        port_->clear(QSerialPort::AllDirections);
}

bool SerialPort::flush(int ms)
{
    if (!port_->isOpen())
        return false;
    while (port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(ms))
            return false;
    }
    return true;
}

void SerialPort::setReadWakeups(bool on)
{
    readWakeups_ = on;
    applyReadWakeups();
}

void SerialPort::applyReadWakeups()
{
    if (!port_->isOpen())
        return;
    // The port reads through a notifier of its own; without one (another version of the port)
    // it keeps waking, which costs wake-ups and loses nothing.
    for (QSocketNotifier* n : port_->findChildren<QSocketNotifier*>()) {
        if (n->type() == QSocketNotifier::Read && n->isEnabled() != readWakeups_)
            n->setEnabled(readWakeups_);
    }
}

void SerialPort::readWaiting()
{
    if (!port_->isOpen())
        return;
    if (port_->bytesAvailable() > 0) {
        pending_ += port_->readAll();
        applyReadWakeups();
    }
    const int fd = static_cast<int>(port_->handle());
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (pending_.isEmpty())
                pending_ = QByteArray(buffer, n); // the usual case: one block between deliveries
            else
                pending_.append(buffer, n);
            // A short read took all there was.
            if (n < static_cast<ssize_t>(sizeof buffer))
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A terminal read without waiting finds nothing as an empty read (or EAGAIN); a hung-up
        // device reads empty too, or fails: the port's own reading reports that.
        bool trouble = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        if (n == 0) {
            pollfd p {fd, POLLIN, 0};
            trouble = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        }
        if (trouble)
            setReadWakeups(true);
        break;
    }
    deliverPending();
}

void SerialPort::onReadyRead()
{
    pending_ += port_->readAll();
    // Reading through the port turned its notifier on again.
    if (!readWakeups_)
        applyReadWakeups();
    deliverPending();
}

void SerialPort::deliverPending()
{
    // A delivery is under way further up the stack (its receiver is handling messages): it
    // takes these bytes along when it returns.
    if (delivering_)
        return;
    const QPointer<SerialPort> alive(this);
    delivering_ = true;
    while (!pending_.isEmpty()) {
        QByteArray block;
        block.swap(pending_);
        emit received(block);
        if (!alive)
            return;
        // The port does not announce again what arrived while its announcement was handled.
        if (port_->isOpen() && port_->bytesAvailable() > 0) {
            pending_ += port_->readAll();
            if (!readWakeups_)
                applyReadWakeups();
        }
    }
    delivering_ = false;
}

bool SerialPort::deviceGone() const
{
    if (!QFileInfo::exists(port_->portName()))
        return true;
    if (!port_->isOpen())
        return false;
    pollfd p {static_cast<int>(port_->handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void SerialPort::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || applyingLines_)
        return;
    // A refused modem-line or break ioctl leaves the port usable.
    if (error == QSerialPort::UnsupportedOperationError || error == QSerialPort::TimeoutError) {
        port_->clearError();
        return;
    }
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError
        || error == QSerialPort::WriteError || error == QSerialPort::PermissionError) {
        // A device that went away (unplugged, its far end closed) reads as an end of file or a
        // hang-up; the port's own text is then whatever the system said last, often about
        // something else.
        const QString text = error == QSerialPort::ResourceError || deviceGone()
            ? QStringLiteral("%1: the device is gone (unplugged, switched off or closed at its far end)").arg(path_)
            : port_->errorString();
        port_->clearError();
        if (port_->isOpen())
            port_->close();
        emit failed(text);
    }
}

} // namespace kivo::serial

#include "moc_serial_port.cpp"
