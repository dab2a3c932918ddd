// The wizard's routes, titles and target names, its program switches and the hand-back rules,
// without a window.

#include "datawizard/wizard/dsi_hand_back.h"
#include "datawizard/wizard/dsi_routes.h"

#include <gtest/gtest.h>

using namespace kivo::dsi;

namespace {

// Lists the pages a route visits: the mode page, then each page NextPage gives, until it answers
// with a negative number.
std::vector<int> walk(TDsiRoute route)
{
    std::vector<int> pages{tabSelectMode};
    // TDsiPage(page) turns the int back into a page for the next call.
    for (int page = NextPage(route, tabSelectMode); page >= 0; page = NextPage(route, TDsiPage(page)))
        pages.push_back(page);
    return pages;
}

TEST(DsiRoutes, EachModeFollowsItsPagesToTheEnd)
{
    struct Case {
        TDsiRoute route;
        const char* text;
        std::vector<int> pages;
        bool available;
        bool creates;
    };
    // Each row names a route, its mode text, its pages in order, whether it can be chosen and
    // whether it makes a new table; for example CreateLog shares pages 4, 5 and 6 with
    // CreateCustom but goes from 6 straight to 9.
    const std::vector<Case> cases{
        {TDsiRoute::CreateStandard, "Create Default (Basic) Database", {0, 4, 9, 10}, true, true},
        {TDsiRoute::CreateCustom, "Create Custom Database", {0, 4, 5, 6, 7, 8, 9, 10}, true, true},
        {TDsiRoute::ImportCustom, "Import Custom Database", {0, 1, 5, 6, 7, 8, 9, 10}, true, false},
        {TDsiRoute::ImportILG, "Import ILGRadio Database", {0, 2, 9, 10}, true, false},
        {TDsiRoute::ImportDA3, "Import DA3 Data File", {0, 3, 9, 10}, true, false},
        {TDsiRoute::ImportFineware, "Import Fineware SW Update", {0, 11, 9, 10}, true, false},
        {TDsiRoute::CreateLog, "Create Custom Log", {0, 4, 5, 6, 9, 10}, true, true},
        {TDsiRoute::ImportWhamlog, "Import WHAMLog", {0, 12, 9, 10}, true, false},
    };
    // One row per mode, so a route added without a row here fails the test.
    ASSERT_EQ(int(cases.size()), kModeCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ModeText(c.route), c.text);
        EXPECT_EQ(walk(c.route), c.pages);
        EXPECT_EQ(RouteAvailable(c.route), c.available);
        EXPECT_EQ(CreatesTable(c.route), c.creates);
    }
    // A page off the route leads nowhere.
    EXPECT_EQ(NextPage(TDsiRoute::CreateStandard, tabSelectFields), -1);
    EXPECT_EQ(NextPage(TDsiRoute::CreateLog, tabAssociateFields), -1);
}

TEST(DsiRoutes, PageTitlesFollowThePageAndTheRoute)
{
    struct Case {
        TDsiPage page;
        TDsiRoute route;
        const char* title;
    };
    const Case cases[]{
        {tabSelectMode, TDsiRoute::CreateStandard, "Welcome to the KIVO 4 Data Support Interface Wizard"},
        {tabImportDA3, TDsiRoute::ImportDA3, "Select Files"},
        {tabImportWhamlog, TDsiRoute::ImportWhamlog, "Select Files"},
        {tabCreate, TDsiRoute::CreateStandard, "Select a Name and Working Folder for the New Data"},
        {tabCreate, TDsiRoute::CreateLog, "Create Custom Log"},
        {tabSelectFields, TDsiRoute::CreateCustom, "Select or Confirm Fields for the Database"},
        {tabSelectFields, TDsiRoute::CreateLog, "Select or Confirm Fields for the Log"},
        {tabSelectIndices, TDsiRoute::CreateLog, "Review or Modify Indices for Fields"},
        {tabAssociateFields, TDsiRoute::CreateCustom, "Associate Data Fields with Standard Fields"},
        {tabAssociateModes, TDsiRoute::CreateCustom, "Associate/Create Database Modes with Generic KIVO Modes"},
        {tabShowProgress, TDsiRoute::CreateStandard, "The Database is being created.  Please wait."},
        {tabFinished, TDsiRoute::CreateStandard,
         "/data/Broadcasts.db\nCreation Successful.  Press Finish to Close the Wizard"},
    };
    // Every case gets the same target; only the finished page's title shows it.
    for (const Case& c : cases)
        EXPECT_EQ(PageTitle(c.page, c.route, "/data/Broadcasts.db"), c.title) << c.page;
}

TEST(DsiRoutes, TheTargetSplitsIntoFolderAndFileName)
{
    struct Case {
        const char* text;
        const char* folder;
        const char* file;
    };
    // SplitTargetPath trims blanks, puts a bare name into the default folder, adds .db only when
    // there is no extension and keeps an extension's letter case, resolves .., and gives empty
    // parts for empty or blank text; each folder ends with a slash.
    const Case cases[]{
        {"/home/ann/Data/Broadcasts.db", "/home/ann/Data/", "Broadcasts.db"},
        {"  /home/ann/Data/Log 2026.DB  ", "/home/ann/Data/", "Log 2026.DB"},
        {"Broadcasts.db", "/home/ann/Documents/", "Broadcasts.db"},
        // A name without an extension is a database all the same.
        {"/home/ann/Data/Broadcasts", "/home/ann/Data/", "Broadcasts.db"},
        {"/home/ann/Data/../Other/x.db", "/home/ann/Other/", "x.db"},
        {"", "", ""},
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        // The second argument is the folder used when the text names none.
        const TTargetPath t = SplitTargetPath(c.text, "/home/ann/Documents");
        EXPECT_EQ(t.Folder, c.folder) << c.text;
        EXPECT_EQ(t.FileName, c.file) << c.text;
    }
}

TEST(DsiProgram, SwitchesTellABusStartFromAUserStart)
{
    struct Case {
        QStringList arguments;
        bool registration;
        bool byBus;
    };
    // As the rows show, switches count after a -, -- or / sign and in upper or lower case:
    // automation and embedding mark a start by the bus, regserver and unregserver a registration,
    // while a bare word or a lone - is neither.
    const Case cases[]{
        {{"kivo4dsi"}, false, false},
        {{"kivo4dsi", "-Automation"}, false, true},
        {{"kivo4dsi", "/EMBEDDING"}, false, true},
        {{"kivo4dsi", "--automation"}, false, true},
        {{"kivo4dsi", "/regserver"}, true, false},
        {{"kivo4dsi", "-UNREGSERVER"}, true, false},
        // Words without a switch sign, and other switches, are no such request.
        {{"kivo4dsi", "automation", "Broadcasts.db"}, false, false},
        {{"kivo4dsi", "-"}, false, false},
    };
    for (const Case& c : cases) {
        // Registration and ByBus are checked separately, so a row can set one without the other.
        const TDsiStart s = TDsiStart::parse(c.arguments);
        EXPECT_EQ(s.Registration, c.registration) << qPrintable(c.arguments.join(' '));
        EXPECT_EQ(s.ByBus, c.byBus) << qPrintable(c.arguments.join(' '));
    }
}

TEST(DsiHandBack, OnlyTheFirstCallerIsServedAndToldOnce)
{
    // Code 800 from the first caller attaches it; 801 is ignored with or without a caller; 800
    // from another caller is refused while the first holds the wizard, and only the attached
    // caller can release it.
    TDsiHandBack h(true);
    EXPECT_FALSE(h.startedStandalone());
    // Another code changes nothing, before and after a caller.
    EXPECT_EQ(h.request(801, ":1.5"), TDsiHandBack::TRequest::Ignored);
    EXPECT_EQ(h.caller(), "");
    EXPECT_EQ(h.request(800, ":1.5"), TDsiHandBack::TRequest::Attached);
    EXPECT_EQ(h.request(801, ":1.9"), TDsiHandBack::TRequest::Ignored);
    EXPECT_EQ(h.request(800, ":1.9"), TDsiHandBack::TRequest::Refused);
    EXPECT_EQ(h.caller(), ":1.5");
    EXPECT_FALSE(h.release(":1.9"));
    // The first close is refused and tells the caller; the next one closes.
    EXPECT_EQ(h.closeRequested(), TDsiHandBack::TClose::HandBack);
    EXPECT_TRUE(h.handedBack());
    EXPECT_EQ(h.closeRequested(), TDsiHandBack::TClose::Close);
    // Releasing clears the caller and, as the next request shows, handedBack, so a new request
    // starts the hand-back over.
    EXPECT_TRUE(h.release(":1.5"));
    // The same caller asking again is served again.
    EXPECT_EQ(h.request(800, ":1.5"), TDsiHandBack::TRequest::Attached);
    EXPECT_FALSE(h.handedBack());
}

TEST(DsiHandBack, AWizardWithoutACallerClosesAsTheRulesSay)
{
    // Started by the user: every close closes, and nobody may let it go.
    TDsiHandBack user(false);
    EXPECT_TRUE(user.startedStandalone());
    EXPECT_EQ(user.closeRequested(), TDsiHandBack::TClose::Close);
    EXPECT_FALSE(user.release(""));
    // Started by the bus but never asked: the first close is refused once, the next closes.
    TDsiHandBack unasked(true);
    EXPECT_EQ(unasked.closeRequested(), TDsiHandBack::TClose::HandBack);
    EXPECT_EQ(unasked.caller(), "");
    EXPECT_EQ(unasked.closeRequested(), TDsiHandBack::TClose::Close);
}

TEST(DsiHandBack, FinishNamesTheDatabaseOnlyWhenItIsToBeOpened)
{
    // The path comes back only when the database is to be opened and a path exists; otherwise the
    // value is empty.
    EXPECT_EQ(NewlyCreatedValue("/data/New.db", true), "/data/New.db");
    EXPECT_EQ(NewlyCreatedValue("/data/New.db", false), "");
    EXPECT_EQ(NewlyCreatedValue("", true), "");
}

} // namespace
