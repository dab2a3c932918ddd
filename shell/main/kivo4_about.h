#pragma once

// The about box of the main program, which is also its splash window during start-up.

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QStringList>

class QFrame;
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

// The box's information lines: read-only text without border in the panel's colour, drawn as
// a text editor without frame draws it (its document's margin, top-left, wrapped at its width).
// A label, not an editor: the box is the splash of every start, and the editor's document,
// layout and cursor cost more than a few lines need.
class TAboutMemo : public QLabel {
    Q_OBJECT
public:
    // `selectable`: the text can be selected with the mouse and copied.
    TAboutMemo(const QStringList& lines, bool selectable, QWidget* parent);

    QString toPlainText() const { return text(); }
    // As wide as the box makes it: long lines wrap instead of widening the box.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Its height is fixed: the box's layout need not lay the lines out to learn it.
    bool hasHeightForWidth() const override { return false; }

    static constexpr int kMargin = 4;   // an editor's document margin
};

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
    TAboutMemo* mem = nullptr;
    QPushButton* btnAbout = nullptr;

private slots:
    void btnAboutClick();

private:
    void build(const TAboutFacts& facts);
    int displayForm_;
};
