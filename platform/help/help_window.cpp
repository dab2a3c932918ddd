/*
 * Builds the manual's reading window on an engine of its own over the given collection file, with
 * contents, index and full-text search tabs on the left of a splitter and a THelpBrowser on the
 * right. Every path to a page ends in showPage: a contents entry, an index entry, a search result
 * or a caller that already holds a URL. The browser asks the same engine for each qthelp page,
 * picture and style sheet. The engine's widgets sit inside the central widget, so the destructor
 * removes that widget while the engine still exists.
 */
#include "platform/help/help_window.h"

#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kivo::help {

THelpBrowser::THelpBrowser(QHelpEngine& engine, QWidget* parent)
    : QTextBrowser(parent)
    , engine_(engine)
{
    setObjectName(QStringLiteral("helpBrowser"));
    // Links the browser cannot show itself, such as web addresses, are handed to the desktop
    // instead of being loaded in the page pane.
    setOpenExternalLinks(true);
}

// Anything not under the qthelp scheme falls back to QTextBrowser's own loading, from files or its
// search paths.
QVariant THelpBrowser::loadResource(int type, const QUrl& name)
{
    // Pages, pictures and the style sheet come from the collection.
    if (name.scheme() == QLatin1String("qthelp"))
        return engine_.fileData(name);
    return QTextBrowser::loadResource(type, name);
}

namespace {

// A window that belongs to another is the desktop's transient of it (a dialog to the window
// manager) and stays above it; it keeps its own title bar buttons.
Qt::WindowFlags helpWindowFlags(const QWidget* owner)
{
    // With no owner the help window is an ordinary top-level window.
    if (!owner)
        return Qt::Window;
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
        | Qt::WindowCloseButtonHint;
}

} // namespace

THelpWindow::THelpWindow(const QString& collectionFile, QWidget* parent)
    : QMainWindow(parent, helpWindowFlags(parent))
    , engine_(std::make_unique<QHelpEngine>(collectionFile))
{
    QHelpEngine& engine = *engine_;
    // Set before setupData, which opens the collection, so that the engine may write beside it,
    // where the search index goes.
    engine.setReadOnly(false);
    engine.setupData();
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("KIVO 4 Help"));
    resize(960, 680);

    // The browser holds a reference to engine_, which outlives it because the destructor deletes
    // the central widget first.
    browser_ = new THelpBrowser(engine, this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabsHelp"));

    QHelpContentWidget* contents = engine.contentWidget();
    contents->setObjectName(QStringLiteral("helpContents"));
    tabs_->addTab(contents, QStringLiteral("Contents"));
    connect(contents, &QHelpContentWidget::linkActivated, this, &THelpWindow::showPage);

    auto* index = new QWidget(tabs_);
    auto* indexLayout = new QVBoxLayout(index);
    indexFilter_ = new QLineEdit(index);
    indexFilter_->setObjectName(QStringLiteral("edIndexFilter"));
    indexFilter_->setPlaceholderText(QStringLiteral("Type a word to find it in the index"));
    QHelpIndexWidget* indexList = engine.indexWidget();
    indexList->setObjectName(QStringLiteral("helpIndex"));
    indexLayout->addWidget(indexFilter_);
    indexLayout->addWidget(indexList);
    tabs_->addTab(index, QStringLiteral("Index"));
    // Each keystroke narrows the index list, and Return opens the selected keyword as a click
    // would, through documentActivated or documentsActivated.
    connect(indexFilter_, &QLineEdit::textChanged, indexList, [indexList](const QString& text) { indexList->filterIndices(text); });
    connect(indexFilter_, &QLineEdit::returnPressed, indexList, &QHelpIndexWidget::activateCurrentItem);
    connect(indexList, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) { showPage(link.url); });
    // A keyword with several pages opens the first one without offering a choice; an empty list
    // opens nothing.
    connect(indexList, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& links, const QString&) {
                if (!links.isEmpty())
                    showPage(links.first().url);
            });

    QHelpSearchEngine* searchEngine = engine.searchEngine();
    auto* searchPage = new QWidget(tabs_);
    searchPage->setObjectName(QStringLiteral("helpSearch"));
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addWidget(searchEngine->queryWidget());
    searchLayout->addWidget(searchEngine->resultWidget());
    tabs_->addTab(searchPage, QStringLiteral("Search"));
    // The Search button goes through search(), the same path a caller uses, so both behave alike.
    connect(searchEngine->queryWidget(), &QHelpSearchQueryWidget::search, this,
            [this, searchEngine] { search(searchEngine->queryWidget()->searchInput()); });
    connect(searchEngine->resultWidget(), &QHelpSearchResultWidget::requestShowLink, this, &THelpWindow::showPage);
    // The index of every word is made once per build of the manual, in the background.
    searchEngine->scheduleIndexDocumentation();

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tabs_);
    splitter->addWidget(browser_);
    // Extra width goes to the page pane; the starting sizes 280 + 680 add up to the 960 given to
    // resize.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 680});
    setCentralWidget(splitter);
}

THelpWindow::~THelpWindow()
{
    // The engine's widgets go with the window, before the engine.
    delete takeCentralWidget();
}

void THelpWindow::showPage(const QUrl& url)
{
    // An invalid URL, such as the empty one topicUrl gives for an unknown identifier, leaves the
    // current page showing.
    if (url.isValid())
        browser_->setSource(url);
}

void THelpWindow::showTab(Page page)
{
    // Page values are tab indexes, which holds because the tabs were added as Contents (0), Index
    // (1), Search (2).
    tabs_->setCurrentIndex(page);
}

void THelpWindow::search(const QString& words)
{
    QHelpSearchEngine* searchEngine = engine_->searchEngine();
    // The words go into the query field first, so the search page shows what was searched for when
    // it comes to the front.
    searchEngine->queryWidget()->setSearchInput(words);
    showTab(pgSearch);
    searchEngine->search(words);
}

} // namespace kivo::help

#include "moc_help_window.cpp"
