#pragma once

// The suite's user manual: a Qt help collection built from data/help (kivo4.qch, registered in
// kivo4.qhc) and shipped in the help folder of the shipped data. A program opens it through
// one THelpSystem, which keeps a writable copy of the collection in the user's cache (the full
// text index is written beside the collection, and the shipped folder may be read-only).
//
// Topics are found by identifier: every page names the windows and dialogs it describes by
// their object names ("frmConfig", "frmStatus") and the topics other units ask for by their
// names ("Quick Start", "Receiver Server").

#include "platform/help/help_commands.h"
#include "platform/help/help_window.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QHelpEngine;
class QWidget;

namespace kivo::help {

class THelpSystem : public QObject {
    Q_OBJECT
public:
    // The program's one help system.
    static THelpSystem& instance();

    // The shipped collection (kivo4.qhc beside kivo4.qch); tests may point elsewhere.
    static QString shippedCollectionFile();
    void setShippedCollectionFile(const QString& path);

    // Opens the collection when it is not open yet; false (with the reason) when the shipped
    // collection is missing or cannot be read.
    bool open(QString* why = nullptr);
    bool isOpen() const { return engine_ != nullptr; }
    QHelpEngine* engine() const { return engine_.get(); }

    // The page of a topic identifier, or an empty URL.
    QUrl topicUrl(const QString& id) const;
    // The page of the first window or dialog, from `widget` up through its parents, that has a
    // topic of its own; the manual's first page when none has.
    QUrl topicFor(const QWidget* widget) const;
    QUrl homeUrl() const;

    // The help window (made on first use), shown at `url`; nullptr when the collection fails.
    // Asked from a modal dialog, the window belongs to that dialog, so that it is not blocked
    // while the dialog is open; otherwise it belongs to the outermost window of `caller` (the
    // main window for its tool windows), so that it stays above that window.
    THelpWindow* show(const QUrl& url, QString* why = nullptr, QWidget* caller = nullptr);
    THelpWindow* window() const { return window_; }

    // Closes the window and the collection (tests, and a program that quits).
    void close();

private:
    THelpSystem() = default;
    ~THelpSystem() override;
    QString userCollectionFile() const;

    QString shipped_;
    std::unique_ptr<QHelpEngine> engine_;
    QPointer<THelpWindow> window_;
};

// Runs a help command (THelpCommandRunner) with this program's viewer: what the module's entry
// point runs.
bool RunLinkedHelpCommand(int command, const QString& topic, QWidget* caller);

} // namespace kivo::help
