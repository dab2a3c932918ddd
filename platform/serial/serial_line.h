#pragma once

// How the line settings of a receiver's serial port map onto a real port, and which device a
// port number stands for.

#include "platform/serial/line_settings.h"

#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kivo::serial {

// The port settings that the ordinals stand for, or an error text for an ordinal that is out
// of range or that no Linux port can do (four data bits, one and a half stop bits, DTR/DSR
// flow control).
struct PortConfig {
    qint32 baudRate = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
    // The modem lines to assert after opening; nullopt = leave the line to the flow control.
    std::optional<bool> dtr;
    std::optional<bool> rts;
    // What the settings ask that a Linux port does only approximately (a DTR handshake, DSR
    // flow control, an RTS that toggles); the port opens with the nearest setting.
    QStringList approximations;

    friend bool operator==(const PortConfig&, const PortConfig&) = default;
};

struct PortConfigResult {
    std::optional<PortConfig> config;
    QString error;
};

// The ordinals as the receiver's table means them (the primary port's own settings).
PortConfigResult toPortConfig(const LineSettings& s);

// What a receiver needs of the alternate port beyond the ordinals, as its driver states it
// (receiver/serial_needs.h): a flow control, DTR and RTS levels that replace what the
// ordinals give, and what of it a Linux port can only come near (empty when nothing).
struct AlternateOverrides {
    std::optional<QSerialPort::FlowControl> flow;
    std::optional<bool> dtr;
    std::optional<bool> rts;
    QString approximation;

    friend bool operator==(const AlternateOverrides&, const AlternateOverrides&) = default;
};

// The ordinals as the alternate port reads them. It starts from its own settings (9600 baud,
// 8N1, CTS output flow, DTR off, RTS handshake) and takes: baud ordinals 0..12 (others keep
// 9600), data bits 1..4 (0 keeps eight), stop bits, parity; flow control as the table means
// it, the same as the primary port: 0 none (DTR and RTS raised when their ordinal is 1), 1
// XON/XOFF, 2 RTS/CTS, 3 DTR/DSR (no Linux port has it: DTR raised, no flow control), DTR and
// RTS from their ordinals with 1..3. Then the receiver's `overrides` (a DTR level of its own
// ends a DTR handshake the ordinals ask).
PortConfigResult toAlternatePortConfig(const LineSettings& s, const AlternateOverrides& overrides = {});

// The baud rate that ordinal `ordinal` stands for; 0 for an unknown ordinal.
qint32 baudRateOf(std::uint8_t ordinal);

// ---- Port numbers ------------------------------------------------------------------------

// Where the device of each port number is kept: the text value "COM<n>" of this key.
inline constexpr char kSerialPortsKey[] = "Software\\Halvex\\Kivo4\\Config\\Serial Ports";

// The device of port number N (1, 2, ...): the setting "COM<N>" when there is one, else the
// N-th serial device of this machine (machineSerialPorts()), else "/dev/ttyS<N-1>". Empty
// for port 0 and negative numbers.
QString devicePathForPort(int portNumber);
// The same for a text: a path ("/dev/pts/5", "/dev/ttyUSB0") is used as it is; "COM3" and
// "3" are port 3. Empty for anything else.
QString devicePathForPort(const QString& port);
// Keeps `device` as the device of port `portNumber`; an empty text removes the setting.
// Raises RegistryWriteError when the settings cannot be written.
void setDevicePathForPort(int portNumber, const QString& device);

// The default device of port N among `machinePorts` (in machineSerialPorts() order): the N-th
// of them, else "/dev/ttyS<N-1>".
QString defaultDevicePathForPort(int portNumber, const QStringList& machinePorts);
// The serial devices of this machine: built-in ports (ttyS), then USB adapters (ttyUSB) and
// modems (ttyACM), then any others, each group by number ("/dev/ttyS0", "/dev/ttyUSB0", ...).
QStringList machineSerialPorts();
// `devices` in that order.
QStringList orderSerialPorts(QStringList devices);

} // namespace kivo::serial
