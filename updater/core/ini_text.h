#pragma once

// The INI text of the update lists and of the installed-version manifest, read from bytes
// with our own small reader: QSettings would take "/" and "\" in a key for groups, and the
// keys here are file names that must come back exactly as written.
//
// Lines end in LF or CRLF; a UTF-8 byte-order mark at the start is skipped. "[Name]" opens a
// section; "key=value" (split at the first "="; key and value trimmed of blanks) belongs to
// the section above it; blank lines, lines starting with ";" and any other line are passed
// over. Entries before the first section belong to no section and are never found. A section
// that appears twice continues where it was left.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kivo::update {

class TIniText {
public:
    struct Entry {
        QString key;   // as written
        QString value; // as written, trimmed
    };
    struct Section {
        QString name; // as first written
        std::vector<Entry> entries;
    };

    static TIniText fromBytes(const QByteArray& bytes);

    // The section of that name (compared without regard to case); nothing when absent.
    const Section* section(const QString& name) const;
    // The value of the first entry of `key` in `section`; nothing when either is absent.
    // `keyCase` says whether key names compare with regard to case.
    std::optional<QString> value(const QString& section, const QString& key,
                                 Qt::CaseSensitivity keyCase = Qt::CaseInsensitive) const;
    // The keys of `section` in their order, each once (its first writing).
    QStringList keys(const QString& section, Qt::CaseSensitivity keyCase = Qt::CaseInsensitive) const;

    const std::vector<Section>& sections() const { return sections_; }

private:
    std::vector<Section> sections_;
};

} // namespace kivo::update
