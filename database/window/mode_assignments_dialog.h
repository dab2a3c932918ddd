#pragma once

// TfrmEditModes ("Edit Mode Assignments"): the user picks one of the database's mode names and
// assigns it a generic mode. The dialog works on its own copy of the whole definition; the
// window takes the copy back on OK and rewrites the ".K00" file.

#include "database/definition/db_definition.h"

#include <QDialog>

#include <vector>

class QComboBox;

namespace kivo::database {

// The generic modes in code order ("None" is 0, "WFM" is kMaxModeCode).
QStringList GenericModeNames();

class TfrmEditModes : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditModes(QWidget* parent = nullptr);

    // Takes a copy of `definition` and lists its non-empty mode names, in entry order. False
    // when there is none (the caller shows "There are no modes to edit" and the dialog is not
    // shown).
    bool LoadDefinition(const TDBDefinition& definition);
    // The copy with the assignments made.
    void SaveDefinition(TDBDefinition& definition) const;

    QComboBox* cbModes() const { return cbModes_; }
    QComboBox* cbGenModes() const { return cbGenModes_; }

private:
    void cbModesClick();
    void cbGenModesClick();

    TDBDefinition definition_;
    std::vector<int> entries_; // the mode entry of each listed name
    QComboBox* cbModes_ = nullptr;
    QComboBox* cbGenModes_ = nullptr;
    bool loading_ = false;
};

} // namespace kivo::database
