#pragma once

// The data support wizard's window TfrmDSI, "KIVO 4 DSI": the user picks a mode on the first
// page and follows its route of pages (dsi_routes.h) to a new frequency database or log. The
// definition editor pages are dsi_editor_pages.h; the creation runs off the window's thread
// while the progress page shows its steps. Closing follows the hand-back rules
// (dsi_hand_back.h): Finish names the new database in "Newly Created Database", and a wizard
// the main program asked for tells it once, then waits to be let go.

#include "datawizard/core/definition_editor.h"
#include "datawizard/imports/custom_import.h"
#include "datawizard/imports/import_run.h"
#include "datawizard/wizard/dsi_hand_back.h"
#include "datawizard/wizard/dsi_routes.h"
#include "datawizard/wizard/file_edit.h"

#include <QFutureWatcher>
#include <QMessageBox>
#include <QWizard>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kivo::dsi {

class TFieldsPage;
class TIndicesPage;
class TRolesPage;
class TModesPage;
class TDsiPageWidget;
class TSourceSamplePanel;
class TSampleFieldView;

// An import as the progress page runs it, off the window's thread.
using TImportFn = std::function<TImportResult(const TImportRequest& request, TImportProgress& progress)>;

class TfrmDSI : public QWizard {
    Q_OBJECT
    Q_PROPERTY(QString LatestDatabase READ latestDatabase)
public:
    TfrmDSI(TDsiHandBack& handBack, QWidget* parent = nullptr);
    ~TfrmDSI() override;

    TDsiRoute route() const { return route_; }
    TDefinitionEditor& editor() { return editor_; }
    // The database the wizard names: target folder + target file name.
    QString latestDatabase() const { return latestDatabase_; }
    // The new database's path as the file page gave it.
    QString targetPath() const { return target_.path(); }
    // The foreign file of an import route, as its file page gave it.
    QString sourcePath() const { return sourcePath_; }
    // The creation or an import runs.
    bool working() const { return working_; }
    // Asks a running import to stop (the progress page's "Cancel"); it removes what it made.
    void cancelImport();

    // How the wizard tells the user something; a message box unless a test puts its own in
    // place.
    std::function<void(QMessageBox::Icon icon, const QString& text)> tell;
    // How it asks a yes-or-no question (true: Yes).
    std::function<bool(const QString& text)> ask;
    // How it asks for a template's name, offering `offered`; the offered name when cancelled.
    std::function<QString(const QString& offered)> askTemplateName;
    // Answers every file edit's dialog (see TFileEdit::setChooser).
    void setFileChooser(const TFileEdit::TChooser& chooser);

    int nextId() const override;
    void done(int result) override;

signals:
    // The hand-back is due: the caller is to be told (the window stays).
    void handBackDue();
    // The creation or an import ended (successfully or not).
    void workFinished(bool ok);

private:
    void buildSelectMode();
    void buildCreate();
    void buildProgress();
    void buildFinished();
    void buildEditors();
    void buildImportFiles();
    TDsiPageWidget* addPageWidget(TDsiPage id, const QString& name);

    void setTitle(TDsiPage page);
    bool leaveSelectMode();
    bool leaveCreate();
    bool leaveImportFiles(TDsiPage page);
    void arriveSelectFields();
    void arriveModes();
    void readSourceModes();
    void startWork();
    void startImport(const QString& path);
    TImportFn importFor(TDsiRoute route);
    void workDone();
    void importDone();
    bool finish();
    void showProgress(const QString& line);
    void updateBackButton();

    TDsiHandBack& handBack_;
    TDefinitionEditor editor_;
    TDsiRoute route_ = TDsiRoute::CreateStandard;
    TTargetPath target_;
    QString latestDatabase_;
    QString defaultFolder_;
    bool working_ = false;
    bool created_ = false;
    bool finished_ = false; // Finish did its work
    QFutureWatcher<QString> work_; // the error text, empty on success
    QString workError_;
    TDBDefinition workDefinition_;
    QFutureWatcher<TImportResult> importWork_;
    std::shared_ptr<std::atomic<bool>> cancelImport_ = std::make_shared<std::atomic<bool>>(false);
    TDBDefinition importedDefinition_; // written by the custom import's worker

    // Import routes: the foreign file, and for a custom import the source open as the sample
    // and the source field each definition entry was made from.
    QString sourcePath_;
    std::unique_ptr<ForeignTable> sample_;
    TSourceFieldMap sourceFields_;
    struct TImportFiles {
        TFileEdit* source = nullptr;
        TFileEdit* target = nullptr;
    };
    std::map<int, TImportFiles> importFiles_;
    TSourceSamplePanel* pnlSource_ = nullptr;
    TSampleFieldView* sampleView_ = nullptr;

    TDsiPageWidget* tabSelectMode_ = nullptr;
    QButtonGroup* rgSelectMode_ = nullptr;
    TDsiPageWidget* tabCreate_ = nullptr;
    QCheckBox* ckUseTemplate_ = nullptr;
    TFileEdit* edTemplate_ = nullptr;
    TFileEdit* edNewData_ = nullptr;
    TFieldsPage* tabSelectFields_ = nullptr;
    TIndicesPage* tabSelectIndices_ = nullptr;
    TRolesPage* tabAssociateFields_ = nullptr;
    TModesPage* tabAssociateModes_ = nullptr;
    TDsiPageWidget* tabShowProgress_ = nullptr;
    QPlainTextEdit* memoProgress_ = nullptr;
    QProgressBar* pbProgress_ = nullptr;
    QPushButton* btnCancelImport_ = nullptr;
    TDsiPageWidget* tabFinished_ = nullptr;
    QCheckBox* ckStartNewDataInKivo_ = nullptr;
    QCheckBox* ckSaveTemplate_ = nullptr;
};

} // namespace kivo::dsi
