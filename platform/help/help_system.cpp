#include "platform/help/help_system.h"

#include "platform/gui/window_order.h"

#include "platform/app/program_folders.h"
#include "platform/app/user_folder.h"
#include "platform/help/help_window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEngine>
#include <QHelpLink>
#include <QStandardPaths>
#include <QWidget>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace kivo::help {

namespace {
// The collection remembers which build of the manual it holds: a newer one is registered again.
const QString kManualStamp = QStringLiteral("kivo4ManualStamp");
const QString kHomeTopic = QStringLiteral("Contents");
} // namespace

THelpSystem& THelpSystem::instance()
{
    static QPointer<THelpSystem> one;
    if (!one) {
        one = new THelpSystem;
        one->setParent(qApp);
    }
    return *one;
}

THelpSystem::~THelpSystem()
{
    close();
}

namespace {

// Makes `helpFolder` (the cache folder's "kivo4/help") and every missing folder above it the
// user's alone; the two folders of the suite, when an earlier run left them open to others,
// are narrowed. False when it is not a folder of the user's afterwards.
bool makeHelpFoldersPrivate(const QString& helpFolder)
{
    if (!kivo::makePrivateFolder(helpFolder))
        return false;
    for (const QString& folder : {QFileInfo(helpFolder).absolutePath(), helpFolder}) {
        const QByteArray native = QFile::encodeName(folder);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return false;
        if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
            return false;
    }
    return true;
}

} // namespace

QString THelpSystem::shippedCollectionFile()
{
    return kivo::shippedDataFolder() + QStringLiteral("help/kivo4.qhc");
}

void THelpSystem::setShippedCollectionFile(const QString& path)
{
    close();
    shipped_ = path;
}

QString THelpSystem::userCollectionFile() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/kivo4/help/kivo4.qhc");
}

bool THelpSystem::open(QString* why)
{
    if (engine_)
        return true;
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QFileInfo shipped(shipped_.isEmpty() ? shippedCollectionFile() : shipped_);
    const QFileInfo manual(shipped.absolutePath() + QStringLiteral("/kivo4.qch"));
    if (!shipped.isFile() || !manual.isFile())
        return fail(QStringLiteral("The help collection %1 is not there.").arg(shipped.absoluteFilePath()));
    const QString space = QHelpEngineCore::namespaceName(manual.absoluteFilePath());
    if (space.isEmpty())
        return fail(QStringLiteral("The manual %1 cannot be read.").arg(manual.absoluteFilePath()));

    const QString user = userCollectionFile();
    // The user's copy is opened for writing: its folders are the user's alone whatever the
    // umask, so that nobody else can put another collection in its place.
    if (!makeHelpFoldersPrivate(QFileInfo(user).absolutePath()))
        return fail(QStringLiteral("The folder of %1 cannot be made.").arg(user));
    auto engine = std::make_unique<QHelpEngine>(user);
    // The user's copy is written: the manual registered in it, its stamp, the search index.
    engine->setReadOnly(false);
    if (!engine->setupData())
        return fail(engine->error());
    const QString stamp = manual.absoluteFilePath() + u'@'
        + QString::number(manual.lastModified().toMSecsSinceEpoch());
    const bool registered = engine->registeredDocumentations().contains(space);
    if (registered && engine->customValue(kManualStamp).toString() != stamp)
        engine->unregisterDocumentation(space);
    if (!engine->registeredDocumentations().contains(space)) {
        if (!engine->registerDocumentation(manual.absoluteFilePath()))
            return fail(engine->error());
        engine->setCustomValue(kManualStamp, stamp);
    }
    engine_ = std::move(engine);
    return true;
}

QUrl THelpSystem::topicUrl(const QString& id) const
{
    if (!engine_ || id.isEmpty())
        return {};
    QList<QHelpLink> links = engine_->documentsForIdentifier(id);
    if (links.isEmpty())
        links = engine_->documentsForKeyword(id);
    return links.isEmpty() ? QUrl() : links.first().url;
}

QUrl THelpSystem::homeUrl() const
{
    return topicUrl(kHomeTopic);
}

QUrl THelpSystem::topicFor(const QWidget* widget) const
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QUrl url = topicUrl(w->objectName());
        if (url.isValid())
            return url;
    }
    return homeUrl();
}

THelpWindow* THelpSystem::show(const QUrl& url, QString* why, QWidget* caller)
{
    if (!open(why))
        return nullptr;
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner && caller) {
        owner = caller->window();
        while (owner->parentWidget())
            owner = owner->parentWidget()->window();
    }
    if (window_ && window_->parentWidget() != owner)
        delete window_.data();
    if (!window_) {
        // The owner's own window is made first, also while it is not shown yet (help asked for
        // during the start), so that the desktop keeps the help above it once it shows.
        if (owner)
            owner->winId();
        window_ = new THelpWindow(engine_->collectionFile(), owner);
    }
    window_->showPage(url.isValid() ? url : homeUrl());
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Asked for while the program starts, before its main window is on the desktop.
    if (owner)
        KeepAboveOwnerOnceMapped(window_, owner);
    return window_;
}

void THelpSystem::close()
{
    delete window_.data();
    engine_.reset();
}

namespace {

bool showHelp(QWidget* caller, const QString& failure, THelpWindow::Page page,
              const std::function<QUrl(const THelpSystem&)>& where)
{
    THelpSystem& help = THelpSystem::instance();
    QString why;
    THelpWindow* window = help.open(&why) ? help.show(where(help), &why, caller) : nullptr;
    if (!window) {
        ShowHelpFailure(caller, failure, why);
        return false;
    }
    window->showTab(page);
    return true;
}

bool showHelpFor(QWidget* caller)
{
    return showHelp(caller, QStringLiteral("Help System Failed"), THelpWindow::pgContents,
                    [caller](const THelpSystem& h) { return h.topicFor(caller); });
}

bool showHelpTopic(const QString& id, QWidget* parent)
{
    // A topic the manual does not have opens the parent's own.
    return showHelp(parent, QStringLiteral("Help System Failed"), THelpWindow::pgContents,
                    [id, parent](const THelpSystem& h) {
                        const QUrl url = h.topicUrl(id);
                        return url.isValid() ? url : h.topicFor(parent);
                    });
}

bool showHelpContents(QWidget* caller)
{
    return showHelp(caller, QStringLiteral("HelpSystemFailed"), THelpWindow::pgContents,
                    [caller](const THelpSystem& h) { return h.topicFor(caller); });
}

bool showHelpSearch(QWidget* caller)
{
    return showHelp(caller, QStringLiteral("Help System Failed"), THelpWindow::pgSearch,
                    [caller](const THelpSystem& h) { return h.topicFor(caller); });
}

// A program that links the viewer runs the help commands with it.
const bool g_linked = (SetLinkedHelpCommands(&RunLinkedHelpCommand), true);

} // namespace

bool RunLinkedHelpCommand(int command, const QString& topic, QWidget* caller)
{
    switch (THelpCommand(command)) {
    case THelpCommand::For:
        return showHelpFor(caller);
    case THelpCommand::Topic:
        return showHelpTopic(topic, caller);
    case THelpCommand::Contents:
        return showHelpContents(caller);
    case THelpCommand::Search:
        return showHelpSearch(caller);
    case THelpCommand::Available:
        return THelpSystem::instance().open();
    }
    return false;
}

} // namespace kivo::help

#include "moc_help_system.cpp"
