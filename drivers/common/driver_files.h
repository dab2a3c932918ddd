#pragma once

// The files of a driver instance: the ".ctr" (one control table, no header) and the ".usr"
// (one record whose layout belongs to the driver).

#include "drivers/common/control_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo::drivers {

inline constexpr char ControlTableExtension[] = ".ctr";
inline constexpr char UserSettingsExtension[] = ".usr";

// The table of a ".ctr": nothing when the file is missing, is not a regular file, is shorter
// than one table, cannot be read, or holds numbers that cannot be used (counts, indexes,
// kinds); `why` says which.
std::optional<TControlTable> loadControlTableFile(const QString& path, QString* why = nullptr);
// Writes the table in place of the file; throws InOutError when it cannot.
void saveControlTableFile(const QString& path, const TControlTable& table);

// Sets each of the files that exists aside (a ".ctr" and a ".usr" whose driver changed), each
// under the first free name of "<file>.bad", "<file>.bad.1", ... as a damaged file is, so that
// the next driver starts from its defaults and nothing is lost. The names they are kept under;
// throws InOutError naming the first file that cannot be moved (the others stay moved).
QStringList setAsideInstanceFiles(const QStringList& paths);

// The first `size` bytes of a ".usr"; nothing when it is missing, not a regular file, shorter
// or unreadable.
std::optional<QByteArray> loadUserSettingsFile(const QString& path, int size);
// Throws InOutError when the file cannot be written.
void saveUserSettingsFile(const QString& path, const QByteArray& record);

} // namespace kivo::drivers
