// "Make Scan List from Data" through its widgets, offscreen: the file it starts with, file
// names typed or chosen in the save dialog, the description's limit, Cancel and OK without a
// file.

#include "database/scanlist/make_scan_list_dialog.h"
#include "tests/support/kivo_test_support.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The folder given to every dialog, and the base of every expected path below.
QString userFolder() { return QDir(kivo::test::homeFolder()).filePath("User"); }

struct Dialog {
    // Widgets are found by the object names the dialog sets; dialog is the first data member, so
    // it is built before this body runs.
    Dialog()
    {
        dialog.show();
        fileName = dialog.findChild<QLineEdit*>("edFileName");
        browse = dialog.findChild<QToolButton*>("btnBrowse");
        description = dialog.findChild<QLineEdit*>("edDescription");
        removeDuplicates = dialog.findChild<QCheckBox*>("ckRemoveDuplicates");
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttons");
        ok = buttons->button(QDialogButtonBox::Ok);
        cancel = buttons->button(QDialogButtonBox::Cancel);
    }
    TfrmMakeScanList dialog{userFolder()};
    QLineEdit* fileName;
    QToolButton* browse;
    QLineEdit* description;
    QCheckBox* removeDuplicates;
    QPushButton* ok;
    QPushButton* cancel;
};

using kivo::test::screenshot;

} // namespace

TEST(MakeScanListDialog, StartsWithTheTemporaryListInTheUserFolderAndDuplicatesRemoved)
{
    Dialog d;
    EXPECT_EQ(d.dialog.windowTitle(), "Make Scan List from Data");
    EXPECT_EQ(d.fileName->text(), userFolder() + "/TempScanList.K61");
    EXPECT_TRUE(d.description->text().isEmpty());
    EXPECT_TRUE(d.removeDuplicates->isChecked());
    QStringList captions;
    for (const QLabel* label : d.dialog.findChildren<QLabel*>())
        captions << label->text();
    EXPECT_TRUE(captions.contains("Scanlist File Name"));
    EXPECT_TRUE(captions.contains("Description"));
    EXPECT_EQ(d.removeDuplicates->text(), "Remove Duplicate Frequencies");

    // The description takes 32 characters of what is typed.
    QTest::keyClicks(d.description, "Evening broadcasts on the 49 metre band");
    // The 39 typed characters stop at the 32-character limit.
    EXPECT_EQ(d.description->text(), "Evening broadcasts on the 49 met");
    // Clicking clears the default check, so the request carries removeDuplicates as false.
    d.removeDuplicates->click();
    screenshot(d.dialog, "make-scan-list-dialog.png");
    // OK with a file name accepts the dialog and fills the request from the widgets.
    d.ok->click();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(d.dialog.request());
    EXPECT_EQ(d.dialog.request()->fileName, userFolder() + "/TempScanList.K61");
    EXPECT_EQ(d.dialog.request()->description, "Evening broadcasts on the 49 met");
    EXPECT_FALSE(d.dialog.request()->removeDuplicates);
}

TEST(MakeScanListDialog, TypedNamesGoToTheUserFolderWithTheScanListExtension)
{
    const QString user = userFolder();
    // Each pair is the typed text and the path expected from fileName(). The text is trimmed and
    // placed in the user folder unless it is absolute. .K61 is added only when there is no
    // extension, and an existing extension is kept as typed.
    const QList<std::pair<QString, QString>> cases{
        {"Evening", user + "/Evening.K61"},
        {"Evening.K61", user + "/Evening.K61"},
        {"  Evening.k61 ", user + "/Evening.k61"},
        {"Lists/Night", user + "/Lists/Night.K61"},
        {"/srv/scan/Other.K61", "/srv/scan/Other.K61"},
    };
    for (const auto& [typed, written] : cases) {
        SCOPED_TRACE(typed.toStdString());
        Dialog d;
        d.fileName->setText(typed);
        d.ok->click();
        ASSERT_EQ(d.dialog.result(), QDialog::Accepted);
        ASSERT_TRUE(d.dialog.request());
        EXPECT_EQ(d.dialog.request()->fileName, written);
    }
}

TEST(MakeScanListDialog, CancelOrNoFileNameMakesNoList)
{
    // Blank and whitespace-only names trim to nothing, so OK ends the dialog as rejected with no
    // request.
    for (const char* typed : {"", "   "}) {
        Dialog d;
        d.fileName->setText(typed);
        d.ok->click();
        EXPECT_EQ(d.dialog.result(), QDialog::Rejected) << typed;
        EXPECT_FALSE(d.dialog.request());
    }
    Dialog d;
    d.cancel->click();
    EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(d.dialog.request());
}

TEST(MakeScanListDialog, TheSaveDialogStartsAtTheFileAndItsAnswerReplacesIt)
{
    Dialog d;
    QString title, start;
    QString answer = "/srv/scan/Chosen.K61";
    // Records the title and start it is given and returns answer, which is read at each call, so
    // clearing answer later acts as a cancel.
    d.dialog.setChooser([&](const QString& t, const QString& s) {
        title = t;
        start = s;
        return answer;
    });
    d.browse->click();
    EXPECT_EQ(title, "Save Scanlist As");
    EXPECT_EQ(start, userFolder() + "/TempScanList.K61");
    EXPECT_EQ(d.fileName->text(), "/srv/scan/Chosen.K61");

    // Cancelled: the edit keeps its file; an empty edit starts the dialog in the user folder.
    answer.clear();
    // With the edit cleared, browsing starts in the user folder, and the empty answer leaves the
    // edit empty.
    d.fileName->clear();
    d.browse->click();
    EXPECT_EQ(start, userFolder());
    EXPECT_TRUE(d.fileName->text().isEmpty());
}
