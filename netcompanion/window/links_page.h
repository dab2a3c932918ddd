#pragma once

// The companion's "Links" page: the links file as a tree. Groups are top nodes; links are
// hot-tracked (pointing hand, underlined) under the mouse; a click opens a link in the
// desktop's browser or mail program when its address is http, https, ftp or mailto, and
// reports anything else through status() instead of opening it.

#include <QString>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace kivo::net {

class TLinksPage : public QWidget {
    Q_OBJECT

public:
    explicit TLinksPage(QWidget* parent = nullptr);

    // Reads userFolder + "kivolinks.txt" into the tree, expands every node and scrolls to the
    // first. False (and an empty tree) when the file is missing or cannot be read.
    bool Build(const QString& userFolder);

    QTreeWidget* tree() const { return tree_; }

signals:
    // The mouse is over a link: its target, for the status bar (not logged).
    void hovered(const QString& target);
    // A link that was not opened, and why.
    void status(const QString& text, bool logged);

private:
    void itemClicked(QTreeWidgetItem* item);
    void itemEntered(QTreeWidgetItem* item);
    void setHot(QTreeWidgetItem* item);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QTreeWidget* tree_ = nullptr;
    QTreeWidgetItem* hot_ = nullptr;  // the link shown hot
    QTreeWidgetItem* over_ = nullptr; // the node under the mouse
};

} // namespace kivo::net
