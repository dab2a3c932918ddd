#pragma once

// The status window: the clocks (UTC and local) and the space-weather values, in the main
// window's control bar as three lines or, floating or in a side panel, the same three lines
// above the summary of the last propagation report. It does nothing by itself: the main
// window gives it the time every second and refreshes it after each propagation update.

#include "shell/bases/DockForm.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>

class QLabel;
class QPlainTextEdit;
namespace kivo::shell {
class TMainHost;
class TToolWindows;
}

namespace kivo {
struct TTimeRec;
}

namespace kivo::shell {

// The memo text and the HF-conditions text a propagation report gives.
struct TSpaceWeatherText {
    QString memo;
    QString hf;
};

// The report's past-day and next-day paragraphs (each from its heading, never on the report's
// first line, to the next empty line), the update line when `lastUpdate` (a local day count)
// is not 0, and the HF text: "GlobalHF" after its first "IPS", trimmed.
TSpaceWeatherText SpaceWeatherText(const QStringList& lines, double lastUpdate, const QString& globalHF,
                                   const QString& zone);

// The three lines of the window for `time` at display turn `turn` (0 .. 5): the UTC clock, the
// local clock with the zone, and the flux and K index, or on turns 3 to 5 the HF text when
// there is one. A flux or K index outside its range is "unknown".
std::array<QString, 3> StatusLines(const kivo::TTimeRec& time, const QString& zone, const QString& hf, int flux,
                                   int kIndex, int turn);

// The colours of a "Colorful Status Bar" choice; anything but 1 .. 6 is "None".
struct TStatusColours {
    QColor panel;
    QColor font;
    bool bold = false;
};
TStatusColours StatusColours(int scheme);

// The lines `text` takes in `font` wrapped at `width` pixels (an empty line counts).
int WrappedLineCount(const QString& text, const QFont& font, int width);

// A memo of more lines than this has a vertical scroll bar.
constexpr int kStatusMemoLines = 10;

class TfrmStatus : public TDockableForm {
    Q_OBJECT
public:
    explicit TfrmStatus(QMainWindow* owner);

    // Loads "propagation.txt" from `userFolder`, when it exists, into ShowSpaceWeather.
    void LoadPropagationReport(const QString& userFolder);
    // Nothing changes for no lines.
    void ShowSpaceWeather(const QStringList& lines);
    // Sets the three lines of both displays; each call advances the display turn.
    void ShowClock(const kivo::TTimeRec& time);
    void SetColorScheme(int scheme);

    QString zoneAbbreviation;
    // The flux and K index shown (the main settings record's).
    int flux = -999;
    int kIndex = -999;

    int colorScheme() const { return colorScheme_; }
    QString hfText() const { return hf_; }
    // The display turn shared by every status window of the program.
    static int& displayTurn();

    std::array<QLabel*, 3> lblStatSmallTime{};
    std::array<QLabel*, 3> lblStatLargeTime{};
    QPlainTextEdit* mem = nullptr;

protected:
    // The memo's scroll bar follows its width.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMemoScrollBar();

    QString hf_;
    int colorScheme_ = 0;
};

// Gives the main window its "Status" command (View menu, tool slot of the status window): the
// window opens with the clock and the last report, follows the clock every second and each
// propagation update, and closes again through the same command.
void InstallStatusCommand(kivo::shell::TMainHost& main);
TfrmStatus* OpenStatusWindow(const kivo::shell::TToolWindows& main);

} // namespace kivo::shell
