#pragma once

// Putting a new file in place of an installed one. A file of the program folder may belong to
// a program that runs (the main program, a loaded driver plug-in): it is never written in
// place and never deleted first. The new copy is written as a temporary file in the same
// folder, flushed to disk, and renamed over the old name in one step; a running program keeps
// the file it has open, and the name is at every moment either the old or the new file. A
// symlink at the name is replaced as an entry: the file it points to is never touched.

#include <QString>

namespace kivo::update {

// Copies `source` over `dest` as above, up to three attempts. `errorCode` is the system error
// (errno) of the last failed attempt, 0 when an attempt succeeded. After a successful copy
// `timesKept` is the result of CopyFileTimes. An existing `dest` keeps its mode bits; a new
// one gets 0755 when it begins with an ELF header or "#!", else 0644.
bool CopyFileWithRetries(const QString& source, const QString& dest, int* errorCode, bool* timesKept);

// Sets the access and modification times of `dest` from those of `source` (Linux keeps no
// creation time to set); `dest` itself, never a symlink's target. True when both were set.
bool CopyFileTimes(const QString& source, const QString& dest);

// Replaces the files of the program folder with the extracted ones of the temporary folder,
// and gives each the line of the update log.
class TFileReplacer {
public:
    // Both folders end in "/"; `ownFileName` is the updater's own file name ("kivo4update").
    TFileReplacer(QString tempFolder, QString programFolder, QString ownFileName);

    struct TResult {
        bool ok = false;
        int errorCode = 0;  // errno of the last attempt, when not ok
        bool timesKept = false;
        QString logLine;    // the update log's line for this file
    };

    // An ordinary file: temporary folder + `name` over program folder + `name`; the temporary
    // copy is deleted after success. "Replaced <name>" (followed by " *" when the file times
    // were not kept), or "Replace <name> Failed: <code>".
    TResult Replace(const QString& name) const;

    // The updater's own file cannot replace the running program: it is written as "new_"
    // followed by its name in the program folder, which the main program swaps in at its next
    // start. "<own name> will be replaced when KIVO starts.", or "ReplaceEx <name>Failed:
    // <code>".
    TResult ReplaceOwnFile(const QString& name) const;

    // Whether `name` is the updater's own file (compared without regard to case).
    bool IsOwnFile(const QString& name) const;
    // "new_" followed by the updater's own file name.
    QString NewOwnFileName() const;

private:
    QString tempFolder_;
    QString programFolder_;
    QString ownFileName_;
};

} // namespace kivo::update
