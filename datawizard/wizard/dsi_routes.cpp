/*
 * Maps each wizard mode to its title, its availability flag and its ordered list of pages, and
 * answers the questions that the wizard's flow asks about them. A single static table, indexed by
 * the TDsiRoute value, backs ModeText, RouteAvailable, RoutePages and NextPage. PageTitle and
 * SplitTargetPath work apart from the table: one picks a page's heading, the other turns the
 * user's typed target into a folder and a file name.
 */
#include "datawizard/wizard/dsi_routes.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace kivo::dsi {

namespace {

// One mode's row: the radio text, whether the mode may be chosen, and its pages in the order Next
// visits them.
struct TRouteRow {
    const char* text;
    bool available;
    std::vector<TDsiPage> pages;
};

// Built once, on first use, and then shared. The rows must stay in TDsiRoute order because the
// enum value is the index.
const std::array<TRouteRow, kModeCount>& modeTable()
{
    static const std::array<TRouteRow, kModeCount> rows{{
        {"Create Default (Basic) Database", true, {tabSelectMode, tabCreate, tabShowProgress, tabFinished}},
        {"Create Custom Database", true,
         {tabSelectMode, tabCreate, tabSelectFields, tabSelectIndices, tabAssociateFields, tabAssociateModes,
          tabShowProgress, tabFinished}},
        {"Import Custom Database", true,
         {tabSelectMode, tabImportCustom, tabSelectFields, tabSelectIndices, tabAssociateFields, tabAssociateModes,
          tabShowProgress, tabFinished}},
        {"Import ILGRadio Database", true, {tabSelectMode, tabImportILG, tabShowProgress, tabFinished}},
        {"Import DA3 Data File", true, {tabSelectMode, tabImportDA3, tabShowProgress, tabFinished}},
        {"Import Fineware SW Update", true, {tabSelectMode, tabImportFineware, tabShowProgress, tabFinished}},
        {"Create Custom Log", true,
         {tabSelectMode, tabCreate, tabSelectFields, tabSelectIndices, tabShowProgress, tabFinished}},
        {"Import WHAMLog", true, {tabSelectMode, tabImportWhamlog, tabShowProgress, tabFinished}},
    }};
    return rows;
}

// The route must be one of the kModeCount enum values, since its integer value indexes the table
// directly.
const TRouteRow& rowOf(TDsiRoute route)
{
    return modeTable()[std::size_t(route)];
}

} // namespace

QString ModeText(TDsiRoute route)
{
    return QString::fromLatin1(rowOf(route).text);
}

bool RouteAvailable(TDsiRoute route)
{
    return rowOf(route).available;
}

const std::vector<TDsiPage>& RoutePages(TDsiRoute route)
{
    return rowOf(route).pages;
}

// Returns the page that follows the first occurrence of `page`. The loop stops one short of the
// end, so the last page gives -1. For example, CreateStandard at tabCreate gives tabShowProgress,
// and at tabFinished it gives -1.
int NextPage(TDsiRoute route, TDsiPage page)
{
    const std::vector<TDsiPage>& pages = RoutePages(route);
    for (std::size_t i = 0; i + 1 < pages.size(); ++i)
        if (pages[i] == page)
            return pages[i + 1];
    return -1;
}

// These three routes build a table from a definition on the progress page; every other route goes
// through the import path instead.
bool CreatesTable(TDsiRoute route)
{
    return route == TDsiRoute::CreateStandard || route == TDsiRoute::CreateCustom || route == TDsiRoute::CreateLog;
}

// The switch covers every TDsiPage value. The empty string at the end is reached only by an int
// that names no page.
QString PageTitle(TDsiPage page, TDsiRoute route, const QString& target)
{
    switch (page) {
    case tabSelectMode:
        return QStringLiteral("Welcome to the KIVO 4 Data Support Interface Wizard");
    case tabImportCustom:
    case tabImportILG:
    case tabImportDA3:
    case tabImportFineware:
    case tabImportWhamlog:
        return QStringLiteral("Select Files");
    case tabCreate:
        return route == TDsiRoute::CreateLog ? QStringLiteral("Create Custom Log")
                                             : QStringLiteral("Select a Name and Working Folder for the New Data");
    case tabSelectFields:
        return route == TDsiRoute::CreateLog ? QStringLiteral("Select or Confirm Fields for the Log")
                                             : QStringLiteral("Select or Confirm Fields for the Database");
    case tabSelectIndices:
        return QStringLiteral("Review or Modify Indices for Fields");
    case tabAssociateFields:
        return QStringLiteral("Associate Data Fields with Standard Fields");
    case tabAssociateModes:
        return QStringLiteral("Associate/Create Database Modes with Generic KIVO Modes");
    case tabShowProgress:
        return QStringLiteral("The Database is being created.  Please wait.");
    case tabFinished:
        // The finished page leads with the path of the database just made, shown in the platform's
        // separators.
        return QDir::toNativeSeparators(target) +
               QStringLiteral("\nCreation Successful.  Press Finish to Close the Wizard");
    }
    return QString();
}

// Worked example: text "sub/log" with defaultFolder "/home/u/Docs" becomes "/home/u/Docs/sub/log".
// That splits into Folder "/home/u/Docs/sub/" and FileName "log.db". A name that already has a
// suffix, such as "a.txt", keeps it.
TTargetPath SplitTargetPath(const QString& text, const QString& defaultFolder)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QString path = QDir::fromNativeSeparators(trimmed);
    // A relative entry is placed under defaultFolder. If that folder is empty, the path stays
    // relative and absolutePath resolves it against the current directory.
    if (QFileInfo(path).isRelative()) {
        QString folder = QDir::fromNativeSeparators(defaultFolder);
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        path = folder + path;
    }
    const QFileInfo info(path);
    QString name = info.fileName();
    // A name typed without an extension is a database of the suite all the same.
    if (info.suffix().isEmpty())
        name += QStringLiteral(".db");
    // cleanPath folds "." and ".." parts. The trailing '/' added after it lets path() simply join
    // Folder and FileName.
    QString folder = QDir::cleanPath(info.absolutePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return {folder, name};
}

} // namespace kivo::dsi
