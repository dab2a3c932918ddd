/*
 * Tests the links page by building it from a links file written into the test home folder, then
 * driving its tree with real mouse events. A UrlCatcher takes over the desktop's handlers for
 * every scheme the file uses, so a click that would start a browser or mail program is recorded
 * instead, and the page's status and hovered signals are watched with QSignalSpy. As kLinks shows,
 * a plain line starts a group, a "*" line names a link and the "#" line after it gives the target.
 * The page is shown and exposed before any mouse event, because visualItemRect gives the points
 * that the clicks and moves aim at.
 */
#include "netcompanion/window/links_page.h"
#include "tests/support/kivo_test_support.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

using kivo::net::TLinksPage;

namespace {

// Stands in for the desktop's browser and mail program: records what they were asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // setUrlHandler calls the slot named "open" by name, which is why open is Q_INVOKABLE; "file"
    // is caught too, so a refused file link that still reached the desktop would show up in
    // opened.
    UrlCatcher()
    {
        for (const char* scheme : {"http", "https", "ftp", "mailto", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Removing the handlers keeps later tests from routing URLs to this object after it is
    // destroyed.
    ~UrlCatcher() override
    {
        for (const char* scheme : {"http", "https", "ftp", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    Q_INVOKABLE void open(const QUrl& url) { opened << url; }
    QList<QUrl> opened;
};

// Two groups of two links each; the last target uses the file scheme, which the click test expects
// the page to refuse.
const QByteArray kLinks = "Space Weather\n"
                          "*Space Weather Prediction Center\n"
                          "#https://www.swpc.noaa.gov/\n"
                          "*Solar flux archive\n"
                          "#ftp://ftp.example.org/pub/flux/\n"
                          "Clubs\n"
                          "*Write to the club\n"
                          "#mailto:club@example.org\n"
                          "*A local program\n"
                          "#file:///usr/bin/xterm\n";

// Writes kivolinks.txt into <home>/user/ and returns that folder, which is what Build takes;
// EXPECT_TRUE is used because ASSERT cannot appear in a function that returns a value.
QString writeLinks(const QByteArray& text)
{
    const QString folder = kivo::test::homeFolder() + "/user/";
    QDir().mkpath(folder);
    QFile file(folder + "kivolinks.txt");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return folder;
}

QTreeWidgetItem* child(QTreeWidget* tree, int group, int index)
{
    // There is no bounds check: the group must exist or topLevelItem returns null.
    return tree->topLevelItem(group)->child(index);
}

void moveOver(TLinksPage& page, QTreeWidgetItem* item)
{
    QWidget* viewport = page.tree()->viewport();
    // With a null item the move goes to a point 5 px from the left and 3 px above the bottom of
    // the viewport instead.
    const QPoint point = item ? page.tree()->visualItemRect(item).center() : QPoint(5, viewport->height() - 3);
    QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers the move at once, so the hover effects can be checked on the next line;
    // with no buttons held it is a plain hover.
    QCoreApplication::sendEvent(viewport, &move);
}

void click(TLinksPage& page, QTreeWidgetItem* item)
{
    QTest::mouseClick(page.tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      page.tree()->visualItemRect(item).center());
}

TEST(LinksPage, BuildsTheTreeExpanded)
{
    TLinksPage page;
    // A folder without the file makes Build fail and leaves the tree empty.
    EXPECT_FALSE(page.Build(kivo::test::homeFolder() + "/none/"));
    EXPECT_EQ(page.tree()->topLevelItemCount(), 0);

    ASSERT_TRUE(page.Build(writeLinks(kLinks)));
    QTreeWidget* tree = page.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Space Weather");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Clubs");
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(child(tree, 0, 0)->text(0), "Space Weather Prediction Center");
    EXPECT_EQ(child(tree, 1, 0)->text(0), "Write to the club");
    // Groups come out expanded, so their children have visible rects for the click and hover
    // tests.
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());

    // A rebuild replaces the tree; a file that went away leaves it empty.
    ASSERT_TRUE(page.Build(writeLinks("Only\n*One\n#https://example.org\n")));
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    QFile::remove(kivo::test::homeFolder() + "/user/kivolinks.txt");
    // With the file gone, Build fails and also clears the one-item tree from the rebuild above.
    EXPECT_FALSE(page.Build(kivo::test::homeFolder() + "/user/"));
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST(LinksPage, ClickOpensOnlyWebAndMailLinks)
{
    UrlCatcher desktop;
    TLinksPage page;
    page.resize(360, 260);
    ASSERT_TRUE(page.Build(writeLinks(kLinks)));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy statuses(&page, &TLinksPage::status);
    QTreeWidget* tree = page.tree();

    struct Case {
        QTreeWidgetItem* item;
        const char* opened; // nullptr: nothing opened
        bool refused;
    } cases[] = {
        {tree->topLevelItem(0), nullptr, false}, // a group opens nothing
        {child(tree, 0, 0), "https://www.swpc.noaa.gov/", false},
        {child(tree, 0, 1), "ftp://ftp.example.org/pub/flux/", false},
        {child(tree, 1, 0), "mailto:club@example.org", false},
        {child(tree, 1, 1), nullptr, true},
    };
    // Each case clears the records, so every click is judged on its own.
    for (const Case& c : cases) {
        desktop.opened.clear();
        statuses.clear();
        click(page, c.item);
        const QString caption = c.item->text(0);
        if (c.opened)
            EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(c.opened)}) << caption.toStdString();
        else
            EXPECT_TRUE(desktop.opened.isEmpty()) << caption.toStdString();
        // Only the refused file link emits status; the group and the web, ftp and mail links emit
        // nothing.
        ASSERT_EQ(statuses.size(), c.refused ? 1 : 0) << caption.toStdString();
        if (c.refused) {
            // The refusal names the target, and its second argument is true.
            EXPECT_TRUE(statuses[0][0].toString().contains("file:///usr/bin/xterm"));
            EXPECT_TRUE(statuses[0][1].toBool());
        }
    }
}

TEST(LinksPage, HoverTracksLinksBelowTheTopLevel)
{
    TLinksPage page;
    page.resize(360, 260);
    // A link before any group becomes top-level item 0 and shifts the two groups to items 1 and 2.
    ASSERT_TRUE(page.Build(writeLinks("*Top link\n#https://top.example.org\n" + kLinks)));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy hovered(&page, &TLinksPage::hovered);
    QTreeWidget* tree = page.tree();
    QWidget* viewport = tree->viewport();
    QTreeWidgetItem* topLink = tree->topLevelItem(0);
    QTreeWidgetItem* group = tree->topLevelItem(1);
    QTreeWidgetItem* link = group->child(0);

    // A group row emits no hovered, gets no underline and no hand cursor.
    moveOver(page, group);
    EXPECT_TRUE(hovered.isEmpty());
    EXPECT_FALSE(group->font(0).underline());
    EXPECT_NE(viewport->cursor().shape(), Qt::PointingHandCursor);

    moveOver(page, link);
    ASSERT_EQ(hovered.size(), 1);
    EXPECT_EQ(hovered[0][0].toString(), "https://www.swpc.noaa.gov/");
    EXPECT_TRUE(link->font(0).underline());
    EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
    moveOver(page, link); // moving within the node says nothing more
    EXPECT_EQ(hovered.size(), 1);

    // A top-level link shows its target but is not hot-tracked; the last hot link cools down.
    moveOver(page, topLink);
    // The top-level link reports its target yet stays plain, and moving onto it clears the
    // underline of the link hovered before.
    ASSERT_EQ(hovered.size(), 2);
    EXPECT_EQ(hovered[1][0].toString(), "https://top.example.org");
    EXPECT_FALSE(topLink->font(0).underline());
    EXPECT_FALSE(link->font(0).underline());
    EXPECT_NE(viewport->cursor().shape(), Qt::PointingHandCursor);

    moveOver(page, link);
    // A Leave on the viewport cools the hot link as well.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(link->font(0).underline());

    // A picture of the page with a hot link, when asked for.
    const QString shots = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    // The picture is taken only when the variable is set, after hovering the second link so it
    // shows hot.
    if (!shots.isEmpty()) {
        moveOver(page, group->child(1));
        QDir().mkpath(shots);
        EXPECT_TRUE(page.grab().save(shots + "/links_page.png"));
    }
}

} // namespace

#include "links_page_test.moc"
