/*
 * Runs the wizard as a QWizard whose pages follow the chosen mode's route: NextPage sets the
 * order, and each page's initialize, complete and validate hooks call back into the form. Leaving
 * the mode page fixes route_. Leaving a file page fixes target_, and for the custom import it also
 * opens the source as sample_. The four editor pages share one editor_ definition. On the progress
 * page, startWork either creates a table on a worker thread (work_, then workDone) or runs an
 * import (importWork_, then importDone). While working_ is set, Back is disabled, closing is
 * refused and a second start is ignored. finish and done then hand the result back through the
 * settings store and the hand-back rules.
 */
#include "datawizard/wizard/k4dsi_1.h"

#include "datawizard/core/database_creation.h"
#include "datawizard/core/definition_templates.h"
#include "datawizard/imports/da3_import.h"
#include "datawizard/imports/fineware_import.h"
#include "datawizard/imports/ilgradio_import.h"
#include "datawizard/imports/whamlog_import.h"
#include "datawizard/wizard/dsi_editor_pages.h"
#include "datawizard/wizard/dsi_source_read.h"
#include "datawizard/wizard/dsi_source_sample.h"
#include "platform/gui/wizard_page.h"
#include "core/kivo4_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace kivo::dsi {

// A page whose checks and arrival are the wizard's.
class TDsiPageWidget : public TWizardPage {
public:
    using TWizardPage::TWizardPage;
};

TfrmDSI::TfrmDSI(TDsiHandBack& handBack, QWidget* parent)
    : QWizard(parent)
    , handBack_(handBack)
    , defaultFolder_(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
{
    setObjectName(QStringLiteral("frmDSI"));
    setWindowTitle(QStringLiteral("KIVO 4 DSI"));
    setWizardStyle(QWizard::ClassicStyle);
    setButtonText(QWizard::NextButton, tr("&Next"));
    setButtonText(QWizard::BackButton, tr("&Back"));
    setButtonText(QWizard::FinishButton, tr("&Finish"));
    setOption(QWizard::NoBackButtonOnStartPage);
    // tell, ask and askTemplateName are function members, so every message and question goes
    // through one replaceable point.
    tell = [this](QMessageBox::Icon icon, const QString& text) {
        QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    ask = [this](const QString& text) {
        // The question defaults to No, so pressing Enter does not erase anything.
        return QMessageBox::warning(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    askTemplateName = [this](const QString& offered) {
        bool ok = false;
        const QString name = QInputDialog::getText(this, tr("Create Database Template"), tr("Enter Template Name"),
                                                   QLineEdit::Normal, offered, &ok);
        // A cancelled name dialog keeps the offered name rather than giving an empty one.
        return ok ? name : offered;
    };

    buildSelectMode();
    buildImportFiles();
    buildCreate();
    buildEditors();
    buildProgress();
    buildFinished();
    // Page ids are the TDsiPage values, so nextId can answer through NextPage.
    setStartId(tabSelectMode);
    resize(720, 520);

    connect(&work_, &QFutureWatcher<QString>::finished, this, &TfrmDSI::workDone);
    connect(&importWork_, &QFutureWatcher<TImportResult>::finished, this, &TfrmDSI::importDone);
    connect(this, &QWizard::currentIdChanged, this, [this] {
        // Deferred so that it runs after QWizard has set its own buttons for the new page.
        QTimer::singleShot(0, this, &TfrmDSI::updateBackButton);
    });
}

// Both futures refer to this form's members and post to it. The destructor asks an import to stop
// and then waits for both futures before those members go away.
TfrmDSI::~TfrmDSI()
{
    cancelImport_->store(true);
    work_.waitForFinished();
    importWork_.waitForFinished();
}

TDsiPageWidget* TfrmDSI::addPageWidget(TDsiPage id, const QString& name)
{
    auto* page = new TDsiPageWidget(this);
    page->setObjectName(name);
    setPage(id, page);
    return page;
}

// Reaches only the file edits that exist when it is called.
void TfrmDSI::setFileChooser(const TFileEdit::TChooser& chooser)
{
    for (TFileEdit* edit : findChildren<TFileEdit*>())
        edit->setChooser(chooser);
}

// The title depends on route_ and target_ as they are when the page is reached.
void TfrmDSI::setTitle(TDsiPage page)
{
    if (QWizardPage* p = this->page(page))
        p->setTitle(PageTitle(page, route_, target_.path()));
}

// ---------------------------------------------------------------------------------------------
// Pages

void TfrmDSI::buildSelectMode()
{
    tabSelectMode_ = addPageWidget(tabSelectMode, QStringLiteral("tabSelectMode"));
    auto* group = new QGroupBox(tr("Select Wizard Mode "), tabSelectMode_);
    group->setObjectName(QStringLiteral("rgSelectMode"));
    auto* grid = new QGridLayout(group);
    rgSelectMode_ = new QButtonGroup(this);
    // With 8 modes there are 4 rows. Item 5 lands in row 1, column 1, so the radio buttons fill
    // the first column before the second.
    const int rows = (kModeCount + 1) / 2;
    for (int item = 0; item < kModeCount; ++item) {
        const TDsiRoute mode = TDsiRoute(item);
        auto* button = new QRadioButton(ModeText(mode), group);
        button->setObjectName(QStringLiteral("rgSelectMode%1").arg(item));
        if (!RouteAvailable(mode)) {
            button->setEnabled(false);
            button->setToolTip(tr("This import is not available yet."));
        }
        // The button id is the mode's TDsiRoute value, which checkedId relies on.
        rgSelectMode_->addButton(button, item);
        grid->addWidget(button, item % rows, item / rows);
    }
    auto* layout = new QVBoxLayout(tabSelectMode_);
    layout->addWidget(group);
    layout->addStretch();
    setTitle(tabSelectMode);
    // A click re-evaluates complete, which enables Next once any mode is checked.
    connect(rgSelectMode_, &QButtonGroup::idClicked, tabSelectMode_, &TDsiPageWidget::changed);
    tabSelectMode_->complete = [this] { return rgSelectMode_->checkedId() >= 0; };
    tabSelectMode_->validate = [this] { return leaveSelectMode(); };
    tabSelectMode_->initialize = [this] { setTitle(tabSelectMode); };
}

void TfrmDSI::buildCreate()
{
    tabCreate_ = addPageWidget(tabCreate, QStringLiteral("tabCreate"));
    ckUseTemplate_ = new QCheckBox(tr("Use Existing Database Template"), tabCreate_);
    ckUseTemplate_->setObjectName(QStringLiteral("ckUseTemplate"));
    edTemplate_ = new TFileEdit(TFileEdit::TPurpose::Open, QString(),
                                tr("KIVO 4 DSI Template files (*.k01 *.K01)"), QString(), tabCreate_);
    edTemplate_->setObjectName(QStringLiteral("edTemplate"));
    edTemplate_->setStartFolder(TemplateFolder());
    edNewData_ = new TFileEdit(TFileEdit::TPurpose::Save, tr("Create New Data File"), tr("dBase File (*.db *.DB)"),
                               QStringLiteral("db"), tabCreate_);
    edNewData_->setObjectName(QStringLiteral("edNewData"));
    edNewData_->setStartFolder(defaultFolder_);

    auto* layout = new QVBoxLayout(tabCreate_);
    layout->addWidget(ckUseTemplate_);
    layout->addWidget(edTemplate_);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(tr("New Data File and Folder"), tabCreate_));
    layout->addWidget(edNewData_);
    layout->addStretch();

    connect(ckUseTemplate_, &QCheckBox::toggled, this, [this](bool on) {
        edTemplate_->setVisible(on);
        tabCreate_->changed();
    });
    connect(edTemplate_, &TFileEdit::textChanged, tabCreate_, &TDsiPageWidget::changed);
    connect(edNewData_, &TFileEdit::textChanged, tabCreate_, &TDsiPageWidget::changed);
    tabCreate_->initialize = [this] {
        setTitle(tabCreate);
        // The template choice appears only for the custom database and the custom log.
        const bool templates = route_ == TDsiRoute::CreateCustom || route_ == TDsiRoute::CreateLog;
        ckUseTemplate_->setVisible(templates);
        edTemplate_->setVisible(templates && ckUseTemplate_->isChecked());
    };
    tabCreate_->complete = [this] {
        if (edNewData_->text().trimmed().isEmpty())
            return false;
        // isVisibleTo checks the checkbox relative to the page, so the test still holds while the
        // page itself is hidden.
        return !(ckUseTemplate_->isVisibleTo(tabCreate_) && ckUseTemplate_->isChecked()) ||
               !edTemplate_->text().trimmed().isEmpty();
    };
    tabCreate_->validate = [this] { return leaveCreate(); };
}

void TfrmDSI::buildImportFiles()
{
    struct TRow {
        TDsiPage page;
        const char* name;    // the page's object name; its edits are "edSource<name>", "edTarget<name>"
        const char* sourceCaption;
        const char* sourceTitle;
        const char* sourceFilter;
        const char* targetCaption;
        const char* targetTitle;
    };
    // One row per import page. Each row builds a source edit and a Paradox target edit, and
    // registers both in importFiles_ under the page id.
    static const TRow rows[]{
        {tabImportCustom, "Custom", "Source Database", "Select Source Data File",
         "dBase files (*.dbf *.DBF);;Paradox files (*.db *.DB)", "Working Database",
         "Select Working Folder and Database Name"},
        {tabImportILG, "ILG", "ILGRadio Source File", "Select ILGRadio Source File",
         "ILGRadio dBase files (*.dbf *.DBF)", "ILGRadio Working Database", "Create New Data File"},
        {tabImportDA3, "DA3", "DA3 Source File", "Select KIVO 3 DA3 File", "KIVO 3 DA3 files (*.da3 *.DA3)",
         "Working Database", "Create New Data File"},
        {tabImportFineware, "Fineware", "Source Database", "Select Fineware Source File",
         "Fineware SWF files (*.dbf *.DBF)", "Working Database", "Select Working Folder and Database Name"},
        {tabImportWhamlog, "Whamlog", "Souce WHAMLog", "", "WHAMLog File (WHAMLOG.DAT whamlog.dat)",
         "Working Database", ""},
    };
    for (const TRow& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        TDsiPageWidget* page = addPageWidget(row.page, QStringLiteral("tabImport") + name);
        auto* source = new TFileEdit(TFileEdit::TPurpose::Open, tr(row.sourceTitle), tr(row.sourceFilter), QString(),
                                     page);
        source->setObjectName(QStringLiteral("edSource") + name);
        source->setStartFolder(defaultFolder_);
        auto* target = new TFileEdit(TFileEdit::TPurpose::Save, tr(row.targetTitle), tr("Paradox files (*.db *.DB)"),
                                     QStringLiteral("db"), page);
        target->setObjectName(QStringLiteral("edTarget") + name);
        target->setStartFolder(defaultFolder_);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(new QLabel(tr(row.sourceCaption), page));
        layout->addWidget(source);
        layout->addSpacing(12);
        layout->addWidget(new QLabel(tr(row.targetCaption), page));
        layout->addWidget(target);
        layout->addStretch();
        importFiles_[row.page] = {source, target};
        connect(source, &TFileEdit::textChanged, page, &TDsiPageWidget::changed);
        connect(target, &TFileEdit::textChanged, page, &TDsiPageWidget::changed);
        page->complete = [source, target] {
            return !source->text().trimmed().isEmpty() && !target->text().trimmed().isEmpty();
        };
        page->validate = [this, p = row.page] { return leaveImportFiles(p); };
        page->initialize = [this, p = row.page] { setTitle(p); };
    }
}

void TfrmDSI::buildEditors()
{
    const auto tellUser = [this](QMessageBox::Icon icon, const QString& text) { tell(icon, text); };
    tabSelectFields_ = new TFieldsPage(editor_, this);
    tabSelectFields_->arrive = [this] { arriveSelectFields(); };
    // Keeps the source field names in the same order as the editor's fields when two of them are
    // swapped.
    tabSelectFields_->swapped = [this](int a, int b) { SwapSourceFields(sourceFields_, a, b); };
    // The panel and the sample view are created without a parent and then handed to the pages that
    // show them.
    pnlSource_ = new TSourceSamplePanel;
    tabSelectFields_->setSourcePanel(pnlSource_);
    pnlSource_->hide();
    tabSelectIndices_ = new TIndicesPage(editor_, this);
    tabSelectIndices_->arrive = [this] { setTitle(tabSelectIndices); };
    tabAssociateFields_ = new TRolesPage(editor_, this);
    tabAssociateFields_->arrive = [this] { setTitle(tabAssociateFields); };
    sampleView_ = new TSampleFieldView(*pnlSource_);
    tabAssociateFields_->setSampleView(sampleView_);
    tabAssociateFields_->roleFieldShown = [this](const QString& field) {
        // Only the custom import has a sample. An empty field makes the view hide.
        sampleView_->showField(route_ == TDsiRoute::ImportCustom ? field : QString());
    };
    tabAssociateModes_ = new TModesPage(editor_, this);
    tabAssociateModes_->arrive = [this] { arriveModes(); };
    for (TEditorPage* page : std::initializer_list<TEditorPage*>{tabSelectFields_, tabSelectIndices_,
                                                                  tabAssociateFields_, tabAssociateModes_})
        page->tell = tellUser;
    setPage(tabSelectFields, tabSelectFields_);
    setPage(tabSelectIndices, tabSelectIndices_);
    setPage(tabAssociateFields, tabAssociateFields_);
    setPage(tabAssociateModes, tabAssociateModes_);
}

void TfrmDSI::buildProgress()
{
    tabShowProgress_ = addPageWidget(tabShowProgress, QStringLiteral("tabShowProgress"));
    memoProgress_ = new QPlainTextEdit(tabShowProgress_);
    memoProgress_->setObjectName(QStringLiteral("memoProgress"));
    memoProgress_->setReadOnly(true);
    pbProgress_ = new QProgressBar(tabShowProgress_);
    pbProgress_->setObjectName(QStringLiteral("pbProgress"));
    pbProgress_->hide();
    btnCancelImport_ = new QPushButton(tr("Cancel"), tabShowProgress_);
    btnCancelImport_->setObjectName(QStringLiteral("btnCancelImport"));
    btnCancelImport_->hide();
    connect(btnCancelImport_, &QPushButton::clicked, this, &TfrmDSI::cancelImport);
    auto* bar = new QHBoxLayout;
    bar->addWidget(pbProgress_, 1);
    bar->addWidget(btnCancelImport_);
    auto* layout = new QVBoxLayout(tabShowProgress_);
    layout->addWidget(memoProgress_, 1);
    layout->addLayout(bar);
    tabShowProgress_->initialize = [this] {
        setTitle(tabShowProgress);
        created_ = false;
        // The page shows itself before the work starts (and before a question about it).
        QTimer::singleShot(0, this, &TfrmDSI::startWork);
    };
    // Next stays off until a database was made and no work is running.
    tabShowProgress_->complete = [this] { return created_ && !working_; };
}

void TfrmDSI::buildFinished()
{
    tabFinished_ = addPageWidget(tabFinished, QStringLiteral("tabFinished"));
    ckStartNewDataInKivo_ = new QCheckBox(tr("Open New Database in KIVO"), tabFinished_);
    ckStartNewDataInKivo_->setObjectName(QStringLiteral("ckStartNewDataInKivo"));
    ckStartNewDataInKivo_->setChecked(true);
    ckSaveTemplate_ = new QCheckBox(tr("Save Database Structure as Template"), tabFinished_);
    ckSaveTemplate_->setObjectName(QStringLiteral("ckSaveTemplate"));
    auto* layout = new QVBoxLayout(tabFinished_);
    layout->addWidget(ckStartNewDataInKivo_);
    layout->addWidget(ckSaveTemplate_);
    layout->addStretch();
    // Only a program that asked for the wizard can open what it made.
    ckStartNewDataInKivo_->setVisible(!handBack_.startedStandalone());
    tabFinished_->initialize = [this] {
        setTitle(tabFinished);
        // Saving a template is offered only after a custom database.
        ckSaveTemplate_->setVisible(route_ == TDsiRoute::CreateCustom);
    };
    tabFinished_->validate = [this] { return finish(); };
}

// ---------------------------------------------------------------------------------------------
// Flow

int TfrmDSI::nextId() const
{
    const int page = currentId();
    // On the mode page the chosen mode decides (the route is taken when the page is left).
    const TDsiRoute route =
        page == tabSelectMode && rgSelectMode_->checkedId() >= 0 ? TDsiRoute(rgSelectMode_->checkedId()) : route_;
    // currentId is negative before the wizard starts. Example: CreateLog at tabSelectFields gives
    // tabSelectIndices, and every route at tabFinished gives -1, which makes Next become Finish.
    return page < 0 ? int(tabSelectMode) : NextPage(route, TDsiPage(page));
}

bool TfrmDSI::leaveSelectMode()
{
    const int item = rgSelectMode_->checkedId();
    // An unavailable mode cannot be left, even if its button was checked.
    if (item < 0 || !RouteAvailable(TDsiRoute(item)))
        return false;
    route_ = TDsiRoute(item);
    return true;
}

bool TfrmDSI::leaveCreate()
{
    // A target that gives no file name keeps the user on the page.
    target_ = SplitTargetPath(edNewData_->text(), defaultFolder_);
    return !target_.FileName.isEmpty();
}

bool TfrmDSI::leaveImportFiles(TDsiPage page)
{
    const TImportFiles& files = importFiles_.at(page);
    sourcePath_ = QDir::fromNativeSeparators(files.source->text().trimmed());
    target_ = SplitTargetPath(files.target->text(), defaultFolder_);
    if (target_.FileName.isEmpty())
        return false;
    const QFileInfo source(sourcePath_), target(target_.path());
    // The canonical paths are compared only when both files exist, because canonicalFilePath is
    // empty for a file that is missing.
    if (source.exists() && target.exists() && source.canonicalFilePath() == target.canonicalFilePath()) {
        tell(QMessageBox::Warning, tr("The new database cannot replace its own source."));
        return false;
    }
    if (route_ != TDsiRoute::ImportCustom)
        return true;
    // The custom import's source opens here, as the sample the next pages show and read, off
    // the window's thread (a damaged or large source keeps the window answering).
    auto opening = std::make_shared<ForeignTableOpening>();
    // The work writes into a shared ForeignTableOpening, so a work left running after a cancel
    // still has somewhere to write. A cancel keeps the user on the page.
    if (!RunSourceRead(this, tr("Opening %1").arg(source.fileName()),
                       [opening, path = sourcePath_](TImportProgress&) { *opening = OpenForeignTable(path); },
                       TAfterCancel::LeaveTheWork))
        return false;
    sample_ = std::move(opening->table);
    if (!sample_) {
        tell(QMessageBox::Critical, opening->error);
        return false;
    }
    return true;
}

void TfrmDSI::arriveSelectFields()
{
    setTitle(tabSelectFields);
    pnlSource_->setVisible(route_ == TDsiRoute::ImportCustom);
    if (route_ == TDsiRoute::ImportCustom) {
        // The wait cursor covers the definition building and the grid filling, which both run on
        // the window's thread.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Each arrival rebuilds the definition from the source. It also empties the mode list,
        // which readSourceModes fills again on the modes page.
        const TSourceDefinition made = DefinitionFromSource(*sample_);
        editor_.setDefinition(made.definition);
        editor_.modeList().clear();
        sourceFields_ = made.sourceFields;
        pnlSource_->load(*sample_, made);
        sampleView_->reset();
        QApplication::restoreOverrideCursor();
        return;
    }
    const bool log = route_ == TDsiRoute::CreateLog;
    const auto builtIn = [this, log] { log ? editor_.startFromLog() : editor_.startFromStandard(); };
    if (!ckUseTemplate_->isChecked()) {
        builtIn();
        return;
    }
    // A relative template path is taken under TemplateFolder.
    QString path = QDir::fromNativeSeparators(edTemplate_->text().trimmed());
    if (QFileInfo(path).isRelative())
        path = TemplateFolder() + path;
    // A template that fails to load is reported, and the built-in definition is used in its place.
    if (!editor_.startFromTemplate(path)) {
        tell(QMessageBox::Critical, TDefinitionEditor::failedToLoadTemplateMessage());
        builtIn();
        return;
    }
    // A log made from a template is a custom log.
    if (log)
        editor_.definition().KindFlag = 0;
}

void TfrmDSI::arriveModes()
{
    setTitle(tabAssociateModes);
    // A custom database starts from the generic modes, whatever a template held.
    if (route_ == TDsiRoute::CreateCustom)
        BuildDefaultModes(editor_.modeList(), editor_.definition());
    if (route_ == TDsiRoute::ImportCustom)
        readSourceModes();
}

void TfrmDSI::readSourceModes()
{
    // entry is the index of the definition field that holds the mode role. The check refuses a
    // missing sample or an index outside the field table.
    const int entry = editor_.definition().RoleField[database::frMode];
    if (!sample_ || entry < 0 || entry >= kDefinitionFieldCount)
        return;
    // The field the entry was made from (a renamed entry still reads its source field).
    const QString field = sourceFields_[std::size_t(entry)].isEmpty()
                              ? editor_.definition().Fields[std::size_t(entry)].Name
                              : sourceFields_[std::size_t(entry)];
    // The whole source is read off the window's thread; a cancelled read keeps the modes.
    QStringList modes;
    ForeignTable* source = sample_.get();
    TModesPage* page = tabAssociateModes_;
    // modes is captured by reference. This works only because WaitForTheWork returns after the
    // work has stopped.
    const bool read = RunSourceRead(
        this, tr("Reading the modes of %1").arg(field),
        [source, field, &modes](TImportProgress& progress) { modes = ReadSourceModes(*source, field, progress); },
        TAfterCancel::WaitForTheWork, [page](qint64 maximum, qint64 value) {
            page->showWait(maximum);
            page->waitAt(value);
        });
    // Called after the read whether it ran to its end or was cancelled.
    page->showWait(-1);
    if (!read)
        return;
    editor_.modeList().clear();
    for (const QString& mode : modes)
        editor_.modeList().add(mode);
}

void TfrmDSI::showProgress(const QString& line)
{
    // An empty line clears the memo, which startWork uses to begin with a blank log.
    if (line.isEmpty())
        memoProgress_->clear();
    else
        memoProgress_->appendPlainText(line);
}

void TfrmDSI::updateBackButton()
{
    // The button's current state is combined with !working_, so this can only turn Back off and
    // never turns it on.
    if (QAbstractButton* back = button(QWizard::BackButton))
        back->setEnabled(back->isEnabled() && !working_);
}

void TfrmDSI::startWork()
{
    // Runs only on the progress page, never while work runs, and not again after a success. A
    // repeated timer or re-arrival therefore starts nothing twice.
    if (currentId() != tabShowProgress || working_ || created_)
        return;
    const QString path = target_.path();
    showProgress(QString());
    pbProgress_->hide();
    // A database in use is never touched, and the user is not asked about erasing it.
    if (DatabaseExists(path) && DatabaseInUse(path)) {
        showProgress(DatabaseInUseMessage(path));
        tell(QMessageBox::Warning, DatabaseInUseMessage(path));
        return;
    }
    if (DatabaseExists(path) && !ask(EraseExistingQuestion(QDir::toNativeSeparators(path)))) {
        showProgress(tr("Nothing was changed."));
        return;
    }
    // The import routes leave here for startImport. What follows applies only to the three create
    // routes.
    if (!CreatesTable(route_)) {
        startImport(path);
        return;
    }
    if (route_ == TDsiRoute::CreateStandard) {
        showProgress(tr("Loading Standard Template"));
        // The default database is always built from the standard definition, whatever the editor
        // held.
        editor_.startFromStandard();
        showProgress(tr("Creating New Standard Data Base"));
    } else {
        showProgress(tr("Creating New Data Base"));
    }
    working_ = true;
    workError_.clear();
    tabShowProgress_->changed();
    updateBackButton();
    pbProgress_->setValue(0);
    pbProgress_->show();
    // The worker gets its own copy of the definition, so the editor can change while the table is
    // being made.
    workDefinition_ = editor_.definition();
    // The creation runs off the window's thread; its steps come back to the page.
    const TProgressFn progress = [this](int done, int total, const QString& line) {
        QMetaObject::invokeMethod(this, [this, done, total, line] {
            // A total of 0 becomes a range of 0 to 1, so the bar does not fall into its busy mode.
            pbProgress_->setRange(0, std::max(total, 1));
            pbProgress_->setValue(done);
            if (!line.isEmpty())
                showProgress(line);
        }, Qt::QueuedConnection);
    };
    TDBDefinition* definition = &workDefinition_;
    // The result is an empty string on success. Otherwise it is the exception's text, or a fixed
    // message when that text is empty.
    work_.setFuture(QtConcurrent::run([definition, path, progress]() -> QString {
        try {
            CreateDatabaseTable(*definition, path, progress);
            return QString();
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            return text.isEmpty() ? QStringLiteral("The database could not be created.") : text;
        }
    }));
}

TImportFn TfrmDSI::importFor(TDsiRoute route)
{
    switch (route) {
    case TDsiRoute::ImportCustom: {
        // The custom job takes the definition, the source field names and the ignore rule as they
        // are at the start. The finished definition is written into importedDefinition_.
        const TCustomImport job{editor_.definition(), sourceFields_, pnlSource_->ignoreRule()};
        TDBDefinition* written = &importedDefinition_;
        return [job, written](const TImportRequest& request, TImportProgress& progress) {
            return ImportCustomTable(request, job, progress, written);
        };
    }
    case TDsiRoute::ImportILG:
        return ImportILGRadio;
    case TDsiRoute::ImportDA3:
        return ImportDA3;
    case TDsiRoute::ImportFineware:
        return ImportFineware;
    case TDsiRoute::ImportWhamlog:
        return ImportWHAMLog;
    default:
        // Any route without an import gives an empty function, which startImport reports.
        return {};
    }
}

void TfrmDSI::startImport(const QString& path)
{
    const TImportFn run = importFor(route_);
    if (!run) {
        showProgress(tr("This import is not available."));
        return;
    }
    if (route_ == TDsiRoute::ImportCustom)
        showProgress(tr("Importing ") + QFileInfo(sourcePath_).fileName());
    else if (route_ == TDsiRoute::ImportDA3)
        showProgress(tr("Reading DA3 File"));
    working_ = true;
    // The cancel flag is cleared here because an earlier cancel, or the destructor, may have left
    // it set.
    cancelImport_->store(false);
    btnCancelImport_->setEnabled(true);
    btnCancelImport_->show();
    tabShowProgress_->changed();
    updateBackButton();
    auto maximum = std::make_shared<qint64>(0);
    auto progress = std::make_shared<TQueuedProgress>(
        this, [this](const QString& line) { showProgress(line); },
        [this, maximum](qint64 minimum, qint64 max) {
            *maximum = max;
            // The upper bound is at least 1, so a zero maximum still gives a bar with a range.
            pbProgress_->setRange(BarValue(minimum, max), std::max(1, BarValue(max, max)));
            pbProgress_->setValue(0);
            pbProgress_->show();
        },
        [this, maximum](qint64 value) { pbProgress_->setValue(BarValue(value, *maximum)); }, cancelImport_);
    const TImportRequest request{sourcePath_, path};
    // An exception becomes a failed result, so importDone always finds a result to read.
    importWork_.setFuture(QtConcurrent::run([run, request, progress]() -> TImportResult {
        try {
            return run(request, *progress);
        } catch (const std::exception& e) {
            TImportResult failed;
            failed.error = QString::fromUtf8(e.what());
            if (failed.error.isEmpty())
                failed.error = QStringLiteral("The import failed.");
            return failed;
        }
    }));
}

void TfrmDSI::cancelImport()
{
    // Applies only while an import runs. A table creation has no cancel flag to set.
    if (!working_ || !importWork_.isRunning())
        return;
    cancelImport_->store(true);
    // The button is disabled so the request is sent once; importDone hides it again.
    btnCancelImport_->setEnabled(false);
    showProgress(tr("Cancelling ..."));
}

void TfrmDSI::importDone()
{
    working_ = false;
    btnCancelImport_->hide();
    pbProgress_->hide();
    const TImportResult result = importWork_.result();
    updateBackButton();
    if (result.cancelled || !result.completed) {
        const QString text = result.cancelled ? tr("The import was cancelled: no database was made.") : result.error;
        showProgress(text);
        tabShowProgress_->changed();
        emit workFinished(false);
        // A cancel is reported only in the memo. Only a failure also opens a message box.
        if (!result.cancelled)
            tell(QMessageBox::Critical, text);
        return;
    }
    // What was skipped first, the count last, where the memo ends.
    if (!result.skipped.isEmpty()) {
        showProgress(tr("Skipped:"));
        for (const QString& line : result.skipped)
            showProgress(QStringLiteral("  ") + line);
    }
    showProgress(tr("%1 rows imported, %2 rows skipped.").arg(result.rowsWritten).arg(result.rowsSkipped));
    if (route_ == TDsiRoute::ImportCustom) {
        // The mode list chosen on the modes page is kept while the definition the import wrote
        // replaces the editor's.
        const TModeList modes = editor_.modeList();
        editor_.setDefinition(importedDefinition_);
        editor_.modeList() = modes;
    }
    created_ = true;
    latestDatabase_ = target_.path();
    tabShowProgress_->changed();
    emit workFinished(true);
    // With nothing to read on the page the wizard goes on; a report of what was skipped stays
    // until the user goes on.
    if (result.skipped.isEmpty() && currentId() == tabShowProgress)
        next();
}

void TfrmDSI::workDone()
{
    working_ = false;
    // An empty result means the table was made.
    const QString error = work_.result();
    if (!error.isEmpty()) {
        showProgress(error);
        tabShowProgress_->changed();
        updateBackButton();
        emit workFinished(false);
        tell(QMessageBox::Critical, error);
        return;
    }
    // The creation compacted the definition: a template saved now is the new database's.
    const TModeList modes = editor_.modeList();
    editor_.setDefinition(workDefinition_);
    editor_.modeList() = modes;
    created_ = true;
    latestDatabase_ = target_.path();
    tabShowProgress_->changed();
    emit workFinished(true);
    if (currentId() == tabShowProgress)
        next();
}

bool TfrmDSI::finish()
{
    if (ckSaveTemplate_->isVisibleTo(tabFinished_) && ckSaveTemplate_->isChecked()) {
        // An error while saving the template keeps the wizard on the last page.
        const QString name = askTemplateName(DefaultTemplateName(target_.path()));
        try {
            SaveTemplate(editor_.definition(), name);
        } catch (const std::exception& e) {
            tell(QMessageBox::Critical, QString::fromUtf8(e.what()));
            return false;
        }
    }
    // Set again here, so the value handed back is the current target even on routes that finished
    // earlier.
    latestDatabase_ = target_.path();
    try {
        SetNewlyCreatedDatabase(NewlyCreatedValue(latestDatabase_, ckStartNewDataInKivo_->isChecked()));
    } catch (const std::exception&) {
        // A store that cannot be written leaves the value as it was (empty since the caller
        // attached): the main program then opens nothing.
    }
    return true;
}

void TfrmDSI::done(int result)
{
    // The creation cannot stop halfway; an import is asked to stop and removes what it made.
    if (working_) {
        cancelImport();
        return;
    }
    // Finish: the last page's work (template, "Newly Created Database") comes first, once.
    if (result == QDialog::Accepted && !finished_) {
        // Runs finish through the page's validate hook. A refusal leaves the wizard open.
        if (!validateCurrentPage())
            return;
        // Set so that a later done, for example after handing back, does not save the template or
        // store the value a second time.
        finished_ = true;
    }
    if (handBack_.closeRequested() == TDsiHandBack::TClose::HandBack) {
        // While the hand-back rules say so, the window stays open and the caller is told instead.
        emit handBackDue();
        return;
    }
    QDialog::done(result);
}

} // namespace kivo::dsi

#include "moc_k4dsi_1.cpp"
