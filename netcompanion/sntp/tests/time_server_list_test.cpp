// The time-server list: where it is loaded from, how it is saved, and the page's editing rules.

#include "netcompanion/sntp/time_server_list.h"

#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace kivo::net {
namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A fatal gtest assertion returns only from this helper, so the calling test continues after a
    // failed open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A nullopt file means the file is not written at all. An empty array means it is written but
// empty, which is how the "user emptied the list" case differs from "no file".
struct LoadCase {
    const char* name;
    std::optional<QByteArray> userFile;
    std::optional<QByteArray> programFile;
    TTimeServerList::Source source;
    QStringList names;
};

class TimeServerListLoad : public testing::TestWithParam<LoadCase> {};

// The user's file is user_timesv.txt in the user folder and the shipped one is timesv.txt in the
// program folder. The first name is expected to be selected, or nothing (-1) when the list is
// empty.
TEST_P(TimeServerListLoad, TakesTheUsersListThenTheShippedOneThenTheDefault)
{
    const LoadCase& c = GetParam();
    QTemporaryDir user;
    QTemporaryDir program;
    if (c.userFile)
        writeFile(QDir(user.path()).filePath("user_timesv.txt"), *c.userFile);
    if (c.programFile)
        writeFile(QDir(program.path()).filePath("timesv.txt"), *c.programFile);

    TTimeServerList list;
    EXPECT_EQ(list.Load(user.path(), program.path()), c.source);
    EXPECT_EQ(list.names(), c.names);
    EXPECT_EQ(list.selected(), c.names.isEmpty() ? -1 : 0);
}

// Traces: in "shipped file only", CRLF endings are stripped and a ":4123" port suffix is kept. In
// "blank lines and blanks", names are trimmed, blank lines dropped and a final line with no
// newline is kept. In "user emptied the list", an empty user file still wins over the shipped one,
// giving no names and selection -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeServerListLoad,
    testing::Values(
        LoadCase {"both files", "user.example\n", "shipped.example\n", TTimeServerList::Source::UserFile, {"user.example"}},
        LoadCase {"shipped file only", std::nullopt, "a.example\r\nb.example:4123\r\n", TTimeServerList::Source::ProgramFile,
                  {"a.example", "b.example:4123"}},
        LoadCase {"no file", std::nullopt, std::nullopt, TTimeServerList::Source::Default, {"pool.ntp.org"}},
        LoadCase {"blank lines and blanks", "\n  one.example  \n\n\ttwo.example\n   \nthree.example", std::nullopt,
                  TTimeServerList::Source::UserFile, {"one.example", "two.example", "three.example"}},
        LoadCase {"user emptied the list", "", "shipped.example\n", TTimeServerList::Source::UserFile, {}}),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(TimeServerListSave, WritesOneNamePerLineAndReadsItBack)
{
    QTemporaryDir user;
    TTimeServerList list;
    // Both folders are empty here, so the list falls back to the default pool.ntp.org. Add then
    // puts the new name above it, and every saved line, the last included, ends with '\n'.
    list.Load(user.path(), user.path());
    list.Add("time.example:4123");
    QString error;
    ASSERT_TRUE(list.Save(user.path(), &error)) << error.toStdString();
    EXPECT_EQ(readFile(QDir(user.path()).filePath("user_timesv.txt")), "time.example:4123\npool.ntp.org\n");

    TTimeServerList again;
    // An empty program folder shows that the user file alone is enough to load from.
    EXPECT_EQ(again.Load(user.path(), QString()), TTimeServerList::Source::UserFile);
    EXPECT_EQ(again.names(), list.names());
}

TEST(TimeServerListSave, AFolderThatCannotBeWrittenIsAnErrorAndTheOldFileStays)
{
    QTemporaryDir user;
    const QString path = QDir(user.path()).filePath("user_timesv.txt");
    writeFile(path, "kept.example\n");
    TTimeServerList list;
    list.Load(user.path(), QString());
    list.Add("new.example");

    QString error;
    // The first save targets a folder that does not exist, and it must fail with a message.
    EXPECT_FALSE(list.Save(QDir(user.path()).filePath("missing/folder"), &error));
    EXPECT_FALSE(error.isEmpty());
    // The folder becomes read-only for its owner. If it is still writable, as with elevated
    // rights, the permissions are restored and the rest of the test is skipped.
    ASSERT_TRUE(QFile::setPermissions(user.path(), QFile::ReadOwner | QFile::ExeOwner));
    if (QFileInfo(user.path()).isWritable()) {
        QFile::setPermissions(user.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "the test runs with rights that write into any folder";
    }
    EXPECT_FALSE(list.Save(user.path(), &error));
    // Write permission is restored so the temporary folder can be removed. The old content must
    // still be there, with no trace of new.example.
    QFile::setPermissions(user.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readFile(path), "kept.example\n");
}

// A list a, b, c with `selected` selected.
struct ListFixture {
    // The temporary folder is removed when the constructor ends, which does not matter because the
    // list is already loaded. changed is connected after select(), so `changes` counts only the
    // case's own edit.
    explicit ListFixture(int selected)
    {
        QTemporaryDir user;
        writeFile(QDir(user.path()).filePath("user_timesv.txt"), "a\nb\nc\n");
        list.Load(user.path(), QString());
        list.select(selected);
        QObject::connect(&list, &TTimeServerList::changed, [this] { ++changes; });
    }
    TTimeServerList list;
    int changes = 0;
};

struct EditCase {
    const char* name;
    int selected;
    std::function<bool(TTimeServerList&)> edit;
    bool changed;
    QStringList names;
    int selectedAfter;
};

class TimeServerListEdits : public testing::TestWithParam<EditCase> {};

TEST_P(TimeServerListEdits, FollowThePagesRules)
{
    const EditCase& c = GetParam();
    ListFixture f(c.selected);
    EXPECT_EQ(c.edit(f.list), c.changed);
    EXPECT_EQ(f.list.names(), c.names);
    EXPECT_EQ(f.list.selected(), c.selectedAfter);
    // An edit that reports a change must emit changed at least once, and one that reports none
    // must emit nothing.
    EXPECT_EQ(f.changes > 0, c.changed);
}

// Traces: in "delete the last", removing c from a, b, c with index 2 selected leaves a, b with the
// new last, index 1, selected. In "down" from 0, the order becomes b, a, c and the selection
// follows a to 1. In "select outside", index 7 clears the selection, and this case expects changed
// to be emitted.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeServerListEdits,
    testing::Values(
        EditCase {"add goes to the top", 2, [](auto& l) { return l.Add("  new  "); }, true, {"new", "a", "b", "c"}, 0},
        EditCase {"add nothing", 1, [](auto& l) { return l.Add("   "); }, false, {"a", "b", "c"}, 1},
        EditCase {"edit the selected", 1, [](auto& l) { return l.Edit("B2"); }, true, {"a", "B2", "c"}, 1},
        EditCase {"edit to nothing", 1, [](auto& l) { return l.Edit(""); }, false, {"a", "b", "c"}, 1},
        EditCase {"edit without a selection", -1, [](auto& l) { return l.Edit("x"); }, false, {"a", "b", "c"}, -1},
        EditCase {"delete in the middle", 1, [](auto& l) { return l.Delete(); }, true, {"a", "c"}, 1},
        EditCase {"delete the last", 2, [](auto& l) { return l.Delete(); }, true, {"a", "b"}, 1},
        EditCase {"delete without a selection", -1, [](auto& l) { return l.Delete(); }, false, {"a", "b", "c"}, -1},
        EditCase {"up", 2, [](auto& l) { return l.MoveUp(); }, true, {"a", "c", "b"}, 1},
        EditCase {"up at the top", 0, [](auto& l) { return l.MoveUp(); }, false, {"a", "b", "c"}, 0},
        EditCase {"down", 0, [](auto& l) { return l.MoveDown(); }, true, {"b", "a", "c"}, 1},
        EditCase {"down at the bottom", 2, [](auto& l) { return l.MoveDown(); }, false, {"a", "b", "c"}, 2},
        EditCase {"down without a selection", -1, [](auto& l) { return l.MoveDown(); }, false, {"a", "b", "c"}, -1},
        EditCase {"select outside", 1, [](auto& l) { l.select(7); return l.selected() == -1; }, true, {"a", "b", "c"}, -1}),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(TimeServerListEdits, UpAndDownAreOfferedWhereTheyCanMove)
{
    struct Row {
        int selected;
        bool up;
        bool down;
        bool selection;
    };
    // With a, b, c: no selection offers no moves, 0 offers only down, 1 offers both and 2 offers
    // only up.
    for (const Row& row : {Row {-1, false, false, false}, Row {0, false, true, true}, Row {1, true, true, true},
                           Row {2, true, false, true}}) {
        ListFixture f(row.selected);
        EXPECT_EQ(f.list.canMoveUp(), row.up) << row.selected;
        EXPECT_EQ(f.list.canMoveDown(), row.down) << row.selected;
        EXPECT_EQ(f.list.hasSelection(), row.selection) << row.selected;
    }
}

TEST(TimeServerListEdits, TestTakesTheSelectedTheFirstOrNothing)
{
    ListFixture f(2);
    // The name tested is the selected one, else the first, else an empty text.
    EXPECT_EQ(f.list.testServer(), "c");
    f.list.select(-1);
    EXPECT_EQ(f.list.testServer(), "a");
    EXPECT_EQ(f.list.selectedName(), "");
    f.list.select(0);
    // With index 0 selected, Delete keeps removing the top name until it returns false, which ends
    // the loop once the list is empty.
    while (f.list.Delete()) {
    }
    EXPECT_TRUE(f.list.isEmpty());
    EXPECT_EQ(f.list.selected(), -1);
    EXPECT_EQ(f.list.testServer(), "");
}

} // namespace
} // namespace kivo::net
