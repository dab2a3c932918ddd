/*
 * Turns the lines of the user folder's links file into a two-level tree of groups and links, and
 * decides which link targets a click may open. ReadLinksFile reads the file through ReadTextLines
 * and passes the lines to ParseLinks. OpenableLinkUrl gives the URL to open, or an empty one, and
 * LinkRefusedText gives the status text for the empty case.
 */
#include "netcompanion/transfer/links_file.h"

#include "netcompanion/transfer/upload_file.h"

#include <QFileInfo>

#include <optional>

namespace kivo::net {

TLinkTree ParseLinks(const QStringList& lines)
{
    TLinkTree tree;
    std::optional<std::size_t> group; // the current group, none before the first group line
    std::optional<QString> caption;   // a "*" line waiting for its "#" line

    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('*'))) {
            caption = line.mid(1).trimmed();
        } else if (line.startsWith(QLatin1Char('#'))) {
            const QString target = line.mid(1).trimmed();
            // Skipping here leaves a waiting caption in place for the next "#" line.
            if (target.isEmpty())
                continue;
            TLinkNode link;
            link.IsLink = true;
            link.Link.Target = target;
            // A bare "*" leaves an empty caption, so the target is used as the caption.
            link.Link.Caption = caption && !caption->isEmpty() ? *caption : target;
            // Each caption serves one link. A second "#" after one "*" finds no caption and is
            // captioned with its own target.
            caption.reset();
            if (group)
                tree[*group].Children.push_back(std::move(link));
            else
                tree.push_back(std::move(link));
        } else {
            // A caption still waiting at a group line is dropped, since it never got a target.
            caption.reset();
            TLinkNode node;
            node.Link.Caption = line;
            // The group is kept as an index rather than a pointer, because later push_back calls
            // on tree can move its elements.
            group = tree.size();
            tree.push_back(std::move(node));
        }
    }
    return tree;
}

bool ReadLinksFile(const QString& userFolder, TLinkTree& tree)
{
    const QString path = userFolder + QLatin1String(kLinksFileName);
    // On a missing or unreadable file the tree is emptied, so the caller is not left with the tree
    // of an earlier read.
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        tree.clear();
        return false;
    }
    tree = ParseLinks(ReadTextLines(path));
    return true;
}

QUrl OpenableLinkUrl(const QString& target)
{
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
        return url.host().isEmpty() ? QUrl() : url;
    // A mailto address needs its path, which is the address part, so a bare "mailto:" is refused.
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? QUrl() : url;
    return {};
}

QString LinkRefusedText(const QString& target)
{
    return QStringLiteral("Link Not Opened: %1 (only http, https, ftp and mailto links are opened)").arg(target);
}

} // namespace kivo::net
