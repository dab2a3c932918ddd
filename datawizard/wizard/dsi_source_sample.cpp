#include "datawizard/wizard/dsi_source_sample.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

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
    ckIgnoreRowsClick();
}

void TSourceSamplePanel::ckIgnoreRowsClick()
{
    const bool on = ckIgnoreRows_->isChecked();
    edIgnoreText_->setEnabled(on);
    lblIgnoreField_->setEnabled(on);
    cbIgnoreField_->setEnabled(on);
}

void TSourceSamplePanel::load(ForeignTable& source, const TSourceDefinition& made)
{
    const QList<ForeignField> fields = source.fields();
    grdSample_->clear();
    grdSample_->setColumnCount(int(fields.size()));
    QStringList headers;
    for (const ForeignField& field : fields)
        headers << field.name;
    grdSample_->setHorizontalHeaderLabels(headers);
    grdSample_->setRowCount(0);
    source.rewind();
    QVariantList row;
    for (int r = 0; r < kSampleRows && source.readRow(&row); ++r) {
        grdSample_->insertRow(r);
        for (int c = 0; c < row.size() && c < fields.size(); ++c)
            grdSample_->setItem(r, c, new QTableWidgetItem(SourceValueText(row[c])));
    }
    source.rewind();
    grdSample_->resizeColumnsToContents();

    lblNotes_->setText(made.notes.join(u'\n'));
    lblNotes_->setVisible(!made.notes.isEmpty());
    cbIgnoreField_->clear();
    cbIgnoreField_->addItems(made.ignoreFields);
}

TIgnoreRule TSourceSamplePanel::ignoreRule() const
{
    return {ckIgnoreRows_->isChecked(), edIgnoreText_->text(), cbIgnoreField_->currentText()};
}

} // namespace kivo::dsi
