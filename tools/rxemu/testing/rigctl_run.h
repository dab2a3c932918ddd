#pragma once

// Hamlib's rigctl against a receiver emulator, as an independent check of command bytes: a
// fresh emulator records what rigctl writes to its pseudo-terminal while rigctl runs one
// command.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kivo::rxemu::testing {

struct RigctlRun {
    bool ran = false;       // rigctl started and the emulator had a terminal
    bool finished = false;  // rigctl ended by itself within 15 s and did not crash
    QString output;         // what rigctl printed
    QByteArray written;     // every byte rigctl wrote to the emulator
};

// The rigctl program, or empty when Hamlib's utilities are not installed.
QString rigctlProgram();

// Runs `rigctl -m hamlibModel -r <terminal> -s baud <command...>` against a fresh emulator
// (`emulator` with `emulatorArgs`, "--record" added).
RigctlRun runRigctl(const QString& emulator, const QStringList& emulatorArgs, int hamlibModel, int baud,
                    const QStringList& command);

} // namespace kivo::rxemu::testing
