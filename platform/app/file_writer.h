#pragma once

// The one way every program of the suite writes a whole file (scan lists, exports, view and
// column files, the recorder's event file, memory channels, reports, manifests ...).
//
// The bytes go to a new file in the same folder; every write, the flush of what is held back
// and the sync to the disk are checked, and only when all of them succeeded is the new file
// renamed over the old one. On any failure the old file is left exactly as it was, the new one
// is removed, and the caller gets the reason (text and errno) to show the user. A full disk, a
// file-size limit or an I/O error are never reported as success, whatever the Qt version (Qt
// 6.4's QSaveFile::commit() answers true after a failed write).
//
//   FileWriter file(path);                    // or writeFile(path, bytes, &error)
//   if (!file.open()) ... file.error()
//   file.write(...);                          // any number of writes, through QIODevice
//   if (!file.commit()) ... file.error()      // nothing was replaced
//
// A new file is readable and writable by the user alone (0600) whatever the umask; an existing
// file keeps its permission bits, unless `FileAccess::UserOnly` asks for 0600 in any case (the
// suite's own data files in the user folder). A document the user makes to keep or share (an
// export, a recording, a scan list, a new database's files) says `FileAccess::UserDocument`: a
// new one gets the rights every program gives a new file (0666 less the umask, or the folder's
// default access list). A symbolic link at the name is followed: the file it names is replaced
// and the link stays.

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace kivo {

// The steps of a write, in order; a failure names the step it happened in.
enum class FileWriteStep {
    None,   // no failure
    Create, // making the new file beside the old one (folder missing or not writable ...)
    Write,  // handing the bytes to the system (a full disk, a file-size limit ...)
    Flush,  // the last bytes held back
    Sync,   // the bytes to the disk (an I/O error)
    Rename, // the new file in the old one's place
};

struct FileWriteError {
    FileWriteStep step = FileWriteStep::None;
    int code = 0;   // errno of the failed step
    QString reason; // the system's words for it: "No space left on device"
    QString text;   // for the user: "Cannot write "<path>": No space left on device"
    explicit operator bool() const { return step != FileWriteStep::None; }
};

enum class FileAccess {
    KeepExisting, // private: new files 0600, an existing file keeps its mode
    UserOnly,     // private in any case: 0600, an existing file narrowed
    UserDocument, // a user's document: new files follow the umask, an existing file keeps its mode
};

class FileWriter : public QIODevice {
public:
    explicit FileWriter(const QString& path, FileAccess access = FileAccess::KeepExisting,
                        QObject* parent = nullptr);
    // Removes the new file when commit() did not succeed.
    ~FileWriter() override;

    // Makes the new file beside the old one and opens this device for writing.
    bool open();
    // Flush, sync, rename; false (and error()) when any write or step failed, the old file
    // untouched. The device is closed afterwards either way.
    bool commit();
    // Drops what was written; the old file is left as it was.
    void cancel();

    const FileWriteError& error() const { return error_; }
    QString path() const { return path_; }

    bool isSequential() const override { return true; }

    // Tests only: makes `step` of every later write in this process fail with `code` (errno),
    // until called again with FileWriteStep::None. For the steps a real file system cannot be
    // made to fail on demand (the sync, the rename).
    static void failStepForTesting(FileWriteStep step, int code);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(FileWriteStep step, int code);
    bool writeOut(const char* data, qint64 size, FileWriteStep step);
    bool flushHeld(FileWriteStep step);
    void removeTemporary();

    QString path_;
    FileAccess access_;
    QByteArray target_;    // the file to replace, a symbolic link followed
    QByteArray temporary_; // the new file's name while it is written
    int fd_ = -1;
    QByteArray held_;      // small writes gathered before they go out
    FileWriteError error_;
};

// The whole of `bytes` as the file `path`, through a FileWriter; false and the reason in
// `error` when it could not be written (the old file then left as it was).
bool writeFile(const QString& path, const QByteArray& bytes, FileWriteError* error = nullptr,
               FileAccess access = FileAccess::KeepExisting);

} // namespace kivo
