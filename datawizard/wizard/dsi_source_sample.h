#pragma once

// The custom import's view of its source on the field page: a grid of the source's first rows,
// what did not fit into the definition, and the ignore rule ("Ignore Rows with" a text "in Field
// named: " a source field).

#include "datawizard/imports/custom_import.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;

namespace kivo::dsi {

class TSourceSamplePanel : public QWidget {
    Q_OBJECT
public:
    // Rows of the source the grid shows.
    static constexpr int kSampleRows = 100;

    explicit TSourceSamplePanel(QWidget* parent = nullptr);

    // Shows the first rows of `source` (read from its first row; the source is rewound after),
    // the notes of the definition made from it, and its fields in the ignore rule's choice.
    void load(ForeignTable& source, const TSourceDefinition& made);
    TIgnoreRule ignoreRule() const;

    // The sampled rows as the grid shows them: their count, and the text of `field` in row `row`
    // (nothing when the source has no field of that name).
    int sampleRowCount() const;
    std::optional<QString> sampleText(int row, const QString& field) const;

private:
    void ckIgnoreRowsClick();

    QTableWidget* grdSample_;
    QLabel* lblNotes_;
    QCheckBox* ckIgnoreRows_;
    QLineEdit* edIgnoreText_;
    QLabel* lblIgnoreField_;
    QComboBox* cbIgnoreField_;
};

// The role page's one-field view of the sample: the value of the field a role is given, on one
// sampled row at a time, with First, Prior, Next and Last. Hidden while the sample has no field
// of that name.
class TSampleFieldView : public QWidget {
    Q_OBJECT
public:
    explicit TSampleFieldView(const TSourceSamplePanel& sample, QWidget* parent = nullptr);

    // Shows `field` on the current row ("" or a name the sample lacks: hidden).
    void showField(const QString& field);
    // Back to the first row (a new sample was loaded).
    void reset();
    int row() const { return row_; }
    QString text() const;

private:
    void moveTo(int row);

    const TSourceSamplePanel& sample_;
    QString field_;
    int row_ = 0;
    QLabel* lblSampleField_;
    QLineEdit* edSampleValue_;
    QToolButton* btnFirst_;
    QToolButton* btnPrior_;
    QToolButton* btnNext_;
    QToolButton* btnLast_;
};

} // namespace kivo::dsi
