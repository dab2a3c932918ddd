#pragma once

// A drop-down list whose items carry check boxes: a click on an item in the open list toggles
// its check and leaves the list open, so several items are checked in one visit; the closed
// box shows the checked items separated by commas.

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;

namespace kivo::propagation {

class TCheckedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TCheckedComboBox(QWidget* parent = nullptr);

    void addCheckItem(const QString& text, bool checked);
    void clearItems();
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);
    QStringList checkedTexts() const;
    // What the closed box shows.
    QString displayText() const;

signals:
    // An item's check changed (by the user or by setChecked).
    void checkChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QStandardItemModel* model_;
};

} // namespace kivo::propagation
