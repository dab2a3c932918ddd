#pragma once

// Reading and writing "KIVONet.cfg" in the user folder. The file is replaced whole or not at
// all and is readable by the user alone. A file that is not one whole record is set aside
// under a ".bad" name (kept for the user) before the defaults take its place.

#include "netcompanion/core/kivonet_config.h"

#include <QString>

namespace kivo::net {

inline constexpr char kSettingsFileName[] = "KIVONet.cfg";

enum class TSettingsRead {
    Ok,         // read whole
    Missing,    // no settings file yet
    Damaged,    // not one whole record (or not a file): set aside, `keptAs` names the copy
    DamagedLeft // damaged and still in place (it could not be set aside, or a folder stands there)
};

// Reads the record from `userFolder` into `rec`, which is left as it is unless the file is
// read whole.
TSettingsRead ReadSettings(const QString& userFolder, TKivoNetConfigRec& rec, QString* keptAs = nullptr);

// Replaces the file with `rec`; raises kivo::InOutError when it cannot (and for an empty or
// relative folder: never the current directory).
void WriteSettings(const QString& userFolder, const TKivoNetConfigRec& rec);

// Sets `rec` to the defaults and writes it (kivo::InOutError as WriteSettings).
void SetDefaultSettings(const QString& userFolder, TKivoNetConfigRec& rec);

// What the window tells the user about a settings file it could not read; empty for Ok and
// Missing.
QString SettingsReadMessage(TSettingsRead result, const QString& userFolder, const QString& keptAs);

} // namespace kivo::net
