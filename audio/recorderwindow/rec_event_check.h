#pragma once

// What the event editor ("Recorder Configuration") checks on OK, without a widget: the first
// field in error with the message the editor shows for it, or nothing when the event may be
// kept. A Duration of 0 (continuous recording) is not an error: the editor asks the user.

#include "audio/recorder/rec_frequency_text.h"

#include <QString>

#include <functional>
#include <optional>

namespace kivo::recorder {

// The fields the editor can put the focus on.
enum class TRecEditorField { Folder, FileName, Label, Frequency };

struct TRecRefusal {
    TRecEditorField field;
    QString message;

    bool operator==(const TRecRefusal&) const = default;
};

// The editor's values that OK looks at.
struct TRecEventEntry {
    int eventType = 2; // 1 Spectrum, 2 Channel, 3 MultiChannel, 4 Audio
    QString folder;
    QString fileName;
    QString label;
    QString frequencyText;
};

// Whether a folder exists (the editor asks the file system; tests give their own answer).
using TFolderExists = std::function<bool(const QString& folder)>;

std::optional<TRecRefusal> CheckRecEvent(const TRecEventEntry& entry, const TFolderExists& folderExists);

// Whether the editor takes a file name: empty, or one file name (RecFileNameFault) without a
// full stop (the data log and the WAV file take their extension from the event's type).
bool IsValidRecFileName(const QString& fileName);

} // namespace kivo::recorder
