#include "platform/serial/serial_port.h"

#include <QFileInfo>

namespace kivo::serial {

namespace {
constexpr int kCloseFlushMs = 1000;
}

SerialPort::SerialPort(QObject* parent)
    : QObject(parent)
    , port_(new QSerialPort(this))
{
    connect(port_, &QSerialPort::readyRead, this, &SerialPort::onReadyRead);
    connect(port_, &QSerialPort::errorOccurred, this, &SerialPort::onError);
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
    close();
    error_.clear();
    warnings_.clear();
    path_ = devicePathForPort(device);
    if (path_.isEmpty()) {
        error_ = QStringLiteral("no serial device for port \"%1\"").arg(device);
        return false;
    }
    const PortConfigResult cfg = toPortConfig(settings);
    if (!cfg.config) {
        error_ = cfg.error;
        return false;
    }
    // QSerialPort takes a bare name as a name under /dev; hand it the canonical path so a
    // symbolic link made by an emulator or socat opens the device it names.
    const QFileInfo info(path_);
    if (!info.exists()) {
        error_ = QStringLiteral("%1: no such device").arg(path_);
        return false;
    }
    port_->setPortName(info.canonicalFilePath());
    applyingLines_ = true;
    const bool opened = port_->open(QIODevice::ReadWrite);
    if (!opened) {
        applyingLines_ = false;
        error_ = QStringLiteral("%1: %2").arg(path_, port_->errorString());
        return false;
    }
    const PortConfig& c = *cfg.config;
    bool ok = port_->setBaudRate(c.baudRate) && port_->setStopBits(c.stopBits) && port_->setFlowControl(c.flowControl);
    // A pseudo-terminal (an emulator, a virtual serial pair to another program) carries eight
    // bits without parity and refuses the rest; what it carries is the same characters.
    const bool pseudoTerminal = info.canonicalFilePath().startsWith(QLatin1String("/dev/pts/"));
    const auto frame = [&](bool applied, const char* what) {
        if (applied || !ok || !pseudoTerminal)
            return applied;
        warnings_ << QStringLiteral("%1: %2").arg(QLatin1String(what), port_->errorString());
        port_->clearError();
        return true;
    };
    ok = ok && frame(port_->setDataBits(c.dataBits), "Data bits");
    ok = ok && frame(port_->setParity(c.parity), "Parity");
    if (!ok) {
        error_ = QStringLiteral("%1: %2").arg(path_, port_->errorString());
        applyingLines_ = false;
        port_->close();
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
    return port_->write(bytes) == bytes.size();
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

void SerialPort::onReadyRead()
{
    const QByteArray bytes = port_->readAll();
    if (!bytes.isEmpty())
        emit received(bytes);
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
        const QString text = port_->errorString();
        port_->clearError();
        if (port_->isOpen())
            port_->close();
        emit failed(text);
    }
}

} // namespace kivo::serial
