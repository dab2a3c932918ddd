#include "audio/recorderwindow/rec_event_check.h"

#include <QLocale>

#include <cmath>

namespace kivo::recorder {

namespace {

constexpr int kSpectrum = 1;
constexpr int kChannel = 2;
constexpr int kMultiChannel = 3;
constexpr int kAudio = 4;

const QString kBadFileChars = QStringLiteral("\"*./:;<>?\\");

} // namespace

bool IsValidRecFileName(const QString& fileName)
{
    for (QChar c : fileName)
        if (kBadFileChars.contains(c))
            return false;
    return true;
}

std::optional<double> ParseKhz(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok) {
        // The user's own decimal separator, as the suite's other number fields take it.
        QLocale system;
        system.setNumberOptions(QLocale::RejectGroupSeparator);
        v = system.toDouble(t, &ok);
    }
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<TRecRefusal> CheckRecEvent(const TRecEventEntry& entry, const TFolderExists& folderExists)
{
    if (entry.folder.isEmpty() || !folderExists(entry.folder))
        return TRecRefusal{TRecEventField::Folder, QStringLiteral("Invalid Data Folder Name")};
    if (!IsValidRecFileName(entry.fileName))
        return TRecRefusal{TRecEventField::FileName, QStringLiteral("Invalid File Name")};
    if (entry.label.isEmpty())
        return TRecRefusal{TRecEventField::Label, QStringLiteral("Info Field Cannot Be Blank")};
    const bool oneFrequency = entry.eventType == kChannel || entry.eventType == kAudio;
    // A sweep or a channel list without frequencies would tune the radios to nothing: the
    // frequency editors fill these, and an event without them is refused as a blank field.
    const bool listed = entry.eventType == kSpectrum || entry.eventType == kMultiChannel;
    if ((oneFrequency || listed) && entry.frequencyText.trimmed().isEmpty())
        return TRecRefusal{TRecEventField::Frequency, QStringLiteral("Frequency Field Cannot Be Blank")};
    if (oneFrequency && !ParseKhz(entry.frequencyText))
        return TRecRefusal{TRecEventField::Frequency, QStringLiteral("Invalid Frequency Entry")};
    return std::nullopt;
}

} // namespace kivo::recorder
