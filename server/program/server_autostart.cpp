/*
 * Forwards TServerAutostart's static calls to one shared AutostartEntry for kivo4server.desktop,
 * so each query and change acts on the same entry file; ExecArgument and ExecOf use
 * AutostartEntry's static helpers and need no entry.
 */
#include "server/program/server_autostart.h"

#include "platform/app/autostart_entry.h"

namespace kivo::server {

namespace {

const AutostartEntry& entry()
{
    // A function-local static, built on the first call and shared by every later one.
    static const AutostartEntry e(QStringLiteral("kivo4server.desktop"), QStringLiteral("KIVO 4 Radio Server"),
                                  QStringLiteral("Lends this computer's receiver to KIVO 4 on other computers"));
    return e;
}

} // namespace

QString TServerAutostart::EntryPath()
{
    return entry().path();
}

bool TServerAutostart::Enabled()
{
    return entry().enabled();
}

QString TServerAutostart::ExecArgument(const QString& argument)
{
    return AutostartEntry::execArgument(argument);
}

QByteArray TServerAutostart::EntryText(const QString& program, const QStringList& arguments)
{
    return entry().text(program, arguments);
}

QStringList TServerAutostart::ExecOf(const QByteArray& entryText)
{
    return AutostartEntry::execOf(entryText);
}

void TServerAutostart::Enable(const QString& program, const QStringList& arguments)
{
    entry().enable(program, arguments);
}

void TServerAutostart::Disable()
{
    entry().disable();
}

} // namespace kivo::server
