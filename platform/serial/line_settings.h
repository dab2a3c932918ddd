#pragma once

// The line settings with which a host opens a receiver's serial port: seven ordinals, one
// byte each, in the order the control table stores them. Records hold them without knowing
// about serial ports; serial_line.h maps them onto a real port.

#include <cstdint>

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

} // namespace kivo::serial
