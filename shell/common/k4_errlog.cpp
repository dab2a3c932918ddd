/*
 * Keeps the activity log, shows it, and sends it by mail. TErrLogModel holds the lines, each
 * marked as trace or error. It drops error classes the user excluded, folds a text repeated right
 * after itself into one line, and trims itself when it grows too long. TfrmErrLog is the single
 * log window: it receives entries through the log sink, redraws at most once per 100 ms, and once
 * a second writes the whole log to its file when something changed. TfrmMessage asks what to send;
 * ComposeActivityLogMail builds the mail from those choices, and HandMailToComposer passes it to
 * xdg-email.
 */
#include "shell/common/k4_errlog.h"

#include <algorithm>

#include "platform/app/data_files.h"

#include "core/kivo4_folders.h"
#include "core/kivo4_settings.h"
#include "platform/app/user_folder.h"
#include "platform/gui/kivo_application.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/sysinfo.h>

namespace kivo {

// ---------------------------------------------------------------------------------------------
// The model

const std::array<const char*, TErrLogModel::kGroupCount> TErrLogModel::kGroupCaptions = {
    "Floating Point", "Integer", "Heap", "I/O", "Typecast", "Conversion", "Hardware",
};

namespace {

// The error classes of each group; only these exact classes are kept out, never the more
// specific ones derived from them (a division by zero is logged). "Hardware" names none.
const std::array<QStringList, TErrLogModel::kGroupCount> kGroupClasses = {
    QStringList{QStringLiteral("MathError")},
    QStringList{QStringLiteral("IntError")},
    QStringList{QStringLiteral("OutOfMemoryError"), QStringLiteral("InvalidPointerError")},
    QStringList{QStringLiteral("InOutError")},
    QStringList{QStringLiteral("InvalidCastError")},
    QStringList{QStringLiteral("ConvertError")},
    QStringList{},
};

} // namespace

// clock_ may be empty; now() then reads the wall clock. Tests can pass a fixed time instead.
TErrLogModel::TErrLogModel(Clock clock)
    : clock_(std::move(clock))
{
}

QTime TErrLogModel::now() const
{
    return clock_ ? clock_() : QTime::currentTime();
}

QString TErrLogModel::timePrefix(const QTime& t)
{
    // Example: 14:05:09.007 gives "14:05:09:007  ", with two spaces before the text.
    return t.toString(QStringLiteral("hh:mm:ss:zzz")) + QStringLiteral("  ");
}

bool TErrLogModel::isExcluded(const QString& className) const
{
    // Only groups ticked as excluded are checked, and a class must match by its exact name.
    for (int g = 0; g < kGroupCount; ++g) {
        if (excluded_[g] && kGroupClasses[g].contains(className))
            return true;
    }
    return false;
}

bool TErrLogModel::addEntry(const std::exception* error, const QString& text)
{
    if (!error)
        return addEntry(nullptr, text);
    // describeError reduces the exception to a class name and a message for the other overload.
    const ErrorDescription d = describeError(*error);
    return addEntry(&d, text);
}

bool TErrLogModel::addEntry(const ErrorDescription* error, const QString& text)
{
    // An excluded error returns false before anything changes: lastText_ stays as it was and the
    // window does not redraw.
    if (error && isExcluded(error->className))
        return false;

    const QString prefix = timePrefix(now());
    // While paused no line is added, but lastText_ still moves on and changed_ is set. The first
    // text after resuming is therefore compared with one given during the pause.
    if (!paused_) {
        const bool repeated = haveLastText_ && text == lastText_;
        if (repeated && lastIndex_ >= 0 && lastIndex_ < lines_.size()) {
            // The line lastIndex_ points at is rewritten with the new time, so it shows when the
            // text was last seen.
            lines_[lastIndex_] = prefix + text + QStringLiteral(" [repeated]");
            // A line stays marked as an error once any of its repeats carried one, so errors-only
            // still shows it.
            errorLine_[lastIndex_] = errorLine_[lastIndex_] || error;
        } else {
            // A repeat whose line is gone (cleared or trimmed away) starts a new line.
            lines_.append(prefix + text + (repeated ? QStringLiteral(" [repeated]") : QString()));
            errorLine_.append(error != nullptr);
            lastIndex_ = int(lines_.size()) - 1;
        }
        if (error) {
            // An error adds its class and message as a second line. lastIndex_ moves to that line,
            // so a following repeat rewrites it.
            lines_.append(error->className + QStringLiteral(":  ") + error->message);
            errorLine_.append(true);
            lastIndex_ = int(lines_.size()) - 1;
        }
    }
    lastText_ = text;
    haveLastText_ = true;
    changed_ = true;
    // Called after every accepted entry, so the log never stays above kMaxLines.
    trim();
    return true;
}

void TErrLogModel::trim()
{
    if (lines_.size() <= kMaxLines)
        return;
    // The oldest trace lines go first; errors only when too few trace lines are left. The
    // newest entry (one or two lines) always stays.
    const qsizetype candidates = lines_.size() - 2;
    // The last two lines are never candidates, so the newest entry survives whether it is one line
    // or two.
    const qsizetype traces = errorLine_.mid(0, candidates).count(false);
    // Example: with kTrimLines 5 and only 3 trace lines among the candidates, errorsToGo is 2 and
    // tracesToGo is 3.
    qsizetype errorsToGo = std::max<qsizetype>(0, kTrimLines - traces);
    qsizetype tracesToGo = kTrimLines - errorsToGo;
    QStringList kept;
    QList<bool> keptKinds;
    int newLast = -1;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        // Each line draws from the counter of its own kind, so the oldest of each kind go first,
        // in order.
        qsizetype& toGo = errorLine_[i] ? errorsToGo : tracesToGo;
        if (i < candidates && toGo > 0) {
            --toGo;
            continue;
        }
        // lastIndex_ follows its line to its new position. If that line was dropped, newLast stays
        // -1 and the next repeat starts a new line.
        if (i == lastIndex_)
            newLast = int(kept.size());
        kept.append(lines_[i]);
        keptKinds.append(errorLine_[i]);
    }
    lines_ = std::move(kept);
    errorLine_ = std::move(keptKinds);
    lastIndex_ = newLast;
}

QStringList TErrLogModel::errorLines() const
{
    QStringList out;
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (errorLine_[i])
            out.append(lines_[i]);
    return out;
}

void TErrLogModel::clear()
{
    // Pause and the excluded groups survive a clear; only lines and the repeat memory go.
    lines_.clear();
    errorLine_.clear();
    // The line written last is gone: a repeat of the last text starts a new line.
    lastIndex_ = -1;
    haveLastText_ = false;
    lastText_.clear();
    changed_ = true;
}

void TErrLogModel::reset()
{
    clear();
    // The popup's Clear leaves this single trace line behind, while the Configure page's Clear
    // leaves the log empty.
    lines_.append(timePrefix(now()) + QStringLiteral("Error Log Reset"));
    errorLine_.append(false);
}

bool TErrLogModel::takeChanged()
{
    // Read and reset: each call reports only what changed since the previous call.
    const bool was = changed_;
    changed_ = false;
    return was;
}

// ---------------------------------------------------------------------------------------------
// The window

namespace {

QPointer<TfrmErrLog>& theLog()
{
    // A QPointer becomes null by itself when the window is deleted, so instance() never returns a
    // deleted window.
    static QPointer<TfrmErrLog> log;
    return log;
}

const QString kLogFileName = QStringLiteral("error_log.txt");

} // namespace

TfrmErrLog::TfrmErrLog(const QString& logFolder, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint)
    , folder_(withTrailingSlash(logFolder.isEmpty() ? defaultLogFolder() : logFolder))
{
    setObjectName(QStringLiteral("frmErrLog"));
    setWindowTitle(QStringLiteral("Activity Log"));
    // Deleted when closed, so OpenActivityLog builds a new window, and a new file, the next time.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 360);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));

    auto* logPage = new QWidget;
    logPage->setObjectName(QStringLiteral("tsLog"));
    memo_ = new QPlainTextEdit;
    memo_->setObjectName(QStringLiteral("memLog"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* logLayout = new QVBoxLayout(logPage);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(memo_);
    // A receiver's trace lines come several times a second; the user may hide them to read the
    // errors (they stay in the log and its file).
    errorsOnly_ = new QCheckBox(QStringLiteral("Errors Only"));
    errorsOnly_->setObjectName(QStringLiteral("cbErrorsOnly"));
    errorsOnly_->setToolTip(QStringLiteral("Show only the errors; trace lines are still kept in the log file"));
    connect(errorsOnly_, &QCheckBox::toggled, this, &TfrmErrLog::redrawMemo);
    logLayout->addWidget(errorsOnly_);
    pages_->addTab(logPage, QStringLiteral("Log"));

    auto* configPage = new QWidget;
    configPage->setObjectName(QStringLiteral("tsConfigure"));
    auto* group = new QGroupBox(QStringLiteral("Exception Classes  Excluded "));
    group->setObjectName(QStringLiteral("cgExceptions"));
    auto* groupLayout = new QVBoxLayout(group);
    for (int g = 0; g < TErrLogModel::kGroupCount; ++g) {
        auto* box = new QCheckBox(QString::fromLatin1(TErrLogModel::kGroupCaptions[g]));
        box->setObjectName(QStringLiteral("cbGroup%1").arg(g));
        box->setChecked(model_.groupExcluded(g));
        // A box changes the model at once; it affects entries added afterwards, not lines already
        // logged.
        connect(box, &QCheckBox::toggled, this, [this, g](bool on) { model_.setGroupExcluded(g, on); });
        groupLayout->addWidget(box);
    }
    auto* clearButton = new QPushButton(QStringLiteral("Clear"));
    clearButton->setObjectName(QStringLiteral("btnClear"));
    connect(clearButton, &QPushButton::clicked, this, [this] {
        model_.clear();
        showLines();
    });
    auto* configLayout = new QVBoxLayout(configPage);
    configLayout->addWidget(group);
    configLayout->addWidget(clearButton);
    configLayout->addStretch();
    pages_->addTab(configPage, QStringLiteral("Configure"));
    // The Configure page is built but kept hidden, so its boxes and Clear are reached only through
    // code.
    pages_->setTabVisible(1, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("pmLog"));
    QAction* clearAction = popup_->addAction(QStringLiteral("Clear"));
    clearAction->setObjectName(QStringLiteral("miClear"));
    connect(clearAction, &QAction::triggered, this, &TfrmErrLog::onClear);
    pauseAction_ = popup_->addAction(QStringLiteral("Pause"));
    pauseAction_->setObjectName(QStringLiteral("miPause"));
    pauseAction_->setCheckable(true);
    connect(pauseAction_, &QAction::triggered, this, &TfrmErrLog::onPause);
    connect(memo_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup_->popup(memo_->viewport()->mapToGlobal(at)); });

    memoTimer_ = new QTimer(this);
    memoTimer_->setSingleShot(true);
    // Single-shot: showLines starts it only when it is idle, so a burst of entries within 100 ms
    // costs one redraw.
    memoTimer_->setInterval(100);
    connect(memoTimer_, &QTimer::timeout, this, &TfrmErrLog::redrawMemo);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("tmrSave"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &TfrmErrLog::saveIfChanged);
    timer_->start();

    // Each log starts with a file of its own, in a folder that exists.
    makePrivateFolder(folder_);
    // A file from an earlier window is removed; nothing is written until a tick finds a change.
    QFile::remove(logFile());
    theLog() = this;
    // From here on, log entries reach this window until closeEvent or the destructor removes the
    // sink.
    SetLogSink(this, [this](const ErrorDescription* error, const QString& text) { AddEntry(error, text); });
}

TfrmErrLog::~TfrmErrLog()
{
    // Also done in closeEvent. A window deleted without being closed still unhooks itself here,
    // and the instance is cleared only if it still points here.
    RemoveLogSink(this);
    if (theLog() == this)
        theLog() = nullptr;
}

TfrmErrLog* TfrmErrLog::instance()
{
    return theLog();
}

QString TfrmErrLog::defaultLogFolder()
{
    return userFolder();
}

QString TfrmErrLog::logFile() const
{
    return folder_ + kLogFileName;
}

void TfrmErrLog::AddEntry(const std::exception* error, const QString& text)
{
    if (model_.addEntry(error, text))
        showLines();
}

void TfrmErrLog::AddEntry(const ErrorDescription* error, const QString& text)
{
    if (model_.addEntry(error, text))
        showLines();
}

void TfrmErrLog::showLines()
{
    if (!memoTimer_->isActive())
        memoTimer_->start();
}

bool TfrmErrLog::memoPending() const
{
    return memoTimer_->isActive();
}

void TfrmErrLog::redrawMemo()
{
    // The whole text is replaced on each redraw, then scrolled to the end so the newest line is
    // visible.
    memo_->setPlainText((errorsOnly_->isChecked() ? model_.errorLines() : model_.lines()).join(u'\n'));
    memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
}

void TfrmErrLog::onClear()
{
    model_.reset();
    showLines();
}

void TfrmErrLog::onPause()
{
    model_.setPaused(!model_.paused());
    pauseAction_->setChecked(model_.paused());
    QPalette palette = memo_->palette();
    // Cyan marks a paused log; otherwise the application's base colour returns.
    palette.setColor(QPalette::Base, model_.paused() ? QColor(0, 255, 255) : QGuiApplication::palette().color(QPalette::Base));
    memo_->setPalette(palette);
}

void TfrmErrLog::saveIfChanged()
{
    // takeChanged clears the flag even when the write below fails, so a failed write is retried
    // only after the next change.
    if (!model_.takeChanged())
        return;
    QString text;
    // Every line is written with its own line feed, as UTF-8, whatever the Errors Only box shows.
    for (const QString& line : model_.lines())
        text += line + u'\n';
    QString why;
    if (writeDataFile(logFile(), text.toUtf8(), &why)) {
        writeFailed_ = false;
        return;
    }
    // Reported once; later changes try again quietly until a write succeeds.
    if (writeFailed_)
        return;
    writeFailed_ = true;
    const InOutError error(QStringLiteral("Unable to write the activity log %1: %2").arg(logFile(), why));
    // Without an application object the failure goes to qWarning instead.
    if (KivoApplication* app = KivoApplication::instance())
        app->handleError(error);
    else
        qWarning("%s", error.what());
}

void TfrmErrLog::closeEvent(QCloseEvent* event)
{
    // The timer stops first, so no tick can save after the final save below.
    timer_->stop();
    // What came in since the last tick is kept as well.
    saveIfChanged();
    RemoveLogSink(this);
    if (theLog() == this)
        theLog() = nullptr;
    emit logClosed();
    event->accept();
}

TfrmErrLog* OpenActivityLog(const QString& logFolder, QWidget* parent)
{
    // An open window is reused, and logFolder only matters for a new one. Every call adds a "Log
    // Started at" line, even for a log that is already open.
    TfrmErrLog* log = TfrmErrLog::instance();
    if (!log)
        log = new TfrmErrLog(logFolder, parent);
    const QLocale locale = QLocale::system();
    log->AddEntry(nullptr, QStringLiteral("Log Started at ") + locale.toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    log->show();
    return log;
}

void CloseActivityLog()
{
    if (TfrmErrLog* log = TfrmErrLog::instance())
        log->close();
}

void ApplyErrLogSwitch(bool errlogSwitchGiven, const QString& userFolder)
{
    // Without the switch, startup leaves the log off and no window opens.
    if (!errlogSwitchGiven)
        return;
    SetErrorLogEnabled(true);
    OpenActivityLog(userFolder);
}

void InstallActivityLogErrorSink()
{
    // Errors handed to the application's sink are logged with the text "Application". Without an
    // application object nothing is installed.
    if (KivoApplication* app = KivoApplication::instance())
        app->setErrorSink([](const std::exception& e) { LogError(e, QStringLiteral("Application")); });
}

// ---------------------------------------------------------------------------------------------
// Sending the log

const QString kSupportMailAddress = QStringLiteral("support@halvex.com");

namespace {

const QString kUpdateLog = QStringLiteral("kivo4updatelog.txt");
const QString kUpdateErrorLog = QStringLiteral("kivo4updatelog_error.txt");
// Line feed, carriage return, twice: the separator between the parts of the mail body.
const QString kPartSeparator = QStringLiteral("\n\r\n\r");

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QStringList textLines(const QString& text)
{
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The split leaves an empty last piece after a final line break, which is dropped: "a\nb\n"
    // gives two lines, and an empty text gives none.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString cpuName()
{
    static const QRegularExpression modelLine(QStringLiteral("^model name\\s*:\\s*(.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = modelLine.match(readText(QStringLiteral("/proc/cpuinfo")));
    // The first "model name" line of /proc/cpuinfo names the processor; without one, the CPU
    // architecture is used.
    return m.hasMatch() ? m.captured(1).trimmed() : QSysInfo::currentCpuArchitecture();
}

} // namespace

TfrmMessage::TfrmMessage(const QString& userFolder, QWidget* parent)
    : QDialog(parent)
    , userFolder_(withTrailingSlash(userFolder))
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Send Activity Log to %1").arg(kSupportMailAddress));
    setModal(true);

    auto* label = new QLabel(QStringLiteral("Message"));
    label->setObjectName(QStringLiteral("lblMessage"));
    mem_ = new QPlainTextEdit;
    mem_->setObjectName(QStringLiteral("mem"));
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    mem_->setFont(courier);
    label->setBuddy(mem_);

    // The boxes of files that are not there are not shown. (A log file that is missing is
    // neither read nor attached when the mail is made.)
    cbErrorLog_ = new QCheckBox(QStringLiteral("Include Error Log"));
    cbErrorLog_->setObjectName(QStringLiteral("cbIncludeErrorLog"));
    cbErrorLog_->setChecked(true);
    // Shown only when the log file exists as the dialog opens. A hidden box stays checked, so
    // attachment() still names the file, and ComposeActivityLogMail checks again that it exists.
    cbErrorLog_->setVisible(QFileInfo::exists(userFolder_ + kLogFileName));
    cbSystemInfo_ = new QCheckBox(QStringLiteral("Include System Information"));
    cbSystemInfo_->setObjectName(QStringLiteral("cbIncludeSystemInformation"));
    cbSystemInfo_->setChecked(true);
    cbUpdateLog_ = new QCheckBox(QStringLiteral("Include Update Log"));
    cbUpdateLog_->setObjectName(QStringLiteral("cbIncludeUpdateLog"));
    cbUpdateLog_->setChecked(false);
    // Unticked by default, and shown when either update log exists.
    cbUpdateLog_->setVisible(QFileInfo::exists(userFolder_ + kUpdateLog) || QFileInfo::exists(userFolder_ + kUpdateErrorLog));

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(mem_);
    layout->addWidget(cbErrorLog_);
    layout->addWidget(cbSystemInfo_);
    layout->addWidget(cbUpdateLog_);
    layout->addLayout(buttons);
    resize(480, 320);
}

QString TfrmMessage::messageText() const
{
    return mem_->toPlainText();
}

bool TfrmMessage::includeErrorLog() const
{
    return cbErrorLog_->isChecked();
}

bool TfrmMessage::includeSystemInformation() const
{
    return cbSystemInfo_->isChecked();
}

bool TfrmMessage::includeUpdateLog() const
{
    return cbUpdateLog_->isChecked();
}

QString TfrmMessage::attachment() const
{
    // An empty string means no attachment.
    return includeErrorLog() ? userFolder_ + kLogFileName : QString();
}

QStringList SystemInformationLines()
{
    struct sysinfo mem {};
    QString ram = QStringLiteral("unknown");
    if (sysinfo(&mem) == 0) {
        // The counts are in mem_unit bytes and are multiplied in 64 bits before dividing. Example:
        // totalram 4194304 with mem_unit 4096 gives 16384 MB.
        const auto mb = [&](unsigned long units) { return QStringLiteral("%1 MB").arg(quint64(units) * mem.mem_unit / (1024 * 1024)); };
        ram = mb(mem.totalram) + QStringLiteral(" - ") + mb(mem.freeram);
    }
    QString screen;
    if (const QScreen* s = QGuiApplication::primaryScreen())
        screen = QStringLiteral("%1 X %2").arg(s->size().width()).arg(s->size().height());
    // The empty line and the row of asterisks set this section apart from the log lines before it
    // in the body.
    return {
        QString(),
        QStringLiteral("******************"),
        QStringLiteral("System Information"),
        QStringLiteral("Platform     : ") + QSysInfo::prettyProductName(),
        QStringLiteral("Version      : ") + QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion(),
        QStringLiteral("Build        : ") + QSysInfo::buildAbi(),
        QStringLiteral("CPU          : ") + cpuName(),
        QStringLiteral("Physical RAM : ") + ram,
        QStringLiteral("Screen       : ") + screen,
        QStringLiteral("Language     : ") + QLocale::languageToString(QLocale::system().language()),
    };
}

TActivityLogMail ComposeActivityLogMail(const QString& message, const QString& userFolder,
                                        const QString& attachment, bool includeSystemInformation,
                                        bool includeUpdateLog, const QString& userName,
                                        const QStringList& systemInformation)
{
    TActivityLogMail mail;
    mail.to = kSupportMailAddress;
    mail.subject = QStringLiteral("KIVO 4 Activity Log from ") + userName;
    mail.body = message;

    if (includeUpdateLog) {
        const QString folder = withTrailingSlash(userFolder);
        const QFileInfo normal(folder + kUpdateLog);
        const QFileInfo failed(folder + kUpdateErrorLog);
        QString chosen;
        // With both update logs present, the newer one is sent; a tie goes to the normal log.
        if (normal.exists() && failed.exists())
            chosen = failed.lastModified() > normal.lastModified() ? failed.filePath() : normal.filePath();
        else if (normal.exists())
            chosen = normal.filePath();
        else if (failed.exists())
            chosen = failed.filePath();
        const QString text = chosen.isEmpty() ? QString() : readText(chosen);
        // An empty or unreadable file adds nothing, not even the separator.
        if (!textLines(text).isEmpty())
            mail.body += kPartSeparator + text;
    }

    QStringList lines;
    // The log file is both attached and copied into the body line by line.
    if (!attachment.isEmpty() && QFileInfo::exists(attachment)) {
        mail.attachment = attachment;
        lines += textLines(readText(attachment));
    }
    if (includeSystemInformation)
        lines += systemInformation;
    QString listText;
    for (const QString& line : lines)
        listText += line + QStringLiteral("\r\n");
    // Separator and list are appended even when the list is empty, so the body always ends with a
    // separator.
    mail.body += kPartSeparator + listText;
    return mail;
}

void HandMailToComposer(const TActivityLogMail& mail)
{
    const QString composer = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (composer.isEmpty())
        throw InOutError(QStringLiteral("No mail program was found (xdg-email is missing)"));
    // --utf8 declares the arguments as UTF-8; the recipient goes last, after all options.
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), mail.subject, QStringLiteral("--body"), mail.body};
    if (!mail.attachment.isEmpty())
        args << QStringLiteral("--attach") << QFileInfo(mail.attachment).absoluteFilePath();
    args << mail.to;
    // The mail program is not waited for; only a failure to start it is reported. Both failures
    // throw InOutError to the caller.
    if (!QProcess::startDetached(composer, args))
        throw InOutError(QStringLiteral("The mail program could not be started"));
}

void SendActivityLog(QWidget* parent, const QString& userFolder)
{
    TfrmMessage dialog(userFolder, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // System information is collected only when its box is ticked, since gathering it reads /proc
    // and asks the screen.
    HandMailToComposer(ComposeActivityLogMail(
        dialog.messageText(), userFolder, dialog.attachment(), dialog.includeSystemInformation(),
        dialog.includeUpdateLog(), GetUserNameSetting(),
        dialog.includeSystemInformation() ? SystemInformationLines() : QStringList()));
}

} // namespace kivo

#include "moc_k4_errlog.cpp"
