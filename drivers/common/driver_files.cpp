/*
 * Reads and writes a driver instance's ".ctr" and ".usr" files. readPrefix is the shared reader:
 * it turns each read result into a reason and insists on exactly the asked size. The table loader
 * then decodes the bytes and checks them with problem(). Both savers go through writeWhole, which
 * throws InOutError on failure.
 */
#include "drivers/common/driver_files.h"

#include "platform/app/data_files.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QFileInfo>


namespace kivo::drivers {

namespace {

// Returns nothing and, when `why` is given, the reason. For example, a 100-byte file asked for
// 310014 bytes gives "the file holds 100 bytes, 310014 needed".
std::optional<QByteArray> readPrefix(const QString& path, int size, QString* why)
{
    QByteArray data;
    QString problem;
    switch (readDataFile(path, size, data)) {
    case DataFileRead::Ok:
        break;
    case DataFileRead::Missing:
        problem = QStringLiteral("the file does not exist");
        break;
    case DataFileRead::NotRegular:
        // A FIFO or a device would block the driver or feed it endless bytes.
        problem = QStringLiteral("it is not a regular file");
        break;
    case DataFileRead::Unreadable:
        problem = QStringLiteral("the file cannot be read");
        break;
    }
    // The problem stays empty only for DataFileRead::Ok.
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return std::nullopt;
    }
    if (data.size() != size) {
        if (why)
            *why = QStringLiteral("the file holds %1 bytes, %2 needed").arg(data.size()).arg(size);
        return std::nullopt;
    }
    return data;
}

void writeWhole(const QString& path, const QByteArray& data)
{
    QString why;
    if (!writeDataFile(path, data, &why))
        throw InOutError(QStringLiteral("Cannot write \"%1\": %2").arg(path, why));
}

} // namespace

std::optional<TControlTable> loadControlTableFile(const QString& path, QString* why)
{
    const auto data = readPrefix(path, TControlTable::kSize, why);
    // readPrefix has already filled `why`.
    if (!data)
        return std::nullopt;
    auto table = TControlTable::decode(*data);
    if (!table) {
        if (why)
            *why = QStringLiteral("the table cannot be read");
        return std::nullopt;
    }
    // decode checks only the size, so counts, indexes and kinds are checked here before any caller
    // uses them.
    const QString problem = table->problem();
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return std::nullopt;
    }
    return table;
}

void saveControlTableFile(const QString& path, const TControlTable& table)
{
    writeWhole(path, table.encode());
}

QStringList setAsideInstanceFiles(const QStringList& paths)
{
    QStringList kept;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A dangling symlink is still set aside; a missing path or a folder is skipped.
        if ((!info.exists() && !info.isSymLink()) || info.isDir())
            continue;
        const QString name = setAsideDamagedFile(path);
        // An empty name means the move failed; files moved earlier in the loop stay moved.
        if (name.isEmpty())
            throw InOutError(QStringLiteral("Cannot keep \"%1\" aside; it is left as it is").arg(path));
        kept << name;
    }
    return kept;
}

std::optional<QByteArray> loadUserSettingsFile(const QString& path, int size)
{
    // Callers get no reason here, only whether the record is usable.
    return readPrefix(path, size, nullptr);
}

void saveUserSettingsFile(const QString& path, const QByteArray& record)
{
    writeWhole(path, record);
}

} // namespace kivo::drivers
