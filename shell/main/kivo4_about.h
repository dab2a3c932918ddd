#pragma once

// The about box of the main program, which is also its splash window during start-up.

#include <QDialog>
#include <QIcon>
#include <QStringList>

class QLabel;
class QFrame;
class QPlainTextEdit;
class QPushButton;

// What the about box tells about the program and the computer.
struct TAboutFacts {
    QString description;   // the version record's file description
    QString copyright;     // its legal copyright
    QString fileVersion;   // its file version
    QString owner;         // the registered owner of the computer (the user's full name)
    bool dcomEnabled = false;
    bool betaMode = false;
};

// The information lines of the about box.
QStringList AboutLines(const TAboutFacts& facts);
// "KIVO 4", or "KIVO 4 Beta" in beta mode.
QString AboutProgramName(bool betaMode);
// The full name of the user running the program (from the account's GECOS field), else the
// login name.
QString RegisteredOwner();

// The program's icon: its emblem (data/icons/kivo4.svg) drawn beforehand at the sizes windows and
// desktops ask for, so that a start neither loads the vector-image engine nor draws the emblem.
QIcon ProgramIcon();
// The sizes it is drawn at.
QList<int> ProgramIconSizes();

// Gathers the facts and records the system name ("OS") and the remote-radio state
// ("DCOM Available") for the other programs of the suite (a store that cannot keep them is
// logged).
TAboutFacts CollectAboutFacts();

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    enum TDisplayForm { Splash = 0, Dialog = 1 };

    explicit TfrmAbout(int displayForm, QWidget* parent = nullptr);
    TfrmAbout(int displayForm, const TAboutFacts& facts, QWidget* parent = nullptr);

    int displayForm() const { return displayForm_; }

    QFrame* Panel1 = nullptr;
    QLabel* lblProgramName = nullptr;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* mem = nullptr;
    QPushButton* btnAbout = nullptr;

private slots:
    void btnAboutClick();

private:
    void build(const TAboutFacts& facts);
    int displayForm_;
};
