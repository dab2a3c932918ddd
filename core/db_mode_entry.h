#pragma once

// One of the 20 mode entries of a database definition: the database's own name for a mode and
// the generic mode code (0 None, 1 AM, 2 AM sync, 3 AM sync upper, 4 AM sync lower, 5 USB,
// 6 LSB, 7 ISB, 8 Data, 9 Fax, 10 CW, 11 FM, 12 wide FM) that the radio is tuned with.
// Names in use are packed from the first entry; several names may carry the same code.

#include <QString>

#include <array>
#include <cstdint>

struct TDBModeEntry {
    // In the definition file: a short string of 20 characters, then the code byte (22 bytes).
    static constexpr int kNameCapacity = 20;
    static constexpr int kSize = 22;

    QString Name;
    std::uint8_t ModeCode = 0;
};

constexpr int kDBModeCount = 20;
using TDBModeList = std::array<TDBModeEntry, kDBModeCount>;
