/*
 * Implements the scan window's decisions without widgets. A command table gives each command's
 * caption, its states and one extra condition. There are paging arithmetic, text formats for
 * labels, lines and captions, and the conversions behind the dialogs' lists and frequency fields.
 * The rows dropped on the list are also decoded here.
 */
#include "database/scanwindow/scan_window_model.h"

#include "database/scan/k4scan_container.h"
#include "platform/rtl/number_format.h"
#include "core/drag_drop_record.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo::scanwindow {

namespace {

using kivo::rtl::formatFloat;
using kivo::scan::TK4ScanContainer;

// What a command needs besides its state.
enum class Needs { Nothing, OpenRadio, GraphShown, ClipboardStation, PageAboveFirst, PageBeforeLast };

// The states a command is offered in, as bits of the state number.
constexpr unsigned bit(int state) { return 1u << state; }
// UI state numbers serve as bit positions: kLoaded = 2|4 = 6, kIdle = 7, kRunning = 8|16 = 24.
constexpr unsigned kLoaded = bit(usProfile) | bit(usScanList);
constexpr unsigned kIdle = bit(usNothing) | kLoaded;
constexpr unsigned kRunning = bit(usScanning) | bit(usPaused);

// One row per command: its caption, the mask of states it is offered in, and the single extra
// condition met checks.
struct CommandRow {
    const char* caption;
    unsigned states;
    Needs needs;
};

// Indexed by tag - 1.
constexpr std::array<CommandRow, kScanCommandCount> kCommands{{
    {"Start", kLoaded, Needs::OpenRadio},
    {"Stop", kRunning, Needs::Nothing},
    {"Pause", bit(usScanning), Needs::Nothing},
    {"Resume", bit(usPaused), Needs::Nothing},
    {"New Profile", kIdle, Needs::Nothing},
    {"New Scanlist", kIdle, Needs::Nothing},
    {"Open", kIdle, Needs::Nothing},
    {"Save", kLoaded, Needs::Nothing},
    {"Save As", kLoaded, Needs::Nothing},
    {"Close", kLoaded, Needs::Nothing},
    {"Add", bit(usScanList), Needs::Nothing},
    {"Add From Radio", bit(usScanList), Needs::OpenRadio},
    {"Delete", bit(usScanList), Needs::Nothing},
    {"Edit", bit(usScanList), Needs::Nothing},
    {"Parameters", bit(usScanList), Needs::Nothing},
    {"Edit Profile", bit(usProfile), Needs::Nothing},
    {"Edit Description", kLoaded, Needs::Nothing},
    {"Next Page", bit(usPaused), Needs::PageBeforeLast},
    {"Prior Page", bit(usPaused), Needs::PageAboveFirst},
    {"Close Graph", kLoaded, Needs::GraphShown},
    {"Paste", bit(usScanList), Needs::ClipboardStation},
}};

// Example: Next Page on page 2 of 3 passes (2 < 3) but fails on page 3. The final return is
// reached only for a value outside the enum.
bool met(Needs needs, const TScanConditions& c)
{
    switch (needs) {
    case Needs::Nothing: return true;
    case Needs::OpenRadio: return c.openRadios > 0;
    case Needs::GraphShown: return c.graphShown;
    case Needs::ClipboardStation: return c.clipboardStation;
    case Needs::PageAboveFirst: return c.page > 1;
    case Needs::PageBeforeLast: return c.page < c.pageCount;
    }
    return false;
}

QString khz(const QString& pattern, std::int32_t hz)
{
    // Example: 9505500 Hz becomes 9505.5 before the pattern formats it.
    return formatFloat(pattern, hz / 1000.0);
}

// The order is fixed: item i is generic mode i + 1, so USB is mode 5 at item 4.
const char* const kModeNames[] = {"AM", "AMS", "AMSU", "AMSL", "USB", "LSB", "ISB", "Data", "Fax", "CW", "FM", "WFM"};
constexpr int kModeCount = static_cast<int>(std::size(kModeNames));

} // namespace

QString ScanCommandCaption(int tag)
{
    return tag >= 1 && tag <= kScanCommandCount ? QString::fromLatin1(kCommands[tag - 1].caption) : QString();
}

bool ScanCommandOffered(int tag, int state, const TScanConditions& conditions)
{
    // Tags or states out of range are refused before they could index past the table or test an
    // unused bit.
    if (tag < 1 || tag > kScanCommandCount || state < usNothing || state > usPaused)
        return false;
    const CommandRow& row = kCommands[tag - 1];
    // Example: Start in usProfile passes the state test (bit 1 is in 6) but fails with no radio
    // open.
    return (row.states & bit(state)) != 0 && met(row.needs, conditions);
}

int IdleUiState(int kind)
{
    switch (kind) {
    case TK4ScanContainer::skProfile: return usProfile;
    case TK4ScanContainer::skScanList: return usScanList;
    default: return usNothing;
    }
}

TScanRadioChoice ChooseScanRadios(bool radio1Open, bool radio2Open, bool backgroundScan)
{
    // With both radios open and no background scan, the result is {1, 0}: radio 1 and no override.
    // With none open it is {0, 0}.
    if (radio1Open && radio2Open)
        return {1, backgroundScan ? 2 : 0};
    if (radio1Open)
        return {1, 0};
    if (radio2Open)
        return {2, 0};
    return {};
}

int BarsPerPage(int kind)
{
    return kind == TK4ScanContainer::skScanList ? kScanListBarsPerPage : kProfileBarsPerPage;
}

int PageCount(int channels, int barsPerPage)
{
    if (barsPerPage <= 0 || channels <= 0)
        return 1;
    // This is ceiling division: 25 channels at 25 a page is 1 page and 26 is 2. No channels, or no
    // bars per page, still gives 1.
    return (channels + barsPerPage - 1) / barsPerPage;
}

int PageOfChannel(int index, int barsPerPage)
{
    // Example at 25 a page: index 24 is on page 1 and index 25 on page 2. Negative indexes go to
    // page 1.
    return barsPerPage > 0 && index > 0 ? index / barsPerPage + 1 : 1;
}

QString BarLabel(int kind, std::int32_t hz, const QString& name)
{
    const QString frequency = khz(QStringLiteral("###,##0.0"), hz);
    return kind == TK4ScanContainer::skScanList ? frequency + u' ' + name.left(10) : frequency;
}

QString ChannelLine(int kind, std::int32_t hz, const QString& name)
{
    if (kind == TK4ScanContainer::skProfile)
        return khz(QStringLiteral("#,###,##0.00"), hz);
    // rightJustified pads to nine characters but does not cut longer text, so large frequencies
    // keep every digit.
    return kivo::rtl::formatThousands(hz / 1000.0, 2).rightJustified(9, u' ') + u' ' + name;
}

QString DeleteQuestion(std::int32_t hz, const QString& name)
{
    return QStringLiteral("Confirm Delete ") + khz(QStringLiteral("###,##0.00"), hz) + u' ' + name;
}

QString ScanCaption(int kind, const QString& name)
{
    switch (kind) {
    case TK4ScanContainer::skProfile: return QStringLiteral("Profile ") + name;
    case TK4ScanContainer::skScanList: return QStringLiteral("Scanlist ") + name;
    default: return QStringLiteral("Scan");
    }
}

QStringList ScanModeNames()
{
    QStringList names;
    for (const char* name : kModeNames)
        names << QString::fromLatin1(name);
    return names;
}

int ModeItemOf(int mode)
{
    return mode >= 1 && mode <= kModeCount ? mode - 1 : 0;
}

std::optional<std::int32_t> KhzTextToHz(const QString& text, QChar decimal)
{
    QString t = text.trimmed();
    if (decimal != u'.')
        t.replace(decimal, u'.');
    bool ok = false;
    const double kilohertz = t.toDouble(&ok);
    if (!ok || !std::isfinite(kilohertz))
        return std::nullopt;
    const double hz = std::round(kilohertz * 1000.0);
    // Checked before the cast: a negative result, or one above the int32 maximum, gives nothing.
    if (hz < 0 || hz > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(hz);
}

QString HzToKhzText(std::int32_t hz)
{
    return khz(QStringLiteral("####0.00"), hz);
}

QString StartKhzText(std::int32_t hz)
{
    // Example: 9505000 Hz shows "9505" and 9505500 Hz shows "9505.50".
    return khz(hz % 1000 == 0 ? QStringLiteral("####0") : QStringLiteral("####0.00"), hz);
}

int StepItemOf(std::int32_t hz)
{
    const auto it = std::find_if(kProfileSteps.begin(), kProfileSteps.end(), [hz](const TProfileStep& s) { return s.hz == hz; });
    // An unknown size falls back to the 5 kHz item (index 4). The recursion stops because 5000 is
    // in the table.
    return it != kProfileSteps.end() ? static_cast<int>(it - kProfileSteps.begin()) : StepItemOf(5000);
}

bool RadarOffered(std::int32_t stepHz)
{
    return stepHz == 9000;
}

QString EndingAtText(std::int32_t startHz, std::int32_t stepHz, int count)
{
    // Computed in double so a large step times count cannot overflow. Example: 9500000 + 5000 × 20
    // = 9600000 Hz, shown as "9,600.00 kHz".
    const double endHz = static_cast<double>(startHz) + static_cast<double>(stepHz) * count;
    return QStringLiteral("Ending at ") + formatFloat(QStringLiteral("##,##0.00"), endHz / 1000.0) + QStringLiteral(" kHz");
}

QStringList TimeItems(TScanTimeList list)
{
    static const char* const kZero[] = {"Check Immediately", "Until Signal Drops", "Don't Wait"};
    // The list's enum value picks the first item: tlGaze gives "Check Immediately", tlDead gives
    // "Don't Wait".
    QStringList items{QString::fromLatin1(kZero[list])};
    items << QStringLiteral("1 second");
    for (int s = 2; s <= 9; ++s)
        items << QStringLiteral("%1 seconds").arg(s);
    // The list reads on from eleven: its items 10 .. 19 stand for 10 .. 19 seconds.
    for (int s = 11; s <= 20; ++s)
        items << QStringLiteral("%1 seconds").arg(s);
    // 1 + 1 + 8 + 10 items make the 20 of kTimeItems.
    return items;
}

int TimeItemOf(int seconds)
{
    // Example: 25 s shows item 19 and a negative time shows item 0.
    return std::clamp(seconds, 0, kTimeItems - 1);
}

QStringList ThresholdItems()
{
    return {QStringLiteral("Low (S3)"), QStringLiteral("Medium (S6)"), QStringLiteral("High (S9)")};
}

int ThresholdOfItem(int item)
{
    static constexpr int kLevels[] = {20, 50, 80};
    // Items out of range clamp: item 5 reads as 80 and item -1 as 20.
    return kLevels[std::clamp(item, 0, 2)];
}

int ThresholdItemOf(int level)
{
    // Example: 35 shows Medium, 50 shows Medium, and 51 shows High.
    if (level <= 20)
        return 0;
    return level > 50 ? 2 : 1;
}

std::optional<TDroppedChannel> ChannelOfDroppedRow(const QByteArray& stream)
{
    kivo::TDragDropRecordObject row;
    // A stream that fails to load, or carries a negative frequency, yields nothing.
    if (row.LoadFromStream(stream) != kivo::DragStreamError::None || row.fixed().Frequency < 0)
        return std::nullopt;
    TDroppedChannel channel;
    channel.Frequency = row.fixed().Frequency;
    // A negative mode becomes 0.
    channel.Mode = std::max(0, row.fixed().Mode);
    for (const kivo::TDragDropFieldStructure& field : row.entries())
        if (field.Name.compare(QLatin1String("STATION"), Qt::CaseInsensitive) == 0) {
            channel.Name = field.Text;
            break;
        }
    return channel;
}

} // namespace kivo::scanwindow
