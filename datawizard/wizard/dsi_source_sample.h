#pragma once

// The custom import's view of its source on the field page: a grid of the source's first rows,
// what did not fit into the definition, and the ignore rule ("Ignore Rows with" a text "in Field
// named: " a source field).

#include "datawizard/imports/custom_import.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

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

private:
    void ckIgnoreRowsClick();

    QTableWidget* grdSample_;
    QLabel* lblNotes_;
    QCheckBox* ckIgnoreRows_;
    QLineEdit* edIgnoreText_;
    QLabel* lblIgnoreField_;
    QComboBox* cbIgnoreField_;
};

} // namespace kivo::dsi
