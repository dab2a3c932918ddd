#pragma once

// The main window's Audio command (View menu, Ctrl+F7): opens the audio window and closes it
// again, a toggle whose check follows the window. It is offered only where the
// signal-processing library loads. While the window is open the main window reaches it as its
// TAudioLink, and the database windows may play their stations' recordings through it.

class QAction;
class TKIVO4MF;

namespace kivo::audio {

class TfrmAudio;

// Makes the command the main window's (TKIVO4MF::setToolWindowCommand, slot 6).
void InstallAudioCommand(TKIVO4MF& main);
// The audio window while it is open, or null.
TfrmAudio* OpenAudioWindow(const TKIVO4MF& main);
// The command's action, once installed.
QAction* AudioAction(const TKIVO4MF& main);
// Opens the window when closed, closes it when open.
void AudioCommand(TKIVO4MF& main);

} // namespace kivo::audio
