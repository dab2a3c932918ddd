#pragma once

// TfrmKnetDesk: the companion's small frameless overlay on the desktop with two centred lines,
// the UTC time above the propagation summary. A press anywhere in it starts dragging it
// (the window system moves it, so it works under Wayland too, where a client cannot place its
// own windows).

#include <QWidget>

class QLabel;

namespace kivo::net {

class TfrmKnetDesk : public QWidget {
    Q_OBJECT
public:
    explicit TfrmKnetDesk(QWidget* parent = nullptr);

    void SetDeskTime(const QString& text);
    void SetDeskLine(const QString& text);
    QString DeskTime() const;
    QString DeskLine() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    // The size of the time label that holds any time of `form` (a time with its digits 0).
    QSize timeRoom(const QString& form) const;

    QLabel* lblTime_ = nullptr;
    QLabel* lblProp_ = nullptr;
    QString timeForm_; // the form of the time shown, measured for its room
};

} // namespace kivo::net
