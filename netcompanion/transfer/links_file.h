#pragma once

// The links file "kivolinks.txt" in the user folder, as the tree the Links page shows.
//
// One entry per line:
//   "*" + caption   starts a link;
//   "#" + target    the link's target; the link becomes a node under the current group, or a
//                   top node while no group has been read;
//   any other line  a new group, a top node.
// Sequences the format does not foresee are read so that nothing the file names is lost
// silently, and nothing is made up:
//   - a "#" line with no caption waiting (first in the file, or a second "#" after one "*")
//     makes a link captioned with its own target;
//   - a "*" line whose caption is still waiting drops that earlier caption (it never got a
//     target), and so does a group line or the end of the file;
//   - "*" with an empty caption makes a link captioned with its target;
//   - blank lines are skipped, blanks around captions, targets and group names are trimmed,
//     a "#" line with an empty target is skipped (its caption keeps waiting).

#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace kivo::net {

// A link: what the tree shows and what a click opens.
struct TLinkRec {
    QString Caption;
    QString Target;
};

// A node of the tree: a group (IsLink false, its links below) or a link.
struct TLinkNode {
    bool IsLink = false;
    TLinkRec Link; // Caption is the group's name for a group
    std::vector<TLinkNode> Children;
};

using TLinkTree = std::vector<TLinkNode>;

TLinkTree ParseLinks(const QStringList& lines);

// Reads userFolder + "kivolinks.txt"; false when it is missing or cannot be read.
bool ReadLinksFile(const QString& userFolder, TLinkTree& tree);

// The address a click may open: only http, https and ftp addresses with a host, and mailto
// addresses; an empty URL for anything else (a local file, a program, another scheme).
QUrl OpenableLinkUrl(const QString& target);

// The status text for a target that is not opened.
QString LinkRefusedText(const QString& target);

} // namespace kivo::net
