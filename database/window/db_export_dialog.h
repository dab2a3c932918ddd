#pragma once

// The database window's "Export" command and its dialog TfrmDBChildExport ("Export Data"):
// the user ticks the fields and takes them with "Select Fields", chooses row numbers, the
// header, a file name and a format, and exports either every row the window shows (its filter
// and order) or, when rows are selected, those rows in the order they were selected.
//
// The rows are read and written by a thread of the dialog's own, through a read-only
// connection of its own to the table, so the window goes on working; the dialog shows the
// progress and a Cancel button. Nothing is copied anywhere: the selected rows are read by
// their keys. A file is written beside the target and renamed over it only when complete, and
// an existing file is replaced only after the user agreed.

#include "database/export/export_file.h"
#include "platform/kdb/kdb_table.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;
class QThread;
class QToolButton;
class TDBChild;

namespace kivo::database {

// What the dialog exports, taken from the window when the dialog opens.
struct TExportRequest {
    QString tablePath;
    QString indexName; // the window's sort index ("" the primary order)
    // Whether the rows are `keys`, in that order; otherwise every row of the table in the
    // order of `indexName`.
    bool byKeys = false;
    bool selection = false; // `keys` are the selected rows
    QList<kdb::Bookmark> keys;
    QStringList fieldNames; // the fields offered ("UNIQUE" is never exported)
    int rowCount = 0;       // the rows to be written
};

// The request for `window`: its selected rows in selection order when rows are selected; else
// while a filter narrows the window (conditions, What's on Now or any record filter) exactly
// the keys of the rows it shows, in its order; else every row in the window's order.
TExportRequest PrepareExport(TDBChild& window);

// Adds "Export" to the window's Data menu; it opens the dialog on the window.
void InstallExportCommand(TDBChild* window, QMenu* dataMenu);

// The choices of the format box: the file formats, then the clipboard.
struct TExportChoice {
    QString name;
    std::optional<TExportFormat> format; // none: the clipboard
};
QList<TExportChoice> ExportChoices();

} // namespace kivo::database

class TfrmDBChildExport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDBChildExport(const kivo::database::TExportRequest& request, QWidget* parent = nullptr);
    // Cancels an export still running and waits for its thread.
    ~TfrmDBChildExport() override;

    // How a question is asked (a message box unless replaced): true for yes.
    using AskConfirm = std::function<bool(const QString& text)>;
    void setAskConfirm(AskConfirm ask) { askConfirm_ = std::move(ask); }
    // How a message is shown (an information box unless replaced).
    using ShowMessage = std::function<void(const QString& text)>;
    void setShowMessage(ShowMessage show) { showMessage_ = std::move(show); }
    // How an error of the export is shown (the suite's error report unless replaced).
    void setShowError(ShowMessage show) { showError_ = std::move(show); }

    const kivo::database::TExportRequest& request() const { return request_; }
    // The fields "Select Fields" took, in the table's order.
    QStringList selectedFields() const { return selectedFields_; }
    bool exporting() const { return thread_ != nullptr; }

    // ---- handlers
    void ckListClickCheck();
    void btnSelectClick();
    void fileNameChange();
    void btnBrowseClick();
    void btnExportClick();
    void btnCancelClick();

signals:
    // An export ended: written (or copied), cancelled, or failed.
    void exportEnded(bool done);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct TJobResult {
        bool done = false;
        std::exception_ptr error;
        std::optional<kivo::database::TExportClipboard> clipboard;
    };
    void updateButtons();
    void setBusy(bool busy);
    void jobProgress(int written, int total);
    void jobEnded(const TJobResult& result);
    void stopJob();

    kivo::database::TExportRequest request_;
    QStringList selectedFields_;
    QListWidget* ckList_ = nullptr;
    QPushButton* btnSelect_ = nullptr;
    QLabel* lblSelected_ = nullptr;
    QCheckBox* ckRowNumbers_ = nullptr;
    QCheckBox* ckHeader_ = nullptr;
    QCheckBox* ckExportDate_ = nullptr;
    QLineEdit* edFooterLine_ = nullptr;
    QLineEdit* edFileName_ = nullptr;
    QToolButton* btnBrowse_ = nullptr;
    QComboBox* cbFormat_ = nullptr;
    QLabel* lblRows_ = nullptr;
    QLabel* lblProgress_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* btnExport_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnClose_ = nullptr;

    QThread* thread_ = nullptr;
    std::atomic<bool> cancel_{false};
    AskConfirm askConfirm_;
    ShowMessage showMessage_;
    ShowMessage showError_;
};
