#pragma once

// How the line settings of a receiver's serial port map onto a real port.

#include "platform/serial/line_settings.h"

#include <QSerialPort>
#include <QString>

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
};

struct PortConfigResult {
    std::optional<PortConfig> config;
    QString error;
};

PortConfigResult toPortConfig(const LineSettings& s);

// The baud rate that ordinal `ordinal` stands for; 0 for an unknown ordinal.
qint32 baudRateOf(std::uint8_t ordinal);

// The device of a port: a port number N (1, 2, ...) is the N-th serial device of the machine,
// "/dev/ttyS<N-1>"; a text that is a path ("/dev/pts/5", "/dev/ttyUSB0") is used as it is;
// "COM3" is port 3. Empty for anything else (port 0, negative numbers, other texts).
QString devicePathForPort(int portNumber);
QString devicePathForPort(const QString& port);

} // namespace kivo::serial
