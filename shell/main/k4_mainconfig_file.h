#pragma once

// The settings file "kivo4.cfg" in the user folder: one TMainConfigRec (k4_mainconfig.h),
// replaced whole or not at all. A file that cannot be read is set aside under a numbered
// ".bad" name before the defaults are written, and only a regular file is ever opened.

#include "shell/config/k4_mainconfig.h"

#include <QString>

namespace kivo::shell {

// The name of the settings file in the user folder.
inline constexpr const char* kMainConfigFileName = "kivo4.cfg";

enum class ConfigReadResult {
    Ok,             // read whole
    Missing,        // no settings file yet
    Unreadable,     // damaged (or not a file): set aside, `keptAs` names the copy
    UnreadableLeft, // damaged and still in its place (it could not be set aside, or a folder
                    // stands there): writing the settings file would destroy it
};

// Reads "kivo4.cfg" from `folder` into `rec` (left as it is unless the file is read whole).
// A file that cannot be read whole, or a FIFO or device in its place, is moved to the first
// free name of "kivo4.cfg.bad", "kivo4.cfg.bad.1" ...; `keptAs` then names it.
ConfigReadResult readMainConfig(const QString& folder, TMainConfigRec& rec, QString* keptAs = nullptr);

// Replaces "kivo4.cfg" in `folder` atomically; throws kivo::InOutError when it cannot, and
// for a folder that is empty or not absolute (never the current directory).
void writeMainConfig(const QString& folder, const TMainConfigRec& rec);

} // namespace kivo::shell
