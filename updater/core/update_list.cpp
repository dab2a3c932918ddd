/*
 * Answers queries on a channel's update list, parsed once by TIniText in fromBytes. Each lookup
 * goes through Value, so a missing entry reads as kMissingValue. The typed getters then narrow
 * that text: the time stamp to a 32-bit integer or -1, registration to an exact "True", and hashes
 * to 64 hex digits in lower case or empty.
 */
#include "updater/core/update_list.h"

#include <limits>

namespace kivo::update {

using namespace list_sections;

namespace {

// 64 hex digits in lower case, or empty.
QString wellFormedHash(const QString& value)
{
    // Upper-case digits are accepted as well and folded to lower case by toLower. "ERROR" fails
    // the length test.
    if (value.size() != 64)
        return {};
    for (QChar c : value)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return {};
    return value.toLower();
}

} // namespace

TUpdateList TUpdateList::fromBytes(const QByteArray& bytes)
{
    TUpdateList list;
    // The list is parsed once here; every later query reads ini_.
    list.ini_ = TIniText::fromBytes(bytes);
    return list;
}

QString TUpdateList::Value(const QString& section, const QString& key) const
{
    return ini_.value(section, key).value_or(kMissingValue);
}

std::int32_t TUpdateList::TimeOfUpdate() const
{
    const QString text = Value(kIdent, kTimeOfUpdate);
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // A missing value reads "ERROR", which does not parse, giving -1; "2147483648" parses but is
    // out of range, also giving -1.
    if (!ok || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return -1;
    return std::int32_t(value);
}

QStringList TUpdateList::FileNames() const
{
    return ini_.keys(kFiles);
}

QString TUpdateList::FileValue(const QString& name) const
{
    return Value(kFiles, name);
}

QString TUpdateList::CabOf(const QString& name) const
{
    return Value(kCabs, name);
}

QString TUpdateList::Registration(const QString& name) const
{
    return Value(kRegistration, name);
}

bool TUpdateList::IsRegistered(const QString& name) const
{
    // Exact, case-sensitive: "true" or "ERROR" count as not registered.
    return Registration(name) == QLatin1String("True");
}

QString TUpdateList::FileHash(const QString& name) const
{
    return wellFormedHash(Value(kFileHashes, name));
}

QString TUpdateList::CabHash(const QString& cab) const
{
    return wellFormedHash(Value(kCabHashes, cab));
}

} // namespace kivo::update
