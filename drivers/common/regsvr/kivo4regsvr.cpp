// kivo4regsvr: registers a receiver driver plug-in (or any plug-in of this system) in the
// current user's class registry, or takes it out again.
//
//   kivo4regsvr [-q] [-u] <plug-in file>
//
// -u unregisters instead of registering; -q says nothing on success. Exit status 0 on success;
// on failure a message on stderr and 2 (usage), 3 (cannot load), 4 (not a plug-in) or
// 5 (the plug-in's registration failed).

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool quiet = false;
    bool unregister = false;
    QString file;
    const QStringList args = app.arguments().mid(1);
    for (const QString& a : args) {
        if (a == QLatin1String("-q") || a == QLatin1String("/s"))
            quiet = true;
        else if (a == QLatin1String("-u") || a == QLatin1String("/u"))
            unregister = true;
        else if (a.startsWith(QLatin1Char('-')) || !file.isEmpty()) {
            say(stderr, QStringLiteral("kivo4regsvr: unknown argument \"%1\"").arg(a));
            say(stderr, QStringLiteral("usage: kivo4regsvr [-q] [-u] <plug-in file>"));
            return Usage;
        } else
            file = a;
    }
    if (file.isEmpty()) {
        say(stderr, QStringLiteral("usage: kivo4regsvr [-q] [-u] <plug-in file>"));
        return Usage;
    }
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
    library.unload();
    if (kivo::com::failed(hr)) {
        say(stderr, QStringLiteral("kivo4regsvr: %1 of \"%2\" failed: %3").arg(QLatin1String(entry), file, kivo::com::hresultText(hr)));
        return RegistrationFailed;
    }
    if (!quiet)
        say(stdout, QStringLiteral("%1 of \"%2\" succeeded.").arg(QLatin1String(entry), file));
    return Ok;
}
