// The wizard's window driven offscreen: each route from the mode page to Finish, the checks
// that hold the user on a page, templates, an existing database, a failed creation, and a
// picture of every page.

#include "datawizard/wizard/k4dsi_1.h"
#include "datawizard/wizard/tests/dsi_wizard_harness.h"
#include "datawizard/core/database_creation.h"
#include "datawizard/core/definition_templates.h"
#include "database/definition/db_side_files.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace kivo::dsi;
using kivo::dsi::test::TWizardDriver;
using kivo::test::homeFolder;

namespace {

class DsiWizard : public testing::Test {
protected:
    // Builds the hand-back, the window that takes it and the driver that takes the window, in that
    // order; a second call starts a new window.
    void open(bool byBus = false)
    {
        handBack = std::make_unique<TDsiHandBack>(byBus);
        form = std::make_unique<TfrmDSI>(*handBack);
        drive = std::make_unique<TWizardDriver>(*form);
        form->show();
        // A failed ASSERT here only leaves open, so each test wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop there.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    QString target(const QString& name) const { return homeFolder() + "/" + name; }

    std::unique_ptr<TDsiHandBack> handBack;
    std::unique_ptr<TfrmDSI> form;
    std::unique_ptr<TWizardDriver> drive;
};

TEST_F(DsiWizard, AStandardDatabaseIsMadeAndNamedOnFinish)
{
    // An earlier value is set first to show that this run names its database only on Finish.
    kivo::SetNewlyCreatedDatabase("/an/earlier/run.db");
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(form->windowTitle(), "KIVO 4 DSI");
    EXPECT_EQ(form->currentId(), tabSelectMode);
    EXPECT_FALSE(drive->canGoOn()) << "a mode must be chosen";
    drive->shoot("0_select_mode");
    // Every mode, each import among them, can be chosen.
    for (int item = 0; item < kModeCount; ++item)
        EXPECT_TRUE(drive->child<QRadioButton>(qPrintable(QStringLiteral("rgSelectMode%1").arg(item)))->isEnabled())
            << item;

    drive->startRoute(TDsiRoute::CreateStandard);
    ASSERT_EQ(form->currentId(), tabCreate);
    EXPECT_EQ(form->page(tabCreate)->title(), "Select a Name and Working Folder for the New Data");
    EXPECT_FALSE(drive->child<QCheckBox>("ckUseTemplate")->isVisible()) << "no template on this route";
    EXPECT_FALSE(drive->canGoOn()) << "a name must be given";
    // The file dialog's answer goes into the edit.
    drive->chosenFile = target("Broadcasts.db");
    // chosenFile is what the driver's file chooser answers; the edit's button is expected to call
    // it with that edit and write the answer in.
    drive->child<TFileEdit>("edNewData")->button()->click();
    EXPECT_EQ(drive->chosenIn, QStringList{"edNewData"});
    EXPECT_EQ(drive->child<TFileEdit>("edNewData")->text(), target("Broadcasts.db"));
    EXPECT_TRUE(drive->canGoOn());
    drive->shoot("4_create");

    drive->next();
    ASSERT_TRUE(drive->reach(tabFinished));
    const QString memo = drive->child<QPlainTextEdit>("memoProgress")->toPlainText();
    // The memo is expected to start with loading the template and then the creation.
    EXPECT_TRUE(memo.startsWith("Loading Standard Template\nCreating New Standard Data Base")) << qPrintable(memo);
    EXPECT_EQ(form->page(tabFinished)->title(),
              target("Broadcasts.db") + "\nCreation Successful.  Press Finish to Close the Wizard");
    // Started by the user: nobody to open the database, and no template on this route.
    EXPECT_FALSE(drive->child<QCheckBox>("ckStartNewDataInKivo")->isVisible());
    EXPECT_FALSE(drive->child<QCheckBox>("ckSaveTemplate")->isVisible());
    EXPECT_TRUE(drive->asked.isEmpty()) << "nothing was there to replace";
    EXPECT_TRUE(drive->told.isEmpty()) << qPrintable(drive->told.join('\n'));
    EXPECT_TRUE(QFileInfo::exists(target("Broadcasts.db")));
    // A definition file is written beside the database.
    EXPECT_TRUE(QFileInfo::exists(DefinitionFileOf(target("Broadcasts.db"))));
    // Not named before Finish.
    EXPECT_EQ(kivo::GetNewlyCreatedDatabase(), "/an/earlier/run.db");
    drive->shoot("10_finished");

    QSignalSpy finished(form.get(), &QDialog::finished);
    drive->button(QWizard::FinishButton)->click();
    // One finished signal for one Finish; latestDatabase and the stored newly created database
    // then both name the target.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(form->latestDatabase(), target("Broadcasts.db"));
    EXPECT_EQ(kivo::GetNewlyCreatedDatabase(), target("Broadcasts.db"));
}

TEST_F(DsiWizard, BackToTheModePageTakesTheNewlyChosenRoute)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // After Back, the route follows the newly clicked mode, not the first one.
    drive->startRoute(TDsiRoute::CreateCustom);
    EXPECT_TRUE(drive->child<QCheckBox>("ckUseTemplate")->isVisible());
    drive->back();
    ASSERT_EQ(form->currentId(), tabSelectMode);
    drive->startRoute(TDsiRoute::CreateStandard);
    EXPECT_EQ(form->route(), TDsiRoute::CreateStandard);
    EXPECT_FALSE(drive->child<QCheckBox>("ckUseTemplate")->isVisible());
    drive->setTarget(target("Standard.db"));
    drive->next();
    EXPECT_EQ(form->currentId(), tabShowProgress) << "no editor pages on the Standard route";
    ASSERT_TRUE(drive->reach(tabFinished));
}

TEST_F(DsiWizard, ACustomDatabaseGoesThroughTheEditorsAndSavesItsTemplate)
{
    ASSERT_NO_FATAL_FAILURE(open());
    drive->startRoute(TDsiRoute::CreateCustom);
    drive->setTarget(target("Utility.db"));
    // A ticked template box needs a template.
    drive->child<QCheckBox>("ckUseTemplate")->click();
    EXPECT_FALSE(drive->canGoOn());
    drive->shoot("4_create_custom");
    // The second click unticks the box, and the page may be left again.
    drive->child<QCheckBox>("ckUseTemplate")->click();
    EXPECT_TRUE(drive->canGoOn());

    drive->next();
    ASSERT_EQ(form->currentId(), tabSelectFields);
    EXPECT_EQ(form->page(tabSelectFields)->title(), "Select or Confirm Fields for the Database");
    auto* fields = drive->child<QListWidget>("ckListSelectFields");
    // The Custom list offers 49 entries with FREQ first; entry 10 is GROUP, unticked at first.
    ASSERT_EQ(fields->count(), 49);
    EXPECT_EQ(fields->item(0)->text(), "FREQ");
    // GROUP is offered unticked; ticking it makes it a field of the table.
    fields->item(10)->setCheckState(Qt::Checked);
    // The tick reaches the editor at once.
    EXPECT_TRUE(form->editor().isFieldChecked(10));
    drive->shoot("5_select_fields");

    drive->next();
    ASSERT_EQ(form->currentId(), tabSelectIndices);
    // The index page lists the same 49 entries.
    EXPECT_EQ(drive->child<QListWidget>("ckListFieldsToIndex")->count(), 49);
    drive->shoot("6_select_indices");

    drive->next();
    ASSERT_EQ(form->currentId(), tabAssociateFields);
    auto* roles = drive->child<QTreeWidget>("listControlFunctions");
    // 18 roles, Frequency first and already holding FREQ, so the page starts complete.
    ASSERT_EQ(roles->topLevelItemCount(), 18);
    EXPECT_EQ(roles->topLevelItem(0)->text(0), "Frequency");
    EXPECT_TRUE(roles->topLevelItem(0)->text(1).startsWith("FREQ")) << qPrintable(roles->topLevelItem(0)->text(1));
    EXPECT_TRUE(drive->canGoOn());
    drive->shoot("7_associate_fields");
    // Without a field for the frequency the page cannot be left; Location alone is not enough.
    roles->setCurrentItem(roles->topLevelItem(0));
    auto* field = drive->child<QComboBox>("cbAssociatedField");
    field->setCurrentIndex(field->findText("None"));
    // emit stands for the user's choice, since setCurrentIndex does not send activated.
    emit field->activated(field->currentIndex());
    EXPECT_EQ(roles->topLevelItem(0)->text(1), "None");
    EXPECT_FALSE(drive->canGoOn());
    field->setCurrentIndex(field->findText("FREQ"));
    emit field->activated(field->currentIndex());
    EXPECT_TRUE(drive->canGoOn());

    drive->next();
    ASSERT_EQ(form->currentId(), tabAssociateModes);
    // The twelve default modes.
    EXPECT_EQ(drive->child<QTreeWidget>("listModes")->topLevelItemCount(), 12);
    drive->shoot("8_associate_modes");

    drive->next();
    ASSERT_TRUE(drive->reach(tabFinished));
    EXPECT_TRUE(drive->told.isEmpty()) << qPrintable(drive->told.join('\n'));
    auto* saveTemplate = drive->child<QCheckBox>("ckSaveTemplate");
    EXPECT_TRUE(saveTemplate->isVisible());
    // Ticking Save Template makes Finish ask for a name, offering the target's base name.
    saveTemplate->click();
    // A name that would leave the template folder is refused and the wizard stays.
    drive->templateName = "../Utility";
    drive->button(QWizard::FinishButton)->click();
    EXPECT_EQ(drive->offeredTemplateNames, QStringList{"Utility"});
    ASSERT_EQ(drive->told.size(), 1);
    EXPECT_EQ(form->currentId(), tabFinished);
    // Nothing is written outside the template folder.
    EXPECT_FALSE(QFileInfo::exists(TemplateFolder() + "../Utility.k01"));
    // A name with a space is taken; the template is saved with the k01 extension and the window
    // closes.
    drive->templateName = "Utility List";
    drive->button(QWizard::FinishButton)->click();
    EXPECT_TRUE(form->isHidden());
    EXPECT_TRUE(QFileInfo::exists(TemplateFolder() + "Utility List.k01"));
}

TEST_F(DsiWizard, ATemplateStartsTheDefinitionAndAMissingOneFallsBack)
{
    // A template made from the Standard definition without COUNTRY, compacted before it is saved
    // under a name.
    TDefinitionEditor saved;
    saved.startFromStandard();
    saved.setFieldChecked(3, false); // COUNTRY
    TDBDefinition compacted = CompactDefinition(saved.definition());
    SaveTemplate(compacted, "No Country");

    struct Case {
        const char* file;
        bool loads;
    };
    // The saved template by its file name, then a file that does not exist; each pass opens a new
    // window.
    for (const Case c : {Case{"No Country.k01", true}, Case{"Missing.k01", false}}) {
        SCOPED_TRACE(c.file);
        ASSERT_NO_FATAL_FAILURE(open());
        drive->startRoute(TDsiRoute::CreateCustom);
        drive->setTarget(target("From Template.db"));
        drive->child<QCheckBox>("ckUseTemplate")->click();
        // A bare file name; the saved template is found by it.
        drive->child<TFileEdit>("edTemplate")->setText(c.file);
        drive->next();
        ASSERT_EQ(form->currentId(), tabSelectFields);
        const QStringList names = form->editor().fieldNames();
        if (c.loads) {
            EXPECT_TRUE(drive->told.isEmpty()) << qPrintable(drive->told.join('\n'));
            EXPECT_EQ(names.indexOf("COUNTRY"), -1);
            EXPECT_EQ(names.value(10), "Custom1") << "blank entries follow the template's fields";
        } else {
            // A template that cannot load is reported once and the editor keeps the Standard
            // definition.
            EXPECT_EQ(drive->told, QStringList{"Failed to Load Template"});
            EXPECT_EQ(names.value(3), "COUNTRY") << "the Standard definition instead";
        }
    }
}

TEST_F(DsiWizard, ALogHasItsOwnTitlesAndNoRoleOrModePages)
{
    ASSERT_NO_FATAL_FAILURE(open());
    drive->startRoute(TDsiRoute::CreateLog);
    EXPECT_EQ(form->page(tabCreate)->title(), "Create Custom Log");
    drive->setTarget(target("My Log.db"));
    drive->next();
    ASSERT_EQ(form->currentId(), tabSelectFields);
    EXPECT_EQ(form->page(tabSelectFields)->title(), "Select or Confirm Fields for the Log");
    EXPECT_EQ(form->editor().fieldNames().value(0), "GROUP");
    drive->next();
    ASSERT_EQ(form->currentId(), tabSelectIndices);
    drive->next();
    ASSERT_TRUE(drive->reach(tabFinished));
    EXPECT_TRUE(drive->told.isEmpty()) << qPrintable(drive->told.join('\n'));
    // The Log file is made under its given name, space included.
    EXPECT_TRUE(QFileInfo::exists(target("My Log.db")));
}

TEST_F(DsiWizard, AnExistingDatabaseIsReplacedOnlyAfterAYes)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // A first run makes the database and finishes, so the second run finds it in place.
    ASSERT_TRUE(drive->runTo(TDsiRoute::CreateStandard, target("Broadcasts.db")));
    drive->button(QWizard::FinishButton)->click();
    // The old database's view state describes the old fields.
    const QString viewState = kivo::database::SideFileName(target("Broadcasts.db"), kivo::database::kViewStateExt);
    {
        // A view-state side file is written for the old database, to check that it survives a No
        // and is removed after a Yes.
        QFile f(viewState);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old view");
    }
    // The old bytes, to show that a No leaves the database untouched.
    const QByteArray before = [&] {
        QFile f(target("Broadcasts.db"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // A new window on the same target, answering No to the question.
    ASSERT_NO_FATAL_FAILURE(open());
    drive->answerYes = false;
    drive->startRoute(TDsiRoute::CreateStandard);
    drive->setTarget(target("Broadcasts.db"));
    drive->next();
    // The question is asked after Next, so the test waits for it before checking.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !drive->asked.isEmpty(); }));
    EXPECT_EQ(drive->asked, QStringList{"Erase Existing " + target("Broadcasts.db") + "?"});
    // A short wait lets the wizard act on the No before the page and files are checked.
    QTest::qWait(100);
    EXPECT_EQ(form->currentId(), tabShowProgress) << "No stays on the page";
    // No leaves Next off and Back on, so the user can change the target.
    EXPECT_FALSE(drive->canGoOn());
    EXPECT_TRUE(drive->button(QWizard::BackButton)->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(viewState));
    QFile unchanged(target("Broadcasts.db"));
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), before);
    drive->shoot("9_show_progress");

    // Back and on again asks again; Yes replaces the database and its stale view state.
    drive->back();
    drive->answerYes = true;
    drive->next();
    ASSERT_TRUE(drive->reach(tabFinished));
    // Two questions: one before the No and one before the Yes.
    EXPECT_EQ(drive->asked.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(viewState));
}

TEST_F(DsiWizard, AFailedCreationKeepsTheWizardOnTheProgressPage)
{
    ASSERT_NO_FATAL_FAILURE(open());
    drive->startRoute(TDsiRoute::CreateStandard);
    // A folder that cannot be made: a file stands in its way.
    QFile blocker(target("not a folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    drive->setTarget(target("not a folder/Broadcasts.db"));
    drive->next();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !drive->told.isEmpty(); }, 30000));
    EXPECT_EQ(form->currentId(), tabShowProgress);
    // The work has ended, Next stays off and Back is on; the message also goes into the memo.
    EXPECT_FALSE(form->working());
    EXPECT_FALSE(drive->canGoOn());
    EXPECT_TRUE(drive->button(QWizard::BackButton)->isEnabled()) << "the user can go back and choose again";
    EXPECT_TRUE(drive->child<QPlainTextEdit>("memoProgress")->toPlainText().contains(drive->told.first()));
    // Cancel closes a wizard the user started; nothing is named.
    kivo::SetNewlyCreatedDatabase("");
    form->reject();
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(kivo::GetNewlyCreatedDatabase(), "");
}

TEST_F(DsiWizard, StartedByTheBusTheWizardOffersToOpenTheDatabase)
{
    struct Case {
        bool open;
        const char* named;
    };
    for (const Case c : {Case{true, "Opened.db"}, Case{false, ""}}) {
        SCOPED_TRACE(c.open);
        ASSERT_NO_FATAL_FAILURE(open(true));
        // Reset on each pass so the first case's name cannot satisfy the second.
        kivo::SetNewlyCreatedDatabase("");
        ASSERT_TRUE(drive->runTo(TDsiRoute::CreateStandard, target("Opened.db")));
        auto* openIt = drive->child<QCheckBox>("ckStartNewDataInKivo");
        EXPECT_TRUE(openIt->isVisible());
        EXPECT_TRUE(openIt->isChecked());
        if (c.open)
            drive->shoot("10_finished_for_the_main_program");
        if (!c.open)
            openIt->click();
        // Made after runTo so only signals from Finish on are counted.
        QSignalSpy handBack(form.get(), &TfrmDSI::handBackDue);
        drive->button(QWizard::FinishButton)->click();
        // The first close tells the caller and the window waits to be let go.
        EXPECT_EQ(handBack.size(), 1);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(kivo::GetNewlyCreatedDatabase(), *c.named ? target(c.named) : QString());
        // reject then closes, as the second close of a bus start, and sends no further
        // handBackDue.
        form->reject();
        EXPECT_TRUE(form->isHidden());
        EXPECT_EQ(handBack.size(), 1);
    }
}

} // namespace
