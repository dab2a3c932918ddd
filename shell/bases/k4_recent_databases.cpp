/*
 * Keeps the recently closed databases and the Reopen menu built from them, and converts each path
 * to and from the one-byte text an entry holds. load decodes the stored bytes and turns every
 * entry's text back into a path. add and remove change list_ and call save, which converts the
 * paths to entry texts again and hands the encoded bytes to store_. TRecentDatabasesMenu holds a
 * reference to one RecentDatabases; rebuild prunes it and then redraws the ten fixed items from
 * its entries.
 */
#include "shell/bases/k4_recent_databases.h"

#include <QAction>
#include <QMenu>
#include <QStringDecoder>

namespace kivo::shell {

namespace {

// True when every UTF-16 unit is at most 0xFF, so the text can be written one byte per character;
// an empty text passes.
bool fitsLatin1(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

// Each used entry's path goes through map. An entry for which map gives nothing is cleared where
// it stands, so an empty slot can remain between used ones.
TDatabaseList mapPaths(const TDatabaseList& list, const std::function<std::optional<QString>(const QString&)>& map)
{
    TDatabaseList out = list;
    for (TDatabaseEntryRec& e : out) {
        if (!e.isUsed())
            continue;
        if (const std::optional<QString> path = map(e.Path))
            e.Path = *path;
        else
            e = TDatabaseEntryRec{};
    }
    return out;
}

} // namespace

QString DatabasePathFromEntryText(const QString& text)
{
    // ASCII reads the same in both encodings, and a character above 0xFF cannot come from one-byte
    // entry text, so both kinds are returned unchanged.
    if (isAscii(text) || !fitsLatin1(text))
        return text;
    // UTF-8 bytes that decode to characters beyond Latin-1 were written as UTF-8: a path that
    // Latin-1 can write is always written in Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Example: the characters 0xC3 0xA9 decode to "é", which fits Latin-1, so the text stays as
    // read. 0xD0 0x96 decode to "Ж" (0x416), which does not, so the decoded path is returned. A
    // lone 0xE9 is invalid UTF-8 and stays as it is.
    const QString decoded = utf8.decode(text.toLatin1());
    if (!utf8.hasError() && !fitsLatin1(decoded))
        return decoded;
    return text;
}

std::optional<QString> DatabasePathToEntryText(const QString& path)
{
    // The size check counts UTF-8 bytes for a non-Latin-1 path, so a 50-character Cyrillic path
    // takes 100 of the kDatabasePathLength characters.
    const QString text = fitsLatin1(path) ? path : QString::fromLatin1(path.toUtf8());
    if (text.size() > kDatabasePathLength)
        return std::nullopt;
    // A Latin-1 path whose bytes would read as UTF-8 of another path cannot be held.
    if (DatabasePathFromEntryText(text) != path)
        return std::nullopt;
    return text;
}

TDatabaseList DatabaseListToEntryTexts(const TDatabaseList& list)
{
    return mapPaths(list, [](const QString& path) { return DatabasePathToEntryText(path); });
}

TDatabaseList DatabaseListFromEntryTexts(const TDatabaseList& list)
{
    return mapPaths(list, [](const QString& text) { return std::optional<QString>(DatabasePathFromEntryText(text)); });
}

// ---------------------------------------------------------------- RecentDatabases

RecentDatabases::RecentDatabases(Store store, FileExists fileExists)
    : store_(std::move(store))
    , fileExists_(std::move(fileExists))
{
}

void RecentDatabases::load(const QByteArray& mruData)
{
    list_ = DatabaseListFromEntryTexts(decodeDatabaseList(mruData));
}

int RecentDatabases::count() const
{
    int n = 0;
    for (const TDatabaseEntryRec& e : list_)
        n += e.isUsed() ? 1 : 0;
    return n;
}

bool RecentDatabases::add(const TDatabaseEntryRec& entry)
{
    // A path that cannot be stored is refused before list_ changes. Duplicates are compared
    // exactly, case included.
    if (!entry.isUsed() || !DatabasePathToEntryText(entry.Path))
        return false;
    for (const TDatabaseEntryRec& e : list_)
        if (e.isUsed() && e.Path == entry.Path)
            return false;
    // Every entry moves down one place and the last one is overwritten, even when it was the only
    // empty slot.
    for (int i = kDatabaseEntryCount - 1; i > 0; --i)
        list_[i] = list_[i - 1];
    list_[0] = entry;
    save();
    return true;
}

bool RecentDatabases::remove(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Only the first match found from the end is removed. The entries after it move up and the
    // last slot is emptied, so no gap is left.
    for (int i = kDatabaseEntryCount - 1; i >= 0; --i) {
        if (list_[i].Path != path)
            continue;
        for (int j = i; j < kDatabaseEntryCount - 1; ++j)
            list_[j] = list_[j + 1];
        list_[kDatabaseEntryCount - 1] = TDatabaseEntryRec{};
        save();
        return true;
    }
    return false;
}

bool RecentDatabases::pruneMissing()
{
    // The kept entries are packed to the front in their old order. Without fileExists_ every used
    // entry is kept, and true still comes back when only gaps were closed. The list is not saved
    // here.
    TDatabaseList kept{};
    int n = 0;
    for (const TDatabaseEntryRec& e : list_)
        if (e.isUsed() && (!fileExists_ || fileExists_(e.Path)))
            kept[n++] = e;
    if (kept == list_)
        return false;
    list_ = kept;
    return true;
}

void RecentDatabases::save() const
{
    // Without store_ the list lives only in memory. An entry whose path does not fit is saved as
    // an empty record.
    if (store_)
        store_(encodeDatabaseList(DatabaseListToEntryTexts(list_)));
}

// ---------------------------------------------------------------- TRecentDatabasesMenu

TRecentDatabasesMenu::TRecentDatabasesMenu(QMenu* fileMenu, RecentDatabases& list, QObject* parent)
    : QObject(parent)
    , list_(list)
{
    menu_ = fileMenu->addMenu(tr("&Reopen"));
    menu_->setObjectName(QStringLiteral("mnuReopen"));
    // All ten items are made once and start hidden; rebuild only changes their text and
    // visibility. Item i carries number i + 1 in its data and in reopenRequested.
    for (int i = 0; i < kDatabaseEntryCount; ++i) {
        QAction* item = menu_->addAction(QString());
        item->setObjectName(QStringLiteral("mnuMRU%1").arg(i + 1));
        item->setData(i + 1); // the item's number, 1 .. 10
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, i] { emit reopenRequested(i + 1); });
        items_[i] = item;
    }
    menu_->menuAction()->setVisible(false);
}

QAction* TRecentDatabasesMenu::item(int number) const
{
    return number >= 1 && number <= kDatabaseEntryCount ? items_[number - 1] : nullptr;
}

void TRecentDatabasesMenu::rebuild()
{
    // Pruning first keeps a deleted database from ever showing. It also packs the entries, so the
    // visible items are always the first ones.
    list_.pruneMissing();
    const TDatabaseList& entries = list_.entries();
    int visible = 0;
    for (int i = 0; i < kDatabaseEntryCount; ++i) {
        const bool used = entries[i].isUsed();
        // "&1 C:/x.db" makes the item's digit its keyboard accelerator.
        items_[i]->setText(used ? QStringLiteral("&%1 %2").arg(i + 1).arg(entries[i].Path) : QString());
        items_[i]->setVisible(used);
        visible += used ? 1 : 0;
    }
    menu_->menuAction()->setVisible(visible > 0);
}

} // namespace kivo::shell

#include "moc_k4_recent_databases.cpp"
