#pragma once

// TfrmMakeScanList ("Make Scan List from Data"): what "Make Scan List" of a database window
// asks before it writes the rows it shows as a scan list: the ".K61" file (a line and a button
// that opens the save dialog "Save Scanlist As" in the user folder), the description (up to 32
// characters) and "Remove Duplicate Frequencies". The file starts as "TempScanList.K61" in the
// user folder; a name without a folder goes there, one without an extension gets ".K61".
// OK without a file name ends the dialog as cancelled.

#include "database/scan/make_scan_list.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QToolButton;

class TfrmMakeScanList : public QDialog {
    Q_OBJECT
public:
    static inline const QString kDefaultFileName = QStringLiteral("TempScanList.K61");

    // `userFolder`: where the file starts and where a bare file name goes.
    explicit TfrmMakeScanList(const QString& userFolder, QWidget* parent = nullptr);

    // What the user chose, once the dialog was accepted; nothing after Cancel or an OK without
    // a file name.
    std::optional<kivo::scan::TMakeScanListRequest> request() const { return request_; }
    // The file the edit names, as it will be written ("" when the edit is empty).
    QString fileName() const;

    // Answers the save dialog in place of the file dialog (tests): the path, "" when cancelled.
    using Chooser = std::function<QString(const QString& title, const QString& start)>;
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

    // ---- handlers
    // The browse button: the save dialog, starting at the edit's file.
    void btnBrowseClick();
    void accept() override;

private:
    QString userFolder_;
    QLineEdit* edFileName_ = nullptr;
    QToolButton* btnBrowse_ = nullptr;
    QLineEdit* edDescription_ = nullptr;
    QCheckBox* ckRemoveDuplicates_ = nullptr;
    std::optional<kivo::scan::TMakeScanListRequest> request_;
    Chooser chooser_;
};
