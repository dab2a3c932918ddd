/*
 * Runs each help command through one viewer function. The function is either the
 * `kivo_help_command` entry point of the "help" suite module or one a program registered through
 * SetLinkedHelpCommands. When neither can be had, a warning box shows the command's failure text
 * with the reason.
 */
#include "platform/help/help_commands.h"

#include "platform/app/suite_module.h"

#include <QApplication>
#include <QMessageBox>

namespace kivo::help {

namespace {

ModuleFunction<THelpCommandRunner>& runner()
{
    // Both statics are built on the first call only, so every command shares one module and one
    // function.
    static LazyLibrary module(LazyLibrary::SuiteModule, QStringLiteral("help"), QStringLiteral("shows the manual"));
    static ModuleFunction<THelpCommandRunner> run(module, "kivo_help_command");
    return run;
}

bool run(THelpCommand command, const QString& topic, QWidget* caller, const QString& failure)
{
    QString why;
    // On failure `why` receives the reason that the message box shows under the failure text.
    if (THelpCommandRunner* viewer = runner().get(&why))
        return viewer(int(command), topic, caller);
    if (!failure.isEmpty())
        ShowHelpFailure(caller, failure, why);
    return false;
}

} // namespace

void SetLinkedHelpCommands(THelpCommandRunner* linked)
{
    runner().setLinked(linked);
}

void ShowHelpFailure(QWidget* caller, const QString& failure, const QString& why)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), failure, QMessageBox::Ok, caller);
    box.setObjectName(QStringLiteral("dlgHelpFailed"));
    box.setInformativeText(why);
    box.exec();
}

bool ShowHelpFor(QWidget* caller)
{
    return run(THelpCommand::For, QString(), caller, QStringLiteral("Help System Failed"));
}

bool ShowHelpTopic(const QString& id, QWidget* parent)
{
    return run(THelpCommand::Topic, id, parent, QStringLiteral("Help System Failed"));
}

bool ShowHelpContents(QWidget* caller)
{
    return run(THelpCommand::Contents, QString(), caller, QStringLiteral("HelpSystemFailed"));
}

bool ShowHelpSearch(QWidget* caller)
{
    return run(THelpCommand::Search, QString(), caller, QStringLiteral("Help System Failed"));
}

bool HelpAvailable()
{
    // With no caller and an empty failure text, asking whether help exists never shows a box; it
    // only returns false.
    return run(THelpCommand::Available, QString(), nullptr, QString());
}

} // namespace kivo::help
