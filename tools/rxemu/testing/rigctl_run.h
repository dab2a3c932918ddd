#pragma once

// Hamlib's rigctl driving an emulator, as an independent check of the bytes a driver writes:
// the emulator records every byte that rigctl writes to its terminal.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kivo::rxemu::testing {

struct RigctlRun {
    bool installed = false; // rigctl (libhamlib-utils) is there
    bool ran = false;       // it started and ended
    bool crashed = false;   // it aborted: Hamlib cannot drive the model here
    QString output;         // what it printed
    QByteArray written;     // every byte it wrote to the emulator
};

// Starts `emulator` with `emulatorArgs` (and --record), runs rigctl with the Hamlib model, the
// baud rate and `commands` on its terminal, and ends both.
RigctlRun runRigctl(const QString& emulator, const QStringList& emulatorArgs, int hamlibModel, int baud,
                    const QStringList& commands);

} // namespace kivo::rxemu::testing
