#include "database/window/db_scan_list_command.h"

#include "database/scanlist/make_scan_list_dialog.h"
#include "database/window/db_child.h"
#include "platform/app/user_folder.h"
#include "platform/rtl/kivo_exceptions.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>

namespace kivo::database {

TDBScanListCommand::TDBScanListCommand(TDBChild& window, QMenu* dataMenu)
    : QObject(&window)
    , window_(window)
{
    setObjectName(QStringLiteral("scanListCommand"));
    action_ = dataMenu->addAction(tr("Make Scan List"));
    action_->setObjectName(QStringLiteral("acCreateScanList"));
    connect(action_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acCreateScanListExecute"), TErrorReport::Show, [this] { acCreateScanListExecute(); });
    });
}

void TDBScanListCommand::acCreateScanListExecute()
{
    // The list goes to the user folder unless the user chooses another: it is there to start in.
    const QString folder = QDir::cleanPath(kivo::userFolder());
    kivo::makePrivateFolder(folder);
    auto* dialog = new TfrmMakeScanList(folder, &window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        if (const auto request = dialog->request())
            MakeScanList(*request);
    });
    dialog->open();
}

std::optional<scan::TMakeScanListResult> TDBScanListCommand::MakeScanList(const scan::TMakeScanListRequest& request)
{
    kdb::Table& table = window_.table();
    QStringList fieldNames;
    for (const kdb::FieldDef& def : table.fieldDefs())
        fieldNames << def.name;
    const scan::TScanListLayout layout
        = scan::TScanListLayout::of(window_.definition(), fieldNames, {&kivo::FreqToHz, &kivo::ModeCodeOf});

    // The rows are read in one go: the window takes no input meanwhile, and no timer of the
    // window (a background scan's end re-applying the filter) can change them half-way.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<scan::TMakeScanListResult> result;
    QString error;
    try {
        result = scan::MakeScanList(table, layout, request);
        SetMostRecentProfile(request.fileName);
    } catch (const std::exception& e) {
        error = describeError(e).message;
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        if (showError_)
            showError_(error);
        else
            ReportCaughtError(InOutError(error), QStringLiteral("acCreateScanListExecute"), TErrorReport::Show);
        return std::nullopt;
    }
    emit scanListMade(request.fileName, *result);
    return result;
}

} // namespace kivo::database

#include "moc_db_scan_list_command.cpp"
