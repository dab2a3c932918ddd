/*
 * Parses INI bytes into ordered sections of ordered key/value entries and answers lookups over
 * them. fromBytes reads line by line and keeps a pointer to the section being filled. section,
 * value and keys then search linearly, always matching sections without regard to case and
 * matching keys as the caller asks. Duplicate keys are all stored, so lookups take the first.
 */
#include "updater/core/ini_text.h"

namespace kivo::update {

namespace {

QString trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only spaces and tabs are trimmed; the caller chops a carriage return, and other control
    // characters stay in the text.
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace

TIniText TIniText::fromBytes(const QByteArray& bytes)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    const QString text = QString::fromUtf8(data);

    TIniText ini;
    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = trimmedBlanks(line);
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[')) {
            // Text after the first "]" is ignored, and a line with "[" but no "]" is dropped
            // whole, even if it holds "=".
            const qsizetype close = trimmed.indexOf(u']');
            if (close < 0)
                continue;
            const QString name = trimmedBlanks(QStringView(trimmed).mid(1, close - 1));
            current = nullptr;
            // Reopening a name in any case continues the first section of that name, so each name
            // appears once. current is set again at every section line, so a push_back that moves
            // the vector is never followed by use of an old pointer.
            for (Section& s : ini.sections_)
                if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                    current = &s;
            if (!current) {
                ini.sections_.push_back(Section{name, {}});
                current = &ini.sections_.back();
            }
            continue;
        }
        const qsizetype eq = trimmed.indexOf(u'=');
        // A line starting with "=" (no key) or an entry before any section is dropped.
        if (eq <= 0 || !current)
            continue;
        const QString key = trimmedBlanks(QStringView(trimmed).left(eq));
        if (key.isEmpty())
            continue;
        current->entries.push_back(Entry{key, trimmedBlanks(QStringView(trimmed).mid(eq + 1))});
    }
    return ini;
}

const TIniText::Section* TIniText::section(const QString& name) const
{
    for (const Section& s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

std::optional<QString> TIniText::value(const QString& sectionName, const QString& key,
                                       Qt::CaseSensitivity keyCase) const
{
    const Section* s = section(sectionName);
    if (!s)
        return std::nullopt;
    for (const Entry& e : s->entries)
        if (e.key.compare(key, keyCase) == 0)
            return e.value;
    return std::nullopt;
}

QStringList TIniText::keys(const QString& sectionName, Qt::CaseSensitivity keyCase) const
{
    QStringList result;
    const Section* s = section(sectionName);
    if (!s)
        return result;
    // The first writing wins: "kivo4" followed by "KIVO4" gives only "kivo4" when keys compare
    // without case.
    for (const Entry& e : s->entries)
        if (!result.contains(e.key, keyCase))
            result << e.key;
    return result;
}

} // namespace kivo::update
