#include "audio/recorderwindow/rec_event_check.h"

#include "audio/recorder/rec_file_names.h"

#include <cmath>

namespace kivo::recorder {

namespace {

constexpr int kSpectrum = 1;
constexpr int kChannel = 2;
constexpr int kMultiChannel = 3;
constexpr int kAudio = 4;

} // namespace

bool IsValidRecFileName(const QString& fileName)
{
    // Empty: the event is named by the date and time. A full stop would give the name an
    // extension of its own beside the one its type gives.
    return fileName.isEmpty() || (RecFileNameFault(fileName).isEmpty() && !fileName.contains(u'.'));
}

std::optional<TRecRefusal> CheckRecEvent(const TRecEventEntry& entry, const TFolderExists& folderExists)
{
    if (entry.folder.isEmpty() || !folderExists(entry.folder))
        return TRecRefusal{TRecEditorField::Folder, QStringLiteral("Invalid Data Folder Name")};
    if (!IsValidRecFileName(entry.fileName))
        return TRecRefusal{TRecEditorField::FileName, QStringLiteral("Invalid File Name")};
    if (entry.label.isEmpty())
        return TRecRefusal{TRecEditorField::Label, QStringLiteral("Info Field Cannot Be Blank")};
    const bool oneFrequency = entry.eventType == kChannel || entry.eventType == kAudio;
    // A sweep or a channel list without frequencies would tune the radios to nothing: the
    // frequency editors fill these, and an event without them is refused as a blank field.
    const bool listed = entry.eventType == kSpectrum || entry.eventType == kMultiChannel;
    if ((oneFrequency || listed) && entry.frequencyText.trimmed().isEmpty())
        return TRecRefusal{TRecEditorField::Frequency, QStringLiteral("Frequency Field Cannot Be Blank")};
    if (oneFrequency && !ParseKhz(entry.frequencyText))
        return TRecRefusal{TRecEditorField::Frequency, QStringLiteral("Invalid Frequency Entry")};
    return std::nullopt;
}

} // namespace kivo::recorder
