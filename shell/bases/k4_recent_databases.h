#pragma once

// The recently closed databases: the list kept in the registry value "MRU Data" (ten
// TDatabaseEntryRec, most recent first) and the File menu's Reopen items mnuMRU1 .. mnuMRU10.
// The same entries make the settings file's reopen list (k4_mainconfig_file.h).
//
// An entry holds its path as a short string of 128 one-byte characters. A path that Latin-1
// can write is held in Latin-1, as the entries always held it; any other path is held as its
// UTF-8 bytes, which read back as characters beyond Latin-1, so the two never mix. A path
// that does not fit is refused, never cut.

#include "shell/config/k4_mainconfig.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace kivo::shell {

// The text an entry holds for `path`; nothing when the path does not fit into the entry.
std::optional<QString> DatabasePathToEntryText(const QString& path);
// The path an entry's text stands for.
QString DatabasePathFromEntryText(const QString& text);
// The list with every path as its entry holds it (an entry whose path does not fit is left
// empty), and back.
TDatabaseList DatabaseListToEntryTexts(const TDatabaseList& list);
TDatabaseList DatabaseListFromEntryTexts(const TDatabaseList& list);

// The recently closed databases ("MRU Data"). The list is stored through `store` after each
// change; `fileExists` decides which entries still point at a database.
class RecentDatabases {
public:
    using Store = std::function<void(const QByteArray&)>;
    using FileExists = std::function<bool(const QString&)>;

    RecentDatabases(Store store, FileExists fileExists);

    // The list from the value "MRU Data"; any other length than 1520 bytes is an empty list.
    void load(const QByteArray& mruData);
    const TDatabaseList& entries() const { return list_; }
    int count() const;

    // Puts `entry` first unless its path is listed already or does not fit into an entry; the
    // tenth entry falls off. Returns whether the list changed.
    bool add(const TDatabaseEntryRec& entry);
    // Drops the entry with `path` (searching from the last); returns whether it was listed.
    bool remove(const QString& path);
    // Drops the entries whose file no longer exists; returns whether any was dropped.
    bool pruneMissing();

private:
    void save() const;

    TDatabaseList list_{};
    Store store_;
    FileExists fileExists_;
};

// The Reopen menu: one item per listed database, "&<n> <path>"; hidden while the list is
// empty. A chosen item asks for its entry to be opened.
class TRecentDatabasesMenu : public QObject {
    Q_OBJECT
public:
    TRecentDatabasesMenu(QMenu* fileMenu, RecentDatabases& list, QObject* parent = nullptr);

    // Drops the databases whose file is gone and shows the others (BuildMRUMenu).
    void rebuild();

    QMenu* menu() const { return menu_; }
    // Item `number` (1 .. 10).
    QAction* item(int number) const;

signals:
    // The item of `number` (1 .. 10) was chosen (mnuMRU1Click).
    void reopenRequested(int number);

private:
    RecentDatabases& list_;
    QMenu* menu_ = nullptr;
    std::array<QAction*, kDatabaseEntryCount> items_{};
};

} // namespace kivo::shell
