#pragma once

// "kivo4versions.ini" in the program folder: the installed version of the suite's files,
//
//   [Versions]
//   kivo4=4.0.0.0
//
// written by the install step for the suite's programs (with the project's version) and by
// the updater after it has replaced a file whose list entry gave a version. It stands for the
// version records that files carry elsewhere. File names are kept and compared with their
// case, as the file system does.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kivo::update {

inline constexpr char kVersionManifestFile[] = "kivo4versions.ini";
inline constexpr char kVersionsSection[] = "Versions";

class TVersionManifest {
public:
    TVersionManifest() = default;
    // The manifest of `programFolder` (with or without a trailing '/'); nothing read yet.
    explicit TVersionManifest(const QString& programFolder);

    QString FilePath() const { return path_; }

    // Reads the file; a missing file is an empty manifest (true). False, with the reason in
    // `error`, when something else stands there or it cannot be read; the manifest is then
    // empty.
    bool Read(QString* error = nullptr);
    // The version of `name`; empty when the manifest does not name it.
    QString Version(const QString& name) const;
    // Sets (or adds, at the end) the version of `name`. False, and nothing changed, for a name
    // or version the file cannot hold: an empty name, one with "=", a leading ";" or "[", or
    // a line end in either.
    bool SetVersion(const QString& name, const QString& version);
    QStringList Names() const;

    // Writes the whole file at once (a new file renamed over the old). False with the reason
    // in `error` when it cannot; the old file is then as it was.
    bool Save(QString* error = nullptr) const;

private:
    QString path_;
    std::vector<std::pair<QString, QString>> versions_;
};

} // namespace kivo::update
