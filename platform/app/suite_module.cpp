/*
 * Loads a library on first demand and keeps the outcome. loadLocked runs under the object's mutex,
 * and load, resolve and resolveAll all go through it, so every later call gets the same answer or
 * the same error text. Suite modules are searched for by file name in the signal library's
 * folders. System libraries go to the loader by name and soname number.
 */
#include "platform/app/suite_module.h"

#include "platform/app/signal_library.h"

#include <QDir>
#include <QFileInfo>

namespace kivo {

namespace {

const QString kModulePrefix = QStringLiteral("kivo4mod_");
const QString kModuleSuffix = QStringLiteral(".so");

} // namespace

QStringList suiteModuleFolders()
{
    // The modules lie where the signal-processing library lies.
    return signalLibraryFolders();
}

bool isSuiteModuleFile(const QString& fileName)
{
    return fileName.startsWith(kModulePrefix) && fileName.endsWith(kModuleSuffix);
}

LazyLibrary::LazyLibrary(Kind kind, QString name, QString purpose, int version)
    : kind_(kind)
    , name_(std::move(name))
    , purpose_(std::move(purpose))
    , version_(version)
{
}

QString LazyLibrary::fileName() const
{
    if (kind_ == SuiteModule)
        return kModulePrefix + name_ + kModuleSuffix;
    // A system library "xyz" with version 2 gives "libxyz.so.2"; version -1 gives "libxyz.so".
    return version_ >= 0 ? QStringLiteral("lib%1.so.%2").arg(name_).arg(version_) : QStringLiteral("lib%1.so").arg(name_);
}

bool LazyLibrary::isLoaded() const
{
    std::lock_guard lock(mutex_);
    // Loaded means tried without an error; a library not yet tried counts as not loaded.
    return tried_ && error_.isEmpty();
}

bool LazyLibrary::loadLocked()
{
    // tried_ is set before the attempt, so a failed load is never retried and error_ stays the
    // answer.
    if (tried_)
        return error_.isEmpty();
    tried_ = true;
    const QString file = fileName();
    if (kind_ == SystemLibrary) {
        library_.setFileNameAndVersion(name_, version_);
        if (!library_.load())
            error_ = QStringLiteral("The library %1, which %2, cannot be loaded: %3").arg(file, purpose_, library_.errorString());
        return error_.isEmpty();
    }
    const QStringList folders = suiteModuleFolders();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(file);
        // A folder without the file is passed over, but the first file found decides: if it fails
        // to load, later folders are not tried.
        if (!QFileInfo::exists(path))
            continue;
        library_.setFileName(path);
        if (library_.load())
            return true;
        error_ = QStringLiteral("The module %1, which %2, cannot be loaded: %3").arg(path, purpose_, library_.errorString());
        return false;
    }
    // No folder held the file: the message lists every folder searched, joined by "or".
    QStringList shown;
    for (const QString& folder : folders)
        shown << QDir::toNativeSeparators(QDir::cleanPath(folder));
    error_ = QStringLiteral("The module %1, which %2, is missing: it is not in %3. Install KIVO 4 again.")
                 .arg(file, purpose_, shown.join(QStringLiteral(" or ")));
    return false;
}

bool LazyLibrary::load(QString* why)
{
    std::lock_guard lock(mutex_);
    const bool loaded = loadLocked();
    if (!loaded && why)
        *why = error_;
    return loaded;
}

QFunctionPointer LazyLibrary::resolve(const char* symbol, QString* why)
{
    std::lock_guard lock(mutex_);
    if (!loadLocked()) {
        if (why)
            *why = error_;
        return nullptr;
    }
    QFunctionPointer f = library_.resolve(symbol);
    // A missing symbol leaves the library's state unchanged; only `why` gets the reason.
    if (!f && why)
        *why = QStringLiteral("The library %1 has no %2: %3").arg(library_.fileName(), QString::fromLatin1(symbol), library_.errorString());
    return f;
}

bool LazyLibrary::resolveAll(std::initializer_list<LibraryFunction> wanted, QString* why)
{
    bool all = true;
    for (const LibraryFunction& f : wanted)
        all = (*f.slot = resolve(f.symbol, why)) && all;
    // On any miss every slot is cleared, so a caller never holds half a set of functions.
    if (!all)
        for (const LibraryFunction& f : wanted)
            *f.slot = nullptr;
    return all;
}

} // namespace kivo
