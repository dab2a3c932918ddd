#pragma once

// The base of the document windows that live inside the main window (database windows and
// memory-channel windows). The window frees itself when it is closed.

#include "shell/config/k4_mainconfig.h"

#include <QMdiSubWindow>
#include <QWidget>

class QMdiArea;

class TMDIChild : public QWidget {
    Q_OBJECT
public:
    explicit TMDIChild(QWidget* parent = nullptr);
    ~TMDIChild() override;

    // Puts the window into `area` (inside its own sub-window frame) and shows it at once, at the
    // size the window was given before, when it was given one.
    QMdiSubWindow* showIn(QMdiArea* area);
    // The frame of the window inside the main window, or null before showIn().
    QMdiSubWindow* subWindow() const;

    // Asked before the main window closes: a window saves what it must and says whether the
    // program may end. The windows still exist while the main window saves its state.
    virtual bool CloseQuery() { return true; }

    // A database window fills `entry` with its table's path and returns true; other document
    // windows keep no entry in the reopen list.
    virtual bool FillDatabaseEntry(kivo::shell::TDatabaseEntryRec& entry) const
    {
        Q_UNUSED(entry);
        return false;
    }
};
