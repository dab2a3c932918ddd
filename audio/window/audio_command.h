#pragma once

// The main window's Audio command (View menu, Ctrl+F7): opens the audio window and closes it
// again, a toggle whose check follows the window. It is offered only where the
// signal-processing library loads. While the window is open the main window reaches it as its
// TAudioLink, and the database windows may play their stations' recordings through it.

class QAction;
namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo::audio {

class TfrmAudio;

// Makes the command the main window's (TToolWindows::setToolWindowCommand, slot 6).
void InstallAudioCommand(kivo::shell::TMainHost& main);
// The audio window while it is open, or null.
TfrmAudio* OpenAudioWindow(const kivo::shell::TToolWindows& main);
// The command's action, once installed.
QAction* AudioAction(const kivo::shell::TToolWindows& main);
// Opens the window when closed, closes it when open.
void AudioCommand(kivo::shell::TMainHost& main);

} // namespace kivo::audio
