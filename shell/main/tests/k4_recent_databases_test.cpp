// The recently closed databases: the list in "MRU Data", the paths as their entries hold them,
// and the Reopen menu.

#include "shell/bases/k4_recent_databases.h"
#include "shell/main/k4_mainconfig_file.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>

using namespace kivo::shell;

namespace {

// Makes a QString from UTF-8 bytes explicitly, for the non-ASCII paths below.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Each path becomes entry text, is encoded as a length byte plus its bytes, then is decoded and
// turned back into a path that must equal the original. A path wholly within Latin-1 is held one
// byte per character. Any character outside it makes the whole path UTF-8, including its Latin-1
// letters, as the mixed case shows.
TEST(DatabaseEntryPaths, Latin1PathsAreHeldAsTodayAndOthersAsUtf8)
{
    struct Case {
        QString path;
        QByteArray held; // the entry's bytes after its length byte
    };
    const Case cases[] = {
        {"/home/ann/stations.db", "/home/ann/stations.db"},
        {u("/home/jörg/Sender.db"), "/home/j\xF6rg/Sender.db"},             // Latin-1, as today
        {u("/home/ann/станции.db"), "/home/ann/\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD1\x86\xD0\xB8\xD0\xB8.db"},
        {u("/データ/Jörg.db"), "/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/J\xC3\xB6rg.db"}, // mixed: all UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::optional<QString> text = DatabasePathToEntryText(c.path);
        ASSERT_TRUE(text);
        TDatabaseEntryRec e;
        e.Path = *text;
        const QByteArray bytes = encodeDatabaseEntry(e);
        // The length byte counts bytes, not characters, so the UTF-8 cases hold more bytes than
        // characters.
        EXPECT_EQ(quint8(bytes[0]), c.held.size());
        EXPECT_EQ(bytes.mid(1, c.held.size()), c.held);
        EXPECT_EQ(DatabasePathFromEntryText(decodeDatabaseEntry(bytes).Path), c.path);
    }
}

TEST(DatabaseEntryPaths, APathThatDoesNotFitIsRefusedNotCut)
{
    // The limit is 128 bytes. "/" plus 127 letters fits and plus 128 does not. U+0436 takes two
    // UTF-8 bytes, so 1 + 63×2 = 127 fits and 1 + 64×2 = 129 is refused. A path that is too long
    // gives no text at all rather than a shortened one.
    EXPECT_TRUE(DatabasePathToEntryText("/" + QString(127, 'a')));
    EXPECT_FALSE(DatabasePathToEntryText("/" + QString(128, 'a')));
    EXPECT_TRUE(DatabasePathToEntryText("/" + QString(63, QChar(0x0436))));  // 127 bytes
    EXPECT_FALSE(DatabasePathToEntryText("/" + QString(64, QChar(0x0436)))); // 129 bytes
    // Latin-1 text whose bytes would read back as UTF-8 of another path
    EXPECT_FALSE(DatabasePathToEntryText(u("/x/\u00C4\u00A3.db")));
    EXPECT_TRUE(DatabasePathToEntryText(u("/x/\u00C3\u00A9.db"))) << "reads back as é, a Latin-1 path: no mix-up";
}

TEST(DatabaseEntryPaths, TheSettingsFileKeepsReopenPathsWhole)
{
    // A round trip through the settings file. The UTF-8 and Latin-1 paths come back whole, while
    // the 100-character path of 201 bytes does not fit and reads back as an unused slot.
    const QString folder = kivo::test::homeFolder() + "/user/";
    QDir().mkpath(folder);
    TMainConfigRec c;
    SetConfigDefaults(c);
    c.Reopen[0].Path = u("/srv/Ωμέγα.db");
    c.Reopen[1].Path = u("/srv/Jörg.db");
    c.Reopen[2].Path = "/" + QString(100, QChar(0x0436)); // does not fit: left out
    writeMainConfig(folder, c);
    TMainConfigRec back;
    ASSERT_EQ(readMainConfig(folder, back), ConfigReadResult::Ok);
    EXPECT_EQ(back.Reopen[0].Path, c.Reopen[0].Path);
    EXPECT_EQ(back.Reopen[1].Path, c.Reopen[1].Path);
    EXPECT_FALSE(back.Reopen[2].isUsed());
}

class RecentDatabasesTest : public testing::Test {
protected:
    QByteArray stored;
    QStringList missing;
    // stored keeps the bytes of the latest store callback, and the existence check reports every
    // path listed in missing as gone.
    RecentDatabases mru{[this](const QByteArray& b) { stored = b; },
                        [this](const QString& p) { return !missing.contains(p); }};

    // Only the path matters to these tests; the other fields are fixed filler.
    static TDatabaseEntryRec entry(const QString& path) { return {path, 1, 2, 3, 4, 0, false}; }
    QStringList paths() const
    {
        QStringList out;
        for (const auto& e : mru.entries())
            out << e.Path;
        return out;
    }
};

TEST_F(RecentDatabasesTest, AddPutsTheNewestFirstAndDropsTheTenth)
{
    // After 11 adds the list holds 10 entries, newest first. /db/1.db has been dropped and
    // /db/2.db is last, and the stored bytes match the current entries.
    for (int i = 1; i <= 11; ++i)
        EXPECT_TRUE(mru.add(entry(QString("/db/%1.db").arg(i))));
    EXPECT_EQ(paths().first(), "/db/11.db");
    EXPECT_EQ(paths().last(), "/db/2.db");
    EXPECT_EQ(stored, encodeDatabaseList(mru.entries()));
}

TEST_F(RecentDatabasesTest, AddOfAListedPathChangesNothing)
{
    mru.add(entry("/db/a.db"));
    mru.add(entry("/db/b.db"));
    stored.clear();
    // Adding a listed path returns false, keeps the old order with /db/a.db second, and stores
    // nothing.
    EXPECT_FALSE(mru.add(entry("/db/a.db")));
    EXPECT_EQ(paths().mid(0, 2), (QStringList{"/db/b.db", "/db/a.db"}));
    EXPECT_TRUE(stored.isEmpty());
}

TEST_F(RecentDatabasesTest, RemoveClosesTheGapAndStores)
{
    for (const char* p : {"/a", "/b", "/c"})
        mru.add(entry(p));
    EXPECT_TRUE(mru.remove("/b"));
    // Later entries move up to close the gap, and an empty path fills the end. A second remove of
    // the same path finds nothing and returns false.
    EXPECT_EQ(paths().mid(0, 3), (QStringList{"/c", "/a", ""}));
    EXPECT_EQ(decodeDatabaseList(stored), mru.entries());
    EXPECT_FALSE(mru.remove("/b"));
}

TEST_F(RecentDatabasesTest, DeletedFilesArePrunedAndOthersStay)
{
    for (const char* p : {"/a", "/b", "/c"})
        mru.add(entry(p));
    missing << "/b";
    // Only entries the existence check rejects are dropped, and the rest keep their order.
    EXPECT_TRUE(mru.pruneMissing());
    EXPECT_EQ(mru.count(), 2);
    EXPECT_EQ(paths().mid(0, 2), (QStringList{"/c", "/a"}));
}

TEST_F(RecentDatabasesTest, LoadOfAWrongSizedValueGivesAnEmptyList)
{
    // A stored value of the wrong length is discarded whole rather than partly read.
    mru.load(QByteArray(100, 'x'));
    EXPECT_EQ(mru.count(), 0);
}

TEST_F(RecentDatabasesTest, PathsOutsideLatin1SurviveTheStore)
{
    mru.add(entry(u("/db/станции.db")));
    mru.add(entry(u("/db/Jörg.db")));
    // An over-long path is refused by add. The two accepted paths outside Latin-1 survive a load
    // into a fresh list that has no callbacks.
    EXPECT_FALSE(mru.add(entry("/" + QString(100, QChar(0x0436)))));
    RecentDatabases again{{}, {}};
    again.load(stored);
    EXPECT_EQ(again.entries(), mru.entries());
}

TEST(RecentDatabasesMenu, ListsEachEntryAndAsksForTheChosenOne)
{
    QByteArray stored;
    RecentDatabases list{[&](const QByteArray& b) { stored = b; }, [](const QString& p) { return p != "/gone.db"; }};
    QMenu file;
    TRecentDatabasesMenu menu(&file, list);
    EXPECT_EQ(menu.menu()->objectName(), "mnuReopen");
    // Items 1 to 10 exist from the start, and item 11 does not. With an empty list the Reopen menu
    // is hidden.
    EXPECT_EQ(menu.item(1)->objectName(), "mnuMRU1");
    EXPECT_EQ(menu.item(10)->objectName(), "mnuMRU10");
    EXPECT_EQ(menu.item(11), nullptr);
    menu.rebuild();
    EXPECT_FALSE(menu.menu()->menuAction()->isVisible());

    for (const char* p : {"/a.db", "/gone.db", "/b.db"})
        list.add({p, 0, 0, 1, 1, 0, false});
    menu.rebuild();
    EXPECT_TRUE(menu.menu()->menuAction()->isVisible());
    // After rebuild /gone.db, which the check reports missing, is not shown, so the items read
    // /b.db then /a.db and item 3 is hidden.
    EXPECT_EQ(menu.item(1)->text(), "&1 /b.db");
    EXPECT_EQ(menu.item(2)->text(), "&2 /a.db");
    EXPECT_FALSE(menu.item(3)->isVisible());
    QSignalSpy asked(&menu, &TRecentDatabasesMenu::reopenRequested);
    menu.item(2)->trigger();
    ASSERT_EQ(asked.size(), 1);
    // reopenRequested carries the item's number, here 2.
    EXPECT_EQ(asked[0][0].toInt(), 2);
}
