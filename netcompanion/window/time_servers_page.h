#pragma once

// TTimeServersPage: the companion window's "Time Servers" page. A list of the servers with
// Up, Down, Add, Edit, Delete, Test and Set Time; Test queries the selected server (the first
// when none is selected) and Set Time synchronises the clock from the selected one, both
// through the window's TTimeSync, whose status texts the window shows.
//
// The questions (Add, Edit, Delete) are asked in window-modal dialogs that answer by signal,
// so nothing waits in a nested event loop.

#include <QWidget>

class QAction;
class QListWidget;
class QPushButton;

namespace kivo::net {

class TTimeServerList;
class TTimeSync;

class TTimeServersPage : public QWidget {
    Q_OBJECT
public:
    TTimeServersPage(TTimeServerList& list, TTimeSync& sync, QWidget* parent = nullptr);

    // "Synchronize the PC Clock": synchronises from the selected server; Set Time runs it.
    // The window may put it in its menus too.
    QAction* setTimeAction() const { return acSetTime_; }

    // The page's handlers, also reachable from the window.
    void lboxClick();
    void btnUpClick();
    void btnDownClick();
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnTestClick();
    void btnSetTimeClick();
    void acSetTimeExecute();

private:
    void refresh();
    void updateActions();

    TTimeServerList& list_;
    TTimeSync& sync_;
    QListWidget* lbox_ = nullptr;
    QPushButton* btnUp_ = nullptr;
    QPushButton* btnDown_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnEdit_ = nullptr;
    QPushButton* btnDelete_ = nullptr;
    QPushButton* btnTest_ = nullptr;
    QPushButton* btnSetTime_ = nullptr;
    QAction* acSetTime_ = nullptr;
    bool refreshing_ = false;
};

} // namespace kivo::net
