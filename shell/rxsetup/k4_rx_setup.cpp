#include "shell/rxsetup/k4_rx_setup.h"

#include "shell/common/k4_errlog.h"
#include "core/kivo4_folders.h"
#include "platform/gui/wizard_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kivo::rxsetup {

namespace {

using TRxSetupPageWidget = TWizardPage;

// The grid's editors, over the cell that is selected: the name (six characters, as the
// receiver-name box of the quick start; a longer name already kept stays whole), the driver
// from the usable classes, the port from this computer's ports or typed. What the editor
// holds goes into the cell as it changes.
class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(TRxSetupModel& model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* self = const_cast<TGridDelegate*>(this);
        switch (TGridColumn(index.column())) {
        case TGridColumn::Name: {
            auto* edit = new QLineEdit(parent);
            edit->setObjectName(QStringLiteral("edGridName"));
            connect(edit, &QLineEdit::textEdited, self, [self, edit] { emit self->commitData(edit); });
            return edit;
        }
        case TGridColumn::Driver: {
            auto* combo = new QComboBox(parent);
            combo->setObjectName(QStringLiteral("cbGridDriver"));
            combo->addItems(model_.driverDescriptions());
            connect(combo, &QComboBox::currentIndexChanged, self, [self, combo] { emit self->commitData(combo); });
            return combo;
        }
        case TGridColumn::Port: {
            auto* combo = new QComboBox(parent);
            combo->setObjectName(QStringLiteral("cbGridPort"));
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            for (const TPortChoice& c : model_.ports().choices())
                combo->addItem(c.text());
            connect(combo, &QComboBox::currentTextChanged, self, [self, combo] { emit self->commitData(combo); });
            return combo;
        }
        }
        return nullptr;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data().toString();
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setMaxLength(std::max<int>(6, int(text.size())));
            edit->setText(text);
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QSignalBlocker quiet(combo);
            const int at = combo->findText(text);
            if (at >= 0)
                combo->setCurrentIndex(at);
            else if (combo->isEditable())
                combo->setEditText(text);
            else
                combo->setCurrentIndex(-1);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            model->setData(index, edit->text());
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentText());
    }

private:
    TRxSetupModel& model_;
};

TRxSetupPageWidget* pageOf(QWizardPage* page)
{
    return static_cast<TRxSetupPageWidget*>(page);
}

TRxSetupPageWidget* newPage(const char* name, const QString& title)
{
    auto* page = new TRxSetupPageWidget;
    page->setObjectName(QLatin1String(name));
    page->setTitle(title);
    return page;
}

} // namespace

TfrmRxSetup::TfrmRxSetup(QWidget* owner, TRxSetupKind kind)
    : QWizard(owner), model_(kind, GetDCOMStateText() == QLatin1String("DCOM Available"))
{
    setObjectName(QStringLiteral("frmRxSetup"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(RxSetupCaption(kind));
    setFont(QApplication::font("QMenu"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setButtonText(QWizard::BackButton, QStringLiteral("&Back"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Next"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Finish"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancel"));
    button(QWizard::BackButton)->setObjectName(QStringLiteral("btnLeft"));
    button(QWizard::NextButton)->setObjectName(QStringLiteral("btnRight"));
    button(QWizard::FinishButton)->setObjectName(QStringLiteral("btnFinish"));
    button(QWizard::CancelButton)->setObjectName(QStringLiteral("btnCancel"));
    resize(640, 420);

    tell = [this](QMessageBox::Icon icon, const QString& text) {
        QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    chooseDriverFile = [this](const QString& title, const QString& preset) {
        return QFileDialog::getOpenFileName(this, title, preset, QStringLiteral("Kivo Receiver Drivers (*.so)"));
    };

    buildIntro();
    buildDrivers();
    buildReceivers();
    buildAssignments();
    model_.LoadReceiverClasses();
    setStartId(int(TRxSetupPage::tabIntro));
}

TfrmRxSetup::~TfrmRxSetup() = default;

int TfrmRxSetup::nextId() const
{
    const std::optional<TRxSetupPage> next = NextPage(route_, TRxSetupPage(currentId()));
    return next ? int(*next) : -1;
}

// ---- tabIntro ------------------------------------------------------------------------------------

void TfrmRxSetup::buildIntro()
{
    auto* page = newPage("tabIntro", RxSetupCaption(model_.kind()));
    tabIntro_ = page;
    auto* group = new QGroupBox(QStringLiteral("Use the Receiver Set-up Wizard to "), page);
    group->setObjectName(QStringLiteral("rgIntro"));
    rgIntro_ = new QButtonGroup(group);
    auto* column = new QVBoxLayout(group);
    const QStringList items{QStringLiteral("Change Radio Assignments"), QStringLiteral("Set-up a New Receiver"),
                            QStringLiteral("Manually Register or Remove a Driver")};
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], group);
        item->setObjectName(QStringLiteral("rgIntro%1").arg(i));
        rgIntro_->addButton(item, i);
        column->addWidget(item);
    }
    rgIntro_->button(int(TIntroChoice::ChangeAssignments))->setChecked(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();
    page->validate = [this] { return leaveIntro(); };
    setPage(int(TRxSetupPage::tabIntro), page);
}

bool TfrmRxSetup::leaveIntro()
{
    model_.LoadInstalledReceivers();
    route_ = RouteAfterIntro(TIntroChoice(rgIntro_->checkedId()), int(model_.installed().size()));
    return true;
}

// ---- tabDrivers ----------------------------------------------------------------------------------

void TfrmRxSetup::buildDrivers()
{
    auto* page = newPage("tabDrivers", QStringLiteral("Installed Receiver Drivers"));
    tabDrivers_ = page;
    lboxDrivers_ = new QListWidget(page);
    lboxDrivers_->setObjectName(QStringLiteral("lboxDrivers"));
    auto* add = new QPushButton(QStringLiteral("Add"), page);
    add->setObjectName(QStringLiteral("btnAddDriver"));
    btnAddDriver_ = add;
    btnRemoveDriver_ = new QPushButton(QStringLiteral("Remove"), page);
    btnRemoveDriver_->setObjectName(QStringLiteral("btnRemoveDriver"));
    btnRemoveDriver_->hide();
    auto* text = new QLabel(QStringLiteral("A receiver driver is a plug-in file that lets the program talk to one family of "
                                           "receivers. \"Add\" registers a driver file so that receivers can use it; "
                                           "\"Remove\" takes the selected driver out again."),
                            page);
    text->setObjectName(QStringLiteral("lblDrivers"));
    text->setWordWrap(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(btnRemoveDriver_);
    buttons->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(lboxDrivers_, 1);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(row, 1);
    layout->addWidget(text);
    connect(lboxDrivers_, &QListWidget::currentRowChanged, this, [this](int row) { btnRemoveDriver_->setVisible(row >= 0); });
    connect(add, &QPushButton::clicked, this, [this] { addDriver(); });
    connect(btnRemoveDriver_, &QPushButton::clicked, this, [this] { removeDriver(); });
    page->initialize = [this] { fillDrivers(); };
    setPage(int(TRxSetupPage::tabDrivers), page);
}

void TfrmRxSetup::fillDrivers()
{
    lboxDrivers_->clear();
    for (const TDriverClass& c : model_.classes())
        lboxDrivers_->addItem(c.listText());
    btnRemoveDriver_->hide();
}

void TfrmRxSetup::addDriver()
{
    registerDriver(driverFolder_, true);
}

void TfrmRxSetup::removeDriver()
{
    const int row = lboxDrivers_->currentRow();
    if (row >= 0 && row < model_.classes().size())
        registerDriver(model_.classes()[row].File, false);
}

void TfrmRxSetup::registerDriver(const QString& preset, bool doRegister)
{
    if (model_.registering())
        return;
    const QString file = chooseDriverFile(QStringLiteral("Add Kivo Receiver Driver"), preset);
    if (file.isEmpty())
        return;
    // The wizard goes on answering while the program runs; its driver buttons wait for it.
    if (!model_.RegisterDriver(file, doRegister, [this](const TRegistrationResult& r) { registrationEnded(r); }))
        return;
    showRegistering(true);
}

void TfrmRxSetup::registrationEnded(const TRegistrationResult& r)
{
    showRegistering(false);
    // A wizard closed meanwhile says nothing more.
    if (!isVisible())
        return;
    fillDrivers();
    if (!r.ok)
        tell(QMessageBox::Critical, r.message);
}

void TfrmRxSetup::showRegistering(bool registering)
{
    lboxDrivers_->setEnabled(!registering);
    btnAddDriver_->setEnabled(!registering);
    btnRemoveDriver_->setEnabled(!registering);
    if (registering)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// ---- tabReceivers --------------------------------------------------------------------------------

void TfrmRxSetup::buildReceivers()
{
    auto* page = newPage("tabReceivers", QStringLiteral("Receivers"));
    tabReceivers_ = page;
    lblInstalledReceivers_ = new QLabel(QStringLiteral("Installed Receivers"), page);
    lblInstalledReceivers_->setObjectName(QStringLiteral("lblInstalledReceivers"));
    grid_ = new QTableWidget(0, 3, page);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Receiver Name"), QStringLiteral("Driver"), QStringLiteral("Serial Port")});
    grid_->verticalHeader()->hide();
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    grid_->setItemDelegate(new TGridDelegate(model_, grid_));
    const int w = width();
    grid_->setColumnWidth(0, w / 4 - 40);
    grid_->setColumnWidth(1, w / 4 + 100);
    grid_->setColumnWidth(2, w / 4 - 40);
    grid_->horizontalHeader()->setStretchLastSection(true);
    auto* add = new QPushButton(QStringLiteral("Add Receiver"), page);
    add->setObjectName(QStringLiteral("btnAddReceiver"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(lblInstalledReceivers_);
    layout->addWidget(grid_, 1);
    // Takes the room of the grid while there is none.
    layout->addStretch(0);
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addStretch();
    layout->addLayout(row);
    connect(add, &QPushButton::clicked, this, [this] { addReceiver(); });
    page->initialize = [this] { fillGrid(); };
    page->validate = [this] { return leaveReceivers(); };
    setPage(int(TRxSetupPage::tabReceivers), page);
}

void TfrmRxSetup::setGridRow(int row, const TReceiverRow& cells)
{
    const QString texts[3] = {cells.Name, cells.Driver, cells.Port};
    for (int c = 0; c < 3; ++c)
        grid_->setItem(row, c, new QTableWidgetItem(texts[c]));
}

void TfrmRxSetup::fillGrid()
{
    const QList<TReceiverRow> rows = model_.gridRows();
    grid_->setRowCount(0);
    grid_->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        setGridRow(r, rows[r]);
    lblInstalledReceivers_->setText(rows.isEmpty() ? QStringLiteral("Installed Receivers (none)") : QStringLiteral("Installed Receivers"));
    grid_->setVisible(!rows.isEmpty());
}

void TfrmRxSetup::addReceiver()
{
    const std::optional<TReceiverRow> row = model_.newReceiverRow();
    if (!row) {
        tell(QMessageBox::Warning, QStringLiteral("Cannot Install as there are no drivers."));
        return;
    }
    const int at = grid_->rowCount();
    grid_->setRowCount(at + 1);
    setGridRow(at, *row);
    lblInstalledReceivers_->setText(QStringLiteral("Installed Receivers"));
    grid_->show();
    grid_->setCurrentCell(at, int(TGridColumn::Name));
}

bool TfrmRxSetup::leaveReceivers()
{
    // The editors give their text to their cells as it changes, so the cells are what the user
    // sees.
    QList<TReceiverRow> rows;
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const auto cell = [&](int c) { return grid_->item(r, c) ? grid_->item(r, c)->text() : QString(); };
        rows.append({cell(0), cell(1), cell(2)});
    }
    if (const std::optional<TGridProblem> problem = model_.TakeGrid(rows)) {
        grid_->setCurrentCell(problem->row, int(problem->column));
        tell(QMessageBox::Warning, problem->message);
        return false;
    }
    try {
        for (const QString& note : model_.SaveInstalledReceivers())
            LogText(note);
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("Saving Installed Receivers"));
        tell(QMessageBox::Critical, QStringLiteral("The installed receivers could not be saved; the list kept before is unchanged.\n\n%1")
                                        .arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

// ---- tabAssignments ------------------------------------------------------------------------------

void TfrmRxSetup::buildAssignments()
{
    auto* page = newPage("tabAssignments", QStringLiteral("Radio Assignments"));
    tabAssignments_ = page;
    auto* layout = new QVBoxLayout(page);
    const QString names[2] = {QStringLiteral("One"), QStringLiteral("Two")};
    for (int i = 0; i < 2; ++i) {
        gbRadio_[i] = new QGroupBox(QStringLiteral("Radio %1 ").arg(names[i]), page);
        gbRadio_[i]->setObjectName(QStringLiteral("gbRadio%1").arg(names[i]));
        cbRadio_[i] = new QComboBox(gbRadio_[i]);
        cbRadio_[i]->setObjectName(QStringLiteral("cbRadio%1").arg(names[i]));
        edRadioIP_[i] = new QLineEdit(gbRadio_[i]);
        edRadioIP_[i]->setObjectName(QStringLiteral("edRadio%1IP").arg(names[i]));
        edRadioIP_[i]->setPlaceholderText(QStringLiteral("IP Address"));
        edRadioIP_[i]->setToolTip(QStringLiteral("IP Address"));
        edRadioIP_[i]->setMaxLength(TReceiverEntry::kDescriptionCapacity);
        ckRadioTls_[i] = new QCheckBox(QStringLiteral("TLS"), gbRadio_[i]);
        ckRadioTls_[i]->setObjectName(QStringLiteral("ckRadio%1Tls").arg(names[i]));
        ckRadioTls_[i]->setToolTip(QStringLiteral("Encrypt the connection to the radio server"));
        auto* row = new QHBoxLayout(gbRadio_[i]);
        row->addWidget(cbRadio_[i], 1);
        row->addWidget(edRadioIP_[i], 1);
        row->addWidget(ckRadioTls_[i]);
        layout->addWidget(gbRadio_[i]);
        connect(cbRadio_[i], &QComboBox::currentIndexChanged, this, [this, i] { radioChosen(i + 1); });
        connect(edRadioIP_[i], &QLineEdit::textChanged, this, [this] { pageOf(tabAssignments_)->changed(); });
    }
    layout->addStretch();
    gbRadio_[1]->setVisible(model_.hasRadioTwo());
    page->initialize = [this] { fillAssignments(); };
    page->complete = [this] { return assignmentsComplete(); };
    page->validate = [this] { return finish(); };
    // Back to the receivers: the list as it is kept.
    page->cleanup = [this] {
        model_.LoadInstalledReceivers();
        fillGrid();
    };
    setPage(int(TRxSetupPage::tabAssignments), page);
}

void TfrmRxSetup::fillAssignments()
{
    filling_ = true;
    const QStringList items = model_.assignmentItems();
    for (int i = 0; i < (model_.hasRadioTwo() ? 2 : 1); ++i) {
        const TAssignmentChoice kept = model_.ReadAssignment(i + 1);
        cbRadio_[i]->clear();
        cbRadio_[i]->addItems(items);
        cbRadio_[i]->setCurrentIndex(kept.index);
        edRadioIP_[i]->setText(kept.address);
        edRadioIP_[i]->setVisible(IsRemoteMarker(kept.text));
        ckRadioTls_[i]->setChecked(kept.useTls);
        ckRadioTls_[i]->setVisible(IsRemoteMarker(kept.text));
    }
    filling_ = false;
    pageOf(tabAssignments_)->changed();
}

TAssignmentChoice TfrmRxSetup::choiceOf(int slot) const
{
    const int i = slot - 1;
    return {cbRadio_[i]->currentIndex(), cbRadio_[i]->currentText(), edRadioIP_[i]->text(), ckRadioTls_[i]->isChecked()};
}

void TfrmRxSetup::radioChosen(int slot)
{
    if (filling_)
        return;
    const int i = slot - 1;
    edRadioIP_[i]->setVisible(IsRemoteMarker(cbRadio_[i]->currentText()));
    ckRadioTls_[i]->setVisible(IsRemoteMarker(cbRadio_[i]->currentText()));
    if (model_.hasRadioTwo() && SameReceiverTwice(choiceOf(slot), choiceOf(3 - slot))) {
        tell(QMessageBox::Warning, QStringLiteral("You Cannot Assign the Same Receiver to Radio 1 and Radio 2"));
        cbRadio_[i]->setCurrentIndex(0);
    }
    pageOf(tabAssignments_)->changed();
}

bool TfrmRxSetup::assignmentsComplete() const
{
    const std::optional<TAssignmentChoice> two = model_.hasRadioTwo() ? std::optional(choiceOf(2)) : std::nullopt;
    return AssignmentsComplete(choiceOf(1), two);
}

bool TfrmRxSetup::finish()
{
    try {
        const std::optional<TAssignmentChoice> two = model_.hasRadioTwo() ? std::optional(choiceOf(2)) : std::nullopt;
        model_.SaveAssignments(choiceOf(1), two);
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("Saving Radio Assignments"));
        tell(QMessageBox::Critical, QStringLiteral("The radio assignments could not be saved.\n\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

} // namespace kivo::rxsetup

#include "moc_k4_rx_setup.cpp"
