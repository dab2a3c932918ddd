#pragma once

// TMemChild2: the memory-channel window ("Memories"), a document window of the main window that
// shows a receiver's memory channels in a grid (gridMem) and edits them. The main window opens
// it for a radio slot once that radio's driver has read its memories (the radio window's "Read
// Memories" asks for that); what it shows and edits is a TMemoryChannels (k4_memchild_model.h).
//
// Edits change the window's channel table; "Write to Receiver" sends the whole table to the
// driver (SetAllMemories), "Erase Memory" sends its one channel at once (SetMemory). The window
// closes only when the main window closes it (its radio closes); a close with edits that were
// not written asks first whether to write them.

#include "shell/bases/MDIChildForm.h"
#include "shell/radio/k4_memchild_model.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenuBar;
class QTableWidget;
class QToolBar;
namespace kivo::shell {
class TMainHost;
class TToolWindows;
}
class TRadio;

class TMemChild2 : public TMDIChild {
    Q_OBJECT
public:
    // The window of `radio`'s memories: reads them from its driver (GetAllMemories), which may
    // raise.
    explicit TMemChild2(TRadio& radio, QWidget* parent = nullptr);
    ~TMemChild2() override;

    kivo::radio::TMemoryChannels& channels() { return *channels_; }
    QTableWidget* grid() const { return gridMem_; }
    QString instanceName() const { return instanceName_; }
    QString modelShortName() const { return shortName_; }

    QAction* acGrid() const { return acGrid_; }
    QAction* acEdit() const { return acEdit_; }
    QAction* acSave() const { return acSave_; }
    QAction* acMultiSelect() const { return acMultiSelect_; }
    QAction* acInPlace() const { return acInPlace_; }
    QAction* acErase() const { return acErase_; }
    QAction* acReplaceNew() const { return acReplaceNew_; }
    QAction* acReplaceRx() const { return acReplaceRx_; }
    QAction* acWrite() const { return acWrite_; }

    // The actions' work on the current row (raise on a driver failure).
    void EraseMemory();
    void ReplaceNew();
    void ReplaceRx();
    // Sends every channel to the driver; the edits count as written.
    void WriteToReceiver();
    // Writes the grid to `fileName` as a ".mem" file; raises when it cannot be written.
    void SaveToFile(const QString& fileName);
    // The save dialog, then SaveToFile.
    void SaveToDisk();
    // The name SaveToDisk gives the file the user chose.
    QString memFileName(const QString& chosen) const;

    // The main window allows the close (its radio closes).
    void setCloseAllowed(bool allowed) { closeAllowed_ = allowed; }
    bool closeAllowed() const;
    // Asked before the program ends: edits not written are offered for writing first.
    bool CloseQuery() override;

    // How the window asks whether to write unwritten edits (a message box unless replaced).
    using Ask = std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons buttons)>;
    void setAsk(Ask ask) { ask_ = std::move(ask); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildActions();
    void fillGrid();
    void showRow(int row);
    void setEditing(bool on);
    void setInPlace(bool on);
    int currentRow() const;
    // The edits: false when the user chose not to close.
    bool offerWrite(bool mayCancel);
    template <class F>
    void handle(const char* label, F&& body);

    QPointer<TRadio> radio_;
    QString instanceName_;
    QString shortName_;
    std::unique_ptr<kivo::radio::TMemoryChannels> channels_;
    bool closeAllowed_ = false;
    bool filling_ = false;
    Ask ask_;

    QMenuBar* menuBar_ = nullptr;
    QToolBar* tbar_ = nullptr;
    QTableWidget* gridMem_ = nullptr;
    QAction* acGrid_ = nullptr;
    QAction* acEdit_ = nullptr;
    QAction* acSave_ = nullptr;
    QAction* acMultiSelect_ = nullptr;
    QAction* acInPlace_ = nullptr;
    QAction* acErase_ = nullptr;
    QAction* acReplaceNew_ = nullptr;
    QAction* acReplaceRx_ = nullptr;
    QAction* acWrite_ = nullptr;
};

namespace kivo::radio {

// The main window's answer to "memories read" for `slot`: a memory-channel window over the
// radio window of the slot, when one is open, shown in the main window.
TMemChild2* OpenMemoryWindow(kivo::shell::TMainHost& main, int slot);

} // namespace kivo::radio
