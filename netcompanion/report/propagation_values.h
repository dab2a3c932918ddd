#pragma once

// The three space-weather values the companion holds and hands to the main program: the solar
// flux, its 90-day mean and the planetary K index. All three are 0 before any report was
// read; a value the report did not give is -999 (kivo::bus's "unknown", never a made-up 0 or
// 100).

namespace kivo::net {

// A value the report did not give.
inline constexpr int kUnknownValue = -999;

struct TPropValues {
    int Flux = 0;
    int AverageFlux = 0;
    int KIndex = 0;

    friend bool operator==(const TPropValues&, const TPropValues&) = default;
};

} // namespace kivo::net
