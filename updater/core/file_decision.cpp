/*
 * Decides for each installed file whether the list's offer replaces it, and writes the log line
 * for that choice. LocalFileOf gathers whether the file is there, the DOS stamp of its
 * modification time and its manifest value. FileNeedsUpdate compares these with the list's value:
 * as versions when the manifest value holds a ".", else as date stamps. It throws ConvertError for
 * text that is neither.
 */
#include "updater/core/file_decision.h"

#include "platform/records/date_time.h"
#include "updater/core/version_manifest.h"
#include "updater/core/version_number.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QFile>

#include <sys/stat.h>

namespace kivo::update {

std::uint32_t ParseDosStamp(const QString& text)
{
    // Sixty-four bits and the check before each step keep value*10+digit from overflowing, because
    // the value is at most 4294967295 before it is multiplied. Leading zeros are accepted, and an
    // empty text starts out as not ok.
    std::uint64_t value = 0;
    bool ok = !text.isEmpty();
    for (QChar c : text) {
        if (c < u'0' || c > u'9' || value > 0xFFFFFFFFu) {
            ok = false;
            break;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    // This catches the last digit carrying past 32 bits: "4294967296" reaches 4294967296 only with
    // its final digit, after the loop's own check has already run.
    if (!ok || value > 0xFFFFFFFFu)
        throw ConvertError(QStringLiteral("'%1' is not a valid file date").arg(text));
    return std::uint32_t(value);
}

bool ListValueIsVersion(const QString& value)
{
    return value.contains(u'.');
}

QString StampText(std::uint32_t stamp, const rtl::DateFormatSettings& dates)
{
    const QDateTime when = records::fromDosDateTime(stamp, Qt::LocalTime);
    if (!when.isValid())
        return QString::number(stamp);
    return rtl::formatDateTime(QStringLiteral("c"), when, dates);
}

TFileDecision FileNeedsUpdate(const QString& newValue, const QString& name, const TLocalFile& local,
                              const rtl::DateFormatSettings& dates)
{
    if (!local.exists)
        return {true, u' ' + name + QStringLiteral(" is a new file")};

    TFileDecision decision;
    if (ListValueIsVersion(local.manifestVersion)) {
        decision.replace = VersionNumber(local.manifestVersion) < VersionNumber(newValue);
        decision.logLine = u'-' + name + QStringLiteral(" Old:") + local.manifestVersion + QStringLiteral(" New:") + newValue;
    } else {
        // Without a version the file's own date stamp counts (a manifest value without a "."
        // is read as one, as the list's values are).
        const std::uint32_t localStamp = local.manifestVersion.isEmpty() ? local.dosStamp : ParseDosStamp(local.manifestVersion);
        const std::uint32_t newStamp = ParseDosStamp(newValue);
        decision.replace = localStamp < newStamp;
        decision.logLine = u'-' + name + QStringLiteral(" Old: ") + StampText(localStamp, dates)
                           + QStringLiteral("  New: ") + StampText(newStamp, dates);
    }
    decision.logLine += decision.replace ? QStringLiteral(" Replace.") : QStringLiteral(" Ok.");
    return decision;
}

std::optional<std::uint32_t> DosStampOfFile(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Nanoseconds are cut to whole milliseconds, and the DOS stamp then drops an odd second, so
    // 10:30:43 gives the stamp of 10:30:42.
    const qint64 msecs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return records::toDosDateTime(QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime));
}

TLocalFile LocalFileOf(const QString& programFolder, const QString& name, const TVersionManifest& manifest)
{
    QString folder = programFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    TLocalFile local;
    const auto stamp = DosStampOfFile(folder + name);
    local.exists = stamp.has_value();
    local.dosStamp = stamp.value_or(0);
    local.manifestVersion = manifest.Version(name);
    return local;
}

} // namespace kivo::update
