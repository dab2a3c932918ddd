#pragma once

// The activity log of the main program and the radio server.
//
// Code anywhere reports an error (with a short label of the place) or a trace text. While the
// log window exists each report becomes a time-stamped line in it, and once a second the lines
// are copied to "error_log.txt" in the log folder. While the window does not exist reports are
// dropped. The log can be mailed to the support desk with system information and the
// updater's log.

#include "platform/app/activity_log.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <array>
#include <cstddef>
#include <exception>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTimer;

namespace kivo {

// LogError and LogText (platform/app/activity_log.h) report to the log window while it
// exists: the window registers itself as the log's sink.

// ---------------------------------------------------------------------------------------------
// The log's lines, apart from any window.

class TErrLogModel {
public:
    // The groups of error classes that can be kept out of the log (all are).
    static constexpr int kGroupCount = 7;
    static const std::array<const char*, kGroupCount> kGroupCaptions;
    // Above this many lines the oldest kTrimLines are removed: trace lines first, so that the
    // errors stay to be read (a message that sends the user to the log finds its entry); the
    // oldest errors go only when the kept lines are nearly all errors.
    static constexpr int kMaxLines = 500;
    static constexpr int kTrimLines = 51;

    using Clock = std::function<QTime()>;
    // The clock gives the local time of each entry (the system clock by default).
    explicit TErrLogModel(Clock clock = {});

    // Adds an entry; `error` may be null for a trace text. False when the entry was dropped
    // because its error class is excluded.
    bool addEntry(const std::exception* error, const QString& text);
    // The same with an error already described (class name and message).
    bool addEntry(const ErrorDescription* error, const QString& text);
    // A trace text.
    bool addEntry(std::nullptr_t, const QString& text) { return addEntry(static_cast<const ErrorDescription*>(nullptr), text); }

    // True when an error of exactly this class is kept out of the log.
    bool isExcluded(const QString& className) const;
    bool groupExcluded(int group) const { return excluded_.at(group); }
    void setGroupExcluded(int group, bool excluded) { excluded_.at(group) = excluded; }

    // Empties the log and starts it again with the line "Error Log Reset".
    void reset();
    // Empties the log.
    void clear();

    bool paused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }

    const QStringList& lines() const { return lines_; }
    // The lines of error entries only (each error's place line and its class line), in order:
    // what the window shows while the user asks for errors only. The file keeps every line.
    QStringList errorLines() const;
    // True when lines changed since the last takeChanged().
    bool changed() const { return changed_; }
    bool takeChanged();

    // The time prefix of a line: "hh:nn:ss:zzz" and two blanks.
    static QString timePrefix(const QTime& t);

private:
    QTime now() const;
    void trim();

    Clock clock_;
    QStringList lines_;
    QList<bool> errorLine_; // for each line: part of an error entry
    QString lastText_;
    bool haveLastText_ = false;
    int lastIndex_ = -1;
    bool changed_ = false;
    bool paused_ = false;
    std::array<bool, kGroupCount> excluded_{true, true, true, true, true, true, true};
};

// ---------------------------------------------------------------------------------------------
// The log window

class TfrmErrLog : public QWidget {
    Q_OBJECT
public:
    // The log writes "error_log.txt" in `logFolder` and deletes an earlier one at once.
    explicit TfrmErrLog(const QString& logFolder, QWidget* parent = nullptr);
    ~TfrmErrLog() override;

    // The one log window of the process, or null.
    static TfrmErrLog* instance();
    // The log folder of a program that has no main window to name one: the stored user
    // folder, else the user's data folder of the suite.
    static QString defaultLogFolder();

    void AddEntry(const std::exception* error, const QString& text);
    void AddEntry(const ErrorDescription* error, const QString& text);
    void AddEntry(std::nullptr_t, const QString& text) { AddEntry(static_cast<const ErrorDescription*>(nullptr), text); }

    TErrLogModel& model() { return model_; }
    QString logFolder() const { return folder_; }
    QString logFile() const;

    // Writes the lines to the file now when they changed (what the timer does every second).
    void saveIfChanged();

    // The memo shows the lines at most ten times a second: a program that logs a flood of
    // entries redraws it once per interval, not once per entry. True while a redraw waits.
    bool memoPending() const;

signals:
    // The window is closing: the main window unchecks its command.
    void logClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showLines();
    void redrawMemo();
    void onClear();
    void onPause();

    TErrLogModel model_;
    QString folder_;
    QTabWidget* pages_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QMenu* popup_ = nullptr;
    QAction* pauseAction_ = nullptr;
    QCheckBox* errorsOnly_ = nullptr;
    QTimer* timer_ = nullptr;
    QTimer* memoTimer_ = nullptr;
    bool writeFailed_ = false;
};

// Opens the log (creating the window when it does not exist) on `logFolder`, adds
// "Log Started at " with the date and time, and shows it.
TfrmErrLog* OpenActivityLog(const QString& logFolder, QWidget* parent = nullptr);
// Closes and frees the log window.
void CloseActivityLog();
// At start: with the "/errlog" switch, enables the log commands and opens the log.
void ApplyErrLogSwitch(bool errlogSwitchGiven, const QString& userFolder);
// Makes the activity log the application's error sink: errors caught by the application's
// error handler are logged (while the log is open).
void InstallActivityLogErrorSink();

// ---------------------------------------------------------------------------------------------
// Sending the log

// The mail address of the support desk.
extern const QString kSupportMailAddress;

// The message dialog of "Send Activity Log".
class TfrmMessage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMessage(const QString& userFolder, QWidget* parent = nullptr);

    QString messageText() const;
    bool includeErrorLog() const;
    bool includeSystemInformation() const;
    bool includeUpdateLog() const;
    // The path of "error_log.txt" while "Include Error Log" is ticked, else empty.
    QString attachment() const;

private:
    QString userFolder_;
    QPlainTextEdit* mem_ = nullptr;
    QCheckBox* cbErrorLog_ = nullptr;
    QCheckBox* cbSystemInfo_ = nullptr;
    QCheckBox* cbUpdateLog_ = nullptr;
};

struct TActivityLogMail {
    QString to;
    QString subject;
    QString body;
    QString attachment; // empty for none
};

// The lines of the "System Information" block.
QStringList SystemInformationLines();

// Builds the mail from what the dialog holds: the subject names the user; the body is the
// message, the newer update log (when asked for), then the lines of the attached log and the
// system information. An attachment that does not exist is left out.
TActivityLogMail ComposeActivityLogMail(const QString& message, const QString& userFolder,
                                        const QString& attachment, bool includeSystemInformation,
                                        bool includeUpdateLog, const QString& userName,
                                        const QStringList& systemInformation);

// Hands the mail to the desktop's mail composer (xdg-email); raises kivo::InOutError when the
// composer cannot be started.
void HandMailToComposer(const TActivityLogMail& mail);

// The "Send Activity Log" command: the dialog, then the mail.
void SendActivityLog(QWidget* parent, const QString& userFolder);

} // namespace kivo
