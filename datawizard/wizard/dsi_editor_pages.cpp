/*
 * Builds the four wizard pages (fields, indices, roles, modes) as Qt widgets and keeps them in
 * step with the TDefinitionEditor. Each page's initializePage runs the optional arrive hook, then
 * the page's fill(), which rebuilds every list from the editor, then emits completeChanged. After
 * a user edit is sent to an editor setter, the page usually refills from the editor instead of
 * patching the widget, so the shown state is always the editor's answer. Rebuilding a list fires
 * its change signals, so each fill either blocks them with QSignalBlocker or sets the shared
 * filling_ flag, which the handlers check before acting.
 */
#include "datawizard/wizard/dsi_editor_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kivo::dsi {

namespace {

// The button is parented to `parent`, so Qt deletes it with the page; the object name lets the
// button be found with findChild.
QToolButton* arrowButton(Qt::ArrowType arrow, const QString& name, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setObjectName(name);
    button->setToolTip(tip);
    return button;
}

// A flat, single-selection list of top-level rows: the first column fits its contents and the
// second takes the rest of the width.
QTreeWidget* twoColumnList(const QString& name, const QString& first, const QString& second, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setColumnCount(2);
    list->setHeaderLabels({first, second});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);
    return list;
}

void setChecked(QListWidgetItem* item, bool checked)
{
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEditorPage::TEditorPage(TDefinitionEditor& editor, QWidget* parent)
    : QWizardPage(parent)
    , editor_(editor)
{
}

// arrive runs before fill so that anything it changes in the editor is already shown;
// completeChanged makes the wizard ask isComplete again and update Next.
void TEditorPage::initializePage()
{
    if (arrive)
        arrive();
    fill();
    emit completeChanged();
}

// ---------------------------------------------------------------------------------------------
// Fields

TFieldsPage::TFieldsPage(TDefinitionEditor& editor, QWidget* parent)
    : TEditorPage(editor, parent)
    , ckListSelectFields_(new QListWidget(this))
    , edFieldName_(new QLineEdit(this))
    , edDisplayName_(new QLineEdit(this))
    , cbChangeFieldType_(new QComboBox(this))
    , lblLength_(new QLabel(tr("Field Length"), this))
    , edLength_(new QLineEdit(this))
    , ckDisplayField_(new QCheckBox(tr("Displayed"), this))
    , ckPickList_(new QCheckBox(tr("Use Picklist"), this))
    , ckRequired_(new QCheckBox(tr("Required Field"), this))
    , btnUpSF_(arrowButton(Qt::UpArrow, QStringLiteral("btnUpSF"), tr("Move the field up"), this))
    , btnDownSF_(arrowButton(Qt::DownArrow, QStringLiteral("btnDownSF"), tr("Move the field down"), this))
{
    setObjectName(QStringLiteral("tabSelectFields"));
    ckListSelectFields_->setObjectName(QStringLiteral("ckListSelectFields"));
    edFieldName_->setObjectName(QStringLiteral("edFieldName"));
    // Both name fields are capped at the editor's name capacity, so typed text can never exceed
    // what a field definition holds.
    edFieldName_->setMaxLength(TDBFieldDef::kNameCapacity);
    edDisplayName_->setObjectName(QStringLiteral("edDisplayName"));
    edDisplayName_->setMaxLength(TDBFieldDef::kNameCapacity);
    cbChangeFieldType_->setObjectName(QStringLiteral("cbChangeFieldType"));
    // Combo index and TFieldTypeChoice value are used interchangeably: showDetails sets the index
    // from int(d.type), and the activated handler casts the index back.
    cbChangeFieldType_->addItems(FieldTypeChoiceNames());
    edLength_->setObjectName(QStringLiteral("edLength"));
    ckDisplayField_->setObjectName(QStringLiteral("ckDisplayField"));
    ckPickList_->setObjectName(QStringLiteral("ckPickList"));
    ckRequired_->setObjectName(QStringLiteral("ckRequired"));

    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(btnUpSF_);
    arrows->addWidget(btnDownSF_);
    arrows->addStretch();
    auto* details = new QFormLayout;
    details->addRow(tr("Field Name"), edFieldName_);
    details->addRow(tr("Display Name"), edDisplayName_);
    details->addRow(tr("Field Type"), cbChangeFieldType_);
    details->addRow(lblLength_, edLength_);
    details->addRow(QString(), ckDisplayField_);
    details->addRow(QString(), ckPickList_);
    details->addRow(QString(), ckRequired_);
    // outer_ is kept so that setSourcePanel can add a panel below the list and the details.
    outer_ = new QVBoxLayout(this);
    auto* layout = new QHBoxLayout;
    layout->addWidget(ckListSelectFields_, 1);
    layout->addLayout(arrows);
    layout->addLayout(details, 1);
    outer_->addLayout(layout, 1);

    connect(ckListSelectFields_, &QListWidget::currentRowChanged, this, [this] { showDetails(); });
    connect(ckListSelectFields_, &QListWidget::itemChanged, this, &TFieldsPage::itemChanged);
    // The list text is taken back from the editor's fieldNames, not from the typed text. The
    // update is blocked because setText emits itemChanged, which would otherwise reach
    // itemChanged() and resend the check state to the editor.
    connect(edFieldName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int entry = current();
        if (entry < 0 || !editor_.setFieldName(entry, text))
            return;
        const QSignalBlocker quiet(ckListSelectFields_);
        ckListSelectFields_->item(entry)->setText(editor_.fieldNames().at(entry));
    });
    connect(edDisplayName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (current() >= 0)
            editor_.setDisplayName(current(), text);
    });
    // activated fires only on a user choice, never on showDetails' setCurrentIndex. showDetails
    // runs even without a row, because a new type can change which of the other details are
    // editable or visible.
    connect(cbChangeFieldType_, &QComboBox::activated, this, [this](int choice) {
        if (current() >= 0)
            editor_.setFieldType(current(), TFieldTypeChoice(choice));
        showDetails();
    });
    // Text the editor rejects is replaced at once by its current width. Accepted text stays as
    // typed, even if the editor stores it differently.
    connect(edLength_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int entry = current();
        if (entry >= 0 && !editor_.setFieldWidthText(entry, text))
            edLength_->setText(QString::number(editor_.fieldWidth(entry)));
    });
    // The flags change what the list shows (a required field keeps its check).
    const auto flag = [this](void (TDefinitionEditor::*set)(int, bool)) {
        // Each handler calls the given editor setter through the member pointer for the current
        // row and ignores clicks when no row is selected.
        return [this, set](bool on) {
            if (current() < 0)
                return;
            (editor_.*set)(current(), on);
            fill();
        };
    };
    connect(ckDisplayField_, &QCheckBox::clicked, this, flag(&TDefinitionEditor::setDisplayed));
    connect(ckPickList_, &QCheckBox::clicked, this, flag(&TDefinitionEditor::setPickList));
    connect(ckRequired_, &QCheckBox::clicked, this, flag(&TDefinitionEditor::setRequired));
    connect(btnUpSF_, &QToolButton::clicked, this, [this] { move(true); });
    connect(btnDownSF_, &QToolButton::clicked, this, [this] { move(false); });
}

void TFieldsPage::setSourcePanel(QWidget* panel)
{
    // The panel becomes a child of the page and takes a stretch of 1, the same as the
    // list-and-details row above it.
    panel->setParent(this);
    outer_->addWidget(panel, 1);
}

int TFieldsPage::current() const
{
    return ckListSelectFields_->currentRow();
}

void TFieldsPage::fill()
{
    // With no selection, the keep row falls back to 0.
    const int keep = std::max(0, current());
    {
        const QSignalBlocker quiet(ckListSelectFields_);
        ckListSelectFields_->clear();
        const QStringList names = editor_.fieldNames();
        for (int entry = 0; entry < names.size(); ++entry) {
            auto* item = new QListWidgetItem(names[entry], ckListSelectFields_);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // A required field cannot be unchecked.
            if (!editor_.isFieldLocked(entry))
                flags |= Qt::ItemIsUserCheckable;
            // Locked entries are left selectable, so their details can still be shown, but they
            // lack ItemIsUserCheckable, so a click cannot toggle them.
            item->setFlags(flags);
            setChecked(item, editor_.isFieldChecked(entry));
            if (editor_.isFieldLocked(entry))
                item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
        }
        // The clamp keeps the selection on the last row when the list has shrunk. For example,
        // with row 5 selected and only 3 names left, row 2 is chosen. With no names at all,
        // count−1 is −1 and nothing is selected.
        ckListSelectFields_->setCurrentRow(std::min(keep, ckListSelectFields_->count() - 1));
    }
    // The blocker has already ended, so the details are refreshed here exactly once for the kept
    // row.
    showDetails();
}

void TFieldsPage::showDetails()
{
    const int entry = current();
    const bool valid = entry >= 0;
    // With no row, a default-constructed TFieldDetails is shown, so every detail widget is reset
    // together.
    const TFieldDetails d = valid ? editor_.fieldDetails(entry) : TFieldDetails{};
    edFieldName_->setText(d.name);
    edFieldName_->setReadOnly(!d.nameEditable);
    edFieldName_->setEnabled(d.nameEditable);
    edDisplayName_->setText(d.displayName);
    edDisplayName_->setEnabled(d.displayNameEditable);
    {
        // The index is set with the combo's signals blocked, so showing a row never looks like a
        // type change.
        const QSignalBlocker quiet(cbChangeFieldType_);
        cbChangeFieldType_->setCurrentIndex(int(d.type));
    }
    cbChangeFieldType_->setEnabled(d.typeEditable);
    edLength_->setText(QString::number(d.width));
    edLength_->setEnabled(d.widthEditable);
    edLength_->setVisible(d.widthVisible);
    lblLength_->setVisible(d.widthVisible);
    for (QCheckBox* box : {ckDisplayField_, ckPickList_, ckRequired_})
        box->setVisible(d.flagsVisible);
    ckDisplayField_->setChecked(d.displayed);
    ckPickList_->setChecked(d.pickList);
    ckRequired_->setChecked(d.required);
    // An arrow appears only when the editor allows reordering at all and the move is possible from
    // this row. For example, the first row has no up arrow when canMoveFieldUp refuses.
    const bool reorder = valid && editor_.canReorderFields();
    btnUpSF_->setVisible(reorder && editor_.canMoveFieldUp(entry));
    btnDownSF_->setVisible(reorder && editor_.canMoveFieldDown(entry));
}

void TFieldsPage::itemChanged(QListWidgetItem* item)
{
    const int entry = ckListSelectFields_->row(item);
    const bool checked = item->checkState() == Qt::Checked;
    // When the editor refuses the new check state, the item is reset to the editor's state under a
    // blocker, so the reset does not re-enter this handler.
    if (!editor_.setFieldChecked(entry, checked)) {
        const QSignalBlocker quiet(ckListSelectFields_);
        setChecked(item, editor_.isFieldChecked(entry));
    }
    // Toggling a check makes that row current, so the details shown belong to the field just
    // changed.
    if (ckListSelectFields_->currentRow() != entry)
        ckListSelectFields_->setCurrentRow(entry);
    showDetails();
    // The set of checked fields can change whether the page is complete.
    emit completeChanged();
}

void TFieldsPage::move(bool up)
{
    const int entry = current();
    if (entry < 0 || !(up ? editor_.moveFieldUp(entry) : editor_.moveFieldDown(entry)))
        return;
    // swapped is told the old and new positions before the list is rebuilt. For example, moving
    // entry 3 up calls swapped(3, 2).
    if (swapped)
        swapped(entry, up ? entry - 1 : entry + 1);
    const QSignalBlocker quiet(ckListSelectFields_);
    // The new row is made current silently, so fill's keep reads it and the selection follows the
    // moved field.
    ckListSelectFields_->setCurrentRow(up ? entry - 1 : entry + 1);
    fill();
}

// ---------------------------------------------------------------------------------------------
// Indices

TIndicesPage::TIndicesPage(TDefinitionEditor& editor, QWidget* parent)
    : TEditorPage(editor, parent)
    , ckListFieldsToIndex_(new QListWidget(this))
    , ckListFieldsForIndex_(new QListWidget(this))
    , btnUpIndex_(arrowButton(Qt::UpArrow, QStringLiteral("btnUpIndex"), tr("Move the field up in the index"), this))
    , btnDownIndex_(arrowButton(Qt::DownArrow, QStringLiteral("btnDownIndex"), tr("Move the field down in the index"), this))
{
    setObjectName(QStringLiteral("tabSelectIndices"));
    ckListFieldsToIndex_->setObjectName(QStringLiteral("ckListFieldsToIndex"));
    ckListFieldsForIndex_->setObjectName(QStringLiteral("ckListFieldsForIndex"));

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(tr("Fields to Index"), this));
    left->addWidget(ckListFieldsToIndex_);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("Fields in the Index, in Order"), this));
    right->addWidget(ckListFieldsForIndex_);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(btnUpIndex_);
    arrows->addWidget(btnDownIndex_);
    arrows->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    layout->addLayout(arrows);

    // filling_ stops fill's clear and setCurrentRow from reaching the editor. Otherwise,
    // selectIndexItem tells the editor which field the candidate list is about, and the candidates
    // are rebuilt with no selection.
    connect(ckListFieldsToIndex_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (filling_)
            return;
        editor_.selectIndexItem(row);
        fillCandidates(-1);
    });
    connect(ckListFieldsToIndex_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_)
            return;
        const int entry = ckListFieldsToIndex_->row(item);
        // The row is made current with signals blocked, so the currentRowChanged handler does not
        // also run and rebuild the candidates a second time.
        if (ckListFieldsToIndex_->currentRow() != entry) {
            const QSignalBlocker quiet(ckListFieldsToIndex_);
            ckListFieldsToIndex_->setCurrentRow(entry);
        }
        // The item is selected before setIndexed, so the editor applies the change to the same
        // field the candidate list then shows.
        editor_.selectIndexItem(entry);
        editor_.setIndexed(entry, item->checkState() == Qt::Checked);
        fillCandidates(-1);
    });
    connect(ckListFieldsForIndex_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_)
            return;
        const int position = ckListFieldsForIndex_->row(item);
        // After a candidate is toggled, the candidates are rebuilt with the same position
        // selected. fill() then runs as well, because the candidate state can change which fields
        // are enabled or checked in the left list.
        editor_.setCandidateChecked(position, item->checkState() == Qt::Checked);
        fillCandidates(position);
        fill();
    });
    // This handler has no filling_ check, so fillCandidates can use it to refresh the arrows; with
    // no row, both arrows are disabled.
    connect(ckListFieldsForIndex_, &QListWidget::currentRowChanged, this, [this] {
        const int at = ckListFieldsForIndex_->currentRow();
        btnUpIndex_->setEnabled(at >= 0 && editor_.canMoveCandidateUp(at));
        btnDownIndex_->setEnabled(at >= 0 && editor_.canMoveCandidateDown(at));
    });
    connect(btnUpIndex_, &QToolButton::clicked, this, [this] { moveCandidate(true); });
    connect(btnDownIndex_, &QToolButton::clicked, this, [this] { moveCandidate(false); });
}

void TIndicesPage::initializePage()
{
    // The editor's index fields are cleaned before the base class fills the page, so the lists
    // never show what cleanIndexFields would drop.
    editor_.cleanIndexFields();
    TEditorPage::initializePage();
}

void TIndicesPage::fill()
{
    filling_ = true;
    const int keep = ckListFieldsToIndex_->currentRow();
    ckListFieldsToIndex_->clear();
    const QStringList names = editor_.fieldNames();
    for (int entry = 0; entry < names.size(); ++entry) {
        auto* item = new QListWidgetItem(names[entry], ckListFieldsToIndex_);
        const bool enabled = editor_.isIndexItemEnabled(entry);
        // A disabled entry keeps only ItemIsSelectable: it is greyed out and cannot be checked.
        item->setFlags(enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                               : Qt::ItemIsSelectable);
        setChecked(item, editor_.isIndexItemChecked(entry));
    }
    // The previous row is restored, or the first row when none was selected; on an empty list
    // nothing is selected.
    ckListFieldsToIndex_->setCurrentRow(keep >= 0 ? keep : 0);
    filling_ = false;
    // The editor is told the selected row only after filling_ is cleared, using the row the list
    // actually ended on (−1 when empty), and the candidates keep their selected position.
    editor_.selectIndexItem(ckListFieldsToIndex_->currentRow());
    fillCandidates(ckListFieldsForIndex_->currentRow());
}

void TIndicesPage::fillCandidates(int keep)
{
    filling_ = true;
    ckListFieldsForIndex_->clear();
    for (const TIndexCandidate& c : editor_.indexCandidates()) {
        auto* item = new QListWidgetItem(c.name, ckListFieldsForIndex_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        setChecked(item, c.checked);
    }
    filling_ = false;
    // When keep is out of range, no row is made current. currentRowChanged(−1) is emitted by hand
    // so the arrow buttons are disabled even if clear() produced no signal.
    if (keep >= 0 && keep < ckListFieldsForIndex_->count())
        ckListFieldsForIndex_->setCurrentRow(keep);
    else
        emit ckListFieldsForIndex_->currentRowChanged(-1);
}

void TIndicesPage::moveCandidate(bool up)
{
    const int at = ckListFieldsForIndex_->currentRow();
    // After a move, the selection follows the candidate to its new position; a refused move
    // changes nothing.
    if (at < 0 || !(up ? editor_.moveCandidateUp(at) : editor_.moveCandidateDown(at)))
        return;
    fillCandidates(up ? at - 1 : at + 1);
}

// ---------------------------------------------------------------------------------------------
// Roles

TRolesPage::TRolesPage(TDefinitionEditor& editor, QWidget* parent)
    : TEditorPage(editor, parent)
    , listControlFunctions_(twoColumnList(QStringLiteral("listControlFunctions"), tr("Control Functions"),
                                          tr("Database Field"), this))
    , cbAssociatedField_(new QComboBox(this))
    , rgAssociatedFieldType_(new QGroupBox(this))
    , formatLayout_(new QVBoxLayout(rgAssociatedFieldType_))
    , formatButtons_(new QButtonGroup(this))
    , ckLookupLocation_(new QCheckBox(tr("Use Location Lookup"), this))
    , lblRolesMissing_(new QLabel(this))
{
    setObjectName(QStringLiteral("tabAssociateFields"));
    lblRolesMissing_->setObjectName(QStringLiteral("lblRolesMissing"));
    lblRolesMissing_->setWordWrap(true);
    QPalette warning = lblRolesMissing_->palette();
    // The missing-roles message is drawn in dark red as a warning.
    warning.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
    lblRolesMissing_->setPalette(warning);
    cbAssociatedField_->setObjectName(QStringLiteral("cbAssociatedField"));
    rgAssociatedFieldType_->setObjectName(QStringLiteral("rgAssociatedFieldType"));
    ckLookupLocation_->setObjectName(QStringLiteral("ckLookupLocation"));

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(tr("Database Field"), this));
    side->addWidget(cbAssociatedField_);
    side->addWidget(rgAssociatedFieldType_);
    side->addWidget(ckLookupLocation_);
    side->addStretch();
    // sideLayout_ is kept so that setSampleView can append a view below the stretch, at the bottom
    // of the side column.
    sideLayout_ = side;
    auto* left = new QVBoxLayout;
    left->addWidget(listControlFunctions_, 1);
    left->addWidget(lblRolesMissing_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(side, 2);

    connect(listControlFunctions_, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_)
            showSelection();
    });
    // The role is assigned the combo's current text, the field name or the "None" entry. changed()
    // then rebuilds the page and asks for completeness again.
    connect(cbAssociatedField_, &QComboBox::activated, this, [this] {
        const int role = currentRole();
        if (role < 0)
            return;
        editor_.assignRole(role, cbAssociatedField_->currentText());
        changed();
    });
    // The button id is the option's position in the role's format items, as set in showSelection.
    connect(formatButtons_, &QButtonGroup::idClicked, this, [this](int format) {
        const int role = currentRole();
        if (role < 0)
            return;
        editor_.setRoleFormat(role, format);
        changed();
    });
    // The lookup-location setting is not tied to a role, so no role needs to be selected.
    connect(ckLookupLocation_, &QCheckBox::clicked, this, [this](bool on) {
        editor_.setLookupLocation(on);
        changed();
    });
}

void TRolesPage::setSampleView(QWidget* view)
{
    sideLayout_->addWidget(view);
}

void TRolesPage::initializePage()
{
    // The editor prepares its role state before the base class fills the page.
    editor_.prepareRolePage();
    TEditorPage::initializePage();
}

bool TRolesPage::isComplete() const
{
    // Next depends only on the editor; completeChanged is emitted after each change and on
    // arrival.
    return editor_.rolesComplete();
}

int TRolesPage::currentRole() const
{
    QTreeWidgetItem* item = listControlFunctions_->currentItem();
    return item ? listControlFunctions_->indexOfTopLevelItem(item) : -1;
}

void TRolesPage::changed()
{
    fill();
    emit completeChanged();
}

void TRolesPage::fill()
{
    filling_ = true;
    // keep is −1 when nothing is selected, and the first row is then chosen below.
    const int keep = currentRole();
    listControlFunctions_->clear();
    for (const TRoleRow& row : editor_.roleRows()) {
        auto* item = new QTreeWidgetItem(listControlFunctions_);
        item->setText(0, row.roleName);
        item->setText(1, row.text());
    }
    cbAssociatedField_->clear();
    cbAssociatedField_->addItems(editor_.roleFieldChoices());
    {
        // The lookup box is updated silently, so updating it never counts as a user change.
        const QSignalBlocker quiet(ckLookupLocation_);
        ckLookupLocation_->setChecked(editor_.lookupLocation());
    }
    listControlFunctions_->setCurrentItem(listControlFunctions_->topLevelItem(keep >= 0 ? keep : 0));
    const QString missing = editor_.rolesMissing();
    lblRolesMissing_->setText(missing);
    lblRolesMissing_->setVisible(!missing.isEmpty());
    // filling_ is cleared before showSelection, so the selection's widgets are refreshed once, for
    // the restored row.
    filling_ = false;
    showSelection();
}

void TRolesPage::showSelection()
{
    const int role = currentRole();
    const TRoleSelection s = role >= 0 ? editor_.roleSelection(role) : TRoleSelection{};
    if (roleFieldShown)
        roleFieldShown(s.fieldName);
    ckLookupLocation_->setVisible(s.lookupVisible);
    cbAssociatedField_->setVisible(role >= 0);
    {
        const QSignalBlocker quiet(cbAssociatedField_);
        // An empty field name selects the "None" entry. If the text is not in the combo, findText
        // gives −1 and the combo shows nothing.
        cbAssociatedField_->setCurrentIndex(cbAssociatedField_->findText(s.fieldName.isEmpty() ? QStringLiteral("None")
                                                                                               : s.fieldName));
    }
    // The format buttons are rebuilt for every selection, because each role has its own options.
    // Each button is taken out of the group before it is deleted.
    for (QAbstractButton* b : formatButtons_->buttons()) {
        formatButtons_->removeButton(b);
        delete b;
    }
    rgAssociatedFieldType_->setVisible(s.formatVisible);
    rgAssociatedFieldType_->setTitle(s.format.caption);
    // Without format options, the group box stays hidden and the button group stays empty.
    if (!s.formatVisible)
        return;
    for (int i = 0; i < s.format.items.size(); ++i) {
        auto* button = new QRadioButton(s.format.items[i], rgAssociatedFieldType_);
        button->setChecked(i == s.formatIndex);
        formatButtons_->addButton(button, i);
        formatLayout_->addWidget(button);
    }
}

// ---------------------------------------------------------------------------------------------
// Modes

TModesPage::TModesPage(TDefinitionEditor& editor, QWidget* parent)
    : TEditorPage(editor, parent)
    , listModes_(twoColumnList(QStringLiteral("listModes"), tr("Modes in Database"), tr("KIVO Generic Modes"), this))
    , lblGenericMode_(new QLabel(this))
    , cbModes_(new QComboBox(this))
    , lblWait_(new QLabel(tr("Please wait ..."), this))
    , pbWait_(new QProgressBar(this))
{
    setObjectName(QStringLiteral("tabAssociateModes"));
    lblWait_->setObjectName(QStringLiteral("lblWait"));
    pbWait_->setObjectName(QStringLiteral("pbWait"));
    lblWait_->hide();
    pbWait_->hide();
    cbModes_->setObjectName(QStringLiteral("cbModes"));
    // The combo's indices are the generic mode codes: showSelection sets the index from the stored
    // code, and activated passes the index as the code.
    cbModes_->addItems(GenericModeNames());
    lblGenericMode_->setObjectName(QStringLiteral("lblGenericMode"));

    auto* side = new QVBoxLayout;
    side->addWidget(lblGenericMode_);
    side->addWidget(cbModes_);
    side->addStretch();
    side->addWidget(lblWait_);
    side->addWidget(pbWait_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(listModes_, 3);
    layout->addLayout(side, 2);

    connect(listModes_, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_)
            showSelection();
    });
    connect(cbModes_, &QComboBox::activated, this, [this](int code) {
        QTreeWidgetItem* item = listModes_->currentItem();
        if (!item)
            return;
        // A full mode list is reported only when tell is set. The list is rebuilt either way, to
        // show what the editor now holds.
        if (editor_.setGenericMode(item->text(0), code) == TDefinitionEditor::ModeResult::ListFull && tell)
            tell(QMessageBox::Information, TDefinitionEditor::modesListFullMessage());
        fill();
    });
}

void TModesPage::showWait(qint64 maximum)
{
    lblWait_->setVisible(maximum >= 0);
    pbWait_->setVisible(maximum >= 0);
    // The range is kept between 1 and INT_MAX, because a 0..0 range would turn the bar into a busy
    // indicator and a larger qint64 would overflow int. For example, maximum 0 gives a 0..1 range,
    // and −1 hides the bar.
    pbWait_->setRange(0, int(std::clamp<qint64>(maximum, 1, std::numeric_limits<int>::max())));
    pbWait_->setValue(0);
}

void TModesPage::waitAt(qint64 value)
{
    // Values past the range are capped at the bar's maximum before narrowing to int.
    pbWait_->setValue(int(std::min<qint64>(value, pbWait_->maximum())));
}

void TModesPage::fill()
{
    filling_ = true;
    QTreeWidgetItem* current = listModes_->currentItem();
    // Unlike the other pages, a list with no previous selection stays unselected after the
    // rebuild.
    const int keep = current ? listModes_->indexOfTopLevelItem(current) : -1;
    listModes_->clear();
    for (const TModeRow& row : editor_.modeRows()) {
        auto* item = new QTreeWidgetItem(listModes_);
        item->setText(0, row.name);
        item->setText(1, row.genericName);
        // The generic mode code is stored in column 1's user data, for showSelection to read back.
        item->setData(1, Qt::UserRole, row.code);
    }
    if (keep >= 0)
        listModes_->setCurrentItem(listModes_->topLevelItem(keep));
    filling_ = false;
    showSelection();
}

void TModesPage::showSelection()
{
    QTreeWidgetItem* item = listModes_->currentItem();
    // With no mode selected, the label is cleared and the combo is put back on its first entry
    // without signalling.
    if (!item) {
        lblGenericMode_->clear();
        const QSignalBlocker quiet(cbModes_);
        cbModes_->setCurrentIndex(0);
        return;
    }
    lblGenericMode_->setText(TDefinitionEditor::modeSelectionLabel(item->text(0)));
    const QSignalBlocker quiet(cbModes_);
    cbModes_->setCurrentIndex(item->data(1, Qt::UserRole).toInt());
}

} // namespace kivo::dsi

#include "moc_dsi_editor_pages.cpp"
