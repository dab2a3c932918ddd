#pragma once

// Who uses a table. Every database window of this user holds a use of its table while the table
// is open; the data wizard erases or replaces a table only while it holds the table alone, so
// it never pulls a table from under an open window, and a window never opens a table the
// wizard is replacing.
//
// The holds are advisory locks (flock) on a small file per table in the user's runtime folder,
// never on the table file itself: closing any descriptor of the table would drop the locks
// SQLite holds on it. A hold ends with the process that took it, however that process ends.
// Tables are told apart by their canonical path (a table reached through a link is the same).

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
        Unavailable,   // the lock file cannot be made or locked: nothing is known
    };

    TableUseLock() = default;
    ~TableUseLock();
    TableUseLock(const TableUseLock&) = delete;
    TableUseLock& operator=(const TableUseLock&) = delete;

    // Takes a hold of `kind` on the table at `path` without waiting; a hold this object has
    // already is given up first.
    Result acquire(const QString& path, Kind kind);
    void release();
    bool held() const { return fd_ >= 0; }

    // Whether some window (of any program of this user) holds a use of the table at `path`.
    static bool inUse(const QString& path);
    // The lock file that stands for the table at `path`.
    static QString lockFileOf(const QString& path);

private:
    int fd_ = -1;
};

} // namespace kivo::kdb
