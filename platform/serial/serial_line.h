#pragma once

// The line settings with which a host opens a receiver's serial port: seven ordinals, one
// byte each, in the order the control table stores them, and how they map onto a real port.

#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <optional>

namespace kivo::serial {

// One byte each, in stored order.
struct LineSettings {
    std::uint8_t baud = 6;        // 0 110, 1 300, 2 600, 3 1200, 4 2400, 5 4800, 6 9600, 7 14400,
                                  // 8 19200, 9 38400, 10 56000, 11 57600, 12 115200, 13 128000, 14 256000
    std::uint8_t dataBits = 4;    // 0 four, 1 five, 2 six, 3 seven, 4 eight
    std::uint8_t stopBits = 0;    // 0 one, 1 one and a half, 2 two
    std::uint8_t parity = 0;      // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t dtrControl = 0;  // 0 disabled, 1 enabled, 2 handshake
    std::uint8_t flowControl = 0; // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 DTR/DSR
    std::uint8_t rtsControl = 0;  // 0 disabled, 1 enabled, 2 handshake, 3 toggle

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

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
