#pragma once

// The serial ports the set-up wizard offers for a receiver. A receiver keeps a port number
// (1 to 32); the serial layer turns the number into a device of this computer: the setting
// "COM<n>" under Config\Serial Ports when there is one, else the n-th serial device the computer
// has (platform/serial/serial_line.h). The wizard offers each number with the device it stands
// for, and takes a device typed by the user (a USB adapter, a pseudo-terminal) by giving it a
// number of its own, kept as that number's setting when the receivers are saved.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo::rxsetup {

// The highest port number a receiver can have.
inline constexpr int kMaxPortNumber = 32;

struct TPortChoice {
    int number = 0;
    QString device;
    // The text of the port column: "2 (/dev/ttyUSB0)".
    QString text() const;

    friend bool operator==(const TPortChoice&, const TPortChoice&) = default;
};

class TSerialPortChoices {
public:
    // `machinePorts`: the computer's serial devices in the serial layer's order;
    // `settings`: the devices kept for port numbers ("COM<n>").
    TSerialPortChoices(QStringList machinePorts, QMap<int, QString> settings);
    // The computer's devices and the settings as they are now.
    static TSerialPortChoices current();

    // The device port `number` stands for.
    QString deviceOf(int number) const;
    // The port numbers that stand for a device of this computer or for a device kept in the
    // settings, in order of number.
    QList<TPortChoice> choices() const;
    // The port column's text for port `number`.
    QString textOf(int number) const;

    // The port number of a port column's text: "3", "COM3", "3 (/dev/ttyS2)" are port 3; a
    // device path ("/dev/pts/4"), or a symbolic link to one ("~/r8-port", kept as the link's
    // absolute path), is the port that already stands for it, else the lowest
    // number that stands for no device of this computer and has no setting, which is then
    // kept for it (newSettings()). Nothing, with `error` saying why, for any other text or
    // when every number is taken.
    std::optional<int> resolve(const QString& text, QString& error);
    // The devices that resolve() gave numbers to, to be kept in the settings.
    const QMap<int, QString>& newSettings() const { return newSettings_; }
    // Keeps newSettings() in the settings (RegistryWriteError when they cannot be written).
    void saveNewSettings() const;

private:
    QStringList machinePorts_;
    QMap<int, QString> settings_;
    QMap<int, QString> newSettings_;
};

} // namespace kivo::rxsetup
