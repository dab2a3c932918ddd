#pragma once

// The database window's "Make Scan List" (acCreateScanList in its Data menu): the dialog
// TfrmMakeScanList (database/scanlist) on the window, and on OK the rows the window shows, in
// its order and through its filters, written as a scan list (database/scan/make_scan_list.h),
// once, at the end. The file becomes "Most Recent Profile" for the scan window; nothing opens
// there. The window's current row stays where it is.

#include "database/scan/make_scan_list.h"

#include <QObject>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class TDBChild;

namespace kivo::database {

class TDBScanListCommand : public QObject {
    Q_OBJECT
public:
    // Adds "Make Scan List" to `dataMenu`; the command belongs to `window`.
    TDBScanListCommand(TDBChild& window, QMenu* dataMenu);

    QAction* action() const { return action_; }
    // Opens the dialog (window-modal, not waited for); its OK runs MakeScanList.
    void acCreateScanListExecute();
    // Writes the rows the window shows as the scan list `request` asks for. The error of a
    // file that cannot be written or a table that cannot be read is shown; nothing then.
    std::optional<kivo::scan::TMakeScanListResult> MakeScanList(const kivo::scan::TMakeScanListRequest& request);

    // How an error is shown (the suite's error report unless replaced).
    using ShowError = std::function<void(const QString& text)>;
    void setShowError(ShowError show) { showError_ = std::move(show); }

signals:
    // A scan list was written.
    void scanListMade(const QString& fileName, const kivo::scan::TMakeScanListResult& result);

private:
    TDBChild& window_;
    QAction* action_ = nullptr;
    ShowError showError_;
};

} // namespace kivo::database
