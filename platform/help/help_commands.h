#pragma once

// The suite's help commands. The manual's viewer (help_system.h, on Qt Help and its SQL
// driver) lies in the module kivo4mod_help.so, which a program loads the first time someone
// asks for help; a program that links the viewer itself (tests) uses it directly.

#include <QString>

class QWidget;

namespace kivo::help {

// The commands of the suite. Each tells the user when the collection (or the viewer) fails:
// "Help System Failed" for a topic, "HelpSystemFailed" for the contents.
bool ShowHelpFor(QWidget* caller);                       // the caller's topic (help buttons, F1)
bool ShowHelpTopic(const QString& id, QWidget* parent);  // a named topic ("Quick Start")
bool ShowHelpContents(QWidget* caller);                  // contents, at the caller's topic
bool ShowHelpSearch(QWidget* caller);                    // the search page

// Whether the shipped collection is there (to offer "Open Help File Next" and the like).
bool HelpAvailable();

// How the viewer runs a command: the module's entry point, or the viewer a program links
// (help_system.cpp sets it then).
enum class THelpCommand { For, Topic, Contents, Search, Available };
using THelpCommandRunner = bool(int command, const QString& topic, QWidget* caller);
void SetLinkedHelpCommands(THelpCommandRunner* runner);

// The message box of a help command that failed, with the reason under `failure`.
void ShowHelpFailure(QWidget* caller, const QString& failure, const QString& why);

} // namespace kivo::help
