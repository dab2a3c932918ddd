#pragma once

// The radio server's window TRadioServer: a small window with the status text, and an icon in
// the system tray with the server's commands. Its close box only hides it (the server goes
// on serving); "Exit" ends the program, even while a client is served (the client is stopped
// as it would stop itself). Without a system tray (a desktop without one, a test) the window
// works the same, without the icon.
//
// An unattended server shows no message box of its own: errors go to the activity log and the
// program's standard error.

#include <QMainWindow>

#include <functional>

class QAction;
class QMenu;
class QPlainTextEdit;
class QSystemTrayIcon;

namespace kivo::server {

class TServerHost;

class TRadioServer : public QMainWindow {
    Q_OBJECT
public:
    explicit TRadioServer(TServerHost& host, QWidget* parent = nullptr);
    ~TRadioServer() override;

    // Reads the served receiver and writes "Serving: <name>" or "Receiver Not Assigned".
    void ReadServedReceiver();
    // "Serving <name>[ to <user> Codec: <codec>[ Callbacks Enabled]]".
    void ShowStatus(const QString& user);
    // While a client is served "Configure Receiver" and "Configure Server" are hidden.
    void SetActive(bool active);
    // Re-reads the server's settings.
    void ReadServerSettings();

    // The status text.
    QString StatusText() const;
    // The tray's pop-up menu and the tray icon (null without a system tray).
    QMenu* PopupMenu() const { return pop_; }
    QSystemTrayIcon* TrayIcon() const { return tray_; }
    // The tray icon's tool tip (also kept without a tray).
    QString TrayToolTip() const { return trayTip_; }

    // The dialogs the commands open; tests put their own in place. Each runs modally and
    // returns when it is closed.
    std::function<void(QWidget* owner)> configureReceiver;
    std::function<void(QWidget* owner)> configureServer;

    // Lets the close box end the program (what "Exit" does before it closes the window).
    void AllowClose() { noClose_ = false; }

signals:
    // The window closed for good ("Exit"): the program ends.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildTray();
    void updateShowHide();
    void streamingChanged(bool streaming);
    void toggleLoadAtStart(bool checked);
    // Runs a command; an error is logged, never shown in a box.
    void guarded(const QString& where, const std::function<void()>& work);
    void restorePosition();
    void savePosition();

    TServerHost& host_;
    QPlainTextEdit* mem_ = nullptr;
    QMenu* pop_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QString trayTip_;
    QString user_;
    bool active_ = false;
    bool noClose_ = true;

    QAction* acExit_ = nullptr;
    QAction* acShow_ = nullptr;
    QAction* acHide_ = nullptr;
    QAction* acLoadAtStart_ = nullptr;
    QAction* acConfigure_ = nullptr;
    QAction* acConfigureAudio_ = nullptr;
    QAction* acHelp_ = nullptr;
    QAction* acAbout_ = nullptr;
};

// The arguments of the program's autostart entry: the tray only, without the window.
inline const QString kStartHiddenSwitch = QStringLiteral("--hidden");

} // namespace kivo::server
