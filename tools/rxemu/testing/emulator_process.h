#pragma once

// A receiver emulator run as a process of its own for a test: it opens its pseudo-terminal,
// and device() names the terminal the program under test opens as its serial port.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kivo::rxemu::testing {

class EmulatorProcess {
public:
    // `program` is an emulator of the build's program folder ("rxemu_r8"), `args` its switches
    // (--model, --silent, --record ...).
    EmulatorProcess(const QString& program, const QStringList& args);
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // The emulator's terminal, once it has opened one; empty when it did not within 10 s.
    QString device();
    // Ends the emulator (files it writes, such as --record, are complete afterwards).
    void stop();
    QProcess& process() { return proc_; }

private:
    QString pathFile_;
    QProcess proc_;
};

} // namespace kivo::rxemu::testing
