// The editor pages keep their widgets in step with the definition editor: what a click or a
// typed text changes, what the page then shows, and what it puts back.

#include "datawizard/wizard/dsi_editor_pages.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace kivo::dsi;
using namespace kivo::database;

namespace {

// Finds the page's child by object name; a missing one is a non-fatal failure that names it, and
// the null pointer still goes back to the caller.
template <class T>
T* child(QWidget& page, const char* name)
{
    T* w = page.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Shows `page` as the wizard does on arrival.
void arrive(TEditorPage& page)
{
    // initializePage runs before show so the widgets already hold the editor's state; show matters
    // because isVisible, checked throughout, is false for every child of a hidden top-level
    // widget.
    page.initializePage();
    page.resize(700, 450);
    page.show();
}

TEST(DsiFieldsPage, TheWidthEditPutsBackWhatItCannotTake)
{
    TDefinitionEditor editor;
    editor.startFromStandard();
    TFieldsPage page(editor);
    arrive(page);
    auto* list = child<QListWidget>(page, "ckListSelectFields");
    // A required field keeps its check.
    EXPECT_FALSE(list->item(0)->flags() & Qt::ItemIsUserCheckable);
    // A spare entry: ticked, it can be renamed and sized.
    const int spare = editor.fieldNames().indexOf("Extra2");
    ASSERT_GE(spare, 0);
    // Ticking by code, as a click would, is expected to make that row current and enable the name
    // edit.
    list->item(spare)->setCheckState(Qt::Checked);
    EXPECT_EQ(list->currentRow(), spare);
    auto* name = child<QLineEdit>(page, "edFieldName");
    auto* width = child<QLineEdit>(page, "edLength");
    EXPECT_TRUE(name->isEnabled());
    ASSERT_TRUE(width->isVisible());
    EXPECT_EQ(width->text(), "36");

    struct Case {
        const char* typed;
        const char* shown;
        int stored;
    };
    // Each case is the text given, what the edit then shows and what the editor holds: 0 and 129
    // are refused and abc is no number, so both stay at 36; 64 is taken; the empty text is refused
    // and the edit shows 64 again, the last width it took.
    const Case cases[]{{"0", "36", 36}, {"129", "36", 36}, {"abc", "36", 36}, {"64", "64", 64}, {"", "64", 64}};
    // Each text is given whole, as a paste gives it.
    for (const Case& c : cases) {
        // Selecting everything first makes the paste or the Backspace replace the whole text
        // instead of adding to it.
        width->selectAll();
        if (*c.typed) {
            QGuiApplication::clipboard()->setText(c.typed);
            width->paste();
        } else {
            // The empty case clears the edit with Backspace over the full selection instead of a
            // paste.
            QTest::keyClick(width, Qt::Key_Backspace);
        }
        EXPECT_EQ(width->text(), c.shown) << c.typed;
        EXPECT_EQ(editor.fieldWidth(spare), c.stored) << c.typed;
    }
    name->selectAll();
    // keyClicks types one key at a time; the list entry is expected to follow the edit and end
    // with the whole name.
    QTest::keyClicks(name, "TRANSMITTER");
    EXPECT_EQ(list->item(spare)->text(), "TRANSMITTER");
    // A number has no width.
    auto* type = child<QComboBox>(page, "cbChangeFieldType");
    type->setCurrentIndex(int(TFieldTypeChoice::Number));
    // setCurrentIndex does not send activated, which QComboBox emits only for a user's choice, so
    // the test emits it to stand for the click.
    emit type->activated(type->currentIndex());
    EXPECT_FALSE(width->isVisible());
    // The Standard order is fixed.
    EXPECT_FALSE(child<QToolButton>(page, "btnUpSF")->isVisible());
}

TEST(DsiFieldsPage, ALogsFieldsMoveUpAndDown)
{
    TDefinitionEditor editor;
    editor.startFromLog();
    TFieldsPage page(editor);
    arrive(page);
    auto* list = child<QListWidget>(page, "ckListSelectFields");
    list->setCurrentRow(0);
    EXPECT_FALSE(child<QToolButton>(page, "btnUpSF")->isVisible()) << "the first cannot go up";
    ASSERT_TRUE(child<QToolButton>(page, "btnDownSF")->isVisible());
    child<QToolButton>(page, "btnDownSF")->click();
    EXPECT_EQ(list->item(0)->text(), "DATE");
    EXPECT_EQ(list->item(1)->text(), "GROUP");
    EXPECT_EQ(list->currentRow(), 1) << "the selection moves with the field";
}

TEST(DsiRolesPage, RowsShowTheirFieldFormatAndLookup)
{
    TDefinitionEditor editor;
    editor.startFromStandard();
    TRolesPage page(editor);
    arrive(page);
    auto* rows = child<QTreeWidget>(page, "listControlFunctions");
    auto* lookup = child<QCheckBox>(page, "ckLookupLocation");
    auto* formats = child<QGroupBox>(page, "rgAssociatedFieldType");

    rows->setCurrentItem(rows->topLevelItem(frFrequency));
    EXPECT_FALSE(lookup->isVisible());
    ASSERT_TRUE(formats->isVisible());
    EXPECT_EQ(formats->title(), "Frequency in");
    const QList<QRadioButton*> choices = formats->findChildren<QRadioButton*>();
    ASSERT_EQ(choices.size(), 3);
    choices[2]->click();
    EXPECT_EQ(rows->topLevelItem(frFrequency)->text(1), "FREQ Freq in MHz");

    // Only the Location row offers the lookup; ticking it takes the coordinates out.
    rows->setCurrentItem(rows->topLevelItem(frLocation));
    EXPECT_TRUE(lookup->isVisible());
    EXPECT_FALSE(formats->isVisible()) << "a location has no stored form";
    // Ticking the lookup sets it in the editor, clears the Latitude and Longitude rows to None and
    // takes LAT out of the field combo box.
    lookup->click();
    EXPECT_TRUE(editor.lookupLocation());
    EXPECT_EQ(rows->topLevelItem(frLatitude)->text(1), "None");
    EXPECT_EQ(rows->topLevelItem(frLongitude)->text(1), "None");
    EXPECT_EQ(rows->topLevelItem(frLocation)->text(1), "LOCATION");
    EXPECT_EQ(child<QComboBox>(page, "cbAssociatedField")->findText("LAT"), -1);
}

TEST(DsiRolesPage, AFieldChosenForARoleShowsItsUsualFormAndAMissingFormHoldsNext)
{
    TDefinitionEditor editor;
    editor.startFromStandard();
    TRolesPage page(editor);
    int completeChanges = 0;
    // Connected before arrive so a completeChanged sent while the page fills is counted as well.
    QObject::connect(&page, &QWizardPage::completeChanged, [&] { ++completeChanges; });
    arrive(page);
    auto* rows = child<QTreeWidget>(page, "listControlFunctions");
    auto* field = child<QComboBox>(page, "cbAssociatedField");
    auto* formats = child<QGroupBox>(page, "rgAssociatedFieldType");
    auto* missing = child<QLabel>(page, "lblRolesMissing");
    EXPECT_TRUE(page.isComplete());
    EXPECT_FALSE(missing->isVisible());

    // Frequency taken away and given back as the user does it: the kHz form is chosen with it.
    rows->setCurrentItem(rows->topLevelItem(frFrequency));
    field->setCurrentIndex(field->findText("None"));
    emit field->activated(field->currentIndex());
    // With no field for Frequency the page is incomplete and the label names the role.
    EXPECT_FALSE(page.isComplete());
    EXPECT_TRUE(missing->isVisible());
    EXPECT_EQ(missing->text(), "Choose a database field for Frequency.");
    field->setCurrentIndex(field->findText("FREQ"));
    emit field->activated(field->currentIndex());
    EXPECT_TRUE(page.isComplete());
    EXPECT_FALSE(missing->isVisible());
    // Choosing FREQ again also picks the kHz form, the second radio button, without a click on it.
    EXPECT_EQ(rows->topLevelItem(frFrequency)->text(1), "FREQ Freq in kHz");
    const QList<QRadioButton*> choices = formats->findChildren<QRadioButton*>();
    ASSERT_EQ(choices.size(), 3);
    EXPECT_TRUE(choices[1]->isChecked());

    // A definition whose time form is not chosen (a template made elsewhere) names it.
    editor.setRoleFormat(frStart, -1);
    page.fill();
    EXPECT_FALSE(page.isComplete());
    EXPECT_TRUE(missing->isVisible());
    EXPECT_TRUE(missing->text().contains("holds Start")) << missing->text().toStdString();
    kivo::test::screenshot(page, "dsi_roles_form_missing");
    rows->setCurrentItem(rows->topLevelItem(frStart));
    formats->findChildren<QRadioButton*>().at(0)->click();
    EXPECT_TRUE(page.isComplete());
    EXPECT_FALSE(missing->isVisible());
    // completeChanged must have fired, since a wizard rereads isComplete for its buttons only on
    // that signal.
    EXPECT_GT(completeChanges, 0);
}

TEST(DsiModesPage, TheTwentyFirstModeIsRefused)
{
    TDefinitionEditor editor;
    editor.startFromStandard();
    TModesPage page(editor);
    QStringList told;
    // Messages go into told instead of a box, so the test never waits on a dialog.
    page.tell = [&](QMessageBox::Icon, const QString& text) { told << text; };
    for (int i = 1; i <= 9; ++i)
        editor.modeList().add(QStringLiteral("Mode %1").arg(i));
    arrive(page);
    auto* rows = child<QTreeWidget>(page, "listModes");
    // Nine added modes on top of the twelve defaults give 21 rows, one more than the 20 entries
    // the page can give a generic mode.
    ASSERT_EQ(rows->topLevelItemCount(), 21);
    auto* generic = child<QComboBox>(page, "cbModes");
    // The twelve default modes use entries 1 .. 12; entry 0 and 13 .. 19 take eight more.
    for (int row = 12; row < 21; ++row) {
        rows->setCurrentItem(rows->topLevelItem(row));
        EXPECT_EQ(child<QLabel>(page, "lblGenericMode")->text(),
                  "Select Generic Mode for " + rows->topLevelItem(row)->text(0));
        // Each of the nine rows from 12 on gets the same generic mode; the first eight take the
        // free entries and the ninth, row 20, is refused with one message and stays None.
        generic->setCurrentIndex(5); // USB
        emit generic->activated(5);
    }
    EXPECT_EQ(told, QStringList{"Modes List is Full"});
    EXPECT_EQ(rows->topLevelItem(19)->text(1), "USB");
    EXPECT_EQ(rows->topLevelItem(20)->text(1), "None");
}

} // namespace
