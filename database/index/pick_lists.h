#pragma once

// The pick lists of a database window: for each field marked for a pick list in the
// definition, the distinct values its rows hold. The Lookup menu, the filter dialog and the
// edit page's combo boxes offer them.
//
// Each value list stays sorted and holds no text twice, both by the locale's comparison with
// letter case ignored; of texts that compare equal the first one added stays ("usb" keeps
// "USB" out). The field names keep the order in which the lists were added.
//
// An object belongs to one thread at a time (its collator is its own): the scan builds its own
// lists and hands them over whole (preset_scan.h).

#include <QCollator>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kivo::database {

class TPickLists {
public:
    TPickLists();
    ~TPickLists();
    TPickLists(TPickLists&&) noexcept;
    TPickLists& operator=(TPickLists&&) noexcept;
    TPickLists(const TPickLists&) = delete;
    TPickLists& operator=(const TPickLists&) = delete;

    // Appends an empty list for `fieldName` shown as `displayName`; its position.
    int AddList(const QString& fieldName, const QString& displayName);
    // Adds `value` to the list of `fieldName` (letter case of the name ignored). An empty value,
    // a value already there (letter case ignored) and a field without a list are ignored.
    void AddValue(const QString& fieldName, const QString& value);
    void AddValue(int position, const QString& value);

    int Count() const { return int(lists_.size()); }
    // The sorted values of the list at `position`.
    const QStringList& Values(int position) const;
    QString FieldName(int position) const;
    QString DisplayName(int position) const;
    // -1 when absent; letter case ignored.
    int IndexOfField(const QString& name) const;
    int IndexOfDisplayName(const QString& text) const;

    // Empty lists with the same field and display names (a scan fills its own copy).
    TPickLists EmptyCopy() const;

private:
    struct List;
    std::unique_ptr<QCollator> collator_;
    std::vector<std::unique_ptr<List>> lists_;
};

} // namespace kivo::database
