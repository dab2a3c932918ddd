#pragma once

// Who uses a table. Every database window holds a use of its table while the table is open;
// the data wizard erases or replaces a table only while it holds the table alone, so it never
// pulls a table from under an open window, and a window never opens a table the wizard is
// replacing.
//
// The holds are seen by every process that opens the table, whoever runs it and from whichever
// login (another session, su or sudo, a cron job, another user sharing the folder): they are
// advisory locks (flock) on the table's lock file, a small empty hidden file beside the table
// named after it (".Broadcast.db-lock"), readable by whoever may read the table.
// The lock file is never removed, so that every process locks the same file.
//
// Where the lock file cannot be made (a folder this user may not write, before any program
// that could made it), a use is held instead as an open-file-description lock (F_OFD_SETLK) on
// one byte of the table file far beyond anything SQLite locks; the wizard looks for such a lock
// before it replaces a table. The descriptor that holds it stays open while the process runs:
// closing any descriptor of a file drops every lock SQLite holds on it in this process.
//
// A hold ends with the process that took it, however that process ends. Tables are told apart
// by their canonical path (a table reached through a link is the same).

#include <QString>

namespace kivo::kdb {

class TableUseLock {
public:
    enum class Kind {
        Use,     // shared: a window that shows the table
        Replace, // alone: the wizard that erases or replaces it
    };
    enum class Result {
        Acquired,
        HeldElsewhere, // held the other way (a Use against a Replace, or the reverse)
        Unavailable,   // no lock can be taken (see reason()): nothing is known
    };

    TableUseLock() = default;
    ~TableUseLock();
    TableUseLock(const TableUseLock&) = delete;
    TableUseLock& operator=(const TableUseLock&) = delete;

    // Takes a hold of `kind` on the table at `path` without waiting; a hold this object has
    // already is given up first.
    Result acquire(const QString& path, Kind kind);
    void release();
    bool held() const { return fd_ >= 0 || tableHold_; }
    // Why the last acquire gave Unavailable (the system's words included).
    QString reason() const { return reason_; }

    // Whether some window (of any program, of any user) holds a use of the table at `path`.
    static bool inUse(const QString& path);
    // The lock file that stands for the table at `path`.
    static QString lockFileOf(const QString& path);
    // The byte of the table file that a use held without a lock file locks.
    static constexpr long long kTableUseByte = 0x7FFF0000LL;

private:
    int fd_ = -1;           // the lock file, flocked
    bool tableHold_ = false; // a use held on the table file itself
    QString tableKey_;       // which table file's process-wide hold this is
    QString reason_;
};

} // namespace kivo::kdb
