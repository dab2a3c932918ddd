/*
 * Maps serial port numbers 1 to kMaxPortNumber to devices for the wizard and turns typed port text
 * back into numbers. current() reads each "COM<n>" string value under the serial ports key of the
 * current user, and deviceOf() then looks first at numbers resolve() has handed out, then at those
 * settings, then at the serial layer's default for the number. resolve() can record a typed device
 * or link under a free number in newSettings_ without writing anything, so saveNewSettings() must
 * follow it for those numbers to last beyond this object.
 */
#include "shell/rxsetup/rx_setup_ports.h"

#include "platform/registry/registry.h"
#include "platform/serial/serial_line.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kivo::rxsetup {

namespace {

// portValueName(3) gives "COM3", the value name for both the type check and the read in current().
QString portValueName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

// A typed path with "~/" for the home folder, made absolute.
QString absoluteLink(const QString& typed)
{
    QString path = typed;
    // Only "~" alone or "~/…" is expanded; "~user/x" stays as typed and is then taken relative to
    // the current folder.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // Not canonical: a link keeps its own path here, which is what resolve() stores so the port
    // follows the link.
    return QFileInfo(path).absoluteFilePath();
}

// The device a typed path stands for: the path itself under /dev, or the device a symbolic
// link (or a chain of them) ends at; empty for anything else.
QString linkedDevice(const QString& typed)
{
    // A /dev path is returned as typed, without checking that it exists.
    if (typed.startsWith(QLatin1String("/dev/")))
        return typed;
    // A bare name such as "ttyUSB0" or a relative path is never treated as a device.
    if (!typed.startsWith(u'/') && !typed.startsWith(u'~'))
        return QString();
    const QFileInfo link(absoluteLink(typed));
    if (!link.isSymLink())
        return QString();
    // The canonical path need not lie under /dev; resolve() checks that itself.
    return link.canonicalFilePath(); // empty when the link leads nowhere
}

} // namespace

QString TPortChoice::text() const
{
    // {2, "/dev/ttyUSB0"} gives "2 (/dev/ttyUSB0)"; an empty device gives just "2".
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
    // Without the key there are no settings, and every number falls back to the machine's devices.
    if (const auto key = registry::Registry::currentUser().openKeyReadOnly(path)) {
        for (int n = 1; n <= kMaxPortNumber; ++n) {
            if (key->valueType(portValueName(n)) != registry::ValueType::String)
                continue;
            const QString device = key->readString(portValueName(n)).trimmed();
            // A blank or whitespace-only value is dropped, so it does not hide the default device
            // for that number.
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
        // With two machine devices and a setting for 5, the list is ports 1, 2 and 5.
        if (n <= machinePorts_.size() || settings_.contains(n) || newSettings_.contains(n))
            list.append({n, deviceOf(n)});
    }
    return list;
}

QString TSerialPortChoices::textOf(int number) const
{
    // Out-of-range numbers are shown bare, without asking the serial layer for a device.
    if (number < 1 || number > kMaxPortNumber)
        return QString::number(number);
    return TPortChoice{number, deviceOf(number)}.text();
}

std::optional<int> TSerialPortChoices::resolve(const QString& text, QString& error)
{
    const QString t = text.trimmed();
    // At most nine digits keep toInt() within int range; "com3 (/dev/ttyS2)" gives 3, and anything
    // may stand in the parentheses.
    static const QRegularExpression numbered(QStringLiteral(R"(^(?:COM)?(\d{1,9})(?:\s*\(.*\))?$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = numbered.match(t); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        // "0" or "40" matches the pattern but falls outside the range and is refused with the
        // error below.
        if (n >= 1 && n <= kMaxPortNumber)
            return n;
        error = QStringLiteral("There is no serial port %1: the ports are numbered 1 to %2.").arg(m.captured(1)).arg(kMaxPortNumber);
        return std::nullopt;
    }
    // A symbolic link to a serial device (an emulator's "--link ~/r8-port", a udev name) is
    // judged by the device it names, and kept as the link: the port follows the link when its
    // device changes.
    const QString device = linkedDevice(t);
    if (device.startsWith(QLatin1String("/dev/")) && !device.contains(QLatin1String("/../"))) {
        // A device under /dev as typed; a link by its absolute path.
        const QString kept = t.startsWith(QLatin1String("/dev/")) ? t : absoluteLink(t);
        // Reuses only a number that choices() lists; typing the same path twice gives the same
        // number and adds nothing new.
        for (int n = 1; n <= kMaxPortNumber; ++n) {
            if (deviceOf(n) == kept && (n <= machinePorts_.size() || settings_.contains(n) || newSettings_.contains(n)))
                return n;
        }
        // Numbers held by the machine's devices are skipped; the number is recorded at once, so
        // the next call sees it as taken.
        for (int n = machinePorts_.size() + 1; n <= kMaxPortNumber; ++n) {
            if (!settings_.contains(n) && !newSettings_.contains(n)) {
                newSettings_.insert(n, kept);
                return n;
            }
        }
        error = QStringLiteral("No port number is free for \"%1\".").arg(t);
        return std::nullopt;
    }
    // The link exists but its target is missing or lies outside /dev, so the message names the
    // target instead of the generic refusal.
    if ((t.startsWith(u'/') || t.startsWith(u'~')) && QFileInfo(absoluteLink(t)).isSymLink()) {
        error = QStringLiteral("\"%1\" is a link to no serial device (%2): start what makes the device, or type the device itself.")
                    .arg(t, device.isEmpty() ? QStringLiteral("it leads nowhere") : device);
        return std::nullopt;
    }
    error = QStringLiteral("\"%1\" is not a serial port: choose one of the list, or type a port number, a device such as /dev/ttyUSB0 or a link to one.").arg(t);
    return std::nullopt;
}

void TSerialPortChoices::saveNewSettings() const
{
    for (auto it = newSettings_.begin(); it != newSettings_.end(); ++it) {
        serial::setDevicePathForPort(it.key(), it.value());
        // Entries are written in order of number; the first failed write throws, and entries
        // already written stay written.
        if (!registry::Registry::currentUser().backend().lastWriteOk())
            throw registry::RegistryWriteError(QStringLiteral("The device of serial port %1 could not be kept").arg(it.key()));
    }
}

} // namespace kivo::rxsetup
