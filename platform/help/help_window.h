#pragma once

// The manual's window: contents, index and full-text search on the left, the page on the
// right in a text browser that reads its pages from the help collection.

#include <QMainWindow>
#include <QTextBrowser>

#include <memory>

class QHelpEngine;
class QLineEdit;
class QTabWidget;

namespace kivo::help {

class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    THelpBrowser(QHelpEngine& engine, QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHelpEngine& engine_;
};

class THelpWindow : public QMainWindow {
    Q_OBJECT
public:
    enum Page { pgContents = 0, pgIndex = 1, pgSearch = 2 };

    // The window reads the collection through an engine of its own, which lives and dies
    // with it (the contents, index and search widgets belong to the engine).
    explicit THelpWindow(const QString& collectionFile, QWidget* parent = nullptr);
    ~THelpWindow() override;
    QHelpEngine* engine() const { return engine_.get(); }

    void showPage(const QUrl& url);
    void showTab(Page page);
    THelpBrowser* browser() const { return browser_; }
    QTabWidget* tabs() const { return tabs_; }
    // Runs a full-text search as the search page's Search button does.
    void search(const QString& words);

private:
    std::unique_ptr<QHelpEngine> engine_;
    QTabWidget* tabs_ = nullptr;
    THelpBrowser* browser_ = nullptr;
    QLineEdit* indexFilter_ = nullptr;
};

} // namespace kivo::help
