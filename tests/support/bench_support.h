#pragma once

// What the benchmark programs that drive a receiver share: a home of their own for the run,
// the suite's names for the settings, the run of the benchmarks, and the serial line of the
// emulated Drake R8B that their figures are set beside.

#include "tests/support/bench_process.h"

#include <QTemporaryDir>
#include <QtGlobal>

namespace kivo::bench {

// The R8B's line: 9600 baud, 8N1 (a start bit, eight data bits, a stop bit).
inline constexpr int kR8BBaud = 9600;
inline constexpr int kBitsPerCharacter = 10;

// The seconds `bytes` take on a line of `baud` baud, 8N1.
double WireSeconds(qint64 bytes, int baud = kR8BBaud);

// Never the user's settings: the programs, drivers and emulators of the build tree, and a home
// of its own for the run (removed with it). Made before the application object.
class TBenchHome {
public:
    TBenchHome();
    TBenchHome(const TBenchHome&) = delete;
    TBenchHome& operator=(const TBenchHome&) = delete;

private:
    QTemporaryDir home_;
};

// The organisation and application names the suite's settings are kept under.
void NameTheSuite();

} // namespace kivo::bench
