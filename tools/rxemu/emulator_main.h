#pragma once

// The command line every receiver emulator shares:
//   --model NAME     the receiver model (each emulator lists its own)
//   --silent         read commands, answer nothing
//   --garbage        answer with random bytes
//   --seed N         seed of the garbage
//   --link PATH      make PATH a symbolic link to the pseudo-terminal
//   --path-file FILE write the pseudo-terminal's path to FILE once it is ready
//   --record FILE    append every byte the host writes to FILE
// plus the receiver's own switches. The emulator prints the device path as its first line
// and runs until SIGINT or SIGTERM.

#include "tools/rxemu/receiver_model.h"

#include <QCommandLineParser>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kivo::rxemu {

struct EmulatorFamily {
    QString program;          // "rxemu_r8"
    QString description;      // for --help
    QStringList models;       // accepted --model values; the first is the default
    // Adds the family's own switches to the parser.
    std::function<void(QCommandLineParser&)> addOptions;
    // Builds the model from the parsed command line; nullptr with an error text on stderr
    // for a bad switch.
    std::function<std::unique_ptr<ReceiverModel>(const QString& model, const QCommandLineParser&)> create;
};

int runEmulator(int argc, char** argv, const EmulatorFamily& family);

// The whole number of a family's own switch `name` ("signal"), when it lies in min..max;
// otherwise nothing, and stderr says "<program>: --<name> takes <min>..<max>".
std::optional<int> numberSwitch(const QCommandLineParser& parser, const QString& name, int min, int max);

} // namespace kivo::rxemu
