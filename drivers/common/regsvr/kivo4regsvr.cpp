// kivo4regsvr: registers receiver driver plug-ins (or any plug-ins of this system) in the
// current user's class registry, or takes them out again.
//
//   kivo4regsvr [-q] [-u] <plug-in file>...
//
// -u unregisters instead of registering; -q says nothing on success. Every file named is done,
// one after the other, so that a program registers all it ships in one step. Exit status 0
// when every file succeeded; otherwise a message on stderr for each file that failed and the
// status of the first failure: 2 (usage), 3 (cannot load), 4 (not a plug-in) or 5 (the
// plug-in's registration failed).

#include "platform/com/com_base.h"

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

Exit registerFile(const QString& file, bool unregister, bool quiet)
{
    const QFileInfo info(file);
    if (!info.isFile()) {
        say(stderr, QStringLiteral("kivo4regsvr: \"%1\" is not a file").arg(file));
        return CannotLoad;
    }
    // The class registry keeps the absolute path: hosts load the plug-in from there only.
    QLibrary library(info.canonicalFilePath());
    if (!library.load()) {
        say(stderr, QStringLiteral("kivo4regsvr: cannot load \"%1\": %2").arg(file, library.errorString()));
        return CannotLoad;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const auto call = reinterpret_cast<kivo::com::DllRegisterServerFn>(library.resolve(entry));
    if (!call) {
        say(stderr, QStringLiteral("kivo4regsvr: \"%1\" has no %2").arg(file, QLatin1String(entry)));
        library.unload();
        return NotAPlugin;
    }
    const kivo::com::HRESULT hr = call();
    // The plug-in stays loaded to the end of the program: it wrote the registry through its own
    // copy of the settings code, and Qt's settings cache, shared by every plug-in that the
    // program loads after it, may still point into its memory.
    if (kivo::com::failed(hr)) {
        say(stderr, QStringLiteral("kivo4regsvr: %1 of \"%2\" failed: %3").arg(QLatin1String(entry), file, kivo::com::hresultText(hr)));
        return RegistrationFailed;
    }
    if (!quiet)
        say(stdout, QStringLiteral("%1 of \"%2\" succeeded.").arg(QLatin1String(entry), file));
    return Ok;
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
    Exit first = Ok;
    for (const QString& file : files) {
        const Exit e = registerFile(file, unregister, quiet);
        if (first == Ok)
            first = e;
    }
    return first;
}
