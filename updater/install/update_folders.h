#pragma once

// The updater's private temporary folder and ClearFolder. The folder is the program folder
// followed by "temp_update/": the CABs are downloaded there and the new files extracted there
// before they replace the installed ones. It is ours alone (mode 0700, owned by the user); an
// entry of that name that is a symlink or no folder is never used.

#include <QString>

namespace kivo::update {

inline constexpr char kTempUpdateFolderName[] = "temp_update";

// `programFolder` (ending in "/") followed by "temp_update/".
QString TempUpdateFolder(const QString& programFolder);

// Deletes every file of `folder` (not its subfolders); a symlink is removed as an entry and
// never followed. True when the folder exists and no deletion failed.
bool ClearFolder(const QString& folder);

// Makes the temporary folder ready at the start of a run: emptied with ClearFolder when it
// exists, otherwise made; mode 0700 either way. False (with the reason) when the entry is a
// symlink, no folder, another user's, or cannot be made or emptied: the log then says "Temp
// Update Folder Not Found".
bool PrepareTempUpdateFolder(const QString& folder, QString* error = nullptr);

// At the end of a run: empties the folder and removes it. False when either fails (a
// subfolder left in it, say): the log then says "Unable to Delete Temporary Update Folder".
bool RemoveTempUpdateFolder(const QString& folder);

} // namespace kivo::update
