// kivo4regsvr: registers receiver driver plug-ins (or any plug-ins of this system) in the
// current user's class registry, or takes them out again.
//
//   kivo4regsvr [-q] [-u] <plug-in file>...
//
// -u unregisters instead of registering; -q says nothing on success. Every file named is done,
// one after the other, so that a program registers all it ships in one step; their entries
// reach the class registry together, in one write of the settings file. Exit status 0
// when every file succeeded; otherwise a message on stderr for each file that failed and the
// status of the first failure: 2 (usage), 3 (cannot load), 4 (not a plug-in) or 5 (the
// plug-in's registration failed).

#include "platform/com/com_base.h"
#include "platform/registry/registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

namespace {

enum Exit { Ok = 0, Usage = 2, CannotLoad = 3, NotAPlugin = 4, RegistrationFailed = 5 };

void say(FILE* to, const QString& text)
{
    fprintf(to, "%s\n", qPrintable(text));
}

// What became of one file, said once the registry's write is known.
struct Outcome {
    Exit exit = Ok;
    QString message; // on stderr when the file failed, else on stdout unless quiet
};

QString failureText(const char* entry, const QString& file, kivo::com::HRESULT hr)
{
    return QStringLiteral("kivo4regsvr: %1 of \"%2\" failed: %3").arg(QLatin1String(entry), file, kivo::com::hresultText(hr));
}

const char* entryName(bool unregister)
{
    return unregister ? "DllUnregisterServer" : "DllRegisterServer";
}

Outcome registerFile(const QString& file, bool unregister)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return {CannotLoad, QStringLiteral("kivo4regsvr: \"%1\" is not a file").arg(file)};
    // The class registry keeps the absolute path: hosts load the plug-in from there only.
    QLibrary library(info.canonicalFilePath());
    if (!library.load())
        return {CannotLoad, QStringLiteral("kivo4regsvr: cannot load \"%1\": %2").arg(file, library.errorString())};
    const char* entry = entryName(unregister);
    const auto call = reinterpret_cast<kivo::com::DllRegisterServerFn>(library.resolve(entry));
    if (!call) {
        library.unload();
        return {NotAPlugin, QStringLiteral("kivo4regsvr: \"%1\" has no %2").arg(file, QLatin1String(entry))};
    }
    const kivo::com::HRESULT hr = call();
    // The plug-in stays loaded to the end of the program: it wrote the registry through its own
    // copy of the settings code, and Qt's settings cache, shared by every plug-in that the
    // program loads after it, may still point into its memory. So does the program's batch
    // of registry writes, which holds the plug-ins' entries until every file is done.
    if (kivo::com::failed(hr))
        return {RegistrationFailed, failureText(entry, file, hr)};
    return {Ok, QStringLiteral("%1 of \"%2\" succeeded.").arg(QLatin1String(entry), file)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool quiet = false;
    bool unregister = false;
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    const QString usage = QStringLiteral("usage: kivo4regsvr [-q] [-u] <plug-in file>...");
    for (const QString& a : args) {
        if (a == QLatin1String("-q") || a == QLatin1String("/s"))
            quiet = true;
        else if (a == QLatin1String("-u") || a == QLatin1String("/u"))
            unregister = true;
        else if (a.startsWith(QLatin1Char('-'))) {
            say(stderr, QStringLiteral("kivo4regsvr: unknown argument \"%1\"").arg(a));
            say(stderr, usage);
            return Usage;
        } else
            files << a;
    }
    if (files.isEmpty()) {
        say(stderr, usage);
        return Usage;
    }
    // The plug-ins' entries are written to the class registry once, for all files: a file whose
    // registration failed still fails alone (what it wrote before is kept, as with a file of
    // its own), and when that one write fails, every file that had succeeded failed.
    QList<Outcome> outcomes;
    bool stored = true;
    {
        kivo::registry::ProcessWriteBatch batch;
        for (const QString& file : files)
            outcomes << registerFile(file, unregister);
        stored = batch.store();
    }
    Exit first = Ok;
    for (qsizetype i = 0; i < files.size(); ++i) {
        Outcome& o = outcomes[i];
        if (o.exit == Ok && !stored)
            o = {RegistrationFailed, failureText(entryName(unregister), files[i], kivo::com::REGDB_E_WRITEREGDB)};
        if (o.exit != Ok)
            say(stderr, o.message);
        else if (!quiet)
            say(stdout, o.message);
        if (first == Ok)
            first = o.exit;
    }
    return first;
}
