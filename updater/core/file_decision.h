#pragma once

// Whether an installed file is older than the one a list offers (the run's per-file decision),
// with the exact line the update log gets.
//
// Installed programs carry no version record on Linux: the installed-version manifest
// (version_manifest.h) stands for it. A file that the manifest does not name is compared by
// its file date-time stamp: the DOS packed date-time (local time, 2-second steps) of its
// modification time, as a decimal integer, which is also what the list gives for such files.

#include "platform/rtl/date_format.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kivo::update {

class TVersionManifest;

// What the decision needs to know of the installed file.
struct TLocalFile {
    bool exists = false;
    QString manifestVersion; // empty when the manifest does not name the file
    std::uint32_t dosStamp = 0; // of its modification time
};

struct TFileDecision {
    bool replace = false;
    QString logLine;
};

// The decision for `name` with the list's value `newValue`:
//   no local file                     " <name> is a new file"                      replace
//   a manifest version holding "."    "-<name> Old:<local> New:<new>"              local < new
//   else both are file date stamps    "-<name> Old: <date time>  New: <date time>" local < new
// (the local stamp is the file's own, or the manifest's value when it has no ".")
// the last two followed by " Replace." or " Ok.". Raises kivo::ConvertError when a version part
// or a date stamp is not a number (the run's general failure). Date stamps are shown as date
// and time in the suite's "c" picture (short date, then long time unless it is midnight; see
// platform/rtl/date_format.h) with `dates`.
TFileDecision FileNeedsUpdate(const QString& newValue, const QString& name, const TLocalFile& local,
                              const rtl::DateFormatSettings& dates = rtl::DateFormatSettings::system());

// The installed file `name` in `programFolder` as the decision sees it. Anything standing at
// that name counts as existing (a link is not followed for its time).
TLocalFile LocalFileOf(const QString& programFolder, const QString& name, const TVersionManifest& manifest);

// The DOS packed date-time of a file's modification time in local time; nothing when the file
// cannot be read (a link's own time is taken).
std::optional<std::uint32_t> DosStampOfFile(const QString& path);

// A DOS packed date-time as the log shows it ("c" picture, local time); the number itself
// when it holds no valid date and time.
QString StampText(std::uint32_t stamp, const rtl::DateFormatSettings& dates = rtl::DateFormatSettings::system());

// True when a [Files] value gives a version ("a.b.c.d": it holds a "."), which the manifest
// then keeps for the replaced file; else it is a date stamp.
bool ListValueIsVersion(const QString& value);

// The integer of a date stamp as the list writes it: decimal 0 .. 4294967295. Raises
// kivo::ConvertError for any other text.
std::uint32_t ParseDosStamp(const QString& text);

} // namespace kivo::update
