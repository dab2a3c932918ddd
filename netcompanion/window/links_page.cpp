/*
 * Fills a one-column tree from the links file and opens a clicked link. Build drops the hot and
 * hovered pointers before clearing the tree, because both point into items that the clear deletes.
 * Mouse moves on the tree's viewport pass through eventFilter, which calls itemEntered only when
 * the item under the pointer changes; that marks a link with a parent hot and emits hovered for
 * any link. A click goes to itemClicked, which asks OpenableLinkUrl for an address and, when
 * nothing opens, emits status with the reason.
 */
#include "netcompanion/window/links_page.h"

#include "netcompanion/transfer/links_file.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kivo::net {

namespace {

// isLink tells links from groups only by whether this data is valid, so groups must never get it.
constexpr int kTargetRole = Qt::UserRole + 1; // a link's target; absent on a group

// Builds the item and all its children recursively; only a link gets a target and a tooltip, and
// the tree owns the items once the top one is added.
QTreeWidgetItem* makeItem(const TLinkNode& node)
{
    auto* item = new QTreeWidgetItem(QStringList{node.Link.Caption});
    if (node.IsLink) {
        item->setData(0, kTargetRole, node.Link.Target);
        item->setToolTip(0, node.Link.Target);
    }
    for (const TLinkNode& child : node.Children)
        item->addChild(makeItem(child));
    return item;
}

bool isLink(const QTreeWidgetItem* item)
{
    return item && item->data(0, kTargetRole).isValid();
}

} // namespace

TLinksPage::TLinksPage(QWidget* parent) : QWidget(parent)
{
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("tree"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setMouseTracking(true);
    tree_->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_);

    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { itemClicked(item); });
}

bool TLinksPage::Build(const QString& userFolder)
{
    // The old hot item's font and colour are reset while it still exists; after clear() these
    // pointers would point at deleted items.
    setHot(nullptr);
    over_ = nullptr;
    tree_->clear();
    TLinkTree links;
    // On a failed read the tree stays empty, as it was just cleared.
    if (!ReadLinksFile(userFolder, links))
        return false;
    for (const TLinkNode& node : links)
        tree_->addTopLevelItem(makeItem(node));
    tree_->expandAll();
    if (QTreeWidgetItem* first = tree_->topLevelItem(0))
        tree_->scrollToItem(first);
    return true;
}

void TLinksPage::itemClicked(QTreeWidgetItem* item)
{
    if (!isLink(item))
        return;
    const QString target = item->data(0, kTargetRole).toString();
    // An empty URL means the target was not accepted for opening, so nothing is opened and the
    // refusal text goes out logged.
    const QUrl url = OpenableLinkUrl(target);
    if (url.isEmpty())
        emit status(LinkRefusedText(target), true);
    else if (!QDesktopServices::openUrl(url))
        emit status(QStringLiteral("Link Not Opened: no program opens %1").arg(target), true);
}

void TLinksPage::itemEntered(QTreeWidgetItem* item)
{
    // Links below the top level are hot-tracked; groups and top-level nodes are not.
    setHot(isLink(item) && item->parent() ? item : nullptr);
    if (isLink(item))
        emit hovered(item->data(0, kTargetRole).toString());
}

// Resets the previous hot item to plain font and the default brush before styling the new one; the
// cursor follows whether any item is hot.
void TLinksPage::setHot(QTreeWidgetItem* item)
{
    if (item == hot_)
        return;
    if (hot_) {
        QFont font = hot_->font(0);
        font.setUnderline(false);
        hot_->setFont(0, font);
        hot_->setForeground(0, QBrush());
    }
    hot_ = item;
    if (hot_) {
        QFont font = hot_->font(0);
        font.setUnderline(true);
        hot_->setFont(0, font);
        hot_->setForeground(0, tree_->palette().brush(QPalette::Link));
        tree_->viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        tree_->viewport()->unsetCursor();
    }
}

bool TLinksPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tree_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // itemAt gives null over empty space, and itemEntered(null) then clears the hot item.
            QTreeWidgetItem* item = tree_->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (item != over_) {
                over_ = item;
                itemEntered(item);
            }
        } else if (event->type() == QEvent::Leave) {
            over_ = nullptr;
            setHot(nullptr);
        }
    }
    // The base result is returned, so the tree still receives every event it watched.
    return QWidget::eventFilter(watched, event);
}

} // namespace kivo::net

#include "moc_links_page.cpp"
