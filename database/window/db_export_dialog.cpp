/*
 * Runs the Export command from the window's menu to a finished file or clipboard copy.
 * PrepareExport snapshots the window into a TExportRequest (table path, index, keys, offered
 * fields), and the dialog built on that copy collects the fields and options. btnExportClick runs
 * a job on a QThread that opens its own read-only table, feeds a TTableExportSource to
 * ExportToFile or ExportToClipboard and posts progress and its result back through queued calls.
 * thread_ being non-null is what exporting() reports, and the job polls cancel_ in its progress
 * callback; stopJob, run on close, reject and destruction, sets it and waits for the thread.
 */
#include "database/window/db_export_dialog.h"

#include "database/window/db_child.h"
#include "platform/rtl/kivo_exceptions.h"
#include "shell/common/k4_handler_guard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace kivo::database;

namespace kivo::database {

namespace {
// Compared case-insensitively; this field is never offered for export.
const QString kUnique = QStringLiteral("UNIQUE");
}

TExportRequest PrepareExport(TDBChild& window)
{
    kdb::Table& table = window.table();
    TExportRequest request;
    request.tablePath = table.path();
    request.indexName = table.indexName();
    if (window.multiSelect()) {
        // Qt keeps the selection as the ranges in the order they were made.
        for (const QModelIndex& index : window.grid()->selectionModel()->selectedRows()) {
            const kdb::Bookmark key = window.model()->keyOf(index.row());
            if (key != kdb::kNoBookmark)
                request.keys << key;
        }
        // Both flags are true only when at least one selected row had a key; an empty result falls
        // through to the filter and whole-table cases below.
        request.byKeys = request.selection = !request.keys.isEmpty();
    }
    if (!request.byKeys && table.filtered()) {
        // A record filter (What's on Now) lives in the window and cannot go to another
        // thread's connection: the rows shown are taken by their keys.
        request.byKeys = true;
        constexpr int kBatch = 2000;
        const int count = table.recordCount();
        // With 4500 rows, first takes 1, 2001 and 4001.
        for (int first = 1; first <= count; first += kBatch)
            for (const kdb::Row& row : table.rows(first, kBatch))
                request.keys << row.key();
    }
    for (const kdb::FieldDef& def : table.fieldDefs())
        if (def.name.compare(kUnique, Qt::CaseInsensitive) != 0)
            request.fieldNames << def.name;
    // By keys the count is the keys gathered, which for a filter is the rows the window shows.
    request.rowCount = request.byKeys ? int(request.keys.size()) : table.recordCount();
    return request;
}

void InstallExportCommand(TDBChild* window, QMenu* dataMenu)
{
    QAction* action = dataMenu->addAction(QObject::tr("Export"));
    action->setObjectName(QStringLiteral("acExport"));
    // The window is the connection's context, so the connection ends when the window is destroyed.
    QObject::connect(action, &QAction::triggered, window, [window] {
        RunGuarded(QStringLiteral("acExportExecute"), TErrorReport::Show, [window] {
            // The dialog is a child of the window, and WA_DeleteOnClose deletes it once closed;
            // open() shows it window-modal and returns at once.
            auto* dialog = new TfrmDBChildExport(PrepareExport(*window), window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
        });
    });
}

QList<TExportChoice> ExportChoices()
{
    QList<TExportChoice> choices;
    // This list's order is the format box's order: updateButtons and btnExportClick turn the box's
    // current index back into a choice through it.
    for (const TExportFormat format : kExportFormats)
        choices << TExportChoice{ExportFormatName(format), format};
    // Last, and with no format, which is how the rest of the dialog recognises the clipboard.
    choices << TExportChoice{QStringLiteral("Clipboard"), std::nullopt};
    return choices;
}

} // namespace kivo::database

TfrmDBChildExport::TfrmDBChildExport(const TExportRequest& request, QWidget* parent)
    : QDialog(parent), request_(request)
{
    setObjectName(QStringLiteral("frmDBChildExport"));
    setWindowTitle(tr("Export Data"));

    auto* fieldsBox = new QGroupBox(tr("Fields"), this);
    auto* fieldsLayout = new QVBoxLayout(fieldsBox);
    ckList_ = new QListWidget(fieldsBox);
    ckList_->setObjectName(QStringLiteral("ckList"));
    for (const QString& name : request_.fieldNames) {
        auto* item = new QListWidgetItem(name, ckList_);
        // Items can be ticked but not selected; ticks alone export nothing until Select Fields
        // takes them.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    connect(ckList_, &QListWidget::itemChanged, this, [this] { ckListClickCheck(); });
    fieldsLayout->addWidget(ckList_);
    btnSelect_ = new QPushButton(tr("Select Fields"), fieldsBox);
    btnSelect_->setObjectName(QStringLiteral("btnSelect"));
    connect(btnSelect_, &QPushButton::clicked, this, [this] { btnSelectClick(); });
    fieldsLayout->addWidget(btnSelect_);
    lblSelected_ = new QLabel(fieldsBox);
    lblSelected_->setObjectName(QStringLiteral("lblSelected"));
    lblSelected_->setWordWrap(true);
    fieldsLayout->addWidget(lblSelected_);

    auto* optionsBox = new QGroupBox(tr("Options"), this);
    auto* form = new QFormLayout(optionsBox);
    ckRowNumbers_ = new QCheckBox(tr("Add Row Numbers"), optionsBox);
    ckRowNumbers_->setObjectName(QStringLiteral("ckRowNumbers"));
    form->addRow(ckRowNumbers_);
    ckHeader_ = new QCheckBox(tr("Include Header"), optionsBox);
    ckHeader_->setObjectName(QStringLiteral("ckHeader"));
    ckHeader_->setChecked(true);
    form->addRow(ckHeader_);
    // The export date and the footer line, for the formats that hold lines of their own.
    ckExportDate_ = new QCheckBox(tr("Add Export Date"), optionsBox);
    ckExportDate_->setObjectName(QStringLiteral("ckExportDate"));
    form->addRow(ckExportDate_);
    edFooterLine_ = new QLineEdit(optionsBox);
    edFooterLine_->setObjectName(QStringLiteral("edFooterLine"));
    form->addRow(tr("Footer Line"), edFooterLine_);
    cbFormat_ = new QComboBox(optionsBox);
    cbFormat_->setObjectName(QStringLiteral("cbFormat"));
    for (const TExportChoice& choice : ExportChoices())
        cbFormat_->addItem(choice.name);
    // Excel is preselected by its display name; if findText found nothing, index -1 maps through
    // ExportChoices().value to a default choice with no format, the clipboard path.
    cbFormat_->setCurrentIndex(cbFormat_->findText(ExportFormatName(TExportFormat::Excel)));
    connect(cbFormat_, &QComboBox::currentIndexChanged, this, [this] { updateButtons(); });
    form->addRow(tr("Format"), cbFormat_);
    auto* fileRow = new QHBoxLayout;
    edFileName_ = new QLineEdit(optionsBox);
    edFileName_->setObjectName(QStringLiteral("edFileName"));
    edFileName_->setPlaceholderText(tr("Enter File Name without suffix"));
    connect(edFileName_, &QLineEdit::textChanged, this, [this] { fileNameChange(); });
    fileRow->addWidget(edFileName_, 1);
    btnBrowse_ = new QToolButton(optionsBox);
    btnBrowse_->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse_->setText(QStringLiteral("..."));
    connect(btnBrowse_, &QToolButton::clicked, this, [this] { btnBrowseClick(); });
    fileRow->addWidget(btnBrowse_);
    form->addRow(tr("Output File Name"), fileRow);
    lblRows_ = new QLabel(optionsBox);
    lblRows_->setObjectName(QStringLiteral("lblRows"));
    lblRows_->setWordWrap(true);
    const int rows = request_.rowCount;
    // The wording follows the request: one row or many, taken from the window or from a selection,
    // with the count in the user's locale.
    lblRows_->setText(!request_.selection
                          ? (rows == 1 ? tr("The 1 row the window shows.")
                                       : tr("All %1 rows the window shows, in its order.").arg(QLocale().toString(rows)))
                          : (rows == 1 ? tr("The 1 selected row.")
                                       : tr("The %1 selected rows, in the order selected.").arg(QLocale().toString(rows))));
    form->addRow(tr("Rows"), lblRows_);

    auto* top = new QHBoxLayout;
    top->addWidget(fieldsBox, 1);
    top->addWidget(optionsBox, 2);

    lblProgress_ = new QLabel(QString::fromLatin1(kExportProgressCaption), this);
    lblProgress_->setObjectName(QStringLiteral("lblProgress"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    btnCancel_ = new QPushButton(tr("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel_, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(lblProgress_);
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(btnCancel_);

    btnExport_ = new QPushButton(tr("Export Data"), this);
    btnExport_->setObjectName(QStringLiteral("btnExport"));
    btnExport_->setDefault(true);
    connect(btnExport_, &QPushButton::clicked, this, [this] {
        kivo::RunGuarded(QStringLiteral("btnExportClick"), kivo::TErrorReport::Show, [this] { btnExportClick(); });
    });
    btnClose_ = new QPushButton(tr("Close"), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExport_);
    buttons->addWidget(btnClose_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(progressRow);
    layout->addLayout(buttons);
    resize(560, 380);

    // Hides the progress row and sets the first enabled state, in which Export is off because no
    // fields are taken and no file name is entered.
    setBusy(false);
}

TfrmDBChildExport::~TfrmDBChildExport() { stopJob(); }

void TfrmDBChildExport::ckListClickCheck() { updateButtons(); }

void TfrmDBChildExport::btnSelectClick()
{
    // Takes the ticked items in list order, the table's field order; this list, not the current
    // ticks, is what gets exported.
    selectedFields_.clear();
    for (int i = 0; i < ckList_->count(); ++i)
        if (ckList_->item(i)->checkState() == Qt::Checked)
            selectedFields_ << ckList_->item(i)->text();
    lblSelected_->setText(selectedFields_.isEmpty() ? QString()
                                                    : tr("Exported: %1").arg(selectedFields_.join(QLatin1String(", "))));
    updateButtons();
}

void TfrmDBChildExport::fileNameChange() { updateButtons(); }

void TfrmDBChildExport::btnBrowseClick()
{
    const QString start = edFileName_->text().trimmed().isEmpty() ? QDir::homePath() : edFileName_->text().trimmed();
    // Overwrite is not confirmed here because the name has no suffix yet; btnExportClick asks once
    // the real path is known.
    const QString name = QFileDialog::getSaveFileName(this, tr("Enter File Name without suffix"), start, QString(),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (!name.isEmpty())
        edFileName_->setText(name);
}

void TfrmDBChildExport::updateButtons()
{
    bool anyTicked = false;
    // Stops at the first ticked item.
    for (int i = 0; i < ckList_->count() && !anyTicked; ++i)
        anyTicked = ckList_->item(i)->checkState() == Qt::Checked;
    btnSelect_->setEnabled(anyTicked && !exporting());
    // A file name is required even when the clipboard is chosen.
    btnExport_->setEnabled(!selectedFields_.isEmpty() && !edFileName_->text().trimmed().isEmpty() && !exporting());
    // The clipboard's HTML table holds the lines too.
    const std::optional<TExportFormat> format = ExportChoices().value(cbFormat_->currentIndex()).format;
    // The export date and footer are offered for the clipboard and for formats that hold lines.
    const bool lines = (!format || ExportHoldsLines(*format)) && !exporting();
    ckExportDate_->setEnabled(lines);
    edFooterLine_->setEnabled(lines);
}

void TfrmDBChildExport::setBusy(bool busy)
{
    // Only the inputs are listed here; Select and Export follow exporting() through updateButtons.
    for (QWidget* w : std::initializer_list<QWidget*>{ckList_, ckRowNumbers_, ckHeader_, cbFormat_, edFileName_, btnBrowse_})
        w->setEnabled(!busy);
    lblProgress_->setVisible(busy);
    progress_->setVisible(busy);
    btnCancel_->setVisible(busy);
    btnCancel_->setEnabled(busy);
    updateButtons();
}

void TfrmDBChildExport::btnExportClick()
{
    // Guards against a second start while a job runs, or an export with no fields taken.
    if (exporting() || selectedFields_.isEmpty())
        return;
    const TExportChoice choice = ExportChoices().value(cbFormat_->currentIndex());
    QString path;
    if (choice.format) {
        // A relative name is taken from the home folder; ExportFileName adds the format's suffix,
        // and an empty result means the text made no file name.
        path = ExportFileName(QDir::home().absoluteFilePath(edFileName_->text().trimmed()), *choice.format);
        if (path.isEmpty())
            throw kivo::OperationError(tr("\"%1\" is not a file name.").arg(edFileName_->text().trimmed()));
        if (QFileInfo::exists(path)) {
            const QString question = tr("The file \"%1\" already exists. Replace it?").arg(QDir::toNativeSeparators(path));
            // A replaced askConfirm_ stands in for the message box; answering no leaves the dialog
            // as it was.
            const bool yes = askConfirm_ ? askConfirm_(question)
                                         : QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
            if (!yes)
                return;
        }
    }

    QList<TExportField> fields;
    for (const QString& name : selectedFields_)
        fields << TExportField{name, {}};
    TExportOptions options;
    options.rowNumbers = ckRowNumbers_->isChecked();
    options.header = ckHeader_->isChecked();
    options.exportDate = ckExportDate_->isChecked();
    options.footerLine = edFooterLine_->text().trimmed();

    // Must be cleared before the job starts, or a Cancel from an earlier run would stop it at its
    // first progress call.
    cancel_ = false;
    // A maximum of at least 1 keeps the bar from turning into a busy indicator when there are no
    // rows.
    progress_->setRange(0, qMax(1, request_.rowCount));
    progress_->setValue(0);
    // The thread opens the table itself: a table is used only by the thread that opened it.
    auto job = [this, request = request_, fields, options, format = choice.format, path] {
        TJobResult result;
        try {
            kivo::kdb::Table table;
            table.open(request.tablePath, kivo::kdb::OpenMode::ReadOnly);
            std::unique_ptr<TTableExportSource> source;
            // By keys the source reads exactly those rows in key order; otherwise it walks the
            // whole table in the window's index order, or the primary order when no index is
            // named.
            if (request.byKeys) {
                source = std::make_unique<TTableExportSource>(table, fields, request.keys);
            } else {
                if (!request.indexName.isEmpty())
                    table.setIndexName(request.indexName);
                source = std::make_unique<TTableExportSource>(table, fields);
            }
            // Runs on the worker thread: it posts the counts to the dialog's thread and answers
            // false, stopping the export, once cancel_ is set.
            const TExportProgress progress = [this](int written, int total) {
                QMetaObject::invokeMethod(this, [this, written, total] { jobProgress(written, total); }, Qt::QueuedConnection);
                return !cancel_.load();
            };
            if (format) {
                // Only a written file counts as done; a cancelled or failed export leaves done
                // false.
                result.done = ExportToFile(*source, *format, options, path, progress) == TExportResult::Written;
            } else {
                result.clipboard = ExportToClipboard(*source, options, progress);
                result.done = result.clipboard.has_value();
            }
        } catch (...) {
            // Every exception, std or not, is carried back to the dialog's thread instead of
            // ending the thread.
            result.error = std::current_exception();
        }
        // The job's last step; jobEnded therefore runs on the dialog's thread after the thread's
        // work is over.
        QMetaObject::invokeMethod(this, [this, result] { jobEnded(result); }, Qt::QueuedConnection);
    };
    thread_ = QThread::create(std::move(job));
    setBusy(true);
    thread_->start();
}

void TfrmDBChildExport::jobProgress(int written, int total)
{
    // Progress posted before a stop can still arrive; it is dropped once no job is running.
    if (!exporting())
        return;
    progress_->setRange(0, qMax(1, total));
    progress_->setValue(written);
}

void TfrmDBChildExport::jobEnded(const TJobResult& result)
{
    if (!exporting())
        return; // stopped while the dialog closed
    // The thread has only its return left, so this wait is short; it must finish before the
    // QThread is deleted.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    // thread_ is already null here, so setBusy re-enables Select and Export through exporting().
    setBusy(false);
    if (result.error) {
        try {
            // Rethrown only to reach the exception object for its message.
            std::rethrow_exception(result.error);
        } catch (const std::exception& e) {
            if (showError_)
                showError_(kivo::describeError(e).message);
            else
                kivo::ReportCaughtError(e, QStringLiteral("btnExportClick"), kivo::TErrorReport::Show);
        }
    } else if (result.clipboard) {
        // The clipboard takes ownership of the mime data, which carries both the plain text and
        // the HTML table.
        auto* data = new QMimeData;
        data->setText(result.clipboard->text);
        data->setHtml(result.clipboard->html);
        QApplication::clipboard()->setMimeData(data);
        const QString message = tr(kExportClipboardMessage);
        if (showMessage_)
            showMessage_(message);
        else
            QMessageBox::information(this, windowTitle(), message);
    }
    // Emitted for every job that reaches here; accept then closes the dialog, which deletes it
    // when it was opened by the Export command.
    emit exportEnded(result.done);
    if (result.done)
        accept();
}

// Only raises the flag; the job stops at its next progress call, and jobEnded then tidies up.
void TfrmDBChildExport::btnCancelClick() { cancel_ = true; }

void TfrmDBChildExport::stopJob()
{
    if (!thread_)
        return;
    // Blocks the dialog's thread until the job returns; its queued jobEnded later finds no job
    // running and returns.
    cancel_ = true;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void TfrmDBChildExport::closeEvent(QCloseEvent* event)
{
    // A close during an export cancels it and waits, so the thread never outlives the dialog.
    stopJob();
    QDialog::closeEvent(event);
}

void TfrmDBChildExport::reject()
{
    // Close and Escape come through here, and both stop a running export first.
    stopJob();
    QDialog::reject();
}

#include "moc_db_export_dialog.cpp"
