// Mode assignments: the dialog edits its own copy of the definition; OK rewrites the ".K00"
// file with exactly the changed code byte, Cancel leaves it byte for byte, and a write that
// fails leaves the old file whole.

#include "database/definition/db_side_files.h"
#include "database/window/db_child.h"
#include "database/window/mode_assignments_dialog.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/resource.h>

using namespace kivo::database;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// instead of failing the test here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The window, the messages its error hook collects, and the path of its ".K00" definition file.
// The fixture lives on the heap so the error hook's pointer to it stays valid while it exists.
struct ModeFixture {
    std::unique_ptr<TDBChild> window;
    QStringList errors;
    QString k00;
};

// With `generate` false, the Modes.db already in HOME is reopened as it is, so a definition
// written to it beforehand is what the window loads.
std::unique_ptr<ModeFixture> openGenerated(bool generate = true)
{
    auto o = std::make_unique<ModeFixture>();
    const QString table = generate ? kivo::tools::testing::GenerateTestTable(QStringLiteral("Modes.db"), 20, 3)
                                   : kivo::test::homeFolder() + QStringLiteral("/Modes.db");
    o->window = std::make_unique<TDBChild>();
    // The unique_ptr owns the window, so Qt must not delete it on close as well.
    o->window->setAttribute(Qt::WA_DeleteOnClose, false);
    o->window->setShowError([p = o.get()](const QString& text) { p->errors << text; });
    EXPECT_TRUE(o->window->OpenData(QFileInfo(table).absolutePath() + u'/', QFileInfo(table).fileName()));
    // The definition file is taken from the window after OpenData, so it is the side file actually
    // read.
    o->k00 = o->window->sideFiles().DefinitionFile;
    return o;
}

using kivo::test::screenshot;

} // namespace

TEST(ModeAssignments, ListsTheNamedEntriesAndEditsTheSelectedOne)
{
    TDBDefinition d;
    // Names packed from the first entry; an empty name ends nothing (it is skipped).
    d.Modes[0] = {QStringLiteral("AM"), 1};
    d.Modes[1] = {QStringLiteral("USB"), 5};
    d.Modes[3] = {QStringLiteral("RTTY"), 8};
    TfrmEditModes dialog;
    ASSERT_TRUE(dialog.LoadDefinition(d));
    // Three entries, not four: the empty Modes[2] is skipped, so list index 2 is Modes[3].
    ASSERT_EQ(dialog.cbModes()->count(), 3);
    EXPECT_EQ(dialog.cbGenModes()->count(), 13);
    EXPECT_EQ(dialog.cbGenModes()->itemText(12), QStringLiteral("WFM"));
    EXPECT_EQ(dialog.cbModes()->currentText(), QStringLiteral("AM"));
    // The generic list's index is the mode code: AM's code 1 selects index 1, USB's 5 shows "USB",
    // RTTY's 8 shows "Data".
    EXPECT_EQ(dialog.cbGenModes()->currentIndex(), 1);

    dialog.cbModes()->setCurrentIndex(2);
    EXPECT_EQ(dialog.cbGenModes()->currentText(), QStringLiteral("Data"));
    dialog.cbGenModes()->setCurrentIndex(9); // Fax
    // Selecting another entry keeps the edit made to the previous one, so RTTY now holds code 9.
    dialog.cbModes()->setCurrentIndex(1);
    EXPECT_EQ(dialog.cbGenModes()->currentText(), QStringLiteral("USB"));
    dialog.cbModes()->resize(200, 30);
    screenshot(dialog, QStringLiteral("mode_assignments.png"));

    TDBDefinition out;
    dialog.SaveDefinition(out);
    EXPECT_EQ(out.Modes[3].ModeCode, 9);
    EXPECT_EQ(out.Modes[0].ModeCode, 1);
    EXPECT_EQ(out.Modes[1].ModeCode, 5);
    EXPECT_EQ(d.Modes[3].ModeCode, 8) << "the caller's definition is not the dialog's copy";
}

TEST(ModeAssignments, OkWritesExactlyTheChangedCodeAndCancelWritesNothing)
{
    auto o = openGenerated();
    const QByteArray before = readAll(o->k00);
    ASSERT_EQ(before.size(), TDBDefinition::kSize);
    // The second mode entry's code byte.
    const int codeByte = TDBDefinition::kModesOffset + TDBModeEntry::kSize + 1 + TDBModeEntry::kNameCapacity;
    // The file must not already hold 12, or an unchanged file would pass as written.
    ASSERT_NE(quint8(before[codeByte]), 12);

    struct Case {
        int result;
        bool written;
    };
    // Rejected runs first, so Cancel is checked against the untouched file before OK changes it.
    for (const Case c : {Case{QDialog::Rejected, false}, Case{QDialog::Accepted, true}}) {
        SCOPED_TRACE(c.result);
        // The hook replaces the dialog's modal run: it picks the second entry and code 12, then
        // answers with the case's result.
        o->window->setRunDialog([&](QDialog& dialog) {
            auto* modes = dialog.findChild<QComboBox*>(QStringLiteral("cbModes"));
            auto* generic = dialog.findChild<QComboBox*>(QStringLiteral("cbGenModes"));
            modes->setCurrentIndex(1);
            generic->setCurrentIndex(12);
            return c.result;
        });
        o->window->acEditModesExecute();
        const QByteArray after = readAll(o->k00);
        if (!c.written) {
            EXPECT_EQ(after, before);
            EXPECT_NE(o->window->definition().Modes[1].ModeCode, 12);
            continue;
        }
        ASSERT_EQ(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i)
            if (i != codeByte)
                ASSERT_EQ(after[i], before[i]) << "byte " << i;
        EXPECT_EQ(quint8(after[codeByte]), 12);
        EXPECT_EQ(o->window->definition().Modes[1].ModeCode, 12);
        // Reading the file back checks what is on disk, not only the window's copy.
        TDBDefinition reread;
        ASSERT_TRUE(ReadDefinition(o->k00, reread));
        EXPECT_EQ(reread.Modes[1].ModeCode, 12);
    }
    EXPECT_TRUE(o->errors.isEmpty()) << o->errors.join(u'\n').toStdString();
}

TEST(ModeAssignments, NoNamesShowTheMessageAndNoDialog)
{
    auto o = openGenerated();
    TDBDefinition empty = o->window->definition();
    for (auto& m : empty.Modes)
        m = {};
    WriteDefinition(o->k00, empty);
    // The first window is destroyed before the table is reopened without regenerating it, so the
    // new window loads the definition whose mode names were all cleared.
    o = nullptr;
    o = openGenerated(false);
    bool shown = false;
    o->window->setRunDialog([&](QDialog&) { shown = true; return int(QDialog::Accepted); });
    o->window->acEditModesExecute();
    EXPECT_FALSE(shown);
    EXPECT_EQ(o->errors, QStringList{QStringLiteral("There are no modes to edit")});
}

TEST(ModeAssignments, AFailedWriteLeavesTheOldFileAndKeepsTheAssignment)
{
    auto o = openGenerated();
    const QByteArray before = readAll(o->k00);
    // The new file cannot grow past a few bytes (a full disk, even for root).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Caps every file this process writes at 1000 bytes.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    o->window->setRunDialog([](QDialog& dialog) {
        dialog.findChild<QComboBox*>(QStringLiteral("cbGenModes"))->setCurrentIndex(3);
        return int(QDialog::Accepted);
    });
    EXPECT_THROW(o->window->acEditModesExecute(), kivo::InOutError);
    // The old limit is restored before the checks, so nothing written later is cut short.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(readAll(o->k00), before);
    // The window keeps the new code 3 in memory, though the file still holds the old one.
    EXPECT_EQ(o->window->definition().Modes[0].ModeCode, 3);
}
