#pragma once

// Hamlib's rigctl against a receiver emulator, as an independent check of a driver's command
// bytes: rigctl drives the emulator's pseudo-terminal and the emulator records what it wrote.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kivo::rxemu::testing {

struct RigctlRun {
    bool ran = false;     // rigctl started
    bool crashed = false; // it did not finish, crashed or aborted
    QString output;       // what it printed
    QByteArray recorded;  // what it wrote to the receiver
};

// rigctl's path; empty when Hamlib's tools are not installed.
QString rigctlProgram();

// Runs `rigctl -m <hamlibModel> -r <terminal> -s <baud> <command...>` against a fresh
// `emulator` started with `emulatorArgs`. Before it ends the emulator it gives it up to two
// seconds to read `expectedBytes` bytes (0: no wait).
RigctlRun runRigctl(const QString& emulator, const QStringList& emulatorArgs, int hamlibModel, int baud,
                    const QStringList& command, qsizetype expectedBytes = 0);

} // namespace kivo::rxemu::testing
