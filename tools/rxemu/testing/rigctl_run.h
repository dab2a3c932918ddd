#pragma once

// Hamlib's rigctl driving a receiver emulator, as an independent check of the bytes a driver
// writes: the emulator records every byte that rigctl writes to its terminal.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kivo::rxemu::testing {

struct RigctlRun {
    bool installed = false; // rigctl (libhamlib-utils) is there
    bool started = false;   // it started
    bool ran = false;       // it started and ended within the time
    bool crashed = false;   // it did not end by itself in time, crashed or aborted: Hamlib cannot
                            // drive the model here
    QString output;         // what it printed
    QByteArray written;     // every byte it wrote to the emulator
};

// Why rigctl's run cannot be compared with this system's bytes or values: empty when it ran to
// its end. Not installed (libhamlib-utils belongs to the build's packages), not started, not
// ended or crashed are each a failure of the check, never a reason to skip it.
QString rigctlFailure(const RigctlRun& run);

// Whether the run ended in the one known abort of Hamlib 4.5: its Drake backend clears 64 bytes
// of a 16-byte reply buffer at its first set command, and the C library stops the program.
bool knownDrakeAbort(const RigctlRun& run);

// What rigctl answered to its "get" commands, one line each (a mode answer is two lines: the
// mode and the passband), without its blank lines.
QStringList rigctlAnswers(const RigctlRun& run);

// rigctl's path; empty when Hamlib's tools are not installed.
QString rigctlProgram();

// Starts `emulator` with `emulatorArgs` (and --record), runs
// `rigctl -m <hamlibModel> -r <terminal> -s <baud> <commands...>` on its terminal, and ends
// both. Before it ends the emulator it gives it up to two seconds to read `expectedBytes`
// bytes (0: no wait).
RigctlRun runRigctl(const QString& emulator, const QStringList& emulatorArgs, int hamlibModel, int baud,
                    const QStringList& commands, qsizetype expectedBytes = 0);

} // namespace kivo::rxemu::testing
