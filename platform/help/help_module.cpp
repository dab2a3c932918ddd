// The module kivo4mod_help.so: the manual's viewer on Qt Help, loaded by a program the first
// time someone asks for help (help_commands.h).

#include "platform/help/help_system.h"

extern "C" __attribute__((visibility("default"))) bool kivo_help_command(int command, const QString& topic,
                                                                          QWidget* caller)
{
    return kivo::help::RunLinkedHelpCommand(command, topic, caller);
}
