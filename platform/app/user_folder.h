#pragma once

// The user folder of the suite: where every program and every receiver driver keeps the
// user's files ("kivo4.cfg", the activity log, the drivers' ".ctr" and ".usr" files ...).
//
// It is the user's own data folder of the suite (~/.local/share/Halvex/Kivo4/). The main
// program stores its path as "User Folder" under Software\Halvex\Kivo4\Config at every start;
// the radio server, the companions and the drivers read it there. This unit is the one place
// that knows the folder, the value and how the suite's folders are made.

#include <QString>

namespace kivo {

// `folder` with a trailing '/' (an empty path stays empty).
QString withTrailingSlash(QString folder);

// The key and the value that name the user folder for the programs of the suite.
inline constexpr char kSuiteConfigKey[] = "Software\\Halvex\\Kivo4\\Config";
inline constexpr char kUserFolderValue[] = "User Folder";
// The keys of the receiver records that every host of drivers reads (drivers/host/cat_common.h).
inline constexpr char kSuiteServersKey[] = "Software\\Halvex\\Kivo4\\Servers";
inline constexpr char kReceiversInstalledKey[] = "Software\\Halvex\\Kivo4\\Receivers\\Installed";
inline constexpr char kReceiversAssignedKey[] = "Software\\Halvex\\Kivo4\\Receivers\\Assigned";

// The user's data folder of the suite, with a trailing '/' (whichever program asks).
QString suiteDataFolder();

// "User Folder" as stored; empty when it is missing, not a text or cannot be read (never
// raises: a damaged value must not stop a program from finding its files).
QString storedUserFolder();
// Stores "User Folder"; raises registry::RegistryWriteError when the store cannot keep it.
void storeUserFolder(const QString& folder);

// The folder of the user's files, with a trailing '/': "User Folder" when it is an absolute
// path, else the suite's data folder (never the current directory). Never raises.
QString userFolder();

// Creates `path` and every missing folder above it readable and writable by the user alone
// (0700, whatever the umask); folders that exist are left as they are. True when `path` is a
// folder afterwards.
bool makePrivateFolder(const QString& path);

} // namespace kivo
