#include "shell/rxsetup/rx_setup_ports.h"

#include "platform/registry/registry.h"
#include "platform/serial/serial_line.h"

#include <QRegularExpression>

namespace kivo::rxsetup {

namespace {

QString portValueName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

} // namespace

QString TPortChoice::text() const
{
    return device.isEmpty() ? QString::number(number) : QStringLiteral("%1 (%2)").arg(number).arg(device);
}

TSerialPortChoices::TSerialPortChoices(QStringList machinePorts, QMap<int, QString> settings)
    : machinePorts_(std::move(machinePorts)), settings_(std::move(settings))
{
}

TSerialPortChoices TSerialPortChoices::current()
{
    QMap<int, QString> settings;
    const registry::KeyPath path(QString::fromLatin1(serial::kSerialPortsKey));
    if (const auto key = registry::Registry::currentUser().openKeyReadOnly(path)) {
        for (int n = 1; n <= kMaxPortNumber; ++n) {
            if (key->valueType(portValueName(n)) != registry::ValueType::String)
                continue;
            const QString device = key->readString(portValueName(n)).trimmed();
            if (!device.isEmpty())
                settings.insert(n, device);
        }
    }
    return TSerialPortChoices(serial::machineSerialPorts(), settings);
}

QString TSerialPortChoices::deviceOf(int number) const
{
    if (newSettings_.contains(number))
        return newSettings_.value(number);
    if (settings_.contains(number))
        return settings_.value(number);
    return serial::defaultDevicePathForPort(number, machinePorts_);
}

QList<TPortChoice> TSerialPortChoices::choices() const
{
    QList<TPortChoice> list;
    for (int n = 1; n <= kMaxPortNumber; ++n) {
        if (n <= machinePorts_.size() || settings_.contains(n) || newSettings_.contains(n))
            list.append({n, deviceOf(n)});
    }
    return list;
}

QString TSerialPortChoices::textOf(int number) const
{
    if (number < 1 || number > kMaxPortNumber)
        return QString::number(number);
    return TPortChoice{number, deviceOf(number)}.text();
}

std::optional<int> TSerialPortChoices::resolve(const QString& text, QString& error)
{
    const QString t = text.trimmed();
    static const QRegularExpression numbered(QStringLiteral(R"(^(?:COM)?(\d{1,9})(?:\s*\(.*\))?$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = numbered.match(t); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (n >= 1 && n <= kMaxPortNumber)
            return n;
        error = QStringLiteral("There is no serial port %1: the ports are numbered 1 to %2.").arg(m.captured(1)).arg(kMaxPortNumber);
        return std::nullopt;
    }
    if (t.startsWith(QLatin1String("/dev/")) && !t.contains(QLatin1String("/../"))) {
        for (int n = 1; n <= kMaxPortNumber; ++n) {
            if (deviceOf(n) == t && (n <= machinePorts_.size() || settings_.contains(n) || newSettings_.contains(n)))
                return n;
        }
        for (int n = machinePorts_.size() + 1; n <= kMaxPortNumber; ++n) {
            if (!settings_.contains(n) && !newSettings_.contains(n)) {
                newSettings_.insert(n, t);
                return n;
            }
        }
        error = QStringLiteral("No port number is free for \"%1\".").arg(t);
        return std::nullopt;
    }
    error = QStringLiteral("\"%1\" is not a serial port: choose one of the list, or type a port number or a device such as /dev/ttyUSB0.").arg(t);
    return std::nullopt;
}

void TSerialPortChoices::saveNewSettings() const
{
    for (auto it = newSettings_.begin(); it != newSettings_.end(); ++it) {
        serial::setDevicePathForPort(it.key(), it.value());
        if (!registry::Registry::currentUser().backend().lastWriteOk())
            throw registry::RegistryWriteError(QStringLiteral("The device of serial port %1 could not be kept").arg(it.key()));
    }
}

} // namespace kivo::rxsetup
