/*
 * Keeps the version manifest as an ordered list of name and version pairs, read from and written
 * back to one INI file in the program folder. Read replaces the list from the file, SetVersion
 * edits it in memory, and nothing reaches the disk until Save writes the whole list.
 */
#include "updater/core/version_manifest.h"

#include "platform/app/data_files.h"
#include "platform/app/file_writer.h"
#include "updater/core/ini_text.h"

namespace kivo::update {

namespace {

// The manifest names a few dozen files; anything far larger is not one.
constexpr qint64 kMaxManifestSize = 1024 * 1024;

bool holdsLineEnd(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

TVersionManifest::TVersionManifest(const QString& programFolder)
{
    // A missing separator is added, so "/opt/kivo" and "/opt/kivo/" both give
    // "/opt/kivo/kivo4versions.ini".
    path_ = programFolder;
    if (!path_.endsWith(u'/'))
        path_ += u'/';
    path_ += QLatin1String(kVersionManifestFile);
}

bool TVersionManifest::Read(QString* error)
{
    // Cleared first, so every failing return leaves the manifest empty.
    versions_.clear();
    QByteArray bytes;
    switch (readDataFile(path_, kMaxManifestSize, bytes)) {
    case DataFileRead::Ok:
        break;
    case DataFileRead::Missing:
        return true;
    case DataFileRead::NotRegular:
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path_);
        return false;
    case DataFileRead::Unreadable:
        if (error)
            *error = QStringLiteral("%1 cannot be read").arg(path_);
        return false;
    }
    const TIniText ini = TIniText::fromBytes(bytes);
    // Names keep the file's order and case; a key with no value is kept with an empty version.
    for (const QString& name : ini.keys(QLatin1String(kVersionsSection), Qt::CaseSensitive))
        versions_.emplace_back(name, ini.value(QLatin1String(kVersionsSection), name, Qt::CaseSensitive).value_or(QString()));
    return true;
}

QString TVersionManifest::Version(const QString& name) const
{
    for (const auto& [file, version] : versions_)
        if (file == name)
            return version;
    return {};
}

bool TVersionManifest::SetVersion(const QString& name, const QString& version)
{
    const QString key = name.trimmed();
    // Comparing with the trimmed name rejects a name with blanks at either end.
    if (key.isEmpty() || key != name || name.contains(u'=') || name.startsWith(u';') || name.startsWith(u'[')
        || holdsLineEnd(name) || holdsLineEnd(version))
        return false;
    // An existing name keeps its place; only its version, trimmed, changes.
    for (auto& [file, kept] : versions_)
        if (file == name) {
            kept = version.trimmed();
            return true;
        }
    versions_.emplace_back(name, version.trimmed());
    return true;
}

QStringList TVersionManifest::Names() const
{
    QStringList names;
    for (const auto& entry : versions_)
        names << entry.first;
    return names;
}

bool TVersionManifest::Save(QString* error) const
{
    // Lines end in a bare LF and are written in UTF-8, with entries in their kept order.
    QByteArray text = QByteArray("[") + kVersionsSection + "]\n";
    for (const auto& [file, version] : versions_)
        text += file.toUtf8() + '=' + version.toUtf8() + '\n';
    FileWriteError failure;
    if (!writeFile(path_, text, &failure)) {
        if (error)
            *error = failure.text;
        return false;
    }
    return true;
}

} // namespace kivo::update
