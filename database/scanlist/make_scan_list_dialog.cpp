/*
 * Builds the "Make Scan List from Data" form and turns what it holds into a scan list request. The
 * file edit starts at kDefaultFileName in the user folder. fileName() resolves the typed text
 * against that folder, and both the browse button and accept go through it. accept stores a
 * request only when fileName() gives a path, so request() stays empty after Cancel or a blank
 * name.
 */
#include "database/scanlist/make_scan_list_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("Save Scanlist As");
const QString kFilter = QStringLiteral("Scanlists (*.K61)");
const QString kSuffix = QStringLiteral("K61");
} // namespace

TfrmMakeScanList::TfrmMakeScanList(const QString& userFolder, QWidget* parent)
    : QDialog(parent)
    , userFolder_(userFolder)
{
    setObjectName(QStringLiteral("frmMakeScanList"));
    setWindowTitle(tr("Make Scan List from Data"));

    auto* form = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    // The edit starts as a full path, so fileName() reads it back unchanged.
    edFileName_ = new QLineEdit(QDir(userFolder_).filePath(kDefaultFileName), this);
    edFileName_->setObjectName(QStringLiteral("edFileName"));
    edFileName_->setMinimumWidth(edFileName_->fontMetrics().averageCharWidth() * 48);
    fileRow->addWidget(edFileName_);
    btnBrowse_ = new QToolButton(this);
    btnBrowse_->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse_->setText(QStringLiteral("..."));
    btnBrowse_->setToolTip(kTitle);
    connect(btnBrowse_, &QToolButton::clicked, this, [this] { btnBrowseClick(); });
    fileRow->addWidget(btnBrowse_);
    form->addRow(tr("Scanlist File Name"), fileRow);

    edDescription_ = new QLineEdit(this);
    edDescription_->setObjectName(QStringLiteral("edDescription"));
    // Typing stops at kScanListDescriptionChars; the dialog test expects that limit to be 32
    // characters.
    edDescription_->setMaxLength(kivo::scan::kScanListDescriptionChars);
    form->addRow(tr("Description"), edDescription_);

    ckRemoveDuplicates_ = new QCheckBox(tr("Remove Duplicate Frequencies"), this);
    ckRemoveDuplicates_->setObjectName(QStringLiteral("ckRemoveDuplicates"));
    ckRemoveDuplicates_->setChecked(true);
    form->addRow(ckRemoveDuplicates_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmMakeScanList::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmMakeScanList::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QString TfrmMakeScanList::fileName() const
{
    const QString text = edFileName_->text().trimmed();
    if (text.isEmpty())
        return {};
    QFileInfo info(QDir(userFolder_), text);
    // A relative name is placed inside userFolder_, and an absolute one is kept: "Lists/Night"
    // becomes Lists/Night.K61 in that folder. Only a name with no suffix gets .K61, so
    // "Evening.k61" keeps its lowercase extension.
    QString path = QDir::cleanPath(info.absoluteFilePath());
    if (info.suffix().isEmpty())
        path += u'.' + kSuffix;
    return path;
}

void TfrmMakeScanList::btnBrowseClick()
{
    // An empty edit starts the save dialog in the user folder rather than at a file.
    const QString start = fileName().isEmpty() ? userFolder_ : fileName();
    QString chosen;
    // A chooser set through setChooser answers in place of the modal file dialog.
    if (chooser_) {
        chosen = chooser_(kTitle, start);
    } else {
        QFileDialog dialog(this, kTitle, start, kFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(kSuffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    // An empty answer counts as cancelled and leaves the edit as it was.
    if (!chosen.isEmpty())
        edFileName_->setText(chosen);
}

void TfrmMakeScanList::accept()
{
    const QString file = fileName();
    if (file.isEmpty()) {
        // No file, no list: as if cancelled.
        request_.reset();
        QDialog::reject();
        return;
    }
    request_ = kivo::scan::TMakeScanListRequest{file, edDescription_->text(), ckRemoveDuplicates_->isChecked()};
    QDialog::accept();
}

#include "moc_make_scan_list_dialog.cpp"
