/*
 * Shows a custom import's source in two views. TSourceSamplePanel fills a read-only grid with up
 * to kSampleRows rows, lists the definition's notes, and offers the ignore rule built from a
 * checkbox, a text and a field choice. TSampleFieldView reads back one cell at a time from that
 * panel's grid, by column header and row, and steps through the sample with First, Prior, Next and
 * Last. The view holds a reference to the panel, so the panel must outlive it and be loaded before
 * its values mean anything.
 */
#include "datawizard/wizard/dsi_source_sample.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo::dsi {

TSourceSamplePanel::TSourceSamplePanel(QWidget* parent)
    : QWidget(parent)
    , grdSample_(new QTableWidget(this))
    , lblNotes_(new QLabel(this))
    , ckIgnoreRows_(new QCheckBox(tr("Ignore Rows with"), this))
    , edIgnoreText_(new QLineEdit(this))
    , lblIgnoreField_(new QLabel(tr("in Field named: "), this))
    , cbIgnoreField_(new QComboBox(this))
{
    setObjectName(QStringLiteral("pnlSource"));
    grdSample_->setObjectName(QStringLiteral("grdSample"));
    grdSample_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each row is made four pixels taller than one line of the grid's font.
    grdSample_->verticalHeader()->setDefaultSectionSize(grdSample_->fontMetrics().height() + 4);
    lblNotes_->setObjectName(QStringLiteral("lblSourceNotes"));
    lblNotes_->setWordWrap(true);
    lblNotes_->hide();
    ckIgnoreRows_->setObjectName(QStringLiteral("ckIgnoreRows"));
    edIgnoreText_->setObjectName(QStringLiteral("edIgnoreText"));
    lblIgnoreField_->setObjectName(QStringLiteral("lblIgnoreField"));
    cbIgnoreField_->setObjectName(QStringLiteral("cbIgnoreField"));

    auto* rule = new QHBoxLayout;
    rule->addWidget(ckIgnoreRows_);
    rule->addWidget(edIgnoreText_, 1);
    rule->addWidget(lblIgnoreField_);
    rule->addWidget(cbIgnoreField_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grdSample_, 1);
    layout->addWidget(lblNotes_);
    layout->addLayout(rule);

    connect(ckIgnoreRows_, &QCheckBox::toggled, this, &TSourceSamplePanel::ckIgnoreRowsClick);
    // Called once by hand so that the rule's edits start disabled, matching the unchecked box.
    ckIgnoreRowsClick();
}

void TSourceSamplePanel::ckIgnoreRowsClick()
{
    const bool on = ckIgnoreRows_->isChecked();
    edIgnoreText_->setEnabled(on);
    lblIgnoreField_->setEnabled(on);
    cbIgnoreField_->setEnabled(on);
}

// The source is rewound before reading so the sample always starts at the first row, and rewound
// again after so later readers also start there.
void TSourceSamplePanel::load(ForeignTable& source, const TSourceDefinition& made)
{
    const QList<ForeignField> fields = source.fields();
    // clear() removes the cells and the header labels, so a second load never keeps columns from
    // an earlier source.
    grdSample_->clear();
    grdSample_->setColumnCount(int(fields.size()));
    QStringList headers;
    for (const ForeignField& field : fields)
        headers << field.name;
    grdSample_->setHorizontalHeaderLabels(headers);
    grdSample_->setRowCount(0);
    source.rewind();
    QVariantList row;
    // The loop stops at kSampleRows or at the first failed read. A short source of 3 rows gives 3
    // grid rows.
    for (int r = 0; r < kSampleRows && source.readRow(&row); ++r) {
        grdSample_->insertRow(r);
        // Cells beyond either the row's length or the field count are left empty, so a ragged row
        // cannot grow the grid.
        for (int c = 0; c < row.size() && c < fields.size(); ++c)
            grdSample_->setItem(r, c, new QTableWidgetItem(SourceValueText(row[c])));
    }
    source.rewind();
    grdSample_->resizeColumnsToContents();

    lblNotes_->setText(made.notes.join(u'\n'));
    // The notes label is shown only when the definition produced at least one note.
    lblNotes_->setVisible(!made.notes.isEmpty());
    cbIgnoreField_->clear();
    // The combo is refilled on every load. Its previous choice is lost.
    cbIgnoreField_->addItems(made.ignoreFields);
}

TIgnoreRule TSourceSamplePanel::ignoreRule() const
{
    return {ckIgnoreRows_->isChecked(), edIgnoreText_->text(), cbIgnoreField_->currentText()};
}

int TSourceSamplePanel::sampleRowCount() const
{
    return grdSample_->rowCount();
}

// Matches the header without regard to case and uses the first column that matches. A matching
// column with no cell gives an empty text; only a missing column gives nullopt.
std::optional<QString> TSourceSamplePanel::sampleText(int row, const QString& field) const
{
    for (int c = 0; c < grdSample_->columnCount(); ++c) {
        const QTableWidgetItem* header = grdSample_->horizontalHeaderItem(c);
        if (!header || header->text().compare(field, Qt::CaseInsensitive) != 0)
            continue;
        const QTableWidgetItem* item = grdSample_->item(row, c);
        return item ? item->text() : QString();
    }
    return std::nullopt;
}

TSampleFieldView::TSampleFieldView(const TSourceSamplePanel& sample, QWidget* parent)
    : QWidget(parent)
    , sample_(sample)
    , lblSampleField_(new QLabel(this))
    , edSampleValue_(new QLineEdit(this))
    , btnFirst_(new QToolButton(this))
    , btnPrior_(new QToolButton(this))
    , btnNext_(new QToolButton(this))
    , btnLast_(new QToolButton(this))
{
    setObjectName(QStringLiteral("pnlSampleField"));
    lblSampleField_->setObjectName(QStringLiteral("lblSampleField"));
    edSampleValue_->setObjectName(QStringLiteral("edSampleValue"));
    edSampleValue_->setReadOnly(true);
    auto* buttons = new QHBoxLayout;
    const struct {
        QToolButton* button;
        const char* name;
        QString caption;
    } moves[]{{btnFirst_, "btnSampleFirst", tr("First")},
              {btnPrior_, "btnSamplePrior", tr("Prior")},
              {btnNext_, "btnSampleNext", tr("Next")},
              {btnLast_, "btnSampleLast", tr("Last")}};
    for (const auto& m : moves) {
        m.button->setObjectName(QLatin1String(m.name));
        m.button->setText(m.caption);
        buttons->addWidget(m.button);
    }
    buttons->addStretch();
    // Prior and Next pass positions that may fall outside the sample; moveTo clamps them.
    connect(btnFirst_, &QToolButton::clicked, this, [this] { moveTo(0); });
    connect(btnPrior_, &QToolButton::clicked, this, [this] { moveTo(row_ - 1); });
    connect(btnNext_, &QToolButton::clicked, this, [this] { moveTo(row_ + 1); });
    connect(btnLast_, &QToolButton::clicked, this, [this] { moveTo(sample_.sampleRowCount() - 1); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblSampleField_);
    layout->addWidget(edSampleValue_);
    layout->addLayout(buttons);
    // Hidden until moveTo finds a value to show.
    hide();
}

void TSampleFieldView::showField(const QString& field)
{
    field_ = field;
    // Keeps the current row, so switching roles compares fields on the same record.
    moveTo(row_);
}

void TSampleFieldView::reset()
{
    row_ = 0;
    moveTo(0);
}

QString TSampleFieldView::text() const
{
    return edSampleValue_->text();
}

void TSampleFieldView::moveTo(int row)
{
    const int rows = sample_.sampleRowCount();
    // With 100 rows, a request for 100 becomes 99 and a request for -1 becomes 0. With no rows the
    // clamp range is 0 to 0.
    row_ = std::clamp(row, 0, std::max(0, rows - 1));
    const std::optional<QString> value =
        field_.isEmpty() || rows == 0 ? std::nullopt : sample_.sampleText(row_, field_);
    // The view hides itself when no field is set, when the sample is empty, or when no column
    // carries the field's name.
    setVisible(value.has_value());
    if (!value)
        return;
    // The row is shown counting from one: internal row 2 of 100 reads "row 3 of 100".
    lblSampleField_->setText(tr("Sample of %1 (row %2 of %3)").arg(field_).arg(row_ + 1).arg(rows));
    edSampleValue_->setText(*value);
    // First and Prior are off on the first row, and Next and Last are off on the last. A single
    // row disables all four.
    btnFirst_->setEnabled(row_ > 0);
    btnPrior_->setEnabled(row_ > 0);
    btnNext_->setEnabled(row_ < rows - 1);
    btnLast_->setEnabled(row_ < rows - 1);
}

} // namespace kivo::dsi

#include "moc_dsi_source_sample.cpp"
