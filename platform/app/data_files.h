#pragma once

// The data files the programs of the suite keep in the user folder ("kivo4.cfg", a driver's
// ".ctr" ...): only a regular file is ever opened as one, and a file that fails its checks is
// set aside under a name of its own instead of being overwritten.

#include "platform/app/file_writer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace kivo {

enum class DataFileRead {
    Ok,         // the bytes were read
    Missing,    // nothing by that name
    NotRegular, // a folder, FIFO, device or socket stands there: it was not opened
    Unreadable, // a regular file that cannot be opened or read
};

// Reads at most `maxBytes` bytes of `path` into `bytes` when it is a regular file (a link to
// one counts). Anything else is not opened, so a FIFO or a device in a file's place never
// blocks the program.
DataFileRead readDataFile(const QString& path, qint64 maxBytes, QByteArray& bytes);

// Reads at most `maxBytes` bytes of `path` as readDataFile does, but a block of `blockBytes`
// at a time (the last may be shorter), handing each to `block` without keeping the whole
// file; `block` returns false to stop early. Ok means the file was opened and read without
// error as far as it was wanted.
DataFileRead readDataFileInBlocks(const QString& path, qint64 blockBytes, qint64 maxBytes,
                                  const std::function<bool(QByteArrayView block)>& block);

// The bytes of a regular file (opened as readDataFile opens it) mapped read-only where they
// lie instead of copied: for a large file read whole once, whose pages then come from the
// system's file cache rather than being filled anew. The view holds at most `maxBytes` bytes
// and lasts as long as the object. Only for files that are replaced, never rewritten in place,
// while a program runs (the shipped data): a mapped file cut short under its reader would end
// the reader.
class MappedDataFile {
public:
    MappedDataFile() = default;
    ~MappedDataFile();
    MappedDataFile(const MappedDataFile&) = delete;
    MappedDataFile& operator=(const MappedDataFile&) = delete;

    DataFileRead map(const QString& path, qint64 maxBytes);
    QByteArrayView bytes() const { return QByteArrayView(data_, size_); }

private:
    void unmap();

    const char* data_ = nullptr;
    qsizetype size_ = 0;
};

// Moves what stands at `path` (a damaged file, or a FIFO or device in its place) to the first
// name of "<path>.bad", "<path>.bad.1", "<path>.bad.2" ... that nothing holds, so that every
// earlier copy is kept. Returns the new name, or an empty text when it could not be moved.
QString setAsideDamagedFile(const QString& path);

// Replaces `path` with `bytes` at once through the suite's checked writer (file_writer.h),
// readable and writable by the user alone whatever the umask, unless `access` says otherwise
// (the files that belong to a user's database follow the umask: FileAccess::UserDocument).
// Returns false and the reason in `error` ("No space left on device") when it cannot be
// written; the old file is then left as it was.
bool writeDataFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                   FileAccess access = FileAccess::UserOnly);

} // namespace kivo
