/*
 * Holds the state that every fuzz target shares: one QCoreApplication made on the first call, and
 * one temporary folder made on first use for files that parsers read by path. Writing and clearing
 * both go through scratchFolder, so they always work in the same folder.
 */
#include "fuzz/support/fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace kivo::fuzz {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // These are static because QCoreApplication keeps references to argc and argv for as long as
    // it lives.
    static int argc = 1;
    static char name[] = "kivo_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

QString scratchFolder()
{
    // This is made on the first call and removed with its contents when the process exits.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kivo_fuzz_XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "kivo_fuzz: no scratch folder\n");
        std::abort();
    }
    return dir.path();
}

QString writeScratchFile(const QString& name, const QByteArray& bytes)
{
    const QString path = scratchFolder() + u'/' + name;
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "kivo_fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

void clearScratchFolder(const QStringList& keep)
{
    QDir dir(scratchFolder());
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        if (keep.contains(e.fileName()))
            continue;
        // A symlink to a folder is removed as a link, so the folder it points to is left
        // untouched.
        if (e.isDir() && !e.isSymLink())
            QDir(e.filePath()).removeRecursively();
        else
            QFile::remove(e.filePath());
    }
}

} // namespace kivo::fuzz
