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

#include "platform/com/plugin_registration.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

enum Exit { Ok = 0, Usage = 2, CannotLoad = 3, NotAPlugin = 4, RegistrationFailed = 5 };

void say(FILE* to, const QString& text)
{
    fprintf(to, "%s\n", qPrintable(text));
}

Exit exitFor(kivo::com::PluginRegistration::Result result)
{
    using Result = kivo::com::PluginRegistration::Result;
    switch (result) {
    case Result::Done:
        return Ok;
    case Result::CannotLoad:
        return CannotLoad;
    case Result::NotAPlugin:
        return NotAPlugin;
    case Result::Failed:
        break;
    }
    return RegistrationFailed;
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
    for (const kivo::com::PluginRegistration& outcome : kivo::com::RegisterPluginFiles(files, unregister)) {
        if (!outcome.done())
            say(stderr, QStringLiteral("kivo4regsvr: ") + outcome.text);
        else if (!quiet)
            say(stdout, outcome.text);
        if (first == Ok)
            first = exitFor(outcome.result);
    }
    return first;
}
