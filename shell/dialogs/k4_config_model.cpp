/*
 * Works out, without any widget, what the Properties dialog shows and keeps: the receiver labels,
 * the erasing of driver files, the device lists and mixer sources, the ten display colours and the
 * small texts. Two tables in the unnamed namespace drive the lookups. kSourceNames maps source
 * numbers to names both ways. kColorDisplays gives each TColorDisplay its caption and its home,
 * the settings record or the registry, and is indexed by the enum's integer value. Colours are
 * read from both homes in one call and written back in two, the record colours and the registry
 * colours apart, so callers can write each at its own moment.
 */
#include "shell/dialogs/k4_config_model.h"

#include "audio/k4audio_volume.h"
#include "platform/records/date_time.h"
#include "platform/rtl/date_format.h"
#include "platform/app/activity_log.h"
#include "core/kivo4_common.h"
#include "shell/rxsetup/rx_setup_model.h"

#include <QDir>

namespace kivo::shell {

namespace {

// One row of the source table, shared by the mixer probe and both name lookups.
struct SourceName {
    int source;
    const char* name;
};
// This order is the order in which OfferedAudioSources lists what it finds, and the first match
// wins in both lookups.
constexpr SourceName kSourceNames[] = {{1, "Line"}, {2, "Aux"}, {3, "Mic"}};

struct ColorDisplayRow {
    TColorDisplay display;
    const char* caption;
    bool inRecord;
};
// Row i must describe the display whose enum value is i, because captions and homes are fetched by
// int(display); the four inRecord rows are exactly the colours PutRecordColors writes.
constexpr ColorDisplayRow kColorDisplays[kColorDisplayCount] = {
    {TColorDisplay::Radio1, "Radio 1 Display", true},
    {TColorDisplay::Radio2, "Radio 2 Display", true},
    {TColorDisplay::Radio1Graph, "Radio 1 Graph Display", true},
    {TColorDisplay::Radio2Graph, "Radio 2 Graph Display", true},
    {TColorDisplay::FieldStrength, "Propagation FS Display", false},
    {TColorDisplay::Snr, "Propagation SNR Display", false},
    {TColorDisplay::DbNormal, "Database Text Normal", false},
    {TColorDisplay::DbHighlight, "Database Text Highlight", false},
    {TColorDisplay::DbActive, "Database Text Active", false},
    {TColorDisplay::DbBackground, "Database Background", false},
};

// The names of the files in `folder` that end with `ext`, without regard to case.
int countFilesByExt(const QString& folder, const QString& ext)
{
    // An empty or relative folder counts zero instead of searching the working directory, so
    // eraseFiles then reports nothing erased.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return 0;
    int count = 0;
    // Only files are counted, hidden ones included; the match is on the end of the name without
    // regard to case, so "A.CTR" counts for ".ctr".
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        count += entry.fileName().endsWith(ext, Qt::CaseInsensitive) ? 1 : 0;
    return count;
}

// Erases the files of one extension: true when there were some and all of them went.
bool eraseFiles(const QString& folder, const QString& ext)
{
    // Counted before deleting, because a count taken afterwards could not tell whether there were
    // any files.
    const int found = countFilesByExt(folder, ext);
    // Example: a folder with no ".usr" files gives found 0, so the result is false and the text
    // says "NOT Erased" whatever the delete call reports.
    return DeleteFilesByExt(folder, ext) && found > 0;
}

TColor colorOr(const QString& text, TColor fallback)
{
    // Text that StringToColor cannot read yields the fallback.
    return StringToColor(text).value_or(fallback);
}

} // namespace

// ---- Receivers

QString ConfigRadioLabel(int slot, const std::optional<radio::TReceiverEntry>& entry)
{
    // The slot with its trailing space, shared by every form of the label.
    const QString radio = QStringLiteral("Radio %1 ").arg(slot);
    // No entry and the no-receiver name both give "Radio N None".
    if (!entry || entry->Name == QLatin1String(radio::kNoReceiverName))
        return radio + QStringLiteral("None");
    const QString& name = entry->Name;
    // The three remote kinds show the entry's Description where serial receivers show their port:
    // slot 2, Name "R8B", Port 3 gives "Radio 2 R8B on Comm: 3".
    const bool remote = name == QLatin1String(rxsetup::kRemoteDirectDCOM)
                        || name == QLatin1String(rxsetup::kRemoteDirectDPlay)
                        || name == QLatin1String(rxsetup::kRemoteDirectTCPIP);
    return radio + name + (remote ? QStringLiteral(" on ") + entry->Description
                                  : QStringLiteral(" on Comm: ") + QString::number(entry->Port));
}

bool IsRemoteDirectDcom(const QString& name)
{
    // A containment test rather than equality, so any name that holds the remote DCOM name counts.
    return name.contains(QLatin1String(rxsetup::kRemoteDirectDCOM));
}

QString ResetReceiverFiles(const QString& userFolder)
{
    // Both erasures run whatever the first one gives, and each line reports only its own
    // extension.
    const bool controls = eraseFiles(userFolder, QStringLiteral(".ctr"));
    const bool users = eraseFiles(userFolder, QStringLiteral(".usr"));
    return (controls ? QStringLiteral("Receiver Control Files Erased.") : QStringLiteral("Receiver Control Files NOT Erased."))
           + QStringLiteral("\n\r")
           + (users ? QStringLiteral("Receiver User Files Erased.") : QStringLiteral("Receiver User Files NOT Erased."));
}

// ---- Sound devices and sources

TConfigDeviceList ConfigDeviceList(const QList<wave::NumberedWaveDevice>& devices, std::optional<int> stored)
{
    TConfigDeviceList list;
    for (const wave::NumberedWaveDevice& d : devices)
        list.items.append({d.info.description.isEmpty() ? d.info.id : d.info.description, d.number});
    // Decided on the devices present, before any not-connected entry is added: one present device
    // plus a missing stored one gives two items but still no choice.
    list.enabled = list.items.size() >= 2;
    // Example: nothing stored, devices 0 and 2 give selected 0 (device 0) and writeFirst; with no
    // devices, selected stays -1 but writeFirst is still set.
    if (!stored) {
        list.selected = list.items.isEmpty() ? -1 : 0;
        list.writeFirst = true;
        return list;
    }
    // A negative stored number gives the list as present, with nothing selected and nothing to
    // write.
    if (*stored < 0)
        return list;
    // There is no break, so with duplicate device numbers the last matching entry is chosen.
    for (int i = 0; i < list.items.size(); ++i)
        if (list.items[i].number == *stored)
            list.selected = i;
    // Example: present devices 0 and 1 with 4 stored append "… (not connected)" at index 2 and
    // choose it; the text begins with waveDeviceId(4), or "4" when that is empty.
    if (list.selected < 0) {
        const QString id = wave::waveDeviceId(*stored);
        list.items.append({(id.isEmpty() ? QString::number(*stored) : id) + QStringLiteral(" (not connected)"), *stored});
        list.selected = list.items.size() - 1;
    }
    return list;
}

QList<int> OfferedAudioSources(int waveIn, int waveOut)
{
    LogText(QStringLiteral("BuildAudioSourceCBox Enter"));
    QList<int> sources;
    // Only asked, never opened: the monitor line keeps its mute.
    const audio::TK4AudioVolume mixer(waveIn, waveOut);
    // Without a mixer the list stays empty and the log records zero inputs.
    if (mixer.MixerPresent()) {
        LogText(QStringLiteral("Mixer Found"));
        // Sources are tested in table order, so the result is an ascending subset of 1, 2, 3.
        for (const SourceName& s : kSourceNames) {
            if (mixer.HasSource(s.source)) {
                sources.append(s.source);
                LogText(QString::fromLatin1(s.name) + QStringLiteral(" Found"));
            }
        }
    }
    LogText(QStringLiteral("Number Inputs Found: ") + QString::number(sources.size()));
    return sources;
}

QString AudioSourceName(int source)
{
    // Unknown numbers, 0 among them, give an empty name, which AudioSourceNumber maps back to 0.
    for (const SourceName& s : kSourceNames)
        if (s.source == source)
            return QString::fromLatin1(s.name);
    return {};
}

int AudioSourceNumber(const QString& name)
{
    for (const SourceName& s : kSourceNames)
        if (name == QLatin1String(s.name))
            return s.source;
    // 0 is no source number in the table, so callers can treat it as none.
    return 0;
}

// ---- Colours

QString ColorDisplayCaption(TColorDisplay display)
{
    // There is no range check: the display must be one of the ten enumerators.
    return QString::fromLatin1(kColorDisplays[int(display)].caption);
}

bool ColorInConfigRecord(TColorDisplay display)
{
    return kColorDisplays[int(display)].inRecord;
}

TConfigColors ReadConfigColors(const TMainConfigRec& config)
{
    TConfigColors c{};
    // The record keeps the radio colours as integers; each is converted to TColor.
    c[int(TColorDisplay::Radio1)] = TColor(config.Radio1DisplayColor);
    c[int(TColorDisplay::Radio2)] = TColor(config.Radio2DisplayColor);
    c[int(TColorDisplay::Radio1Graph)] = TColor(config.Radio1GraphColor);
    c[int(TColorDisplay::Radio2Graph)] = TColor(config.Radio2GraphColor);
    // When the stored text cannot be read, clLime and clAqua stand in.
    c[int(TColorDisplay::FieldStrength)] = colorOr(GetFieldStrengthColor(), clLime);
    c[int(TColorDisplay::Snr)] = colorOr(GetSNRColor(), clAqua);
    GetDBColors(c[int(TColorDisplay::DbNormal)], c[int(TColorDisplay::DbHighlight)], c[int(TColorDisplay::DbActive)],
                c[int(TColorDisplay::DbBackground)]);
    return c;
}

void PutRecordColors(const TConfigColors& colors, TMainConfigRec& config)
{
    // Only the four radio colours go into the record; the six registry colours leave it untouched.
    config.Radio1DisplayColor = std::uint32_t(colors[int(TColorDisplay::Radio1)]);
    config.Radio2DisplayColor = std::uint32_t(colors[int(TColorDisplay::Radio2)]);
    config.Radio1GraphColor = std::uint32_t(colors[int(TColorDisplay::Radio1Graph)]);
    config.Radio2GraphColor = std::uint32_t(colors[int(TColorDisplay::Radio2Graph)]);
}

void WriteRegistryColors(const TConfigColors& colors)
{
    // The counterpart of ReadConfigColors for the six registry colours; the record is not touched.
    SetFieldStrengthColor(colors[int(TColorDisplay::FieldStrength)]);
    SetSNRColor(colors[int(TColorDisplay::Snr)]);
    SetDBColors(colors[int(TColorDisplay::DbNormal)], colors[int(TColorDisplay::DbHighlight)],
                colors[int(TColorDisplay::DbActive)], colors[int(TColorDisplay::DbBackground)]);
}

// ---- Texts

QString LatitudeSuffix(int latitude)
{
    // Zero counts as North, and in LongitudeSuffix as East, since only negative values switch the
    // suffix.
    return latitude < 0 ? QStringLiteral(" South") : QStringLiteral(" North");
}

QString LongitudeSuffix(int longitude)
{
    return longitude < 0 ? QStringLiteral(" West") : QStringLiteral(" East");
}

QString LastUpdateText(double dayCount)
{
    // A day count of zero or below shows "Never".
    const QString when = dayCount > 0 ? rtl::formatDateTime(QStringLiteral("ddddd  hh:nn"), records::fromDayCount(dayCount))
                                      : QStringLiteral("Never");
    return QStringLiteral("Last Update On ") + when;
}

} // namespace kivo::shell
