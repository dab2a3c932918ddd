#include "database/window/db_child.h"
#include "database/window/db_export_dialog.h"
#include "database/window/db_paradox_conversion.h"
#include "database/convert/paradox_conversion.h"
#include "database/window/db_scan_list_command.h"

#include "database/definition/db_columns.h"
#include "database/window/db_edit_rules.h"
#include "database/window/db_record_audio.h"
#include "database/window/db_row_transfer.h"
#include "database/window/mode_assignments_dialog.h"
#include "platform/rtl/kivo_exceptions.h"
#include "core/kivo4_common.h"
#include "shell/host/main_host.h"
#include "shell/config/k4_places.h"
#include "shell/common/k4_errlog.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kivo::database;
namespace kdb = kivo::kdb;

namespace {

// The formats' separators and names from the user's locale.
TRoleLocale systemRoleLocale()
{
    const QLocale l;
    TRoleLocale out;
    out.thousands = l.groupSeparator().isEmpty() ? QChar(u',') : l.groupSeparator().at(0);
    out.decimal = l.decimalPoint().isEmpty() ? QChar(u'.') : l.decimalPoint().at(0);
    out.shortMonday = l.dayName(1, QLocale::ShortFormat);
    out.shortDateFormat = l.dateFormat(QLocale::ShortFormat);
    // The date mask holds digits only: a format with month names ("d MMM yyyy") gets none, so
    // dates are typed as the format shows them.
    const int months = int(out.shortDateFormat.count(u'M'));
    out.dateEditMask = months <= 2 ? kivo::DateFormatToEditMask(out.shortDateFormat) : QString();
    return out;
}

TMaskSeparators systemMaskSeparators(const TRoleLocale& r)
{
    TMaskSeparators out;
    out.thousands = r.thousands;
    out.decimal = r.decimal;
    for (QChar c : r.shortDateFormat) {
        if (!c.isLetter()) {
            out.date = c;
            break;
        }
    }
    for (QChar c : QLocale().timeFormat(QLocale::ShortFormat)) {
        if (!c.isLetter() && !c.isSpace()) {
            out.time = c;
            break;
        }
    }
    return out;
}

} // namespace

TDBChild::TDBChild(QWidget* parent)
    : TMDIChild(parent)
{
    roleIndex_.fill(-1);
    kivo::TColor normal = 0, highlight = 0, active = 0, background = 0;
    kivo::GetDBColors(normal, highlight, active, background);
    normalColor_ = kivo::ColorToQColor(normal);
    highlightColor_ = kivo::ColorToQColor(highlight);
    activeColor_ = kivo::ColorToQColor(active);
    backgroundColor_ = kivo::ColorToQColor(background);
    locale_ = systemRoleLocale();
    separators_ = systemMaskSeparators(locale_);
    table_ = new kdb::Table(this);
    model_ = new TDBTableModel(*table_, this);
    buildWindow();
    outsideChanges_ = new QTimer(this);
    outsideChanges_->setInterval(kOutsideChangesMs);
    connect(outsideChanges_, &QTimer::timeout, this, [this] {
        kivo::RunGuarded(QStringLiteral("DBChild outside changes"), kivo::TErrorReport::Log, [this] { showOutsideChanges(); });
    });
}

TDBChild::~TDBChild() = default;

void TDBChild::buildWindow()
{
    setObjectName(QStringLiteral("TDBChild"));
    // The window paints its own contents: the application's colours, not the base's marker.
    setPalette(QApplication::palette());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("mnuDB"));
    QMenu* data = menuBar_->addMenu(tr("&Data"));
    data->setObjectName(QStringLiteral("mnuData"));
    acGrid_ = data->addAction(tr("Grid"));
    acGrid_->setObjectName(QStringLiteral("actionTabGrid"));
    acGrid_->setCheckable(true);
    acGrid_->setChecked(true);
    connect(acGrid_, &QAction::triggered, this, [this] { showPage(TDBPage::Grid); });
    acDetail_ = data->addAction(tr("Detail"));
    acDetail_->setObjectName(QStringLiteral("actionTabDetail"));
    acDetail_->setCheckable(true);
    connect(acDetail_, &QAction::triggered, this, [this] { showPage(TDBPage::Detail); });
    // The edit page's command (the navigator's Edit button runs it); not in the Data menu.
    acEdit_ = new QAction(tr("Edit"), this);
    addAction(acEdit_);
    acEdit_->setObjectName(QStringLiteral("actionTabEdit"));
    connect(acEdit_, &QAction::triggered, this, [this] {
        kivo::RunGuarded(QStringLiteral("actionTabEdit"), kivo::TErrorReport::Show, [this] { dbnavClick(TNavButton::Edit); });
    });
    acShowToolBar_ = data->addAction(tr("Show Tool Bar"));
    acShowToolBar_->setObjectName(QStringLiteral("mnuDataShowToolbar"));
    acShowToolBar_->setCheckable(true);
    acShowToolBar_->setChecked(true);
    connect(acShowToolBar_, &QAction::triggered, this, [this](bool on) { setToolbarShown(on); });
    data->addSeparator();
    acEnableMulti_ = data->addAction(tr("Enable Multi Row Select"));
    acEnableMulti_->setObjectName(QStringLiteral("acEnableMulti"));
    acEnableMulti_->setCheckable(true);
    connect(acEnableMulti_, &QAction::triggered, this, [this](bool on) { acEnableMultiExecute(on); });
    acEditModes_ = data->addAction(tr("Edit Mode Assignments"));
    acEditModes_->setObjectName(QStringLiteral("acEditModes"));
    connect(acEditModes_, &QAction::triggered, this, [this] {
        kivo::RunGuarded(QStringLiteral("acEditModes"), kivo::TErrorReport::Show, [this] { acEditModesExecute(); });
    });
    kivo::database::InstallExportCommand(this, data);
    new kivo::database::TDBScanListCommand(*this, data);
    layout->setMenuBar(menuBar_);

    // The tool bar: flat, captions shown. Lookup, Find, Radio and Filter wait for their
    // commands and start disabled.
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("tbarDB"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The page button: drops down Grid and Detail, a click toggles them; it shows the page.
    tbutPage_ = new QToolButton(toolbar_);
    tbutPage_->setObjectName(QStringLiteral("tbutPage"));
    tbutPage_->setText(tr("Grid"));
    tbutPage_->setAutoRaise(true);
    tbutPage_->setPopupMode(QToolButton::MenuButtonPopup);
    auto* pageMenu = new QMenu(tbutPage_);
    pageMenu->addAction(acGrid_);
    pageMenu->addAction(acDetail_);
    tbutPage_->setMenu(pageMenu);
    connect(tbutPage_, &QToolButton::clicked, this, [this] {
        showPage(page_ == TDBPage::Grid ? TDBPage::Detail : TDBPage::Grid);
    });
    toolbar_->addWidget(tbutPage_);
    toolbar_->addSeparator();
    nav_ = new TDBNavigator(toolbar_);
    connect(nav_, &TDBNavigator::clicked, this, [this](TNavButton b) {
        kivo::RunGuarded(QStringLiteral("dbnavClick"), kivo::TErrorReport::Show, [this, b] { dbnavClick(b); });
    });
    toolbar_->addWidget(nav_);
    toolbar_->addSeparator();
    auto addButton = [this](const QString& name, const QString& caption) {
        auto* b = new QToolButton(toolbar_);
        b->setObjectName(name);
        b->setText(caption);
        b->setAutoRaise(true);
        b->setEnabled(false);
        // A tool bar shows and hides its widgets through their actions.
        toolActions_ << toolbar_->addWidget(b);
        return b;
    };
    tbutLookup_ = addButton(QStringLiteral("tbutLookup"), tr("Lookup"));
    tbutFind_ = addButton(QStringLiteral("tbutFind"), tr("Find"));
    tbutRadio_ = addButton(QStringLiteral("tbutRadio"), tr("Radio"));
    tbutFilter_ = addButton(QStringLiteral("tbutFilter"), tr("Filter"));
    filters_ = new TDBFilter(*this);
    filters_->attach(data, acEnableMulti_, tbutFilter_);
    layout->addWidget(toolbar_);

    pages_ = new QStackedWidget(this);
    grid_ = new TFixedDBGrid(pages_);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setWordWrap(false);
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->horizontalHeader()->setSectionsMovable(true);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->horizontalHeader()->setStretchLastSection(false);
    QPalette pal = grid_->palette();
    pal.setColor(QPalette::Text, normalColor_);
    pal.setColor(QPalette::Base, backgroundColor_);
    grid_->setPalette(pal);
    delegate_ = new TDBCellDelegate(grid_);
    delegate_->setColours({normalColor_, highlightColor_, activeColor_, backgroundColor_});
    delegate_->setFactsOf([this](int row) { return cellFacts(row); });
    grid_->setItemDelegate(delegate_);
    connect(grid_, &TFixedDBGrid::cellClicked, this, [this](const QModelIndex& index) {
        kivo::RunGuarded(QStringLiteral("gridCellClick"), kivo::TErrorReport::Log, [this, index] { gridCellClick(index.column()); });
    });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        kivo::RunGuarded(QStringLiteral("gridTitleClick"), kivo::TErrorReport::Show, [this, column] { gridTitleClick(column); });
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TDBChild::gridCurrentChanged);
    pages_->addWidget(grid_);
    rowTransfer_ = new TDBRowTransfer(*this);
    detailScroll_ = new QScrollArea(pages_);
    detailScroll_->setObjectName(QStringLiteral("tabDetail"));
    detailScroll_->setWidgetResizable(true);
    detailScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages_->addWidget(detailScroll_);
    editScroll_ = new QScrollArea(pages_);
    editScroll_->setObjectName(QStringLiteral("tabEdit"));
    pages_->addWidget(editScroll_);
    layout->addWidget(pages_, 1);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        status_[i] = new QLabel(bar);
        status_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        status_[i]->setMinimumWidth(i == 0 ? 90 : 200);
        bar->addWidget(status_[i], i == 0 ? 0 : 1);
    }
    // The background scan's progress, while it runs.
    progress_ = new QProgressBar(bar);
    progress_->setObjectName(QStringLiteral("ScanProgress"));
    progress_->setMaximumWidth(160);
    progress_->setMaximumHeight(14);
    progress_->setFormat(tr("Indexing %p%"));
    progress_->hide();
    bar->addPermanentWidget(progress_);
    layout->addWidget(bar);
    buildRadioCommands();
}

int TDBChild::roleIndex(int role) const
{
    return role >= 0 && role < kRoleCount ? roleIndex_[role] : -1;
}

QString TDBChild::statusText(int panel) const
{
    return panel >= 0 && panel < 2 ? status_[panel]->text() : QString();
}

bool TDBChild::OpenData(const QString& folder, const QString& fileName)
{
    // The table's path and its side files.
    tablePath_ = QDir(folder).filePath(fileName);
    sideFiles_ = TDBSideFiles::find(tablePath_);
    setWindowTitle(fileName);

    // No definition, no window.
    if (!QFileInfo(sideFiles_.DefinitionFile).isFile()) {
        const QString text = tr("Cannot Open Database: Missing *.K00 File");
        if (showError_)
            showError_(text);
        else
            QMessageBox::critical(this, QStringLiteral("KIVO 4"), text);
        closed_ = true;
        return false;
    }

    // The definition, in the current layout, checked. A table that cannot be changed here
    // has nothing written beside it: an older definition is read converted in memory, and the
    // view is not saved at the end.
    writesSideFiles_ = kdb::Table::mayChange(tablePath_);
    QStringList problems;
    if (writesSideFiles_)
        UpgradeDefinitionFile(sideFiles_.DefinitionFile, &problems);
    ReadDefinitionUpgraded(sideFiles_.DefinitionFile, definition_, &problems);
    for (const QString& p : problems)
        kivo::LogText(QStringLiteral("Database definition %1: %2").arg(sideFiles_.DefinitionFile, p));

    // A table of the older Paradox format is made a table of this program first, when the
    // listener agrees (its Paradox files are kept beside it).
    if (kivo::database::IsParadoxTable(tablePath_)
        && !kivo::database::OfferParadoxConversion(this, tablePath_, definition_, {askConfirm_, showError_, {}})) {
        closed_ = true;
        return false;
    }

    // The table, read-only when the definition says so (or when it cannot be changed
    // here), held as in use while it is open: the data wizard never replaces it meanwhile.
    if (useLock_.acquire(tablePath_, kdb::TableUseLock::Kind::Use) == kdb::TableUseLock::Result::HeldElsewhere)
        throw kdb::DatabaseError(kdb::DatabaseError::Kind::Busy,
            tr("The database %1 is being replaced by the Data Support Wizard; open it when the wizard is done.")
                .arg(QDir::toNativeSeparators(tablePath_)));
    try {
        table_->open(tablePath_, definition_.ReadOnly == 1 ? kdb::OpenMode::ReadOnly : kdb::OpenMode::ReadWrite);
    } catch (...) {
        useLock_.release();
        throw;
    }

    // Roles, hidden fields, labels (columns below).
    const QList<kdb::FieldDef>& fields = table_->fieldDefs();
    for (int r = 0; r < kRoleCount; ++r) {
        const QString name = definition_.roleFieldName(r);
        roleIndex_[r] = name.isEmpty() ? -1 : table_->fieldIndex(name);
    }
    // What the roles allow.
    timeIndexEnabled_ = roleIndex_[frStart] >= 0 && roleIndex_[frStop] >= 0;
    hasDaysOfWeek_ = roleIndex_[frDaysOfWeek] >= 0;
    hasLocation_ = roleIndex_[frLocation] >= 0;
    // The fields that get pick lists.
    pickListFlags_.assign(fields.size(), false);
    for (const TDBFieldDef& e : definition_.Fields) {
        if (e.Selected == 1 && e.PickList == 1) {
            const int at = table_->fieldIndex(e.Name);
            if (at >= 0)
                pickListFlags_[at] = true;
        }
    }
    // The detail and edit pages, from the definition.
    panelFields_ = PanelFields(*table_, definition_, locale_);
    buildPanels();
    table_->setBeforePost([](kdb::Table& t) { ClearZeroDates(t); });
    // The grid and its saved columns.
    buildColumns();
    SetReadOnlyMode(definition_.ReadOnly == 1 || table_->isReadOnly());
    if (readOnlyMode_)
        setWindowTitle(tr("%1 (read-only)").arg(fileName));

    // The view state.
    applyViewState();
    // The pick lists and the time index, built in the background.
    startLookup();
    // What other windows (and programs) post to the table shows here within a second.
    outsideChanges_->start();
    return true;
}

void TDBChild::buildColumns()
{
    const QList<kdb::FieldDef>& fields = table_->fieldDefs();
    QList<TDBTableModel::Column> natural;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(kdb::kUniqueField, Qt::CaseInsensitive) == 0)
            continue; // the row's identity, never shown
        const TDBFieldDef* entry = definition_.entryFor(fields[i].name);
        if (entry && entry->Displayed == 0)
            continue;
        TDBTableModel::Column c;
        c.field = i;
        c.title = entry && !entry->DisplayName.isEmpty() ? entry->DisplayName : fields[i].name;
        for (const TPanelField& f : panelFields_) {
            if (f.field != i)
                continue;
            if (f.type == kFieldTypeFloat)
                c.floatFormat = f.format.displayFormat;
            else if (f.type == kFieldTypeDate)
                c.dateFormat = f.format.displayFormat;
        }
        natural << c;
    }

    // The saved column set, where it still fits the table: its columns first, in its order,
    // then any shown field it does not list.
    QList<TDBTableModel::Column> columns;
    QList<int> widths;
    if (const auto saved = ReadGridColumns(sideFiles_.ColumnsFile)) {
        for (const TGridColumn& s : *saved) {
            const int field = table_->fieldIndex(s.Field);
            auto it = std::find_if(natural.begin(), natural.end(), [field](const auto& c) { return c.field == field; });
            if (field < 0 || it == natural.end())
                continue;
            TDBTableModel::Column c = *it;
            if (!s.Title.isEmpty())
                c.title = s.Title;
            if (!s.TitleColor.isEmpty())
                c.titleColor = QColor(s.TitleColor);
            columns << c;
            widths << s.Width;
            natural.erase(it);
        }
    }
    for (const auto& c : natural) {
        columns << c;
        widths << 0;
    }
    model_->setColumns(columns);
    for (int c = 0; c < columns.size(); ++c) {
        if (widths[c] > 0)
            grid_->setColumnWidth(c, widths[c]);
        else
            grid_->resizeColumnToContents(c);
    }

    model_->setLocale(locale_);
    frequencyColumn_ = -1;
    if (const TDBFieldDef* freq = definition_.roleEntry(frFrequency))
        frequencyColumn_ = model_->columnOfField(freq->Name);
    delegate_->setRightAlignedColumn(frequencyColumn_);
}

void TDBChild::applyViewState()
{
    // The saved state, or where a first opening starts.
    QStringList fieldNames;
    for (const kdb::FieldDef& f : table_->fieldDefs())
        fieldNames << f.name;
    const auto read = ReadViewState(sideFiles_.ViewStateFile);
    viewState_ = read ? *read : DefaultViewState(fieldNames);
    // Only what the table still offers.
    ValidateViewState(viewState_, {fieldNames, table_->indexNames(), timeIndexEnabled_});
    // What's on Now needs the air times: it waits for the background scan to read them, and
    // the filter comes back with it (TDBFilter::timesReady, else at the scan's end).
    whatsOnNow_ = false;
    // The saved row, by its key on the primary order.
    table_->setIndexName(QString());
    if (!table_->isEmpty() && !table_->findKey({QVariant(qlonglong(viewState_.CurrentUnique))}))
        viewState_.CurrentUnique = 0;
    // The tool bar.
    setToolbarShown(viewState_.ToolbarShown != 0);
    // The sort index (the current row stays), the filter, the row count.
    if (!viewState_.IndexName.isEmpty()) {
        table_->setIndexName(viewState_.IndexName);
        sortedColumn_ = model_->columnOfField(viewState_.IndexName);
    }
    // The saved filter waits with What's on Now.
    filterText_ = viewState_.FilterText;
    model_->reload();
    // The saved column on the current row.
    int column = model_->columnOfField(viewState_.SelectedColumn.trimmed());
    if (column < 0)
        column = 0;
    if (!table_->isEmpty())
        showCurrentRow(column);
    model_->setSortedColumn(sortedColumn_);
    updateStatus();
    grid_->setFocus();
}

void TDBChild::showCurrentRow(int column)
{
    const int row = table_->recNo() - 1;
    if (row < 0 || column < 0)
        return;
    moving_ = true;
    const QModelIndex index = model_->index(row, column);
    grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    grid_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    moving_ = false;
}

void TDBChild::gridCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (moving_ || !current.isValid() || !table_->isOpen())
        return;
    viewState_.SelectedColumn = model_->fieldName(current.column());
    if (current.row() != previous.row()) {
        const kdb::Bookmark key = model_->keyOf(current.row());
        if (key != kdb::kNoBookmark)
            table_->gotoBookmark(key);
        if (page_ == TDBPage::Detail)
            syncPages();
    }
}

void TDBChild::gridTitleClick(int column)
{
    if (!table_->isOpen() || column < 0 || column >= model_->columnCount())
        return;
    const QString field = model_->fieldName(column);
    const int currentColumn = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : column;
    if (table_->hasIndex(field)) {
        table_->setIndexName(field);
        viewState_.IndexName = table_->indexName();
        model_->reload();
        showCurrentRow(currentColumn);
    }
    // The clicked title turns grey whether or not the order changed.
    sortedColumn_ = column;
    model_->setSortedColumn(column);
}

void TDBChild::setToolbarShown(bool shown)
{
    toolbarShown_ = shown;
    viewState_.ToolbarShown = shown ? 1 : 0;
    toolbar_->setVisible(shown);
    acShowToolBar_->setChecked(shown);
}

void TDBChild::updateStatus()
{
    status_[0]->setText(QLocale().toString(table_->isOpen() ? table_->recordCount() : 0));
    status_[1]->setText(filters_->statusText());
}

TGridColumns TDBChild::gridColumns() const
{
    TGridColumns out;
    const QHeaderView* header = grid_->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const TDBTableModel::Column& c = model_->columns().at(logical);
        TGridColumn g;
        g.Field = model_->fieldName(logical);
        g.Width = header->sectionSize(logical);
        g.Title = c.title;
        if (c.titleColor.isValid())
            g.TitleColor = c.titleColor.name();
        out << g;
    }
    return out;
}

void TDBChild::CloseData()
{
    if (closed_)
        return;
    closed_ = true;
    // The background scan's lists are of no use any more: it stops, and its worker is waited for.
    if (lookup_)
        lookup_->stopScan();
    if (!table_->isOpen())
        return;
    try {
        const kdb::Bookmark key = table_->bookmark();
        viewState_.CurrentUnique = key == kdb::kNoBookmark ? 0 : std::int32_t(key);
        viewState_.IndexName = table_->indexName();
        // A saved filter and What's on Now not applied yet (closed before the air times were
        // read) stay as they were saved.
        if (filters_->savedViewApplied()) {
            viewState_.FilterText = filterText_;
            viewState_.WhatsOnNow = whatsOnNow_ ? 1 : 0;
        }
        viewState_.ToolbarShown = toolbarShown_ ? 1 : 0;
        if (writesSideFiles_) {
            WriteGridColumns(sideFiles_.ColumnsFile, gridColumns());
            WriteViewState(sideFiles_.ViewStateFile, viewState_);
        }
    } catch (const std::exception& e) {
        // The view files as they were stay in place; the user of a window that may change its
        // table hears why this view was not kept, a read-only window logs it (it would say so
        // at every close).
        kivo::ReportCaughtError(e, QStringLiteral("DBChild CloseData"),
                                readOnlyMode_ ? kivo::TErrorReport::Log : kivo::TErrorReport::Show);
    }
    outsideChanges_->stop();
    grid_->hide();
    table_->close();
    useLock_.release();
}

bool TDBChild::CloseQuery()
{
    const bool wasOpen = !closed_ && table_->isOpen();
    CloseData();
    // The main window's recent list gets the table and where the window stood.
    if (wasOpen && addRecent_) {
        kivo::shell::TDatabaseEntryRec entry;
        FillDatabaseEntry(entry);
        const QWidget* frame = subWindow() ? static_cast<const QWidget*>(subWindow()) : this;
        const QRect r = frame->geometry();
        entry.Top = r.top();
        entry.Left = r.left();
        entry.Bottom = r.top() + r.height();
        entry.Right = r.left() + r.width();
        entry.WindowState = frame->isMinimized() ? 1 : frame->isMaximized() ? 2 : 0;
        addRecent_(entry);
    }
    return true;
}

bool TDBChild::FillDatabaseEntry(kivo::shell::TDatabaseEntryRec& entry) const
{
    if (tablePath_.isEmpty())
        return false;
    entry.Path = tablePath_;
    return true;
}

void TDBChild::closeEvent(QCloseEvent* event)
{
    CloseQuery();
    event->accept();
}

// ================================================================ pages, navigator, posting

void TDBChild::buildPanels()
{
    detail_ = new TDBDetailPanel(panelFields_, locale_);
    detailScroll_->setWidget(detail_);
    TEditPanelServices services;
    services.linkedRadio = [this] { return radioSlot_; };
    services.radioFrequency = [](int slot) {
        const kivo::shell::TMainHost* main = kivo::shell::TMainHost::current();
        return main ? int(main->GetRadioFrequency(slot)) : 0;
    };
    services.radioMode = [](int slot) {
        const kivo::shell::TMainHost* main = kivo::shell::TMainHost::current();
        return main ? int(main->GetRadioMode(slot)) : 0;
    };
    services.utcNow = [] { return QDateTime::currentDateTimeUtc(); };
    services.propagation = [](kivo::TPropagationSettings& p) { return kivo::GetPropagationSettings(p); };
    services.places = [] {
        const kivo::shell::TMainHost* main = kivo::shell::TMainHost::current();
        return main ? main->places().Places() : QList<kivo::shell::TPlaceRec>{};
    };
    edit_ = new TDBEditPanel(panelFields_, definition_, locale_, separators_, services);
    editScroll_->setWidget(edit_);
    detail_->setAudioWindowOpen(audioWindowOpen_);
    recordAudio_ = new kivo::database::TDBRecordAudio(this);
}

void TDBChild::SetAudioWindowOpen(bool open)
{
    audioWindowOpen_ = open;
    if (detail_)
        detail_->setAudioWindowOpen(open);
    if (recordAudio_)
        recordAudio_->updateCommands();
}

bool TDBChild::askYesNo(const QString& question)
{
    return askConfirm_ ? askConfirm_(question)
                       : QMessageBox::warning(this, QStringLiteral("KIVO 4"), question, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
}

void TDBChild::SetReadOnlyMode(bool on)
{
    readOnlyMode_ = on;
    acEdit_->setVisible(!on);
    updateCommands();
}

void TDBChild::setRadioSlot(int slot)
{
    radioSlot_ = slot;
    if (edit_)
        edit_->updateRadioButton();
}

void TDBChild::updateCommands()
{
    nav_->apply(NavigatorLayoutFor(page_, readOnlyMode_));
    const bool editing = page_ == TDBPage::Edit;
    for (QAction* a : toolActions_)
        a->setVisible(!editing);
    if (toolbar_->layout())
        toolbar_->layout()->invalidate();
    tbutPage_->setEnabled(!editing);
    tbutPage_->setText(page_ == TDBPage::Detail ? tr("Detail") : tr("Grid"));
    acGrid_->setChecked(page_ == TDBPage::Grid);
    acDetail_->setChecked(page_ == TDBPage::Detail);
    acGrid_->setEnabled(!editing);
    acDetail_->setEnabled(!editing);
    acEdit_->setEnabled(!editing && !readOnlyMode_);
}

void TDBChild::showPage(TDBPage page)
{
    if (page_ == TDBPage::Edit && page != TDBPage::Edit && table_->isOpen()
        && (table_->state() == kdb::DataSetState::Insert || table_->state() == kdb::DataSetState::Edit))
        table_->cancel();
    page_ = page;
    if (page != TDBPage::Edit)
        lastBrowsePage_ = page;
    // Showing the grid may make it pick a current cell of its own: the table's row stays.
    const kdb::Bookmark row = table_->isOpen() ? table_->bookmark() : kdb::kNoBookmark;
    const bool wasMoving = moving_;
    moving_ = true;
    pages_->setCurrentIndex(page == TDBPage::Grid ? 0 : page == TDBPage::Detail ? 1 : 2);
    moving_ = wasMoving;
    if (row != kdb::kNoBookmark && table_->state() == kdb::DataSetState::Browse && table_->bookmark() != row)
        table_->gotoBookmark(row);
    syncPages();
    updateCommands();
}

void TDBChild::syncPages()
{
    if (!table_->isOpen() || !detail_)
        return;
    if (page_ == TDBPage::Detail) {
        if (table_->isEmpty())
            detail_->clear();
        else
            detail_->load(table_->currentRow());
    }
}

void TDBChild::gridCellClick(int column)
{
    // Several rows may be selected: clicks select, they send nothing.
    if (multiSelect_ || !table_->isOpen() || table_->isEmpty())
        return;
    // The row and column chosen are where the window opens next time.
    if (const kdb::Bookmark key = table_->bookmark(); key != kdb::kNoBookmark)
        viewState_.CurrentUnique = std::int32_t(key);
    if (column >= 0 && column < model_->columnCount())
        viewState_.SelectedColumn = model_->fieldName(column);
    // A click on the frequency tunes by hand: Track mode gives way to Find mode.
    if (!trackSending_ && findMode_ == TFindMode::Track && column >= 0 && column == frequencyColumn_)
        acTrackExecute();
    if (sendStation_)
        sendStation_(column);
}

void TDBChild::acEnableMultiExecute(bool on)
{
    multiSelect_ = on;
    acEnableMulti_->setChecked(on);
    grid_->clearSelection();
    grid_->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    grid_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TDBChild::dbnavClick(TNavButton button)
{
    if (!table_->isOpen())
        return;
    const int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0;
    auto moved = [this, column] {
        showCurrentRow(column);
        syncPages();
        gridCellClick(column);
    };
    switch (button) {
    case TNavButton::First:
        table_->first();
        moved();
        break;
    case TNavButton::Prior:
        table_->prior();
        moved();
        break;
    case TNavButton::Next:
        table_->next();
        moved();
        break;
    case TNavButton::Last:
        table_->last();
        moved();
        break;
    case TNavButton::Insert:
        if (readOnlyMode_)
            return;
        table_->insert();
        edit_->load(*table_);
        showPage(TDBPage::Edit);
        break;
    case TNavButton::Edit:
        if (readOnlyMode_ || table_->isEmpty())
            return;
        table_->edit();
        edit_->load(*table_);
        showPage(TDBPage::Edit);
        break;
    case TNavButton::Delete: {
        if (readOnlyMode_ || table_->isEmpty())
            return;
        const QString question = tr("Delete record?");
        const bool yes = askConfirm_ ? askConfirm_(question)
                                     : QMessageBox::question(this, QStringLiteral("KIVO 4"), question) == QMessageBox::Yes;
        if (!yes)
            return;
        table_->deleteRecord();
        model_->reload();
        showCurrentRow(column);
        updateStatus();
        break;
    }
    case TNavButton::Post:
        postEdit();
        break;
    case TNavButton::Cancel:
        if (table_->state() == kdb::DataSetState::Insert || table_->state() == kdb::DataSetState::Edit)
            table_->cancel();
        showPage(lastBrowsePage_);
        showCurrentRow(column);
        break;
    case TNavButton::Refresh:
        table_->refresh();
        model_->reload();
        showCurrentRow(column);
        syncPages();
        updateStatus();
        break;
    }
}

bool TDBChild::postEdit()
{
    if (table_->state() != kdb::DataSetState::Insert && table_->state() != kdb::DataSetState::Edit)
        return false;
    try {
        edit_->store(*table_);
        table_->post();
    } catch (const kdb::DatabaseError& e) {
        if (e.kind() != kdb::DatabaseError::Kind::RowChanged) {
            // Nothing is lost: the row stays in insert or edit and the page keeps what was typed.
            showError(e.message());
            return false;
        }
        // Another window changed the row meanwhile: nothing of its post is undone. The edit
        // page shows the row as stored, to be edited again; a deleted row leaves the page.
        showError(e.message());
        model_->reload();
        const int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0;
        if (table_->bookmarkValid(table_->bookmark())) {
            table_->edit();
            edit_->load(*table_);
        } else {
            showPage(lastBrowsePage_);
            showCurrentRow(column);
        }
        updateStatus();
        return false;
    } catch (const std::exception& e) {
        // Nothing is lost: the row stays in insert or edit and the page keeps what was typed.
        showError(QString::fromUtf8(e.what()));
        return false;
    }
    ChildTableAfterPost();
    return true;
}

void TDBChild::showOutsideChanges()
{
    // While a row is edited, the grid waits: the post checks the row itself.
    if (closed_ || !table_->isOpen() || table_->state() != kdb::DataSetState::Browse || !table_->changedElsewhere())
        return;
    const int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0;
    moving_ = true;
    table_->refresh();
    model_->reload();
    moving_ = false;
    grid_->setEnabled(!table_->isEmpty());
    if (!multiSelect_)
        showCurrentRow(column);
    syncPages();
    updateStatus();
}

void TDBChild::ChildTableAfterPost()
{
    const int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column()
                                                       : std::max(0, model_->columnOfField(viewState_.SelectedColumn));
    const kdb::Bookmark posted = table_->bookmark();
    moving_ = true;
    model_->reload();
    moving_ = false;
    grid_->setEnabled(!table_->isEmpty());
    if (posted != kdb::kNoBookmark)
        table_->gotoBookmark(posted);
    // The row's pick-list values, its air times, the on-air colours.
    if (lookup_ && !table_->isEmpty())
        lookup_->rowPosted(table_->currentRow());
    showPage(TDBPage::Grid);
    showCurrentRow(column);
    updateStatus();
}

void TDBChild::acEditModesExecute()
{
    kivo::database::TfrmEditModes dialog(this);
    if (!dialog.LoadDefinition(definition_)) {
        showError(tr("There are no modes to edit"));
        return;
    }
    if ((runDialog_ ? runDialog_(dialog) : dialog.exec()) != QDialog::Accepted)
        return;
    dialog.SaveDefinition(definition_);
    kivo::database::WriteDefinition(sideFiles_.DefinitionFile, definition_);
}

void TDBChild::showError(const QString& text)
{
    if (showError_)
        showError_(text);
    else
        QMessageBox::critical(this, QStringLiteral("KIVO 4"), text);
}

TCellFacts TDBChild::cellFacts(int row) const
{
    TCellFacts facts;
    facts.scanRunning = !lookup_ || lookup_->presetRunning();
    if (facts.scanRunning)
        return facts;
    if (lookup_->hasHighlight()) {
        const QString field = lookup_->highlightField();
        facts.highlighted = lookup_->highlights(field, model_->textOf(row, table_->fieldIndex(field)));
    }
    facts.onAirKnown = !lookup_->onAirRunning() && lookup_->timeIndexEnabled();
    // By key in every mode: keys with gaps would colour the wrong rows by position.
    const kdb::Bookmark key = model_->keyOf(row);
    facts.onAir = facts.onAirKnown && key != kdb::kNoBookmark && lookup_->onAir(int(key));
    return facts;
}

// ================================================================ lookups

void TDBChild::startLookup()
{
    lookup_ = new TDBLookup(tablePath_, definition_, *this, this);
    lookup_->attachLookupButton(tbutLookup_);
    connect(lookup_, &TDBLookup::progress, this, [this](int done, int total) {
        progress_->setMaximum(std::max(total, 1));
        progress_->setValue(done);
    });
    connect(lookup_, &TDBLookup::timesReady, this, &TDBChild::timesReady);
    connect(lookup_, &TDBLookup::scanFinished, this, &TDBChild::scanFinished);
    connect(lookup_, &TDBLookup::pickListsChanged, this, &TDBChild::fillPickCombos);
    // The window stays usable while the scan runs; its cursor says that it is busy.
    setCursor(Qt::BusyCursor);
    progress_->setValue(0);
    progress_->show();
    // The file as the scan will find it at the least: its keys are the table's own while the
    // file stays so.
    scanVersion_ = table_->isOpen() ? table_->fileVersion() : kdb::FileVersion{};
    // A window saved with What's on Now on reads the rows on the air now from the file, before
    // the scan competes for the disk and the cores, and shows them at once.
    filters_->readSavedWhatsOnNow();
    // The row count the grid already read (no filter applies yet): the scan need not count it.
    lookup_->start(table_->isOpen() && !table_->filtered() ? table_->recordCount() : -1);
}

void TDBChild::takeScannedKeys()
{
    std::vector<kdb::Bookmark> keys = lookup_->takeScannedKeys();
    if (table_->isOpen() && !keys.empty())
        table_->takeEveryKey(std::move(keys), scanVersion_);
}

void TDBChild::timesReady()
{
    // The keys first: the first What's on Now then counts without reading them again.
    takeScannedKeys();
    filters_->timesReady();
}

void TDBChild::scanFinished()
{
    progress_->hide();
    unsetCursor();
    fillPickCombos();
    takeScannedKeys();
    filters_->scanFinished();
    grid_->viewport()->update();
}

void TDBChild::fillPickCombos()
{
    if (!edit_ || !lookup_)
        return;
    for (const QString& field : edit_->pickListFields())
        edit_->setPickItems(field, lookup_->pickListValues(field));
}

void TDBChild::waitForScan()
{
    if (lookup_)
        lookup_->waitForScan();
}

void TDBChild::RefreshOnAir(const kivo::records::SystemTime& utc)
{
    if (lookup_ && table_->isOpen())
        lookup_->refreshOnAir(utc);
}

void TDBChild::LocateLocation(const QString& name)
{
    if (lookup_)
        lookup_->LocateLocation(name);
}

void TDBChild::LocateCountry(const QString& name)
{
    if (lookup_)
        lookup_->LocateCountry(name);
}

QStringList TDBChild::lookupFieldNames() const
{
    QStringList out;
    for (const kdb::FieldDef& f : table_->fieldDefs())
        out << f.name;
    return out;
}

void TDBChild::lookupTitleClick(const QString& fieldName)
{
    const int column = model_->columnOfField(fieldName);
    if (column >= 0) {
        gridTitleClick(column);
    } else if (table_->hasIndex(fieldName)) {
        // A field the grid does not show still orders by its index.
        table_->setIndexName(fieldName);
        viewState_.IndexName = table_->indexName();
        model_->reload();
    }
}

void TDBChild::lookupMoveToNearest(const QString& fieldName, const QString& value)
{
    LocateNearest(*table_, fieldName, value);
    const int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column()
                                                       : std::max(0, model_->columnOfField(fieldName));
    showCurrentRow(column);
    syncPages();
}

void TDBChild::lookupSendCurrentRow()
{
    gridCellClick(grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0);
}

QString TDBChild::lookupCurrentText(const QString& fieldName) const
{
    const int field = table_->isOpen() ? table_->fieldIndex(fieldName) : -1;
    if (field < 0 || table_->isEmpty())
        return {};
    return table_->currentRow().asString(field);
}

void TDBChild::lookupRepaint()
{
    grid_->viewport()->update();
}

kivo::records::SystemTime TDBChild::lookupUtcNow() const
{
    if (const kivo::shell::TMainHost* main = kivo::shell::TMainHost::current(); main && main->currentTime().UtcNow != 0)
        return main->currentTime().Utc;
    kivo::TTimeRec now;
    kivo::FillTimeRec(now);
    return now.Utc;
}

QWidget* TDBChild::lookupDialogParent() const
{
    return const_cast<TDBChild*>(this);
}

#include "moc_db_child.cpp"
