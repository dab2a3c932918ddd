#pragma once

// The wizard's pages and the route of pages that each of its modes follows, with the page
// titles and the checks that let the user go on; no widgets. The page numbers are the wizard's
// page ids.

#include <QString>

#include <vector>

namespace kivo::dsi {

enum TDsiPage : int {
    tabSelectMode = 0,
    tabImportCustom = 1,
    tabImportILG = 2,
    tabImportDA3 = 3,
    tabCreate = 4,
    tabSelectFields = 5,
    tabSelectIndices = 6,
    tabAssociateFields = 7,
    tabAssociateModes = 8,
    tabShowProgress = 9,
    tabFinished = 10,
    tabImportFineware = 11,
    tabImportWhamlog = 12,
};

// The modes in the order of the mode page's radio group; each names its route.
enum class TDsiRoute : int {
    CreateStandard = 0,
    CreateCustom = 1,
    ImportCustom = 2,
    ImportILG = 3,
    ImportDA3 = 4,
    ImportFineware = 5,
    CreateLog = 6,
    ImportWhamlog = 7,
};
constexpr int kModeCount = 8;

// The radio text of a mode ("Create Default (Basic) Database" ...).
QString ModeText(TDsiRoute route);
// Whether this build can follow the route (the imports cannot yet).
bool RouteAvailable(TDsiRoute route);
// The pages of a route from the mode page on.
const std::vector<TDsiPage>& RoutePages(TDsiRoute route);
// The page after `page` on `route`; -1 after the last page (Next becomes Finish), and -1 for a
// page that is not on the route.
int NextPage(TDsiRoute route, TDsiPage page);
// Whether `route` ends in a new database made from a definition (not an import).
bool CreatesTable(TDsiRoute route);

// The title shown above `page` on `route`; `target` is the new database's path (last page).
QString PageTitle(TDsiPage page, TDsiRoute route, const QString& target);

// The new database's file name as the user typed or chose it, split into the folder (with a
// trailing '/') and the file name; a bare name lies in `defaultFolder`. An empty text gives
// two empty texts.
struct TTargetPath {
    QString Folder;
    QString FileName;
    QString path() const { return Folder + FileName; }
};
TTargetPath SplitTargetPath(const QString& text, const QString& defaultFolder);

} // namespace kivo::dsi
