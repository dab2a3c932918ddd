#pragma once

// TfrmPickList: the dialog of the Lookup command. One drop-down list of a pick list's values,
// sorted, that opens as soon as it has the focus and finds a value as its first letters are
// typed; "Okay" takes the value shown, "Cancel" none.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QPushButton;

class TfrmPickList : public QDialog {
    Q_OBJECT
public:
    // `values` in the order they are to be offered; the first is shown.
    TfrmPickList(const QString& caption, const QStringList& values, QWidget* parent = nullptr);

    QString value() const;
    QComboBox* comboBox() const { return combo_; }
    QPushButton* okayButton() const { return okay_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Shows the dialog; the value confirmed with "Okay", or nothing.
    static std::optional<QString> choose(const QString& caption, const QStringList& values, QWidget* parent);

private:
    QComboBox* combo_ = nullptr;
    QPushButton* okay_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
