#pragma once

// The document windows' side of the main window: the area they open in and the recent
// databases.

#include <functional>

class QMdiArea;
class TMDIChild;

namespace kivo::shell {

struct TDatabaseEntryRec;
class TRecentDatabasesMenu;

class TDocumentWindows {
public:
    virtual QMdiArea* mdiArea() const = 0;
    virtual void AddRecentDatabase(const TDatabaseEntryRec& entry) = 0;
    virtual void RemoveRecentDatabase(const QString& path) = 0;
    virtual TRecentDatabasesMenu* reopenMenu() const = 0;
    // Opens a database in a new document window (null when it cannot be opened).
    using OpenDatabaseWindow = std::function<TMDIChild*(const TDatabaseEntryRec&)>;
    virtual void setOpenDatabaseWindow(OpenDatabaseWindow open) = 0;

protected:
    ~TDocumentWindows() = default;
};

} // namespace kivo::shell
