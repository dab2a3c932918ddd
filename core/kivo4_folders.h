#pragma once

// The folders of the suite that the settings keep, set up at the start of the main program,
// and the state of the remote-radio layer.
//
// The user folder is the user's own data folder of the suite (~/.local/share/Halvex/Kivo4/),
// seeded once from the shipped "User" folder; its path is kept in "User Folder", through which
// the radio server, the companions and the drivers find it. Recordings go to the Documents
// folder's "Kivo_Audio" unless the user chose another folder.

#include <QString>

#include <optional>

namespace kivo {

// Makes the suite's data folder (platform/app/user_folder.h) the user folder: creates it when
// missing (readable by the user only), copies every file of `programUserFolder` (no
// subfolders) into it, keeping any file of the same name already there, and then stores it as
// "User Folder". Nothing is done when "User Folder" is that folder already and
// `programUserFolder` does not exist. A folder that cannot be created raises
// kivo::InOutError; a store that cannot keep the value raises registry::RegistryError, after
// the folder was made and seeded.
void RelocateUserFolder(const QString& programUserFolder);
// The same with the shipped "User" folder.
void RelocateUserFolder();

// When "Audio Folder" is empty (or the old default "C:\Kivo_Audio"), stores the Documents
// folder + "/Kivo_Audio", creating it when missing (the user's alone). Another stored folder
// is kept.
void SetDefaultAudioFolder();

// Once per user: records "Paradox Net Dir Changed". The suite's database engine needs no
// shared network folder, so there is nothing else to set.
void FixParadoxNetDir();

// Whether this build of the suite holds the remote-radio layer (the connection to a radio
// server on another computer).
bool RemoteRadioLayerBuilt();
// Whether remote radios can be used: when the layer is there to use and the administrator has
// not switched it off in the machine-wide settings ("EnableDCOM" under SOFTWARE\Microsoft\OLE,
// in /etc/xdg/Halvex/Kivo4.ini: missing or "Y" leaves it on, any other text turns it off).
bool IsDCOMEnabled();
// The rule behind IsDCOMEnabled(): `enableDcom` is the machine setting (nothing when missing).
bool DCOMEnabled(const std::optional<QString>& enableDcom, bool remoteLayerBuilt);
// Stores IsDCOMEnabled() as "DCOM Available" for the other programs and returns
// "DCOM Available" or "DCOM NOT Active".
QString GetDCOMStateText();

} // namespace kivo
