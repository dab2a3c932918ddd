/*
 * Formats and writes the text data log of a sampling event. TRecDataLogFormat turns a
 * TDataLogSetup into header lines and turns each sample into a line, with frequencies in kHz and
 * times through the user's date settings. TRecDataLog runs one log at a time: Begin stores the
 * path and header and tries a first write, each WriteLine queues its line and flushes, and End
 * flushes once more. Lines that cannot be written stay in memory, and each failure spell is
 * reported only once. Lines pile up past the limit or are left at End go to a rescue file in the
 * rescue folder.
 */
#include "audio/recorder/rec_datalog.h"

#include "platform/app/user_folder.h"
#include "platform/rtl/number_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivo::recorder {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// Bit 2 is radio 1 and bit 4 is radio 2, so 6 gives "Radio1, Radio2". A value with neither bit
// gives an empty column text.
QString radioColumns(std::uint8_t radios)
{
    const bool one = radios & 2;
    const bool two = radios & 4;
    if (one && two)
        return QStringLiteral("Radio1, Radio2");
    if (one)
        return QStringLiteral("Radio1");
    if (two)
        return QStringLiteral("Radio2");
    return {};
}

// An unknown sampling code adds nothing to the samples line.
QString samplingName(int sampling)
{
    switch (sampling) {
    case 1:
        return QStringLiteral(" (Instant)");
    case 2:
        return QStringLiteral(" (Peak)");
    case 3:
        return QStringLiteral(" (Averaged)");
    default:
        return {};
    }
}

// Used only in the Spectrum header. It applies a grouping pattern, where Kilohertz's pattern, used
// in the columns, has none.
QString groupedKilohertz(std::int32_t hz)
{
    return rtl::formatFloat(QStringLiteral("#,###,##0.0"), hz / 1000.0);
}

// Every line ends in CR LF, the last one included, and the text goes out as UTF-8.
QByteArray linesBytes(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + kLineEnd;
    return text.toUtf8();
}

// A short write or a failed flush counts as a failure, so the caller can retry or cut the file
// back.
bool writeAll(QFile& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

// ---- TRecDataLogFormat ---------------------------------------------------------------------

TRecDataLogFormat::TRecDataLogFormat(rtl::DateFormatSettings dates)
    : dates_(std::move(dates))
{
}

QStringList TRecDataLogFormat::Header(const TDataLogSetup& setup) const
{
    const auto at = [this](const QDateTime& dt, const char* pattern) {
        return rtl::formatDateTime(QString::fromLatin1(pattern), dt, dates_);
    };
    // A Duration of 0 makes the Channel and MultiChannel recording lines say "Continuous" instead
    // of giving an end time and a date.
    const bool continuous = setup.Duration == 0;

    QStringList lines{QStringLiteral("# KIVO 4 Data Log"), QStringLiteral("# ") + setup.Label};
    // Event types other than 1 to 3 get no recording line. Their header goes straight to the
    // samples line.
    switch (setup.EventType) {
    case 1:
        lines << QStringLiteral("# Recording Spectrum from ") + groupedKilohertz(setup.Frequency1)
                     + QStringLiteral(" to ") + groupedKilohertz(setup.Frequency2) + QStringLiteral(" Step ")
                     + groupedKilohertz(setup.Frequency3) + QStringLiteral(" on ") + at(setup.Start, "ddddd")
                     + QStringLiteral(" starting at ") + at(setup.Start, "hhnn");
        break;
    case 2: {
        const QString head = QStringLiteral("# Recording Channel ") + Kilohertz(setup.Frequency1)
                             + QStringLiteral(" from ") + at(setup.Start, "hhnn");
        lines << (continuous ? head + QStringLiteral(" Continuous")
                             : head + QStringLiteral(" to ") + at(setup.End, "hhnn") + QStringLiteral(" on ")
                                   + at(setup.Start, "ddddd"));
        break;
    }
    case 3: {
        const QString head = QStringLiteral("# Recording Multiple Channels from ") + at(setup.Start, "hhnn");
        lines << (continuous ? head + QStringLiteral(" Continuous")
                             : head + QStringLiteral(" to ") + at(setup.End, "hhnn") + QStringLiteral(" on ")
                                   + at(setup.Start, "ddddd"));
        break;
    }
    default:
        break;
    }
    // For example, Samples 5, Interval 200, Sleep 10 and Sampling 2 give "# 5 Samples at 200 ms
    // every 10 minutes (Peak)".
    lines << QStringLiteral("# %1 Samples at %2 ms every %3 minutes")
                     .arg(setup.Samples)
                     .arg(setup.Interval)
                     .arg(setup.Sleep)
                 + samplingName(setup.Sampling);
    if (setup.Solar)
        lines << QStringLiteral("# Current Solar Conditions   Flux: %1  K Index: %2")
                     .arg(setup.Solar->first)
                     .arg(setup.Solar->second);
    // A lone "#" closes the comment block, and the column line comes last.
    lines << QStringLiteral("#");

    // Spectrum rows begin with the frequency. MultiChannel rows have one column per channel, in
    // visiting order. Any other type has Time plus the radio columns.
    switch (setup.EventType) {
    case 1:
        lines << QStringLiteral("Frequency,") + radioColumns(setup.Radios);
        break;
    case 3: {
        QString columns = QStringLiteral("Time");
        for (std::int32_t hz : setup.Channels)
            columns += QLatin1Char(',') + Kilohertz(hz);
        lines << columns;
        break;
    }
    default:
        lines << QStringLiteral("Time,") + radioColumns(setup.Radios);
        break;
    }
    return lines;
}

QString TRecDataLogFormat::Kilohertz(std::int32_t hz)
{
    return rtl::formatFloat(QStringLiteral("######0.0"), hz / 1000.0);
}

// Only "bit 4 alone" picks radio 2's level. Every other value, including no bits at all, gives
// radio 1's level. For example, radios 6 with -73 and -80 gives "-73,-80".
QString TRecDataLogFormat::RadioValues(std::uint8_t radios, int radio1Dbm, int radio2Dbm)
{
    const bool one = radios & 2;
    const bool two = radios & 4;
    if (one && two)
        return QString::number(radio1Dbm) + QLatin1Char(',') + QString::number(radio2Dbm);
    return QString::number(two ? radio2Dbm : radio1Dbm);
}

// A continuous run can span days, so its time column carries the date as a column of its own.
QString TRecDataLogFormat::TimeText(const QDateTime& utc, bool continuous) const
{
    return rtl::formatDateTime(continuous ? QStringLiteral("ddddd,hh:nn") : QStringLiteral("hh:mm"), utc, dates_);
}

QString TRecDataLogFormat::SpectrumLine(std::int32_t hz, const QString& values)
{
    return Kilohertz(hz) + QLatin1Char(',') + values;
}

QString TRecDataLogFormat::ChannelLine(const QDateTime& utc, bool continuous, const QString& values) const
{
    return TimeText(utc, continuous) + QLatin1Char(',') + values;
}

QString TRecDataLogFormat::MultiChannelLine(const QDateTime& utc, bool continuous, const QList<int>& dbms) const
{
    QString line = TimeText(utc, continuous);
    for (int dbm : dbms)
        line += QLatin1Char(',') + QString::number(dbm);
    return line;
}

// ---- TRecDataLog ---------------------------------------------------------------------------

TRecDataLog::TRecDataLog(Report report)
    : report_(std::move(report))
{
}

// All per-run state is reset, the rescue file included, so each run rescues into a file of its
// own. createdHere_ is cleared so the first create may move an earlier run's log aside.
void TRecDataLog::Begin(const QString& path, const QStringList& header)
{
    path_ = path;
    header_ = header;
    waiting_.clear();
    rescuePath_.clear();
    rescuedLines_ = 0;
    headerWritten_ = false;
    failing_ = false;
    active_ = true;
    createdHere_ = false;
    flush();
}

bool TRecDataLog::WriteLine(const QString& line)
{
    // Writes before Begin or after End are refused, and the line is not kept.
    if (!active_)
        return false;
    // The line is queued before any write, so lines that waited earlier keep their order ahead of
    // it.
    waiting_ << line;
    if (flush())
        return true;
    // A long outage does not fill the memory: the lines move on to the rescue file.
    QString error;
    // Only when 10000 lines wait do they move to the rescue file. The notice is given on the first
    // move only; later moves append to the same file.
    if (waiting_.size() >= kMaxWaitingLines) {
        const bool first = rescuePath_.isEmpty();
        if (rescue(error) && first && report_)
            report_(true, QStringLiteral("The lines of the data log %1 go to %2 while it cannot be written")
                              .arg(QDir::toNativeSeparators(path_), QDir::toNativeSeparators(rescuePath_)));
    }
    return false;
}

void TRecDataLog::End()
{
    if (!active_)
        return;
    active_ = false;
    // A second End does nothing. Lines still queued after the final flush go to the rescue file.
    if (waiting_.isEmpty() || flush())
        return;
    const int count = static_cast<int>(waiting_.size());
    QString error;
    if (rescue(error)) {
        // rescuedLines_ counts every line rescued during the run, including those moved earlier by
        // WriteLine. If the rescue fails, the lines stay in waiting_.
        if (report_)
            report_(true, QStringLiteral("%1 lines of the data log %2 could not be written there; they are in %3")
                              .arg(rescuedLines_)
                              .arg(QDir::toNativeSeparators(path_), QDir::toNativeSeparators(rescuePath_)));
        return;
    }
    if (report_)
        report_(true, QStringLiteral("%1 lines of the data log %2 could not be written anywhere: %3")
                          .arg(count)
                          .arg(QDir::toNativeSeparators(path_), error));
}

bool TRecDataLog::rescue(QString& error)
{
    if (rescueFolder_.isEmpty()) {
        error = QStringLiteral("no rescue folder");
        return false;
    }
    if (!makePrivateFolder(rescueFolder_)) {
        error = QStringLiteral("the folder %1 cannot be made").arg(rescueFolder_);
        return false;
    }
    // One rescue file a run, begun with the log's header.
    const bool fresh = rescuePath_.isEmpty();
    QString target = rescuePath_;
    if (fresh) {
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        target = QDir(rescueFolder_).filePath(QFileInfo(path_).completeBaseName() + QStringLiteral("-unsaved-") + stamp
                                              + QStringLiteral(".txt"));
    }
    QFile file(target);
    const QIODevice::OpenMode mode = fresh ? QIODevice::WriteOnly | QIODevice::NewOnly : QIODevice::WriteOnly | QIODevice::Append;
    if (!file.open(mode) || !writeAll(file, linesBytes(fresh ? header_ + waiting_ : waiting_))) {
        error = file.errorString();
        // A fresh file that failed is removed, so the next attempt starts over with the header.
        if (fresh)
            file.remove();
        return false;
    }
    rescuePath_ = target;
    rescuedLines_ += static_cast<int>(waiting_.size());
    waiting_.clear();
    return true;
}

bool TRecDataLog::flush()
{
    // Until the header is written, createLog writes the header together with every waiting line in
    // a single pass.
    if (headerWritten_ && waiting_.isEmpty())
        return true;
    QString error;
    const bool ok = headerWritten_ ? appendLines(waiting_, error) : createLog(error);
    if (ok) {
        headerWritten_ = true;
        waiting_.clear();
        // Reports only on a change of state: an error when the failing starts, and a notice when
        // writing resumes.
        if (failing_ && report_)
            report_(false, QStringLiteral("The data log %1 is written again").arg(QDir::toNativeSeparators(path_)));
        failing_ = false;
        return true;
    }
    if (!failing_ && report_)
        report_(true, QStringLiteral("The data log %1 cannot be written: %2. Its lines are kept until it can be.")
                          .arg(QDir::toNativeSeparators(path_), error));
    failing_ = true;
    return false;
}

bool TRecDataLog::createLog(QString& error)
{
    // Each run makes its log anew; the log of an earlier run is moved aside, and when it cannot
    // be, the new run follows it in the same file rather than wiping it.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
    // If this run already made the file, an earlier attempt failed part-way, so the file is
    // truncated and rewritten whole. If a non-empty file is left from another run, it is renamed
    // away. If that rename fails, the run is appended after the old log.
    if (!createdHere_ && QFileInfo(path_).size() > 0 && !keepEarlierLog())
        mode = QIODevice::WriteOnly | QIODevice::Append;

    QFile file(path_);
    if (!file.open(mode)) {
        error = file.errorString();
        return false;
    }
    // Set before writing, so a retry after a partial write truncates this run's own file rather
    // than moving it aside as an earlier log.
    createdHere_ = true;
    if (!writeAll(file, linesBytes(header_ + waiting_))) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool TRecDataLog::appendLines(const QStringList& lines, QString& error)
{
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        error = file.errorString();
        return false;
    }
    // The size is taken before the write, so a failed write can be cut back. The retry then sends
    // every line whole, without duplicates.
    const qint64 size = file.size();
    if (!writeAll(file, linesBytes(lines))) {
        // No half line stays behind: the lines are written whole with the next attempt.
        error = file.errorString();
        file.resize(size);
        return false;
    }
    return true;
}

bool TRecDataLog::keepEarlierLog()
{
    const QFileInfo info(path_);
    // The name is "<base>-<last modified, UTC, yyyyMMdd-HHmmss>.txt". If that name is taken, "-2",
    // "-3" and so on are added until one is free.
    const QString stamp = info.lastModified().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = info.completeBaseName() + QLatin1Char('-') + stamp;
    QString target = info.dir().filePath(base + QStringLiteral(".txt"));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = info.dir().filePath(base + QStringLiteral("-%1.txt").arg(n));
    if (QFile::rename(path_, target)) {
        if (report_)
            report_(false, QStringLiteral("The data log of an earlier run is kept as %1").arg(QDir::toNativeSeparators(target)));
        return true;
    }
    if (report_)
        report_(false, QStringLiteral("The data log %1 of an earlier run cannot be moved aside; this run follows it")
                           .arg(QDir::toNativeSeparators(path_)));
    return false;
}

} // namespace kivo::recorder
