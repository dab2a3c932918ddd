#pragma once

// TRxProp, "Receiver Properties": the receiver's property controls (kivo_rxprop_table.h) in a
// grid of name and value, edited in place, sent to the driver on OK; Cancel sends nothing.
// ThvDTPicker: the date and time editor of that grid for date-time properties.
//
// Selecting a value cell puts the editor of the control's kind over it and gives it the focus:
// a spin box for a range (Min..Max in steps of Step), a drop-down list for an item label
// (items Min..Max), the date-time picker for a date-time. The item value kinds show an empty
// value and have no editor. Enter or Tab leaves the editor for the grid, F2 or Space opens it
// again; Esc cancels the dialog.

#include "shell/radio/kivo_rxprop_table.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimeEdit;

namespace kivo::radio {

// A packed date-time value (kivo_rxprop_datetime.h) as a date and a time picker: a value whose
// date lies before 2000 is a time of day and shows only the time picker. The earliest date the
// date picker offers is 1 January 2000.
class ThvDTPicker : public QWidget {
    Q_OBJECT
public:
    explicit ThvDTPicker(QWidget* parent = nullptr);

    std::int32_t Value() const { return value_; }
    void SetValue(std::int32_t value);
    // What the grid shows for the value: "hh:nn", or the short date, two blanks and "hh:nn".
    QString Text() const { return text_; }

    QDateEdit* datePicker() const { return date_; }
    QTimeEdit* timePicker() const { return time_; }

signals:
    // The user changed the date or the time.
    void OnChange();

private:
    void dateEdited();
    void timeEdited();
    void takeValue(std::int32_t value);

    QDateEdit* date_ = nullptr;
    QTimeEdit* time_ = nullptr;
    std::int32_t value_ = 0;
    QString text_;
    bool setting_ = false;
};

// What the dialog needs of its radio window.
struct TRxPropOwner {
    std::function<void(TPropertiesTable& table)> GetPropertiesTable;
    std::function<void(const TPropertiesTable& table)> ApplyPropertiesTable;
};

class TRxProp : public QDialog {
    Q_OBJECT
public:
    TRxProp(QWidget* parent, TRxPropOwner owner);
    ~TRxProp() override;

    // The table as the user has edited it so far (flag -1: changed).
    const TPropertiesTable& table() const { return *table_; }
    const std::vector<TRxPropRow>& rows() const { return rows_; }
    QTableWidget* grid() const { return grid_; }
    // The editor shown now; null when none is.
    QWidget* activeEditor() const;

    // Shows the editor of the row's kind over a value cell (column 1).
    void gridSelectCell(int row, int column);
    // OK: the changes to the radio window, then close.
    void btnCloseClick();
    // Apply: the changes to the radio window, the dialog stays (the button is hidden).
    void btnApplyClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void editorChanged();
    void editorExit();
    void focusMoved(QWidget* now);
    bool editing() const;
    drivers::TControlBlock& block(int row);

    TRxPropOwner owner_;
    std::unique_ptr<TPropertiesTable> table_;
    std::vector<TRxPropRow> rows_;
    QTableWidget* grid_ = nullptr;
    QComboBox* listBox_ = nullptr;
    QSpinBox* spinEdit_ = nullptr;
    ThvDTPicker* picker_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QPushButton* btnApply_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    int editRow_ = -1;
};

} // namespace kivo::radio
