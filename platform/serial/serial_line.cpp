#include "platform/serial/serial_line.h"

#include "platform/registry/registry.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <array>

namespace kivo::serial {

namespace {

std::optional<QSerialPort::DataBits> dataBitsOf(std::uint8_t ordinal)
{
    switch (ordinal) {
    case 1: return QSerialPort::Data5;
    case 2: return QSerialPort::Data6;
    case 3: return QSerialPort::Data7;
    case 4: return QSerialPort::Data8;
    default: return std::nullopt;
    }
}

std::optional<QSerialPort::Parity> parityOf(std::uint8_t ordinal)
{
    switch (ordinal) {
    case 0: return QSerialPort::NoParity;
    case 1: return QSerialPort::OddParity;
    case 2: return QSerialPort::EvenParity;
    case 3: return QSerialPort::MarkParity;
    case 4: return QSerialPort::SpaceParity;
    default: return std::nullopt;
    }
}

// One and a half stop bits: no Linux port has them.
QString stopBitsError(std::uint8_t ordinal)
{
    return QStringLiteral("stop bits ordinal %1 is not supported").arg(ordinal);
}

} // namespace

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
    const auto bits = dataBitsOf(s.dataBits);
    if (!bits)
        return {std::nullopt, QStringLiteral("data bits ordinal %1 is not supported").arg(s.dataBits)};
    c.dataBits = *bits;
    switch (s.stopBits) {
    case 0: c.stopBits = QSerialPort::OneStop; break;
    case 2: c.stopBits = QSerialPort::TwoStop; break;
    default: return {std::nullopt, stopBitsError(s.stopBits)};
    }
    const auto parity = parityOf(s.parity);
    if (!parity)
        return {std::nullopt, QStringLiteral("parity ordinal %1 is not supported").arg(s.parity)};
    c.parity = *parity;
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

PortConfigResult toAlternatePortConfig(const LineSettings& s, const AlternateOverrides& overrides)
{
    // The alternate port's own settings, which the ordinals it does not know leave in place.
    PortConfig c;
    c.flowControl = QSerialPort::HardwareControl;
    c.dtr = false;
    if (s.baud <= 12)
        c.baudRate = baudRateOf(s.baud);
    if (const auto bits = dataBitsOf(s.dataBits))
        c.dataBits = *bits;
    switch (s.stopBits) {
    case 0: c.stopBits = QSerialPort::OneStop; break;
    case 1: return {std::nullopt, stopBitsError(s.stopBits)};
    case 2: c.stopBits = QSerialPort::TwoStop; break;
    default: break;
    }
    if (const auto parity = parityOf(s.parity))
        c.parity = *parity;

    // The flow-control ordinal means what it means in the table (and on the primary port):
    // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 DTR/DSR.
    const bool handshakeLines = s.flowControl >= 1 && s.flowControl <= 3;
    switch (s.flowControl) {
    case 0:
        c.flowControl = QSerialPort::NoFlowControl;
        c.dtr = s.dtrControl == 1;
        c.rts = s.rtsControl == 1;
        break;
    case 1:
        c.flowControl = QSerialPort::SoftwareControl;
        break;
    case 2:
        c.flowControl = QSerialPort::HardwareControl;
        break;
    case 3:
        // No Linux port watches DSR: DTR stays raised for the receiver, without flow control.
        c.flowControl = QSerialPort::NoFlowControl;
        c.approximations << QStringLiteral("DTR/DSR flow control (DTR stays raised, DSR is not watched)");
        break;
    default:
        break;
    }
    if (handshakeLines) {
        // DTR and RTS from their ordinals: 0 disabled, 1 enabled, 2 handshake (raised while
        // open), RTS 3 toggle (low until a write).
        c.dtr = s.flowControl == 3 || s.dtrControl == 1 || s.dtrControl == 2;
        c.rts = s.rtsControl == 1 || s.rtsControl == 2;
    }
    const bool hardware = s.flowControl == 2;
    bool dtrHandshake = (s.flowControl == 1 || s.flowControl == 2) && s.dtrControl == 2;

    if (overrides.flow)
        c.flowControl = *overrides.flow;
    if (overrides.dtr) {
        c.dtr = overrides.dtr;
        dtrHandshake = false;
    }
    if (overrides.rts)
        c.rts = overrides.rts;
    if (!overrides.approximation.isEmpty())
        c.approximations << overrides.approximation;
    if (dtrHandshake)
        c.approximations << QStringLiteral("DTR handshake (DTR stays raised)");
    // The handshake owns RTS; a line asked to stay low or to toggle cannot be.
    if (hardware && c.flowControl == QSerialPort::HardwareControl && (s.rtsControl == 0 || s.rtsControl == 3))
        c.approximations << QStringLiteral("RTS %1 with hardware flow control (the handshake drives RTS)")
                                .arg(s.rtsControl == 0 ? QStringLiteral("disabled") : QStringLiteral("toggle"));
    if (c.flowControl == QSerialPort::HardwareControl)
        c.rts.reset();
    return {c, QString()};
}

// ---- Port numbers ---------------------------------------------------------------------------

namespace {

QString portValueName(int portNumber)
{
    return QStringLiteral("COM%1").arg(portNumber);
}

} // namespace

QString devicePathForPort(int portNumber)
{
    if (portNumber < 1)
        return QString();
    const registry::Registry& reg = registry::Registry::currentUser();
    if (const auto key = reg.openKeyReadOnly(registry::KeyPath(QString::fromLatin1(kSerialPortsKey)))) {
        const QString name = portValueName(portNumber);
        if (key->valueType(name) == registry::ValueType::String) {
            const QString device = key->readString(name).trimmed();
            if (!device.isEmpty())
                return device;
        }
    }
    return defaultDevicePathForPort(portNumber, machineSerialPorts());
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

void setDevicePathForPort(int portNumber, const QString& device)
{
    if (portNumber < 1)
        return;
    auto key = registry::Registry::currentUser().openKey(registry::KeyPath(QString::fromLatin1(kSerialPortsKey)), true);
    if (!key)
        return;
    if (device.trimmed().isEmpty())
        key->deleteValue(portValueName(portNumber));
    else
        key->writeString(portValueName(portNumber), device.trimmed());
}

QString defaultDevicePathForPort(int portNumber, const QStringList& machinePorts)
{
    if (portNumber < 1)
        return QString();
    if (portNumber <= machinePorts.size())
        return machinePorts[portNumber - 1];
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

QStringList orderSerialPorts(QStringList devices)
{
    static const QRegularExpression kName(QStringLiteral("^(?:.*/)?tty(S|USB|ACM)?(\\D*)(\\d*)$"));
    struct Rank {
        int group;
        QString rest;
        int number;
    };
    const auto rank = [](const QString& device) {
        const QRegularExpressionMatch m = kName.match(device);
        if (!m.hasMatch())
            return Rank{3, device, 0};
        const QString kind = m.captured(1);
        const int group = kind == QLatin1String("S") ? 0 : kind == QLatin1String("USB") ? 1 : kind == QLatin1String("ACM") ? 2 : 3;
        return Rank{group, m.captured(2), m.captured(3).toInt()};
    };
    std::stable_sort(devices.begin(), devices.end(), [&](const QString& a, const QString& b) {
        const Rank ra = rank(a), rb = rank(b);
        if (ra.group != rb.group)
            return ra.group < rb.group;
        if (ra.rest != rb.rest)
            return ra.rest < rb.rest;
        if (ra.number != rb.number)
            return ra.number < rb.number;
        return a < b;
    });
    return devices;
}

QStringList machineSerialPorts()
{
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    return orderSerialPorts(devices);
}

} // namespace kivo::serial
