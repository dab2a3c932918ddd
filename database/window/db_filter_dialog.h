#pragma once

// TfrmDBFilter: the "Filter" dialog of a database window. A drop-down box per pick list (an
// empty first entry, then the list's values), the start and stop dates when the table has a
// Date field, a frequency range in kHz, and the start and stop hours when the table has those
// fields; each limit counts only while its tick box is ticked. The text it gives is the filter
// text of db_filter_build.h; it is filled again from the window's current text.

#include "database/definition/db_filter_build.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QSpinBox;

class TfrmDBFilter : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDBFilter(const kivo::database::TFilterDialogSetup& setup, QWidget* parent = nullptr);

    // Fills the controls from a filter text (values that do not read are skipped).
    void LoadFilterText(const QString& text);
    kivo::database::TFilterChoices choices() const;
    void setChoices(const kivo::database::TFilterChoices& choices);
    // The text of the controls' choices.
    QString FilterText() const;

    // "Apply": the limit message when the frequencies do not make a range (the dialog stays),
    // else closes with Apply.
    void applyClick();
    // Shows the dialog and gives how it was closed.
    kivo::database::TFilterDialogResult run();
    kivo::database::TFilterDialogResult result() const { return result_; }

    // How the limit message is shown (a message box unless replaced).
    void setShowError(std::function<void(const QString&)> show) { showError_ = std::move(show); }

    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* clearButton() const { return clear_; }

private:
    struct Limit {
        QCheckBox* tick = nullptr;
        QSpinBox* value = nullptr;
    };
    Limit addLimit(class QGridLayout* grid, const QString& caption, int low, int high, int step, int start);

    kivo::database::TFilterDialogSetup setup_;
    QList<QComboBox*> picks_;
    QCheckBox* dateStartTick_ = nullptr;
    QDateEdit* dateStart_ = nullptr;
    QCheckBox* dateStopTick_ = nullptr;
    QDateEdit* dateStop_ = nullptr;
    Limit freqLow_, freqHigh_, startHour_, stopHour_;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* clear_ = nullptr;
    kivo::database::TFilterDialogResult result_ = kivo::database::TFilterDialogResult::Cancel;
    std::function<void(const QString&)> showError_;
};
