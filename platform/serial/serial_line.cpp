#include "platform/serial/serial_line.h"

#include <array>

namespace kivo::serial {

qint32 baudRateOf(std::uint8_t ordinal)
{
    static constexpr std::array<qint32, 15> kRates = {110, 300, 600, 1200, 2400, 4800, 9600, 14400,
                                                      19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return ordinal < kRates.size() ? kRates[ordinal] : 0;
}

PortConfigResult toPortConfig(const LineSettings& s)
{
    PortConfig c;
    c.baudRate = baudRateOf(s.baud);
    if (c.baudRate == 0)
        return {std::nullopt, QStringLiteral("unknown baud rate ordinal %1").arg(s.baud)};

    switch (s.dataBits) {
    case 1: c.dataBits = QSerialPort::Data5; break;
    case 2: c.dataBits = QSerialPort::Data6; break;
    case 3: c.dataBits = QSerialPort::Data7; break;
    case 4: c.dataBits = QSerialPort::Data8; break;
    default: return {std::nullopt, QStringLiteral("data bits ordinal %1 is not supported").arg(s.dataBits)};
    }
    switch (s.stopBits) {
    case 0: c.stopBits = QSerialPort::OneStop; break;
    case 2: c.stopBits = QSerialPort::TwoStop; break;
    default: return {std::nullopt, QStringLiteral("stop bits ordinal %1 is not supported").arg(s.stopBits)};
    }
    switch (s.parity) {
    case 0: c.parity = QSerialPort::NoParity; break;
    case 1: c.parity = QSerialPort::OddParity; break;
    case 2: c.parity = QSerialPort::EvenParity; break;
    case 3: c.parity = QSerialPort::MarkParity; break;
    case 4: c.parity = QSerialPort::SpaceParity; break;
    default: return {std::nullopt, QStringLiteral("parity ordinal %1 is not supported").arg(s.parity)};
    }
    switch (s.flowControl) {
    case 0: c.flowControl = QSerialPort::NoFlowControl; break;
    case 1: c.flowControl = QSerialPort::SoftwareControl; break;
    case 2: c.flowControl = QSerialPort::HardwareControl; break;
    default: return {std::nullopt, QStringLiteral("flow control ordinal %1 is not supported").arg(s.flowControl)};
    }
    // DTR: disabled = low, enabled = high, handshake = asserted while the port is open (Linux
    // has no DTR handshake of its own).
    switch (s.dtrControl) {
    case 0: c.dtr = false; break;
    case 1:
    case 2: c.dtr = true; break;
    default: return {std::nullopt, QStringLiteral("DTR control ordinal %1 is not supported").arg(s.dtrControl)};
    }
    // RTS: with RTS/CTS flow control the line belongs to the handshake; otherwise disabled =
    // low, enabled = high, handshake = asserted (ready to receive), toggle = low until a write.
    switch (s.rtsControl) {
    case 0: c.rts = false; break;
    case 1:
    case 2: c.rts = true; break;
    case 3: c.rts = false; break;
    default: return {std::nullopt, QStringLiteral("RTS control ordinal %1 is not supported").arg(s.rtsControl)};
    }
    if (c.flowControl == QSerialPort::HardwareControl)
        c.rts.reset();
    return {c, QString()};
}

QString devicePathForPort(int portNumber)
{
    if (portNumber < 1)
        return QString();
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

QString devicePathForPort(const QString& port)
{
    const QString text = port.trimmed();
    if (text.startsWith(u'/'))
        return text;
    QString digits = text;
    if (digits.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        digits = digits.mid(3);
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? devicePathForPort(n) : QString();
}

} // namespace kivo::serial
