#pragma once

// The main window's recorder commands (View menu): Recorder (Ctrl+F9) opens and closes the
// recorder window; Record Now (Ctrl+Shift+F9) runs an event at once in the Record Now dialog,
// or, while a recording runs ("Cancel Recording"), stops it. The scheduler stays off while
// either window is open.

#include "audio/recorderwindow/rec_message.h"

#include <functional>

namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo::recorder {

class TK4RecContainer;
class TRecorder;
class TfrmRecordNow;

// Makes the Recorder command the command of the recorder's tool slot
// (TToolWindows::setToolWindowCommand) and connects both commands to `container`, which must
// outlive the main window's tool windows.
void InstallRecorderCommands(kivo::shell::TMainHost& main, TK4RecContainer& container);

// Opens or closes the recorder window. Closing asks the window first (overlapping events may
// keep it open).
void RecorderCommand(kivo::shell::TMainHost& main, TK4RecContainer& container);
// The open recorder window, or null.
TRecorder* OpenRecorder(const kivo::shell::TToolWindows& main);

// The Record Now command. `run` shows the dialog (modally, unless a test runs it); `ask` shows
// the warning of an empty list.
using TRunRecordNow = std::function<void(TfrmRecordNow& dialog)>;
void RecordNowCommand(kivo::shell::TMainHost& main, TK4RecContainer& container, const TRunRecordNow& run, const TRecAsk& ask);

} // namespace kivo::recorder
