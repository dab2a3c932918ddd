#pragma once

// Libraries the programs load the first time something needs them, not at start: the suite's
// own modules (the charts, the manual's viewer) and the system's codec and workbook libraries.
// A start then maps none of them and pays for none of their relocations.
//
// A module of the suite is looked for in the program folder (the build tree keeps modules
// beside the programs), then in the install's plug-in folder; a system library by its soname
// through the system's loader. Whatever is missing is said once, in one sentence that names the
// file and what it is for, and every later use gets the same answer.

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <optional>

namespace kivo {

// One function of a library to take with LazyLibrary::resolveAll: where it goes and its name.
struct LibraryFunction {
    QFunctionPointer* slot;
    const char* symbol;
};
template <class Function>
LibraryFunction libraryFunction(Function*& slot, const char* symbol)
{
    return {reinterpret_cast<QFunctionPointer*>(&slot), symbol};
}

// The folders a module of the suite is looked for in, in order: those of the signal-processing
// library (signal_library.h; setSignalLibraryFolders puts a test's in place).
QStringList suiteModuleFolders();

// Whether `fileName` is one of the suite's modules (named "kivo4mod_<name>.so"): not a driver
// to register.
bool isSuiteModuleFile(const QString& fileName);

class LazyLibrary {
public:
    enum Kind {
        SuiteModule,   // `name` is the module's name: "charts" for kivo4mod_charts.so
        SystemLibrary  // `name` is the library's name and `version` its soname's number
    };
    // `purpose` says what the library is for, in the error ("draws the charts").
    LazyLibrary(Kind kind, QString name, QString purpose, int version = -1);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Loads the library on the first call; false with the reason on this and every later call
    // when it could not be loaded. Safe from any thread.
    bool load(QString* why = nullptr);
    // The function `symbol` of the library (loaded first), or null with the reason.
    QFunctionPointer resolve(const char* symbol, QString* why = nullptr);
    template <class Function>
    Function* function(const char* symbol, QString* why = nullptr)
    {
        return reinterpret_cast<Function*>(resolve(symbol, why));
    }
    // Every function of `wanted` (the library loaded first), all or none: true when each is
    // there; else every slot is null and `why` says what is missing.
    bool resolveAll(std::initializer_list<LibraryFunction> wanted, QString* why = nullptr);
    bool isLoaded() const;

    // The file name looked for: "kivo4mod_charts.so", or the system library's name.
    QString fileName() const;

private:
    bool loadLocked();

    const Kind kind_;
    const QString name_;
    const QString purpose_;
    const int version_;
    mutable std::mutex mutex_;
    bool tried_ = false;
    QString error_;
    QLibrary library_;
};

// A function that a module of the suite provides, or the same function linked into the program
// itself (a test or a benchmark that links what the module holds sets it at start): the linked
// one when there is one, else the module's, loaded on first use.
template <class Function>
class ModuleFunction {
public:
    ModuleFunction(LazyLibrary& library, const char* symbol)
        : library_(library)
        , symbol_(symbol)
    {
    }
    void setLinked(Function* function) { linked_.store(function); }
    // The function, or null with the reason.
    Function* get(QString* why = nullptr)
    {
        if (Function* linked = linked_.load())
            return linked;
        return library_.function<Function>(symbol_, why);
    }

private:
    LazyLibrary& library_;
    const char* symbol_;
    std::atomic<Function*> linked_ {nullptr};
};

} // namespace kivo
