#include "shell/radio/k4_memchild_2.h"

#include "platform/app/file_writer.h"
#include "platform/app/user_folder.h"
#include "platform/rtl/kivo_exceptions.h"
#include "shell/common/k4_handler_guard.h"
#include "shell/bases/DockForm.h"
#include "shell/host/main_host.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

using kivo::radio::TMemoryChannels;
using kivo::radio::TMemoryEditor;

namespace {

// The in-place editor of each column, as the model chooses it.
class TMemEditorDelegate : public QStyledItemDelegate {
public:
    TMemEditorDelegate(TMemoryChannels& channels, std::function<void(int row, const QString& error)> edited, QObject* parent)
        : QStyledItemDelegate(parent)
        , channels_(channels)
        , edited_(std::move(edited))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const TMemoryEditor e = channels_.editor(index.row(), index.column());
        switch (e.kind) {
        case TMemoryEditor::None:
            return nullptr;
        case TMemoryEditor::Text:
        case TMemoryEditor::Label: {
            auto* edit = new QLineEdit(parent);
            edit->setObjectName(QStringLiteral("memTextEditor"));
            if (e.kind == TMemoryEditor::Label)
                edit->setMaxLength(e.maxLength);
            return edit;
        }
        case TMemoryEditor::Spin: {
            auto* spin = new QSpinBox(parent);
            spin->setObjectName(QStringLiteral("memSpinEditor"));
            spin->setRange(e.min, e.max);
            spin->setSingleStep(e.step);
            return spin;
        }
        case TMemoryEditor::List: {
            auto* combo = new QComboBox(parent);
            combo->setObjectName(QStringLiteral("memListEditor"));
            combo->addItems(e.items);
            return combo;
        }
        }
        return nullptr;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const TMemoryEditor e = channels_.editor(index.row(), index.column());
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(channels_.cellText(index.row(), index.column()));
        else if (auto* spin = qobject_cast<QSpinBox*>(editor))
            spin->setValue(e.current);
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(e.current);
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        const TMemoryEditor e = channels_.editor(index.row(), index.column());
        QString error;
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            error = channels_.setText(index.row(), index.column(), edit->text());
        else if (auto* spin = qobject_cast<QSpinBox*>(editor))
            error = channels_.setValue(index.row(), index.column(), spin->value());
        else if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->currentIndex() >= 0)
            error = channels_.setValue(index.row(), index.column(), e.min + combo->currentIndex());
        edited_(index.row(), error);
    }

private:
    TMemoryChannels& channels_;
    std::function<void(int, const QString&)> edited_;
};

} // namespace

TMemChild2::TMemChild2(TRadio& radio, QWidget* parent)
    : TMDIChild(parent)
    , radio_(&radio)
{
    setObjectName(QStringLiteral("MemChild2"));
    setWindowTitle(QStringLiteral("Memories"));
    kivo::radio::TRadioConnection& c = radio.connection();
    instanceName_ = c.GetInstanceName();
    shortName_ = c.modelShortName();
    channels_ = std::make_unique<TMemoryChannels>(c.table());
    radio.setMemoryWindow(this);
    channels_->load(c.GetAllMemories());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(this);
    tbar_ = new QToolBar(this);
    tbar_->setObjectName(QStringLiteral("tbar"));
    gridMem_ = new QTableWidget(this);
    gridMem_->setObjectName(QStringLiteral("gridMem"));
    layout->setMenuBar(menuBar_);
    UseNormalBarColours(menuBar_);
    UseNormalBarColours(tbar_);
    // The grid's header and lines in the normal colours, not the purple of an unfinished window.
    UseNormalBarColours(gridMem_);
    layout->addWidget(tbar_);
    layout->addWidget(gridMem_);
    gridMem_->setItemDelegate(new TMemEditorDelegate(*channels_, [this](int row, const QString& error) {
        showRow(row);
        gridMem_->resizeColumnsToContents();
        acWrite_->setEnabled(channels_->modified());
        if (!error.isEmpty())
            kivo::ReportCaughtError(kivo::OperationError(error), QStringLiteral("MEM-EDIT"), kivo::TErrorReport::Show);
    }, gridMem_));

    buildActions();
    fillGrid();
    setWindowTitle(instanceName_ + QStringLiteral(" Current Memories"));
    resize(560, 360);
}

TMemChild2::~TMemChild2() = default;

template <class F>
void TMemChild2::handle(const char* label, F&& body)
{
    kivo::RunGuarded(QLatin1String(label), kivo::TErrorReport::Show, std::forward<F>(body));
}

void TMemChild2::buildActions()
{
    QMenu* mnuMem = menuBar_->addMenu(QStringLiteral("Memories"));
    mnuMem->setObjectName(QStringLiteral("mnuMem"));
    auto add = [&](QAction*& a, const char* name, const QString& caption, bool visible, auto&& work) {
        a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setVisible(visible);
        mnuMem->addAction(a);
        tbar_->addAction(a);
        connect(a, &QAction::triggered, this, [this, name, work] { handle(name, work); });
    };
    add(acGrid_, "acGrid", QStringLiteral("Grid Mode"), true, [this] { setEditing(false); });
    add(acEdit_, "acEdit", QStringLiteral("Edit"), true, [this] { setEditing(acEdit_->isChecked()); });
    add(acSave_, "acSave", QStringLiteral("Save to Disk"), true, [this] { SaveToDisk(); });
    mnuMem->addSeparator();
    add(acMultiSelect_, "acMultiSelect", QStringLiteral("Enable Multi-select"), false, [this] {
        gridMem_->setSelectionMode(acMultiSelect_->isChecked() ? QAbstractItemView::ExtendedSelection
                                                               : QAbstractItemView::SingleSelection);
    });
    add(acInPlace_, "acInPlace", QStringLiteral("Enable In Place Editing"), false,
        [this] { setInPlace(acInPlace_->isChecked()); });
    add(acErase_, "acErase", QStringLiteral("Erase Memory"), false, [this] { EraseMemory(); });
    add(acReplaceNew_, "acReplaceNew", QStringLiteral("Replace with New"), false, [this] { ReplaceNew(); });
    add(acReplaceRx_, "acReplaceRx", QStringLiteral("Replace with Current Receiver"), false, [this] { ReplaceRx(); });
    add(acWrite_, "acWrite", QStringLiteral("Write to Receiver"), false, [this] { WriteToReceiver(); });
    acGrid_->setCheckable(true);
    acGrid_->setChecked(true);
    acEdit_->setCheckable(true);
    acMultiSelect_->setCheckable(true);
    acInPlace_->setCheckable(true);
    acWrite_->setEnabled(false);
    setInPlace(false);
}

void TMemChild2::fillGrid()
{
    filling_ = true;
    const QStringList captions = channels_->captions();
    gridMem_->setColumnCount(static_cast<int>(captions.size()));
    gridMem_->setHorizontalHeaderLabels(captions);
    gridMem_->verticalHeader()->hide();
    gridMem_->setRowCount(channels_->rowCount());
    for (int r = 0; r < channels_->rowCount(); ++r)
        showRow(r);
    gridMem_->resizeColumnsToContents();
    filling_ = false;
}

void TMemChild2::showRow(int row)
{
    const QPalette pal = palette();
    for (int col = 0; col < gridMem_->columnCount(); ++col) {
        QTableWidgetItem* item = gridMem_->item(row, col);
        if (!item) {
            item = new QTableWidgetItem;
            gridMem_->setItem(row, col, item);
        }
        item->setText(channels_->cellText(row, col));
        if (col == 0) {
            // The fixed column.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setBackground(pal.button());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        } else if (channels_->role(col) == TMemoryChannels::FreqColumn) {
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
}

void TMemChild2::setEditing(bool on)
{
    if (!on && acInPlace_->isChecked()) {
        acInPlace_->setChecked(false);
        setInPlace(false);
    }
    acEdit_->setChecked(on);
    acEdit_->setText(on ? QStringLiteral("Edit") : QStringLiteral("View"));
    acGrid_->setChecked(!on);
    for (QAction* a : {acMultiSelect_, acInPlace_, acErase_, acReplaceNew_, acReplaceRx_, acWrite_})
        a->setVisible(on);
}

void TMemChild2::setInPlace(bool on)
{
    acInPlace_->setChecked(on);
    if (on) {
        gridMem_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
        gridMem_->setSelectionBehavior(QAbstractItemView::SelectItems);
        gridMem_->setSelectionMode(QAbstractItemView::SingleSelection);
        acMultiSelect_->setChecked(false);
    } else {
        gridMem_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        gridMem_->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
}

int TMemChild2::currentRow() const
{
    const int row = gridMem_->currentRow();
    if (row < 0 || row >= channels_->rowCount())
        throw kivo::OperationError(QStringLiteral("No memory channel is selected"));
    return row;
}

void TMemChild2::EraseMemory()
{
    const int row = currentRow();
    if (!radio_)
        throw kivo::OperationError(QStringLiteral("The receiver is closed"));
    const kivo::drivers::TMemoryChannelRec rec = channels_->clear(row);
    showRow(row);
    radio_->connection().SetMemory(rec.Channel, rec.encode());
    channels_->markWritten(rec.Channel);
    acWrite_->setEnabled(channels_->modified());
}

void TMemChild2::ReplaceNew()
{
    const int row = currentRow();
    channels_->clear(row);
    showRow(row);
    acWrite_->setEnabled(channels_->modified());
    if (!acInPlace_->isChecked())
        setInPlace(true);
}

void TMemChild2::ReplaceRx()
{
    const int row = currentRow();
    if (radio_)
        radio_->connection().Command(kivo::drivers::ckSystem, kivo::drivers::scReplaceChannel, channels_->channelOf(row));
}

void TMemChild2::WriteToReceiver()
{
    if (!radio_)
        throw kivo::OperationError(QStringLiteral("The receiver is closed"));
    radio_->connection().SetAllMemories(channels_->bytes());
    channels_->markWritten();
    acWrite_->setEnabled(false);
}

QString TMemChild2::memFileName(const QString& chosen) const
{
    return TMemoryChannels::memFileName(chosen, shortName_);
}

void TMemChild2::SaveToFile(const QString& fileName)
{
    kivo::FileWriteError error;
    if (!kivo::writeFile(fileName, channels_->memFile(), &error))
        throw kivo::OperationError(error.text);
}

void TMemChild2::SaveToDisk()
{
    const QString e = TMemoryChannels::memSuffix(shortName_);
    const QString filter = instanceName_ + QStringLiteral(" Mem Files ") + e + QStringLiteral(" (*") + e.toUpper() +
                           QStringLiteral(" *") + e + u')';
    QFileDialog dialog(this, QStringLiteral("Save ") + instanceName_ + QStringLiteral(" Memory File"),
                       kivo::userFolder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("mem"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveToFile(memFileName(dialog.selectedFiles().constFirst()));
}

bool TMemChild2::closeAllowed() const { return closeAllowed_ || property("kivoClosing").toBool(); }

bool TMemChild2::offerWrite(bool mayCancel)
{
    if (!channels_->modified() || !radio_ || radio_->connection().closed())
        return true;
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (mayCancel)
        buttons |= QMessageBox::Cancel;
    const QString text = QStringLiteral("%1 edited memory channels were not written to %2. Write them now?")
                             .arg(channels_->editedChannels().size())
                             .arg(instanceName_);
    const QMessageBox::StandardButton answer =
        ask_ ? ask_(text, buttons) : QMessageBox::question(this, windowTitle(), text, buttons);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes) {
        bool written = false;
        handle("MEM-WRITE", [&] {
            WriteToReceiver();
            written = true;
        });
        return written || !mayCancel;
    }
    channels_->markWritten(); // given up
    return true;
}

bool TMemChild2::CloseQuery() { return offerWrite(true); }

void TMemChild2::closeEvent(QCloseEvent* event)
{
    // Only the main window closes it, when its radio closes; the radio is still connected then.
    if (!closeAllowed()) {
        event->ignore();
        return;
    }
    offerWrite(false);
    if (radio_)
        radio_->setMemoryWindow(nullptr);
    TMDIChild::closeEvent(event);
}

namespace kivo::radio {

TMemChild2* OpenMemoryWindow(kivo::shell::TMainHost& main, int slot)
{
    TRadio* radio = OpenRadio(main, slot);
    if (!radio)
        return nullptr;
    // Only the latest window of a radio is closed with it: an older one goes now.
    if (auto* older = qobject_cast<TMemChild2*>(radio->memoryWindow())) {
        older->setCloseAllowed(true);
        if (QMdiSubWindow* sub = older->subWindow())
            sub->close();
        else
            older->close();
    }
    auto* window = new TMemChild2(*radio);
    window->showIn(main.mdiArea());
    return window;
}

} // namespace kivo::radio

#include "moc_k4_memchild_2.cpp"
