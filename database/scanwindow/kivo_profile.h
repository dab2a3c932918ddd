#pragma once

// TProfile, the "Scan" tool window: the user makes, opens, edits and runs profiles and scan
// lists here. It owns the program's one scan container, shows its channels in a check list and
// their levels in a bar graph, and runs the scan on a radio through TScanRadios: the scan's own
// timer steps it, each tick reading the level the receiver reported for the channel it is on
// (scan_radios.h).
//
// Its commands (a "Menu" button, the list's and the graph's pop-up menus, two media buttons)
// are offered by UI state: 0 nothing loaded, 1 a profile, 2 a scan list, 3 scanning, 4 paused
// (scan_window_model.h). A scan remembers the scan radio's frequency and mode at Start and
// tunes it back at Stop. The open scan's file is "Most Recent Profile" and opens with the
// window; a named scan is saved at every change, an unnamed one is offered "Save As" before it
// would be lost.

#include "database/scan/k4scan_container.h"
#include "database/scanwindow/scan_radios.h"
#include "shell/bases/DockForm.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace kivo::scanwindow {

class TScanGraph;
class TScanGraphFace;
struct TProfileValues;

class TProfile : public TDockableForm, private kivo::scan::ScanEvents {
    Q_OBJECT
public:
    // How the window talks to the user; each is a standard dialog unless replaced (tests).
    struct Hooks {
        // Runs a modal dialog; returns its result.
        std::function<int(QDialog& dialog)> runDialog;
        // A warning with OK and Cancel: true for OK.
        std::function<bool(const QString& text)> confirm;
        std::function<void(const QString& text)> showError;
        std::function<void(const QString& text)> showMessage;
        // A line of text: nothing when cancelled.
        std::function<std::optional<QString>(const QString& caption, const QString& prompt, const QString& value)> inputText;
        // The file to open (empty: cancelled); `selectedFilter` comes preselected.
        std::function<QString(const QString& title, const QString& folder, const QString& filter,
                              const QString& selectedFilter)> openFile;
        // The file to save to (empty: cancelled).
        std::function<QString(const QString& title, const QString& folder, const QString& filter,
                              const QString& suffix)> saveFile;
        // The clipboard's text.
        std::function<QString()> clipboardText;
        // The clock and timer the scan runs on (a QtScanTiming unless replaced).
        std::function<std::unique_ptr<kivo::scan::ScanTiming>()> makeTiming;
    };

    // `radios` must outlive the window; `userFolder` is where files are opened and saved.
    TProfile(QMainWindow* owner, TScanRadios& radios, const QString& userFolder, Hooks hooks = {});
    ~TProfile() override;

    kivo::scan::TK4ScanContainer& container() { return *container_; }
    const kivo::scan::TK4ScanContainer& container() const { return *container_; }
    int uiState() const { return uiState_; }
    bool graphShown() const;
    int defaultRadio() const { return radioChoice_.defaultRadio; }
    int radioOverride() const { return radioChoice_.radioOverride; }
    // The command of tag `tag` (scan_window_model.h).
    QAction* action(int tag) const;
    void setDecimalSeparator(QChar decimal) { decimal_ = decimal; }

    // Components.
    QToolButton* btnMenu = nullptr;
    QToolButton* btnLargeStart = nullptr;
    QToolButton* btnLargePause = nullptr;
    QLabel* lblDescription = nullptr;
    QStackedWidget* pages = nullptr;
    QListWidget* ckListLarge = nullptr;
    // The bar graph (opaque here: drawn by its module, scan_graph_face.h).
    TScanGraph* chart = nullptr;
    QMenu* popMain = nullptr;
    QMenu* popList = nullptr;
    QMenu* popGraph = nullptr;

    // After a radio window opened or closed: a running scan stops, the radios are chosen again.
    void RadiosChanged();
    // Offers the commands of the UI state again (the clipboard may have changed).
    void UpdateCommands();
    // Gives the window the size it had on its own when it last closed (none kept: as it is).
    void RestoreSize();
    // The close query: a modified scan is saved; false when the user cancelled its Save As.
    bool FormCloseQuery();

    // ---- The commands
    void acStartExecute();
    void acStopExecute();
    void acPauseExecute();
    void acResumeExecute();
    void btnLargeStartClick();
    void btnLargePauseClick();
    void acNewProfileExecute();
    void acNewScanlistExecute();
    void acEditProfileExecute();
    void acParametersExecute();
    void acEditDescriptionExecute();
    void acOpenExecute();
    void acSaveExecute();
    void acSaveAsExecute();
    void acCloseExecute();
    void acAddExecute();
    void acAddRadioExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acPasteExecute();
    void acNextPageExecute();
    void acPriorPageExecute();
    void acCloseGraphExecute();
    // Opens a scan file, as Open does once the file is chosen.
    void OpenFile(const QString& path);

    // The window is closed by its command (Close runs it).
    std::function<void()> OnCloseCommand;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Closed by its owner (the program ends) or its command: its size on its own is kept; the
    // scan stops and a modified one is saved.
    void closeEvent(QCloseEvent* event) override;

private:
    // The graph as the window lays it out and draws through it.
    QWidget* graphView_ = nullptr;
    TScanGraphFace* graph_ = nullptr;

    // ScanEvents
    void tune(kivo::scan::TK4ScanContainer& sender, int radio, int mode, int frequency) override;
    bool readSignal(kivo::scan::TK4ScanContainer& sender, int radio, int& level) override;
    void signal(kivo::scan::TK4ScanContainer& sender, int index, int level) override;
    void listChange(kivo::scan::TK4ScanContainer& sender, int kind, int index) override;
    void stopped(kivo::scan::TK4ScanContainer& sender, const QString& why) override;

    void buildWindow();
    void buildCommands();
    void setUiState(int state);
    void showIdleState();
    void finishStop();
    void buildGraph();
    void showListPage();
    void showGraphPage();
    void rebuildList();
    void writeLine(int index);
    void updateCaption();
    // Saves a modified scan (Save As when it has no file); false when the user cancelled.
    bool saveIfModified();
    bool saveAs();
    void rememberFile(const QString& path);
    void addChannelFromDialog(std::int32_t hz, const QString& name, int mode);
    // The decimal separator and error display of a dialog.
    template <class Dialog>
    void prepare(Dialog& dialog);
    // The profile's settings from the profile dialog.
    void setProfile(const TProfileValues& values);
    // A station request for radio `radio`: tuning only.
    void selectStation(int radio, std::int32_t hz, std::int32_t mode);
    void dropRows(const QList<QByteArray>& rows);
    void setMediaButton(QToolButton* button, const QString& look, const QString& hint);
    bool clipboardStation() const;

    int runDialog(QDialog& dialog);
    std::optional<QString> askText(const QString& caption, const QString& prompt, const QString& value);
    bool confirm(const QString& text);
    void showError(const QString& text);
    void showMessage(const QString& text);

    TScanRadios& radios_;
    QString userFolder_;
    Hooks hooks_;
    QChar decimal_ = u'.';
    std::unique_ptr<kivo::scan::ScanTiming> timing_;
    TScanReadingGate gate_;
    std::unique_ptr<kivo::scan::TK4ScanContainer> container_;
    std::array<QAction*, 22> actions_{};
    int uiState_ = 0;
    struct RadioChoice {
        int defaultRadio = 0;
        int radioOverride = 0;
    } radioChoice_;
    int openRadios_ = 0;
    bool useBackgroundScan_ = false;
    bool useFastAgcScan_ = false;
    // The scan radio and its tuning before the scan.
    int scanRadio_ = 0;
    std::int32_t savedFrequency_ = 0;
    std::int32_t savedMode_ = 0;
    bool filling_ = false;
    int pressedRow_ = -1;
};

} // namespace kivo::scanwindow
