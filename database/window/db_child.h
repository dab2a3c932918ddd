#pragma once

// TDBChild: the database window, a document window of the main window that shows one frequency
// table with its definition. It opens the table and its side files (OpenData), remembers the
// row, column, sort index, filter and tool bar in the ".K20" view state and the grid's columns
// in ".col", writes both when it closes (CloseData) and hands the main window its entry for the
// recent list.
//
// The grid reads the rows it shows a page at a time (db_table_model.h). A title click sorts by
// the index named after the column's field, where the table has one. The filter saved in the
// view state is read as data (db_filter_text.h) and applied as the table layer's conditions.

#include "database/definition/db_columns.h"
#include "database/definition/db_definition.h"
#include "database/definition/db_filter_text.h"
#include "database/definition/db_side_files.h"
#include "database/definition/db_view_state.h"
#include "database/definition/db_edit_mask.h"
#include "database/definition/db_role_formats.h"
#include "database/window/db_filter.h"
#include "database/window/db_grid.h"
#include "database/window/db_lookup.h"
#include "database/window/db_navigator.h"
#include "database/window/db_panels.h"
#include "database/window/db_radio_link.h"
#include "database/window/db_table_model.h"
#include "platform/kdb/kdb_table.h"
#include "platform/kdb/table_use_lock.h"
#include "shell/bases/MDIChildForm.h"

#include <QColor>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QDialog;
class QLabel;
class QMenuBar;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolBar;
class QTimer;
class QToolButton;
namespace kivo::database {
class TDBRecordAudio;
class TDBRowTransfer;
}

class TDBChild : public TMDIChild, public kivo::database::TDBLookupHost {
    Q_OBJECT
public:
    explicit TDBChild(QWidget* parent = nullptr);
    ~TDBChild() override;

    // Opens the table `fileName` in `folder` with its side files. False, after the message
    // "Cannot Open Database: Missing *.K00 File", when the table has no definition: the window
    // is then to be closed and nothing was opened or written. Raises when the definition
    // cannot be read or converted (kivo::InOutError) or the table cannot be opened
    // (kivo::kdb::DatabaseError).
    bool OpenData(const QString& folder, const QString& fileName);
    // Stores the current row, index, filter and tool bar in the view state, writes ".col" and
    // ".K20" (errors are logged, "DBChild CloseData") and closes the table. Once only.
    void CloseData();
    // The window may always close; it saves first.
    bool CloseQuery() override;
    bool FillDatabaseEntry(kivo::shell::TDatabaseEntryRec& entry) const override;

    // ---- what the window holds
    QString tablePath() const { return tablePath_; }
    const kivo::database::TDBSideFiles& sideFiles() const { return sideFiles_; }
    const kivo::database::TDBDefinition& definition() const { return definition_; }
    const kivo::database::TDBViewState& viewState() const { return viewState_; }
    // The table field position of `role`, or -1.
    int roleIndex(int role) const;
    bool timeIndexEnabled() const { return timeIndexEnabled_; }
    bool hasDaysOfWeek() const { return hasDaysOfWeek_; }
    bool hasLocation() const { return hasLocation_; }
    const std::vector<bool>& pickListFlags() const { return pickListFlags_; }
    // The filter text in use ("" none) and whether its conditions are applied.
    QString filterText() const { return filterText_; }
    bool filterApplied() const { return filterApplied_; }
    bool toolbarShown() const { return toolbarShown_; }
    // The grid column that shows the Frequency role's field, or -1.
    int frequencyColumn() const { return frequencyColumn_; }
    // Status panel 0 (rows) and 1 (filter).
    QString statusText(int panel) const;

    kivo::kdb::Table& table() { return *table_; }
    kivo::database::TDBTableModel* model() const { return model_; }
    kivo::database::TFixedDBGrid* grid() const { return grid_; }
    kivo::database::TDBCellDelegate* cellDelegate() const { return delegate_; }
    kivo::database::TDBDetailPanel* detailPanel() const { return detail_; }
    kivo::database::TDBEditPanel* editPanel() const { return edit_; }
    kivo::database::TDBNavigator* navigator() const { return nav_; }
    kivo::database::TDBPage page() const { return page_; }
    bool readOnlyMode() const { return readOnlyMode_; }
    bool multiSelect() const { return multiSelect_; }
    int sortedColumn() const { return sortedColumn_; }
    QToolBar* toolBar() const { return toolbar_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QAction* acShowToolBar() const { return acShowToolBar_; }
    QAction* acGrid() const { return acGrid_; }
    QAction* acDetail() const { return acDetail_; }
    QAction* acEdit() const { return acEdit_; }
    QAction* acEnableMulti() const { return acEnableMulti_; }
    QToolButton* pageButton() const { return tbutPage_; }
    // Rows dragged out and dropped or pasted in (db_row_transfer.h).
    kivo::database::TDBRowTransfer* rowTransfer() const { return rowTransfer_; }

    // ---- commands
    // A title click on grid column `column`: sorts by the index of its field's name when the
    // table has one; the column's title is marked either way.
    void gridTitleClick(int column);
    // "Show Tool Bar".
    void setToolbarShown(bool shown);
    // Read-only mode (the definition's ReadOnly): the Edit command is hidden and the navigator
    // only moves.
    void SetReadOnlyMode(bool on);
    // Shows a page. The edit page follows insert and edit; leaving it cancels the edit.
    void showPage(kivo::database::TDBPage page);
    // A click on a navigator button.
    void dbnavClick(kivo::database::TNavButton button);
    // Writes the edit page into the row and posts it. On refusal (a required field left
    // empty, a value its field cannot take) the message is shown, the edit page stays with
    // everything typed and false is given. When another window changed the row since editing
    // began, the message names the fields, and the edit page shows the row as stored, to be
    // edited again (the grid, when the row was deleted); false is given.
    bool postEdit();
    // How often the window looks for posts of other windows and programs to its table; a
    // change found is shown at once (the row and column stay).
    static constexpr int kOutsideChangesMs = 400;
    void showOutsideChanges();
    // "Enable Multi Row Select": rows are selected, several at a time; no station is sent
    // while it is on.
    void acEnableMultiExecute(bool on);
    // A click on a grid cell (or a navigator move): the current row goes to the main window as
    // a station, unless several rows may be selected.
    void gridCellClick(int column);
    // The radio the window is linked to (0 none, 1, 2): the edit page's "Read Frequency and
    // Mode from Radio" button shows only while it is not 0.
    void setRadioSlot(int slot);
    int radioSlot() const { return radioSlot_; }

    // ---- the radio link, Find and Track (db_child_radio.cpp)
    // "Radio 1", "Radio 2", "None": the window is linked to that radio, the Radio button shows
    // the command's caption, and Find and Track are offered while a radio is linked.
    void acRadio1Execute();
    void acRadio2Execute();
    void acRadioNoneExecute();
    // A click on the Radio button's face: the next radio shown, then none.
    void tbutRadioClick();
    // After a radio window opened or closed: the radio commands shown with the radios' names,
    // and the link moved when its radio went away.
    void UpdateRadioActions(bool radio1Open, const QString& radio1Name, bool radio2Open, const QString& radio2Name);
    // "Find" (F9), "Track" (Shift+F9) and a click on the Find button's face.
    void acFindExecute();
    void acTrackExecute();
    void tbutFindClick();
    kivo::database::TFindMode findMode() const { return findMode_; }
    // Moves the grid to the row of `value` (in the table's frequency unit) on the frequency
    // order: the first such row on the air, else the first; without one, the nearest row
    // after it. An exact find highlights the frequency and sends the row.
    void FindFrequency(double value);
    // Radio `slot` was tuned to `hz`: in Track mode the window's radio is followed.
    void RadioTuned(int slot, int hz);
    // The grid's keys: true when the key was taken.
    bool GridKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void GridKeyUp(int key);
    // Whether the row being sent may tune the radio: not while Track mode follows the radio.
    bool sendMayTune() const { return !trackSending_; }
    QAction* acRadio1() const { return acRadio1_; }
    QAction* acRadio2() const { return acRadio2_; }
    QAction* acRadioNone() const { return acRadioNone_; }
    QAction* acFind() const { return acFind_; }
    QAction* acTrack() const { return acTrack_; }
    QToolButton* radioButton() const { return tbutRadio_; }
    QToolButton* findButton() const { return tbutFind_; }

    // ---- pick lists, time index and lookups (db_lookup.h), made when the table opens
    kivo::database::TDBLookup* lookup() const { return lookup_; }
    // The on-air flags for the UTC time `utc` (each UTC minute, from the main window).
    void RefreshOnAir(const kivo::records::SystemTime& utc);
    // A place or a country chosen on the map: highlighted and moved to.
    void LocateLocation(const QString& name);
    void LocateCountry(const QString& name);
    // Waits for the background scan (closing, tests).
    void waitForScan();

    // ---- filters and What's on Now (db_filter.h): What's on Now and the saved view are ready
    // when the background scan has read the air times, the filter dialog when it ends
    kivo::database::TDBFilter* filters() const { return filters_; }
    void ApplyFilter(const QString& text) { filters_->ApplyFilter(text); }
    void acFilterExecute() { filters_->acFilterExecute(); }
    void acWhatsOnNowExecute() { filters_->acWhatsOnNowExecute(); }
    void acClearFilterExecute() { filters_->acClearFilterExecute(); }
    void tbutFilterClick() { filters_->tbutFilterClick(); }
    bool whatsOnNow() const { return whatsOnNow_; }

    // ---- TDBLookupHost
    QStringList lookupFieldNames() const override;
    void lookupTitleClick(const QString& fieldName) override;
    void lookupMoveToNearest(const QString& fieldName, const QString& value) override;
    void lookupSendCurrentRow() override;
    QString lookupCurrentText(const QString& fieldName) const override;
    void lookupRepaint() override;
    kivo::records::SystemTime lookupUtcNow() const override;
    QWidget* lookupDialogParent() const override;

    // ---- what the window calls outside
    // The main window's recent list (AddRecentDatabase), handed the entry on closing.
    using AddRecentDatabase = std::function<void(const kivo::shell::TDatabaseEntryRec&)>;
    void setAddRecentDatabase(AddRecentDatabase add) { addRecent_ = std::move(add); }
    // How an error message is shown (a message box unless replaced).
    using ShowError = std::function<void(const QString& text)>;
    void setShowError(ShowError show) { showError_ = std::move(show); }
    // How a question is asked (a message box unless replaced): true for yes.
    using AskConfirm = std::function<bool(const QString& text)>;
    void setAskConfirm(AskConfirm ask) { askConfirm_ = std::move(ask); }
    // Where the current row goes as a station, with the grid column clicked (the tuning
    // services of the main window; nothing is sent until it is set).
    using SendStation = std::function<void(int column)>;
    void setSendStation(SendStation send) { sendStation_ = std::move(send); }
    // How a modal dialog is run (exec unless replaced): the dialog's result.
    using RunDialog = std::function<int(QDialog& dialog)>;
    void setRunDialog(RunDialog run) { runDialog_ = std::move(run); }

    // ---- mode assignments (mode_assignments_dialog.h)
    // "Edit Mode Assignments": on OK the dialog's definition replaces the window's and the
    // ".K00" file is rewritten at once (raises InOutError when it cannot be; the window keeps
    // the new assignments).
    void acEditModesExecute();
    QAction* acEditModes() const { return acEditModes_; }

    // ---- a station's recording (db_record_audio.h)
    // The audio window's PlayFile, filled by the main window while the audio window exists
    // (empty: nothing can be played and "Play File" stays off).
    using PlayFile = std::function<void(const QString& path)>;
    void setPlayFile(PlayFile play) { playFile_ = std::move(play); }
    // The main window calls it for every database window when the audio window opens or
    // closes: the detail page's play button and "Play File" follow.
    void SetAudioWindowOpen(bool open);
    bool audioWindowOpen() const { return audioWindowOpen_; }
    bool canPlayAudio() const { return audioWindowOpen_ && bool(playFile_); }
    // How the recording is chosen (the open dialog unless replaced): "" when none was.
    using ChooseAudioFile = std::function<QString()>;
    void setChooseAudioFile(ChooseAudioFile choose) { chooseAudioFile_ = std::move(choose); }
    kivo::database::TDBRecordAudio* recordAudio() const { return recordAudio_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class kivo::database::TDBFilter;
    void buildWindow();
    void buildNavigator();
    void buildPanels();
    void buildColumns();
    void ChildTableAfterPost();
    void startLookup();
    void takeScannedKeys();
    void timesReady();
    void scanFinished();
    void fillPickCombos();
    void showError(const QString& text);
    void syncPages();
    void updateCommands();
    kivo::database::TCellFacts cellFacts(int row) const;
    void applyViewState();
    void showCurrentRow(int column);
    void updateStatus();
    void gridCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void buildRadioCommands();
    void chooseRadio(int slot);
    void runFindStep(const kivo::database::TFindStep& step);
    void findRadioFrequency();
    void stepToStation(int direction);
    kivo::database::TGridColumns gridColumns() const;

    QString tablePath_;
    kivo::database::TDBSideFiles sideFiles_;
    kivo::database::TDBDefinition definition_;
    kivo::database::TDBViewState viewState_;
    std::array<int, kivo::database::kRoleCount> roleIndex_{};
    bool timeIndexEnabled_ = false;
    bool hasDaysOfWeek_ = false;
    bool hasLocation_ = false;
    std::vector<bool> pickListFlags_;
    QString filterText_;
    bool filterApplied_ = false;
    bool whatsOnNow_ = false;
    bool toolbarShown_ = true;
    int frequencyColumn_ = -1;
    int sortedColumn_ = -1;
    // The file's version when the background scan began (its keys are handed to the table).
    kivo::kdb::FileVersion scanVersion_{};
    bool closed_ = false;
    bool moving_ = false;
    bool readOnlyMode_ = false;
    bool multiSelect_ = false;
    int radioSlot_ = 0;
    kivo::database::TDBPage page_ = kivo::database::TDBPage::Grid;
    kivo::database::TDBPage lastBrowsePage_ = kivo::database::TDBPage::Grid;
    kivo::database::TRoleLocale locale_;
    kivo::database::TMaskSeparators separators_;
    QList<kivo::database::TPanelField> panelFields_;

    // "DB Normal Color", "DB Highlight Color", "DB Active Color", "DB Background Color".
    QColor normalColor_, highlightColor_, activeColor_, backgroundColor_;

    kivo::kdb::Table* table_ = nullptr;
    kivo::kdb::TableUseLock useLock_; // held while the table is open
    bool writesSideFiles_ = true;     // the table may be changed here: its view is saved beside it
    QTimer* outsideChanges_ = nullptr;
    kivo::database::TDBTableModel* model_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    kivo::database::TFixedDBGrid* grid_ = nullptr;
    kivo::database::TDBCellDelegate* delegate_ = nullptr;
    kivo::database::TDBDetailPanel* detail_ = nullptr;
    kivo::database::TDBEditPanel* edit_ = nullptr;
    QScrollArea* detailScroll_ = nullptr;
    QScrollArea* editScroll_ = nullptr;
    kivo::database::TDBNavigator* nav_ = nullptr;
    QToolButton* tbutPage_ = nullptr;
    QAction* acDetail_ = nullptr;
    QAction* acEdit_ = nullptr;
    QAction* acEnableMulti_ = nullptr;
    QProgressBar* progress_ = nullptr;
    kivo::database::TDBLookup* lookup_ = nullptr;
    kivo::database::TDBFilter* filters_ = nullptr;
    QLabel* status_[2] = {nullptr, nullptr};
    QAction* acGrid_ = nullptr;
    QAction* acShowToolBar_ = nullptr;
    QList<QAction*> toolActions_; // of Lookup, Find, Radio and Filter
    QToolButton* tbutLookup_ = nullptr;
    QToolButton* tbutFind_ = nullptr;
    QToolButton* tbutRadio_ = nullptr;
    QToolButton* tbutFilter_ = nullptr;
    QAction* acRadio1_ = nullptr;
    QAction* acRadio2_ = nullptr;
    QAction* acRadioNone_ = nullptr;
    QAction* acFind_ = nullptr;
    QAction* acTrack_ = nullptr;
    kivo::database::TFindMode findMode_ = kivo::database::TFindMode::Find;
    bool trackSending_ = false;

    AddRecentDatabase addRecent_;
    ShowError showError_;
    AskConfirm askConfirm_;
    SendStation sendStation_;
    RunDialog runDialog_;
    QAction* acEditModes_ = nullptr;
    PlayFile playFile_;
    ChooseAudioFile chooseAudioFile_;
    bool audioWindowOpen_ = false;
    kivo::database::TDBRecordAudio* recordAudio_ = nullptr;
    friend class kivo::database::TDBRecordAudio;
    bool askYesNo(const QString& question);
    kivo::database::TDBRowTransfer* rowTransfer_ = nullptr;
    friend class kivo::database::TDBRowTransfer;
};
