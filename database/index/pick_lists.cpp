#include "database/index/pick_lists.h"

#include <QSet>
#include <QLocale>

#include <set>

namespace kivo::database {

// A value list keeps its texts in a tree ordered by the collator. Most values a table gives
// come again and again in the same spelling: a text seen before (kept or dropped) is known by
// its hash at once, and only a new spelling is compared by the locale. The sorted QStringList
// is made again only when asked for after a change.
struct TPickLists::List {
    struct Less {
        const QCollator* collator;
        bool operator()(const QString& a, const QString& b) const { return collator->compare(a, b) < 0; }
    };

    explicit List(const QCollator* collator)
        : values(Less{collator})
    {
    }

    QString fieldName;
    QString displayName;
    std::set<QString, Less> values;
    QSet<QString> seen;
    mutable QStringList sorted;
    mutable bool stale = false;
};

namespace {

std::unique_ptr<QCollator> makeCollator()
{
    auto collator = std::make_unique<QCollator>(QLocale());
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

TPickLists::TPickLists()
    : collator_(makeCollator())
{
}

TPickLists::~TPickLists() = default;
TPickLists::TPickLists(TPickLists&&) noexcept = default;
TPickLists& TPickLists::operator=(TPickLists&&) noexcept = default;

int TPickLists::AddList(const QString& fieldName, const QString& displayName)
{
    auto list = std::make_unique<List>(collator_.get());
    list->fieldName = fieldName;
    list->displayName = displayName;
    lists_.push_back(std::move(list));
    return Count() - 1;
}

void TPickLists::AddValue(const QString& fieldName, const QString& value)
{
    AddValue(IndexOfField(fieldName), value);
}

void TPickLists::AddValue(int position, const QString& value)
{
    if (position < 0 || position >= Count() || value.isEmpty())
        return;
    List& list = *lists_[std::size_t(position)];
    if (list.seen.contains(value))
        return;
    list.seen.insert(value);
    // insert keeps the text already there when an equal one comes again.
    if (list.values.insert(value).second)
        list.stale = true;
}

const QStringList& TPickLists::Values(int position) const
{
    const List& list = *lists_.at(std::size_t(position));
    if (list.stale) {
        list.sorted.clear();
        list.sorted.reserve(qsizetype(list.values.size()));
        for (const QString& text : list.values)
            list.sorted.append(text);
        list.stale = false;
    }
    return list.sorted;
}

QString TPickLists::FieldName(int position) const
{
    return lists_.at(std::size_t(position))->fieldName;
}

QString TPickLists::DisplayName(int position) const
{
    return lists_.at(std::size_t(position))->displayName;
}

int TPickLists::IndexOfField(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (lists_[std::size_t(i)]->fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TPickLists::IndexOfDisplayName(const QString& text) const
{
    for (int i = 0; i < Count(); ++i) {
        if (lists_[std::size_t(i)]->displayName.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TPickLists TPickLists::EmptyCopy() const
{
    TPickLists copy;
    for (const auto& list : lists_)
        copy.AddList(list->fieldName, list->displayName);
    return copy;
}

} // namespace kivo::database
