/*
 * Turns the stored updater settings into the decisions of a run: which channel to fetch and
 * whether it rolls back, where the server is, and which program folder to trust. At the end it
 * produces the log's opening lines and writes the stamps a run leaves behind. The functions read
 * and write one TUpdateSettingsStore passed by reference. ChooseChannel runs at the start,
 * NoteRollbackDownloads after the downloads, and StoreRunStamps at the end, and the start
 * functions read what the previous run's end functions wrote. None of them keeps state of its own.
 */
#include "updater/core/update_run_settings.h"

#include "platform/records/date_time.h"

#include <QDir>
#include <QFileInfo>

#include <cctype>

namespace kivo::update {

// ---------------------------------------------------------------------------------------------
// The channel

bool TUpdateChannel::IsBeta() const
{
    // Any folder other than production's counts as beta.
    return remoteFolder != ProductionChannel().remoteFolder;
}

QString TUpdateChannel::SignatureName() const
{
    return listName + QStringLiteral(".sig");
}

TUpdateChannel ProductionChannel()
{
    return {QStringLiteral("pub/kivo4update"), QStringLiteral("k4up.ini")};
}

TUpdateChannel BetaChannel()
{
    return {QStringLiteral("pub/kivo4updatebeta"), QStringLiteral("k4upbeta.ini")};
}

// Only the beta path writes to the store; production reads the two stamps that earlier runs left.
TChannelChoice ChooseChannel(TUpdateSettingsStore& settings)
{
    if (settings.BetaModeEnabled()) {
        // A pending repeat is dropped, so it does not resurface as a rollback when beta mode is
        // later turned off.
        settings.SetRepeatRollback(false);
        return {BetaChannel(), false};
    }
    // Coming back from a beta update, or finishing a failed rollback, both mean fetching
    // production as a rollback.
    return {ProductionChannel(), settings.LastUpdateWasBeta() || settings.RepeatRollback()};
}

// ---------------------------------------------------------------------------------------------
// The server

TUpdateServer ParseUpdateServer(const QString& text)
{
    // Starts from the default port, which a missing port leaves in place.
    TUpdateServer server;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        server.problem = QStringLiteral("No Update Server Set");
        return server;
    }
    // Every failure gives a fresh result with an empty host and the default port, naming the
    // trimmed text.
    const auto invalid = [&] {
        TUpdateServer bad;
        bad.problem = QStringLiteral("Update Server Not Valid: ") + trimmed;
        return bad;
    };

    QString host = trimmed;
    QString port;
    // Brackets mark an IPv6 address; "[::1" has no closing bracket and fails.
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close < 0)
            return invalid();
        // A port must follow the bracket directly after a colon, so "[::1]x" fails.
        host = trimmed.mid(1, close - 1);
        const QString rest = trimmed.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return invalid();
            port = rest.mid(1);
        }
        // An IPv6 address: hex digits, ":" and "." (its IPv4 tail) only.
        if (!host.contains(u':'))
            return invalid();
        // Non-ASCII characters are passed to isxdigit as 0, which it rejects, keeping its argument
        // in range.
        for (QChar c : host)
            if (!std::isxdigit(c.unicode() < 0x80 ? int(c.unicode()) : 0) && c != u':' && c != u'.')
                return invalid();
    } else {
        // Splits at the first colon, so an unbracketed "::1" gives an empty host and fails.
        const qsizetype colon = trimmed.indexOf(u':');
        if (colon >= 0) {
            host = trimmed.left(colon);
            port = trimmed.mid(colon + 1);
        }
        // A host name or an IPv4 address: letters, digits, "-", "." and "_" only (no
        // blanks, no user part, no path).
        if (host.isEmpty())
            return invalid();
        // Letters and digits must be ASCII, so "user@host", "host/pub" and blanks fail.
        for (QChar c : host)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'.' && c != u'_')
                return invalid();
    }
    server.host = host;
    // port stays null when no colon was seen. "host:" gives an empty but non-null port, which
    // fails to convert.
    if (!port.isNull()) {
        bool ok = false;
        const int number = port.toInt(&ok, 10);
        // The sign checks refuse "+21", and the range check refuses 0 and 65536.
        if (!ok || number < 1 || number > 65535 || port.startsWith(u'+') || port.startsWith(u'-'))
            return invalid();
        server.port = number;
    }
    return server;
}

// ---------------------------------------------------------------------------------------------
// The program folder

namespace {

QString withSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// cleanPath resolves "." and ".."; the loop strips any trailing slash but keeps a lone "/".
QString cleaned(const QString& folder)
{
    QString path = QDir::cleanPath(folder);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

// A non-empty setting is compared with the updater's folder after cleaning both, case included,
// and is never rewritten. An empty setting adopts the updater's folder only when the main program
// file is there.
TFolderCheck CheckProgramFolder(TUpdateSettingsStore& settings, const QString& updaterFolder)
{
    TFolderCheck check;
    // For example, "/x/Kivo4/./bin/" cleans to "/x/Kivo4/bin" and becomes "/x/Kivo4/bin/".
    const QString own = withSlash(cleaned(updaterFolder));
    const QString stored = settings.ProgramFolder();
    if (!stored.isEmpty()) {
        check.programFolder = withSlash(stored);
        check.ok = cleaned(stored) == cleaned(updaterFolder);
        return check;
    }
    // On failure the updater's own folder is still reported, for the log.
    check.programFolder = own;
    if (QFileInfo::exists(own + QLatin1String(kMainProgramFile))) {
        settings.SetProgramFolder(own);
        check.ok = true;
        check.settingWritten = true;
    }
    return check;
}

// Gives one slash between the folder and the temp folder name, with or without a trailing slash on
// the input.
QString TempUpdateFolderOf(const QString& programFolder)
{
    return withSlash(programFolder) + QLatin1String(kTempUpdateFolder);
}

// ---------------------------------------------------------------------------------------------
// The log

QStringList StartLogLines(const TStartLogInput& input, const rtl::DateFormatSettings& dates)
{
    // Line order: version and launch mode, time, channel, an optional rollback line, the temp
    // folder, then the folder error pair if the check failed.
    QStringList lines;
    lines << QStringLiteral("Update ") + input.fileVersion
                 + (input.launchedFromKivo ? QStringLiteral(" Launched from Kivo") : QStringLiteral(" Standalone"));
    // "c" formatting uses the given date settings; at midnight it shows the date alone.
    lines << QStringLiteral("Update Time: ") + rtl::formatDateTime(QStringLiteral("c"), input.now, dates);
    lines << (input.choice.channel.IsBeta() ? QStringLiteral("Beta Update") : QStringLiteral("Production Update"));
    if (input.choice.rollback)
        lines << QStringLiteral("Rolling Back To Production Version");
    // An empty temp folder is logged as not found rather than as an empty path.
    lines << (input.tempFolder.isEmpty() ? QStringLiteral("Temp Update Folder Not Found")
                                         : QStringLiteral("Temp Update Folder: ") + input.tempFolder);
    if (!input.folder.ok) {
        lines << QStringLiteral("! Possible Folder Structure Error");
        lines << QStringLiteral("ProgramPath: ") + input.folder.programFolder;
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------
// The end of the downloads and of the run

QStringList NoteRollbackDownloads(TUpdateSettingsStore& settings, bool rollback, int failedEntries)
{
    // Outside a rollback the repeat flag is left as it was, even after failures.
    if (!rollback)
        return {};
    // Written either way: failures ask for the rollback again next run, and a clean rollback
    // clears it.
    settings.SetRepeatRollback(failedEntries > 0);
    if (failedEntries > 0)
        return {QStringLiteral("Repeat Rollback Required due to Download Failures")};
    return {};
}

QStringList StoreRunStamps(TUpdateSettingsStore& settings, TRunResult result, std::int32_t timeOfUpdate,
                           const TUpdateChannel& channel, const QDateTime& now)
{
    // Only a complete run writes; Partial adds a log line and Failed returns nothing, leaving the
    // previous stamps.
    switch (result) {
    case TRunResult::Failed:
        return {};
    case TRunResult::Partial:
        return {QStringLiteral("Update Incomplete: Stored Update Time Left Unchanged")};
    case TRunResult::Complete:
        break;
    }
    // The day count is taken from local time, whatever the time zone of now.
    settings.SetLastWebUpdateTime(records::toDayCount(now.toLocalTime()));
    settings.SetLastWebUpdate(timeOfUpdate);
    // Beta is judged by the list name here, while IsBeta compares folders.
    settings.SetLastUpdateWasBeta(channel.listName == BetaChannel().listName);
    return {QStringLiteral("Storing Update Time in Registry")};
}

} // namespace kivo::update
