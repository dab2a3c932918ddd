// The user manual as a program finds it: the collection the build made from data/help, opened
// at the topic of the window that asks, searched for a word of a page, and the messages when
// the collection is missing.

#include "platform/help/help_system.h"
#include "platform/help/help_window.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEngine>
#include <QHelpSearchEngine>
#include <QHelpSearchResult>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

#include <sys/stat.h>

using namespace kivo::help;
using kivo::test::waitUntil;

namespace {

class Manual : public testing::Test {
protected:
    void TearDown() override { THelpSystem::instance().setShippedCollectionFile(QString()); }

    // The page the help window shows, by its file name.
    static QString shownPage()
    {
        THelpWindow* w = THelpSystem::instance().window();
        return w ? QFileInfo(w->browser()->source().path()).fileName() : QString();
    }
};

// A widget named as a window or dialog of the suite, with a button on it.
struct Caller {
    explicit Caller(const QString& name)
    {
        dialog.setObjectName(name);
        button = new QPushButton(QStringLiteral("Help"), &dialog);
    }
    QDialog dialog;
    QPushButton* button;
};

} // namespace

TEST_F(Manual, TheBuildMadeTheCollectionAndItOpens)
{
    EXPECT_TRUE(QFileInfo(THelpSystem::shippedCollectionFile()).isFile()) << qPrintable(THelpSystem::shippedCollectionFile());
    QString why;
    ASSERT_TRUE(THelpSystem::instance().open(&why)) << qPrintable(why);
    EXPECT_TRUE(HelpAvailable());
    EXPECT_TRUE(THelpSystem::instance().homeUrl().isValid());
}

// The user's copy of the collection is opened for writing: under any umask its folders are
// the user's alone, so that nobody else can put another collection in its place; folders of
// the suite that an earlier run left open are narrowed.
TEST_F(Manual, TheFoldersOfTheUsersCollectionAreTheUsersAloneWhateverTheUmask)
{
    const QString cache = kivo::test::homeFolder() + "/.cache";
    const QStringList folders {cache, cache + "/kivo4", cache + "/kivo4/help"};
    ASSERT_TRUE(QDir(cache).removeRecursively());
    const mode_t before = ::umask(0);
    QString why;
    const bool opened = THelpSystem::instance().open(&why);
    ::umask(before);
    ASSERT_TRUE(opened) << qPrintable(why);
    for (const QString& folder : folders)
        EXPECT_EQ(kivo::test::fileMode(folder), 0700u) << qPrintable(folder);

    THelpSystem::instance().setShippedCollectionFile(QString()); // closes it
    for (const QString& folder : folders.mid(1))
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_TRUE(THelpSystem::instance().open(&why)) << qPrintable(why);
    for (const QString& folder : folders.mid(1))
        EXPECT_EQ(kivo::test::fileMode(folder), 0700u) << qPrintable(folder);
}

TEST_F(Manual, HelpOpensAtTheTopicOfTheWindowThatAsks)
{
    struct Case {
        const char* caller; // the object name of the window the help is asked from
        const char* page;
    };
    const Case cases[] = {
        {"frmConfig", "properties.html"},
        {"frmStatus", "status.html"},
        {"frmQSWizard", "quick-start.html"},
        {"frmRecorderProperties", "recorder.html"},
        {"TDBChild", "database.html"},
        {"frmRadio2", "radio.html"},
        {"KIVO4MF", "index.html"},
        {"frmNoSuchWindow", "index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        Caller caller(QString::fromLatin1(c.caller));
        ASSERT_TRUE(ShowHelpFor(caller.button));
        EXPECT_EQ(shownPage(), QLatin1String(c.page));
        EXPECT_TRUE(THelpSystem::instance().window()->isVisible());
        EXPECT_FALSE(THelpSystem::instance().window()->browser()->toPlainText().isEmpty());
    }
    // Topics asked for by name.
    Caller main(QStringLiteral("KIVO4MF"));
    for (const auto& [topic, page] : {std::pair{"Quick Start", "quick-start.html"},
                                      std::pair{"Receiver Server", "howto-server.html"},
                                      std::pair{"a topic the manual does not have", "index.html"}}) {
        SCOPED_TRACE(topic);
        ASSERT_TRUE(ShowHelpTopic(QString::fromLatin1(topic), &main.dialog));
        EXPECT_EQ(shownPage(), QLatin1String(page));
    }
    // Contents and search open their own page of the window.
    ASSERT_TRUE(ShowHelpSearch(&main.dialog));
    EXPECT_EQ(THelpSystem::instance().window()->tabs()->currentIndex(), THelpWindow::pgSearch);
    ASSERT_TRUE(ShowHelpContents(&main.dialog));
    EXPECT_EQ(THelpSystem::instance().window()->tabs()->currentIndex(), THelpWindow::pgContents);
}

TEST_F(Manual, TheSearchFindsAWordOfAPage)
{
    THelpSystem& help = THelpSystem::instance();
    Caller main(QStringLiteral("KIVO4MF"));
    ASSERT_TRUE(ShowHelpSearch(main.button));
    QHelpSearchEngine* search = help.window()->engine()->searchEngine();
    QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
    ASSERT_TRUE(waitUntil([&] { return !indexed.isEmpty(); }, 60000));

    QSignalSpy searched(search, &QHelpSearchEngine::searchingFinished);
    help.window()->search(QStringLiteral("auroral"));
    ASSERT_TRUE(waitUntil([&] { return !searched.isEmpty(); }, 60000));
    ASSERT_GE(search->searchResultCount(), 1);
    QStringList pages;
    for (const QHelpSearchResult& r : search->searchResults(0, search->searchResultCount()))
        pages << QFileInfo(r.url().path()).fileName();
    EXPECT_TRUE(pages.contains("map.html")) << qPrintable(pages.join(' '));

    // A picture of the window for a person to look at, when KIVO_SCREENSHOTS names a folder.
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        help.window()->showPage(help.topicUrl(QStringLiteral("frmStatus")));
        waitUntil([] { return false; }, 500);
        help.window()->grab().save(QDir(folder).filePath(QStringLiteral("help-window.png")));
    }
}

TEST_F(Manual, AMissingCollectionGivesTheMessagesAndNoWindow)
{
    THelpSystem::instance().setShippedCollectionFile(QStringLiteral("/nonexistent/kivo4.qhc"));
    EXPECT_FALSE(HelpAvailable());
    struct Case {
        const char* what;
        bool (*command)(QWidget*);
        const char* message;
    };
    const Case cases[] = {
        {"topic search", ShowHelpSearch, "Help System Failed"},
        {"a help button", ShowHelpFor, "Help System Failed"},
        {"contents", ShowHelpContents, "HelpSystemFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Caller caller(QStringLiteral("frmConfig"));
        QString told;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                told = box->text();
                box->accept();
            }
        });
        answer.start(20);
        EXPECT_FALSE(c.command(caller.button));
        EXPECT_EQ(told, QLatin1String(c.message));
        EXPECT_EQ(THelpSystem::instance().window(), nullptr);
    }
}

// Asked from a modal dialog (the Properties' Help button), the window belongs to the dialog, so
// the user can read and search it while the dialog waits; afterwards it belongs to the window
// that asks, so that it stays above that window.
TEST_F(Manual, FromAModalDialogTheWindowIsNotBlockedByIt)
{
    Caller properties(QStringLiteral("frmConfig"));
    bool belonged = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(ShowHelpFor(properties.button));
        belonged = THelpSystem::instance().window()->parentWidget() == &properties.dialog;
        EXPECT_FALSE(THelpSystem::instance().window()->isModal());
        properties.dialog.reject();
    });
    properties.dialog.exec();
    EXPECT_TRUE(belonged);
    Caller main(QStringLiteral("KIVO4MF"));
    ASSERT_TRUE(ShowHelpFor(main.button));
    EXPECT_EQ(THelpSystem::instance().window()->parentWidget(), &main.dialog);
    EXPECT_TRUE(THelpSystem::instance().window()->isWindow());
    EXPECT_EQ(shownPage(), "index.html");
}

// The pictures of the manual's sources: each one a page names is there, and each one there is
// shown by a page (the manual's files take every picture of the folder).
TEST(ManualSources, EveryPictureIsThereAndShown)
{
    const QDir help(kivo::test::sourceFolder() + QStringLiteral("/data/help"));
    const QStringList there = QDir(help.filePath(QStringLiteral("images"))).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_FALSE(there.isEmpty());
    QSet<QString> shown;
    const QRegularExpression img(QStringLiteral(R"re(<img src="\.\./images/([^"]+)")re"));
    for (const QString& page : QDir(help.filePath(QStringLiteral("pages"))).entryList({QStringLiteral("*.html")}, QDir::Files)) {
        QFile f(help.filePath(QStringLiteral("pages/") + page));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = img.globalMatch(text); m.hasNext();) {
            const QString picture = m.next().captured(1);
            EXPECT_TRUE(there.contains(picture)) << page.toStdString() << " names " << picture.toStdString();
            shown.insert(picture);
        }
    }
    for (const QString& picture : there)
        EXPECT_TRUE(shown.contains(picture)) << picture.toStdString() << " is shown by no page";
}
