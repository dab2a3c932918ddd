/*
 * Runs the radio server's window: a fixed-size read-only status text, a File and Help menu bar,
 * and a tray icon whose pop-up menu holds the same QAction objects, so hiding or showing an action
 * changes it in every menu. The window only displays what TServerHost reports. Its servingChanged
 * signal rewrites the status and hides the configure commands while a client is served, and
 * streamingChanged swaps the icons and the tool tip. Commands run through guarded, so an exception
 * is logged and printed instead of reaching the event loop. The close box only hides the window
 * until Exit clears noClose_; after that, closing saves the position, closes the activity log and
 * the host, and emits exitRequested.
 */
#include "server/program/k4rxserver_1.h"

#include "platform/help/help_commands.h"

#include "platform/registry/registry.h"
#include "server/program/server_autostart.h"
#include "server/program/server_host.h"
#include "server/settings/kr_server_audioconfig.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_settings.h"
#include "shell/rxsetup/k4_rx_setup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSystemTrayIcon>

namespace kivo::server {

namespace {

// Used as the window title, the tray tool tip (alone or as its prefix) and the About box's title
// and first line.
const QString kCaption = QStringLiteral("KIVO 4 Radio Server");
// Name of the registry value under settings_keys::kConfig that holds the encoded TFormPositionRec.
const QString kLastPosition = QStringLiteral("Last Server Form Position");

// Returns the plain icon, or builds a new icon with one pixmap per listed size, each with a red
// dot half the side wide in the bottom-right corner. For size 32: d = 16, the dot's box starts at
// (15, 15) and is 16 pixels wide, with a 2-pixel white outline (32 / 16); for sizes below 32 the
// outline is 1 pixel.
QIcon serverIcon(bool streaming)
{
    const QIcon base(QStringLiteral(":/kivo4server/kivo4.svg"));
    if (!streaming)
        return base;
    // Streaming: a red dot in the corner.
    QIcon marked;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = base.pixmap(size, size);
        // When the resource gives no pixmap at a size, a transparent square still carries the dot,
        // so the streaming mark shows even without the base image.
        if (pixmap.isNull()) {
            pixmap = QPixmap(size, size);
            pixmap.fill(Qt::transparent);
        }
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, std::max(1, size / 16)));
        p.setBrush(QColor(0xD0, 0x20, 0x20));
        const int d = size / 2;
        p.drawEllipse(size - d - 1, size - d - 1, d, d);
        // The painter is ended before the pixmap is added, so the icon receives the finished
        // drawing.
        p.end();
        marked.addPixmap(pixmap);
    }
    return marked;
}

} // namespace

TRadioServer::TRadioServer(TServerHost& host, QWidget* parent)
    : QMainWindow(parent)
    , host_(host)
{
    setObjectName(QStringLiteral("RadioServer"));
    setWindowTitle(kCaption);
    setWindowIcon(serverIcon(false));
    setFont(QApplication::font("QMenu"));

    // Owned by the window through the Qt parent; ReadServedReceiver and ShowStatus replace its
    // whole text, and StatusText reads it back.
    mem_ = new QPlainTextEdit(this);
    mem_->setObjectName(QStringLiteral("mem"));
    mem_->setReadOnly(true);
    mem_->setFrameShape(QFrame::NoFrame);
    setCentralWidget(mem_);

    // The order matters: buildMenus puts the actions into menus and creates pop_, and buildTray
    // hands pop_ to the tray icon.
    buildActions();
    buildMenus();
    buildTray();
    // A small window of a fixed size.
    setFixedSize(420, 130);
    // The size is fixed first because restorePosition tests the saved corner against a screen
    // using the current width and height.
    restorePosition();

    // A served client shows its user and hides the configure commands; when serving ends, the user
    // part is dropped and the commands return.
    connect(&host_, &TServerHost::servingChanged, this, [this](bool serving, const QString& user) {
        ShowStatus(serving ? user : QString());
        SetActive(serving);
    });
    connect(&host_, &TServerHost::streamingChanged, this, &TRadioServer::streamingChanged);

    // Starting state: the served receiver's name, the configure commands visible, and Show offered
    // instead of Hide because the window is not yet visible.
    ReadServedReceiver();
    SetActive(false);
    updateShowHide();
}

TRadioServer::~TRadioServer()
{
    // tray_ stays null when no system tray was available, so the check is needed.
    if (tray_)
        tray_->hide();
}

void TRadioServer::buildActions()
{
    // Each action is parented to the window, and its object name lets tests find it.
    auto make = [this](QAction*& action, const char* name, const QString& caption) {
        action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
    };
    make(acExit_, "acExit", QStringLiteral("Exit"));
    make(acShow_, "acShow", QStringLiteral("Show"));
    make(acHide_, "acHide", QStringLiteral("Hide"));
    make(acLoadAtStart_, "acLoadAtStart", QStringLiteral("Load at Startup"));
    make(acConfigure_, "acConfigure", QStringLiteral("Configure Receiver"));
    make(acConfigureAudio_, "acConfigureAudio", QStringLiteral("Configure Server"));
    make(acHelp_, "acHelp", QStringLiteral("Help Topics"));
    make(acAbout_, "acAbout", QStringLiteral("About"));

    // The check mark tells whether the desktop starts the server at log-on.
    acLoadAtStart_->setCheckable(true);
    // Read back from the autostart entry, so the mark reflects the file rather than an earlier
    // click.
    acLoadAtStart_->setChecked(TServerAutostart::Enabled());
    // The manual's page of the radio server.
    connect(acHelp_, &QAction::triggered, this, [this] { kivo::help::ShowHelpTopic(QStringLiteral("Receiver Server"), this); });

    connect(acExit_, &QAction::triggered, this, [this] {
        // Clearing noClose_ first makes closeEvent take the exit path instead of hiding.
        AllowClose();
        close();
    });
    connect(acShow_, &QAction::triggered, this, [this] {
        showNormal();
        raise();
        activateWindow();
    });
    connect(acHide_, &QAction::triggered, this, [this] {
        // Hide sets noClose_ again, so a later click on the close box also only hides.
        noClose_ = true;
        hide();
    });
    connect(acLoadAtStart_, &QAction::triggered, this, &TRadioServer::toggleLoadAtStart);
    connect(acConfigure_, &QAction::triggered, this, [this] {
        // configureReceiver may have been replaced or emptied, hence the check; an exception from
        // the dialog is logged, and the steps below still run.
        guarded(QStringLiteral("acConfigure"), [this] {
            if (configureReceiver)
                configureReceiver(this);
        });
        // The host re-reads the served receiver first, because both the window's text and
        // ShowStatus read it from host_.State(); ShowStatus then replaces that text and clears
        // user_.
        host_.ReadServedReceiver();
        ReadServedReceiver();
        ShowStatus(QString());
    });
    connect(acConfigureAudio_, &QAction::triggered, this, [this] {
        guarded(QStringLiteral("acConfigureAudio"), [this] {
            if (configureServer)
                configureServer(this);
        });
        // Settings are re-read into the host, then ListenAsSet moves the listening socket only if
        // the stored address or port changed.
        ReadServerSettings();
        // Where it listens and TLS take effect at once (no client is served while the
        // command is there).
        host_.ListenAsSet();
    });
    connect(acAbout_, &QAction::triggered, this, [this] {
        QMessageBox::about(this, kCaption,
                           QStringLiteral("%1\nVersion %2").arg(kCaption, QCoreApplication::applicationVersion()));
    });

    // Default dialogs, assigned after the connects above; the lambdas look the members up at
    // trigger time, so a replacement set later is used.
    configureReceiver = [](QWidget* owner) {
        rxsetup::TfrmRxSetup wizard(owner, rxsetup::TRxSetupKind::DCOMServer);
        wizard.exec();
    };
    configureServer = [](QWidget* owner) {
        TfrmServerAudioConfig dialog(owner);
        dialog.exec();
    };
}

void TRadioServer::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // The configure commands appear both here and in the tray menu; SetActive hides both copies at
    // once.
    file->addActions({acHide_, acShow_, acLoadAtStart_, acConfigure_, acConfigureAudio_, acExit_});
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addActions({acHelp_, acAbout_});

    pop_ = new QMenu(this);
    pop_->setObjectName(QStringLiteral("pop"));
    pop_->addActions({acHide_, acShow_, acLoadAtStart_, acExit_});
    pop_->addSeparator();
    pop_->addActions({acConfigure_, acConfigureAudio_, acHelp_, acAbout_});
}

void TRadioServer::buildTray()
{
    trayTip_ = kCaption;
    // Without a tray, trayTip_ is still kept up to date and tray_ stays null, which every later
    // use checks.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = new QSystemTrayIcon(serverIcon(false), this);
    tray_->setObjectName(QStringLiteral("tray"));
    tray_->setContextMenu(pop_);
    tray_->setToolTip(trayTip_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A single click (Trigger) or a double click both show the window.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            acShow_->trigger();
    });
    tray_->show();
}

void TRadioServer::ReadServedReceiver()
{
    // ServedEntry is empty when no receiver is assigned.
    const auto& entry = host_.State().ServedEntry;
    mem_->setPlainText(entry ? QStringLiteral("Serving: ") + entry->Name : QStringLiteral("Receiver Not Assigned"));
}

void TRadioServer::ShowStatus(const QString& user)
{
    user_ = user;
    const TServerState& state = host_.State();
    QString text;
    // Three cases: no entry gives "Receiver Not Assigned", an entry named "*None" starts with
    // empty text, any other gives "Serving <name>". An entry R1 served to user U with streaming on
    // gives "Serving R1 to U Codec: <codec>" and then a line "Streaming audio".
    if (!state.ServedEntry)
        text = QStringLiteral("Receiver Not Assigned");
    else if (state.ServedEntry->Name != QLatin1String("*None"))
        text = QStringLiteral("Serving ") + state.ServedEntry->Name;
    if (!user.isEmpty()) {
        // The codec and callback parts are added only when a user is shown.
        text += QStringLiteral(" to ") + user + QStringLiteral(" Codec: ") + state.CodecName;
        if (state.UseCallbacks)
            text += QStringLiteral(" Callbacks Enabled");
    }
    // The streaming line is added with or without a user.
    if (host_.Streaming())
        text += QStringLiteral("\nStreaming audio");
    mem_->setPlainText(text);
}

void TRadioServer::SetActive(bool active)
{
    active_ = active;
    // Both configure commands are hidden while a client is served, in the menu bar and in the tray
    // menu alike.
    acConfigure_->setVisible(!active);
    acConfigureAudio_->setVisible(!active);
}

void TRadioServer::ReadServerSettings()
{
    host_.ReadServerSettings();
}

QString TRadioServer::StatusText() const
{
    return mem_->toPlainText();
}

void TRadioServer::streamingChanged(bool streaming)
{
    // The tip names the user last stored by ShowStatus.
    trayTip_ = streaming ? kCaption + QStringLiteral(": streaming audio to ") + user_ : kCaption;
    if (tray_) {
        tray_->setIcon(serverIcon(streaming));
        tray_->setToolTip(trayTip_);
    }
    setWindowIcon(serverIcon(streaming));
    // The status is rewritten only while serving, so its streaming line follows the new state.
    if (host_.Serving())
        ShowStatus(user_);
}

void TRadioServer::toggleLoadAtStart(bool checked)
{
    guarded(QStringLiteral("acLoadAtStart"), [checked] {
        // The entry starts the program with --hidden, so at log-on only the tray icon appears.
        if (checked)
            TServerAutostart::Enable(QCoreApplication::applicationFilePath(), {kStartHiddenSwitch});
        else
            TServerAutostart::Disable();
    });
    // The mark says what the desktop will do, whether or not the change could be made.
    acLoadAtStart_->setChecked(TServerAutostart::Enabled());
}

// Only std::exception is caught; anything else propagates to the caller.
void TRadioServer::guarded(const QString& where, const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        LogError(e, where);
        std::fprintf(stderr, "kivo4server: %s: %s\n", qPrintable(where), e.what());
    }
}

void TRadioServer::updateShowHide()
{
    // Runs at construction and on every show and hide event, so exactly one of Show and Hide is
    // offered.
    acHide_->setVisible(isVisible());
    acShow_->setVisible(!isVisible());
}

void TRadioServer::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    updateShowHide();
}

void TRadioServer::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    updateShowHide();
}

void TRadioServer::closeEvent(QCloseEvent* event)
{
    // noClose_ starts true, so the close box only hides until AllowClose is called.
    if (noClose_) {
        // The close box hides the window; the server goes on.
        event->ignore();
        hide();
        return;
    }
    // The position is saved while the geometry is still valid, then the log and the host are
    // closed; exitRequested comes last, after all cleanup.
    savePosition();
    CloseActivityLog();
    host_.Close();
    event->accept();
    emit exitRequested();
}

void TRadioServer::restorePosition()
{
    try {
        const auto key = registry::Registry::currentUser().openKeyReadOnly(settings_keys::kConfig);
        // A missing key or a value of another type leaves the window where the window system put
        // it.
        if (!key || key->valueType(kLastPosition) != registry::ValueType::Binary)
            return;
        const TFormPositionRec pos = TFormPositionRec::decode(key->readBinary(kLastPosition, TFormPositionRec::kSize));
        // Only a place where the window can be seen on a screen of today.
        const QRect wanted(pos.Left, pos.Top, width(), height());
        // The saved corner is used only if a rectangle of the current size there overlaps some
        // screen's available area; otherwise the window keeps its default place.
        for (const QScreen* screen : QGuiApplication::screens())
            if (screen->availableGeometry().intersects(wanted)) {
                move(pos.Left, pos.Top);
                return;
            }
    } catch (const std::exception& e) {
        // A failed read or decode is logged under the value's name and leaves the default
        // position.
        LogError(e, kLastPosition);
    }
}

void TRadioServer::savePosition()
{
    try {
        // Width and height are stored too, but restorePosition uses only Left and Top because the
        // window has a fixed size.
        TFormPositionRec pos;
        pos.Top = y();
        pos.Left = x();
        pos.Width = width();
        pos.Height = height();
        registry::Registry::currentUser().openKey(settings_keys::kConfig, true)->writeBinary(kLastPosition, pos.encode());
    } catch (const std::exception& e) {
        LogError(e, kLastPosition);
    }
}

} // namespace kivo::server

#include "moc_k4rxserver_1.cpp"
