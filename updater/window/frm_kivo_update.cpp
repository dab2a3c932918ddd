/*
 * Drives one update run from a small tool window. The constructor connects the run's status,
 * progress range, progress and finished signals to the label, the bar and ended(). It writes the
 * header lines through the run, centres the window and arms a single-shot timer that calls
 * start(). The run calls back through AskInstall, which answers without blocking. ended() closes
 * the window, and closeEvent saves the log and emits closed. waitCursor_ records whether start()
 * pushed the wait cursor, so the question, ended() and the destructor can pop it.
 */
#include "updater/window/frm_kivo_update.h"

#include "platform/app/file_writer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDevice>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace kivo::update {

namespace {

const QString kCaption = QStringLiteral("KIVO4 Program Update");

} // namespace

TfrmKivoUpdate::TfrmKivoUpdate(IUpdateSteps& steps, TUpdateSettingsStore& settings, TUpdateRunConfig config,
                               const QStringList& header, QString userFolder, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , run_(steps, *this, settings)
    , config_(std::move(config))
    , userFolder_(std::move(userFolder))
    , lblStatus_(new QLabel(this))
    , pbar_(new QProgressBar(this))
{
    setObjectName(QStringLiteral("frmKivoUpdate"));
    setWindowTitle(kCaption);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setMinimumWidth(360);
    pbar_->setObjectName(QStringLiteral("pbar"));
    pbar_->setTextVisible(false);
    pbar_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStatus_);
    layout->addWidget(pbar_);
    // The window's size follows the label's text; adjustSize below fixes it before the window is
    // centred.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(&run_, &TUpdateRun::status, lblStatus_, &QLabel::setText);
    // progressRange carries only the maximum; the minimum stays 0.
    connect(&run_, &TUpdateRun::progressRange, pbar_, [this](int maximum) { pbar_->setRange(0, maximum); });
    connect(&run_, &TUpdateRun::progress, pbar_, &QProgressBar::setValue);
    connect(&run_, &TUpdateRun::finished, this, &TfrmKivoUpdate::ended);

    // Without a system tray, tray_ stays null, which is why ended() checks it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(windowIcon(), this);
        tray_->setObjectName(QStringLiteral("tray"));
        tray_->setToolTip(kCaption);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) {
                showNormal();
                raise();
                activateWindow();
            }
        });
        tray_->show();
    }

    // Going through the run puts the header lines at the top of its log, and the last one is left
    // on the status line.
    for (const QString& line : header)
        run_.ShowStatus(line);

    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The run starts only after kStartDelayMs of event loop. A window closed earlier stops this
    // timer in closeEvent, so it never runs.
    startTimer_.setObjectName(QStringLiteral("startTimer"));
    startTimer_.setSingleShot(true);
    startTimer_.setInterval(kStartDelayMs);
    connect(&startTimer_, &QTimer::timeout, this, &TfrmKivoUpdate::start);
    startTimer_.start();
}

TfrmKivoUpdate::~TfrmKivoUpdate()
{
    // Pops the cursor if the window is destroyed while start() still has it pushed.
    if (waitCursor_)
        QGuiApplication::restoreOverrideCursor();
}

void TfrmKivoUpdate::start()
{
    pbar_->show();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursor_ = true;
    run_.RunUpdate(config_);
}

void TfrmKivoUpdate::AskInstall(std::function<void(bool)> done)
{
    // Asked without a nested event loop: the answer arrives as the box closes.
    question_ = new QMessageBox(QMessageBox::Question, kCaption,
                                QStringLiteral("An Update Is Available.  Do you wish to install it now?\n"
                                               "Programs may close temporarily, and then restart."),
                                QMessageBox::Yes | QMessageBox::No, this);
    question_->setObjectName(QStringLiteral("questionBox"));
    question_->setDefaultButton(QMessageBox::No);
    question_->setEscapeButton(QMessageBox::No);
    question_->setAttribute(Qt::WA_DeleteOnClose);
    // While the box is open the normal pointer shows. waitCursor_ stays true so the answer handler
    // pushes the cursor again.
    if (waitCursor_)
        QGuiApplication::restoreOverrideCursor();
    connect(question_, &QMessageBox::finished, this, [this, done = std::move(done)](int) {
        // This reads the clicked button before WA_DeleteOnClose frees the box. Any close other
        // than Yes, Escape included, counts as No.
        const bool install = question_ && question_->clickedButton() == question_->button(QMessageBox::Yes);
        question_ = nullptr;
        if (waitCursor_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (install) {
            showNormal();
            raise();
        }
        // The run continues only after the cursor and window state are back in place.
        done(install);
    });
    question_->open();
}

void TfrmKivoUpdate::ended(bool success)
{
    if (waitCursor_) {
        QGuiApplication::restoreOverrideCursor();
        // Cleared so the destructor does not pop the cursor a second time.
        waitCursor_ = false;
    }
    if (tray_)
        tray_->hide();
    emit runEnded(success);
    // This goes through closeEvent, which saves the log and emits closed.
    close();
}

void TfrmKivoUpdate::closeEvent(QCloseEvent* event)
{
    // While busy the close is ignored: no log is saved and closed is not emitted.
    if (run_.Busy()) {
        event->ignore();
        return;
    }
    startTimer_.stop();
    saveLog();
    event->accept();
    emit closed();
}

bool TfrmKivoUpdate::saveLog()
{
    // With no list found the log is "kivo4updatelog_error.txt", even for a window closed before
    // its run started.
    const QString path = userFolder_ + (run_.ListFound() ? QStringLiteral("kivo4updatelog.txt")
                                                         : QStringLiteral("kivo4updatelog_error.txt"));
    QByteArray text;
    for (const QString& line : run_.Log())
        text += line.toUtf8() + '\n';
    FileWriteError error;
    // UserOnly keeps group and others from reading the log.
    if (!writeFile(path, text, &error, FileAccess::UserOnly)) {
        // The window is closing and the program ends with it: the status line and the standard
        // error output are where this can still be said.
        lblStatus_->setText(QStringLiteral("The update log was not saved: ") + error.text);
        qWarning("%s", qPrintable(lblStatus_->text()));
        return false;
    }
    // Set only on success, so SavedLog() stays empty when writing fails.
    savedLog_ = path;
    return true;
}

} // namespace kivo::update

#include "moc_frm_kivo_update.cpp"
