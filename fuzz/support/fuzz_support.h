#pragma once

// What the fuzz targets share: the process's Qt application, a scratch folder for parsers that
// read a file by its path, and the input as Qt bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace kivo::fuzz {

// A QCoreApplication for the process (timers, codecs and paths need one); made once.
void ensureApplication();

// The input as bytes (a deep copy: a parser may keep it past the call).
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A folder of this process that lives until it ends.
QString scratchFolder();
// Writes `bytes` as `name` in the scratch folder (replacing an earlier one) and returns its
// path; aborts when the file cannot be written, since the run would test nothing.
QString writeScratchFile(const QString& name, const QByteArray& bytes);
// Removes everything in the scratch folder except the names given.
void clearScratchFolder(const QStringList& keep = {});

} // namespace kivo::fuzz
