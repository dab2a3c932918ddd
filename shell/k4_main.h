#pragma once

// The main window of kivo4.

#include <QMainWindow>

class TKIVO4MF : public QMainWindow {
    Q_OBJECT
public:
    explicit TKIVO4MF(QWidget* parent = nullptr);
    ~TKIVO4MF() override;

    // The one main window of the process, or null while there is none.
    static TKIVO4MF* instance();
};
