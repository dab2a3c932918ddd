/*
 * Shows a TTimeServerList in a list box and turns each button press into a call on that list or on
 * TTimeSync. Changes go one way: a handler changes the list, the list's changed signal runs
 * refresh, and refresh updates the list box and the buttons' enabled states. The refreshing_ flag
 * stops the list box's own row signal, raised while refresh sets the row, from going back into
 * select. Add, Edit and Delete open self-deleting dialogs and act only when their answer signal
 * arrives.
 */
#include "netcompanion/window/time_servers_page.h"

#include "netcompanion/sntp/time_server_list.h"
#include "netcompanion/sntp/time_sync.h"

#include <QAction>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo::net {

namespace {

// Each button gets a translated caption and a fixed object name, and is parented to the page so Qt
// deletes it with the page.
QPushButton* makeButton(const QString& caption, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

TTimeServersPage::TTimeServersPage(TTimeServerList& list, TTimeSync& sync, QWidget* parent)
    : QWidget(parent)
    , list_(list)
    , sync_(sync)
{
    setObjectName(QStringLiteral("TimeServersPage"));
    lbox_ = new QListWidget(this);
    lbox_->setObjectName(QStringLiteral("lbox"));
    lbox_->setSelectionMode(QAbstractItemView::SingleSelection);

    btnUp_ = makeButton(tr("Up"), QStringLiteral("btnUp"), this);
    btnDown_ = makeButton(tr("Down"), QStringLiteral("btnDown"), this);
    btnAdd_ = makeButton(tr("Add"), QStringLiteral("btnAdd"), this);
    btnEdit_ = makeButton(tr("Edit"), QStringLiteral("btnEdit"), this);
    btnDelete_ = makeButton(tr("Delete"), QStringLiteral("btnDelete"), this);
    btnTest_ = makeButton(tr("Test"), QStringLiteral("btnTest"), this);
    btnSetTime_ = makeButton(tr("Set Time"), QStringLiteral("btnSetTime"), this);

    // The action does the synchronising and btnSetTimeClick only triggers it, so the button and
    // any menu holding the action share one path and one enabled state.
    acSetTime_ = new QAction(tr("Synchronize the PC Clock"), this);
    acSetTime_->setObjectName(QStringLiteral("acSetTime"));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {btnUp_, btnDown_, btnAdd_, btnEdit_, btnDelete_})
        buttons->addWidget(button);
    buttons->addSpacing(16);
    buttons->addWidget(btnTest_);
    buttons->addWidget(btnSetTime_);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(lbox_, 1);
    layout->addLayout(buttons);

    // Row changes made by refresh itself (clear, addItems, setCurrentRow) are ignored, so
    // redrawing never writes a selection back into the list.
    connect(lbox_, &QListWidget::currentRowChanged, this, [this] {
        if (!refreshing_)
            lboxClick();
    });
    connect(btnUp_, &QPushButton::clicked, this, &TTimeServersPage::btnUpClick);
    connect(btnDown_, &QPushButton::clicked, this, &TTimeServersPage::btnDownClick);
    connect(btnAdd_, &QPushButton::clicked, this, &TTimeServersPage::btnAddClick);
    connect(btnEdit_, &QPushButton::clicked, this, &TTimeServersPage::btnEditClick);
    connect(btnDelete_, &QPushButton::clicked, this, &TTimeServersPage::btnDeleteClick);
    connect(btnTest_, &QPushButton::clicked, this, &TTimeServersPage::btnTestClick);
    connect(btnSetTime_, &QPushButton::clicked, this, &TTimeServersPage::btnSetTimeClick);
    connect(acSetTime_, &QAction::triggered, this, &TTimeServersPage::acSetTimeExecute);
    // Any change of the list, from this page or from elsewhere, redraws the page; the handlers
    // below never call refresh themselves.
    connect(&list_, &TTimeServerList::changed, this, &TTimeServersPage::refresh);

    // Fills the page at once, since no changed signal has arrived yet.
    refresh();
}

void TTimeServersPage::refresh()
{
    refreshing_ = true;
    // Items are rebuilt only when the count or some name differs. The count is compared first, so
    // item(i) is read only when both hold the same number of rows. Three matching names keep the
    // widget's items; a Move Up swaps two names and forces a rebuild.
    if (lbox_->count() != list_.count() || [this] {
            for (int i = 0; i < list_.count(); ++i)
                if (lbox_->item(i)->text() != list_.names().at(i))
                    return true;
            return false;
        }()) {
        lbox_->clear();
        lbox_->addItems(list_.names());
    }
    // The list's selection decides the row; a selection of -1 leaves no row current and
    // clearSelection drops any highlight left behind.
    lbox_->setCurrentRow(list_.selected());
    if (list_.selected() < 0)
        lbox_->clearSelection();
    refreshing_ = false;
    // Runs after refreshing_ is reset and reads only the list, so the enabled states follow the
    // list rather than the widget.
    updateActions();
}

void TTimeServersPage::updateActions()
{
    const bool selected = list_.hasSelection();
    btnUp_->setEnabled(list_.canMoveUp());
    btnDown_->setEnabled(list_.canMoveDown());
    btnEdit_->setEnabled(selected);
    btnDelete_->setEnabled(selected);
    btnTest_->setEnabled(selected);
    btnSetTime_->setEnabled(selected);
    acSetTime_->setEnabled(selected);
}

void TTimeServersPage::lboxClick()
{
    list_.select(lbox_->currentRow());
}

void TTimeServersPage::btnUpClick()
{
    list_.MoveUp();
}

void TTimeServersPage::btnDownClick()
{
    list_.MoveDown();
}

void TTimeServersPage::btnAddClick()
{
    auto* dialog = new QInputDialog(this);
    // With open() the dialog is window-modal and returns at once; WA_DeleteOnClose makes it delete
    // itself once answered or cancelled.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("AddTimeServer"));
    dialog->setWindowTitle(tr("Add Time Server"));
    dialog->setLabelText(tr("Enter a Time Server Address"));
    dialog->setTextValue(QString());
    // Only an accepted text reaches Add; a cancelled dialog emits nothing.
    connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& name) { list_.Add(name); });
    dialog->open();
}

void TTimeServersPage::btnEditClick()
{
    if (!list_.hasSelection())
        return;
    // The row is kept now because the list may change while the dialog is open.
    const int position = list_.selected();
    auto* dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("EditTimeServer"));
    dialog->setWindowTitle(tr("Edit Time Server"));
    dialog->setLabelText(tr("Change Time Server Name"));
    dialog->setTextValue(list_.selectedName());
    connect(dialog, &QInputDialog::textValueSelected, this, [this, position](const QString& name) {
        // The answer belongs to the name that was offered.
        if (list_.selected() == position)
            list_.Edit(name);
    });
    dialog->open();
}

void TTimeServersPage::btnDeleteClick()
{
    if (!list_.hasSelection())
        return;
    // Both row and name are kept: a change elsewhere can bring another server into the same row,
    // so the answer deletes only when both still match.
    const int position = list_.selected();
    const QString name = list_.selectedName();
    auto* box = new QMessageBox(QMessageBox::Question, tr("Delete"), tr("Delete %1?").arg(name),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("DeleteTimeServer"));
    // No is the default, so pressing Enter does not delete.
    box->setDefaultButton(QMessageBox::No);
    connect(box, &QMessageBox::finished, this, [this, position, name](int result) {
        if (result == QMessageBox::Yes && list_.selected() == position && list_.selectedName() == name)
            list_.Delete();
    });
    box->open();
}

void TTimeServersPage::btnTestClick()
{
    sync_.TestTimeServer(list_.testServer());
}

void TTimeServersPage::btnSetTimeClick()
{
    acSetTime_->trigger();
}

void TTimeServersPage::acSetTimeExecute()
{
    // Reached directly from the window as well, without the enabled check that updateActions gives
    // the button and the action.
    sync_.SyncFromTimeServer(list_.selectedName());
}

} // namespace kivo::net

#include "moc_time_servers_page.cpp"
