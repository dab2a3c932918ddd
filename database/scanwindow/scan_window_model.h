#pragma once

// What the scan window decides without its widgets: which commands each UI state offers, the
// radios a scan uses, the texts of the list, the graph and the dialogs, the graph's pages, and
// the values the parameter and profile dialogs stand for.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::scanwindow {

// The UI states of the scan window.
enum TScanUiState { usNothing = 0, usProfile = 1, usScanList = 2, usScanning = 3, usPaused = 4 };

// The commands; the value is the command's tag.
enum TScanCommand {
    scStart = 1, scStop, scPause, scResume, scNewProfile, scNewScanlist, scOpen, scSave, scSaveAs, scClose,
    scAdd, scAddFromRadio, scDelete, scEdit, scParameters, scEditProfile, scEditDescription, scNextPage,
    scPriorPage, scCloseGraph, scPaste,
};
inline constexpr int kScanCommandCount = 21;

// What else a command needs besides its UI state.
struct TScanConditions {
    int openRadios = 0;        // radio windows open (0..2)
    bool graphShown = false;   // the graph page is the one shown
    bool clipboardStation = false; // the clipboard holds a station entry ("Klingenfuss")
    int page = 1;              // the chart's page shown, from 1
    int pageCount = 1;
};

// The command's caption ("Start", "New Scanlist", ...); empty for an unknown tag.
QString ScanCommandCaption(int tag);
// Whether command `tag` is offered in UI state `state` under `conditions`.
bool ScanCommandOffered(int tag, int state, const TScanConditions& conditions);

// The UI state of a scan that is loaded and not running: by the container's kind.
int IdleUiState(int kind);

// The radios a scan uses once the open radio windows are known: radio 1 by default, and with
// both open and "Use Background Scan" the scan runs on radio 2 while radio 1 stays with the user.
struct TScanRadioChoice {
    int defaultRadio = 0;
    int radioOverride = 0;
    friend bool operator==(const TScanRadioChoice&, const TScanRadioChoice&) = default;
};
TScanRadioChoice ChooseScanRadios(bool radio1Open, bool radio2Open, bool backgroundScan);

// ---- The graph ----------------------------------------------------------------------------
inline constexpr int kProfileBarsPerPage = 25;
inline constexpr int kScanListBarsPerPage = 8;
inline constexpr int kGraphMaxLevel = 150;
// Bars a page of the graph holds for a scan of `kind`.
int BarsPerPage(int kind);
// Pages needed for `channels` bars, at least one.
int PageCount(int channels, int barsPerPage);
// The page (from 1) that shows channel `index`.
int PageOfChannel(int index, int barsPerPage);
// A bar's label: the frequency in kHz ("###,##0.0"), for a scan list followed by a blank and
// the first ten characters of the name.
QString BarLabel(int kind, std::int32_t hz, const QString& name);

// ---- The list -----------------------------------------------------------------------------
// A line of the channel list: a profile's frequency in kHz ("#,###,##0.00"); a scan list's
// frequency in kHz in nine places with two decimals and thousands, a blank and the name.
QString ChannelLine(int kind, std::int32_t hz, const QString& name);
// The question before a channel is deleted.
QString DeleteQuestion(std::int32_t hz, const QString& name);
// The window's caption for a scan of `kind` named `name` ("Profile x", "Scanlist x"); plain
// "Scan" without a kind.
QString ScanCaption(int kind, const QString& name);

// ---- The dialogs --------------------------------------------------------------------------
// The mode list of the channel and profile dialogs; item i is generic mode i + 1.
QStringList ScanModeNames();
// The mode's item in that list (AM for a mode outside it).
int ModeItemOf(int mode);

// The frequency in Hz of a text in kHz ("9505.5"), rounded to the nearest Hz; nothing when the
// text is not a number or lies outside the range of a frequency. `decimal` is the separator
// the user types besides '.'.
std::optional<std::int32_t> KhzTextToHz(const QString& text, QChar decimal = u'.');
// A frequency in kHz as the channel dialog shows it ("####0.00").
QString HzToKhzText(std::int32_t hz);
// The profile's start as its dialog shows it: whole kHz without decimals, else two.
QString StartKhzText(std::int32_t hz);

// The profile steps ("1 kHz" ... "25 kHz") and their sizes in Hz.
struct TProfileStep {
    const char* caption;
    std::int32_t hz;
};
inline constexpr std::array<TProfileStep, 9> kProfileSteps{{{"1 kHz", 1000}, {"2 kHz", 2000}, {"3 kHz", 3000},
    {"4 kHz", 4000}, {"5 kHz", 5000}, {"9 kHz", 9000}, {"10 kHz", 10000}, {"15 kHz", 15000}, {"25 kHz", 25000}}};
// The step's item; the 5 kHz item for a size not in the list.
int StepItemOf(std::int32_t hz);
// Radar mode is offered only with the 9 kHz step.
bool RadarOffered(std::int32_t stepHz);
inline constexpr int kProfileCountMin = 10;
inline constexpr int kProfileCountMax = 600;
inline constexpr int kDescriptionChars = 32;
// "Ending at 9,600.00 kHz": where a profile from `startHz` with `count` steps of `stepHz` ends.
QString EndingAtText(std::int32_t startHz, std::int32_t stepHz, int count);

// The three time lists of the parameters dialog: 20 items whose index is the time in seconds;
// item 0 names what 0 means, then "1 second" ... "9 seconds", then "11 seconds" ... "20 seconds"
// (the items for 10 .. 19 s).
enum TScanTimeList { tlGaze, tlDwell, tlDead };
inline constexpr int kTimeItems = 20;
QStringList TimeItems(TScanTimeList list);
// The item of a stored time (the last item for longer times).
int TimeItemOf(int seconds);

// The threshold list "Low (S3)", "Medium (S6)", "High (S9)" and its levels 20, 50, 80.
QStringList ThresholdItems();
int ThresholdOfItem(int item);
// The item a stored threshold shows: up to 20 Low, above 50 High, otherwise Medium.
int ThresholdItemOf(int level);

// ---- Rows dropped on the list --------------------------------------------------------------
// A channel a dropped database row becomes.
struct TDroppedChannel {
    std::int32_t Frequency = 0; // Hz
    int Mode = 0;
    QString Name; // the row's "STATION" field
    friend bool operator==(const TDroppedChannel&, const TDroppedChannel&) = default;
};
// The channel of a row's drag stream; nothing for a damaged stream or a frequency below 0.
std::optional<TDroppedChannel> ChannelOfDroppedRow(const QByteArray& stream);

} // namespace kivo::scanwindow
