#pragma once

// The data log of a sampling event: a text file "<Folder>/<FileName>.txt" of CR LF lines, a
// header of "#" lines, a column line, then one line per sample (a time or a frequency followed
// by signal levels in dBm, separated by ","). Numbers always take "." for the decimals, so the
// columns stay apart in every locale; dates take the user's short date format.
//
// TRecDataLogFormat makes the texts; TRecDataLog keeps the file. A log that cannot be written
// (a removed drive, a full disk, a folder without permission) loses nothing: its lines wait in
// memory and go out with the next line that can be written, the failure is reported once,
// and lines still waiting when the run ends (or too many to keep) go to a rescue file.

#include "platform/rtl/date_format.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace kivo::recorder {

// What a data-log header tells about its event; codes as the event keeps them.
struct TDataLogSetup {
    int EventType = 0; // 1 Spectrum, 2 Channel, 3 MultiChannel
    QString Label;
    // Spectrum: start, stop and step; Channel: the channel in the first; Hz.
    std::int32_t Frequency1 = -1;
    std::int32_t Frequency2 = -1;
    std::int32_t Frequency3 = -1;
    QDateTime Start; // UTC
    QDateTime End;   // UTC
    std::int32_t Duration = 0; // minutes, 0 = continuous
    std::int32_t Samples = 0;
    std::int32_t Interval = 0; // ms
    std::int32_t Sleep = 0;    // minutes
    int Sampling = 0;          // 1 Instant, 2 Peak, 3 Averaged
    std::uint8_t Radios = 0;   // 2 radio 1, 4 radio 2
    // The solar flux and K index, when the event asks for them and they are known.
    std::optional<std::pair<std::int32_t, std::int32_t>> Solar;
    // MultiChannel: the channels in the order they are visited, Hz.
    QList<std::int32_t> Channels;
};

class TRecDataLogFormat {
public:
    explicit TRecDataLogFormat(rtl::DateFormatSettings dates = rtl::DateFormatSettings::system());

    // The header lines, the column line last.
    QStringList Header(const TDataLogSetup& setup) const;

    // A frequency in kHz with one decimal ("7005.0").
    static QString Kilohertz(std::int32_t hz);
    // The levels of the event's radios: "a,b" for both, the one radio's level alone.
    static QString RadioValues(std::uint8_t radios, int radio1Dbm, int radio2Dbm);
    // The time column of Channel and MultiChannel lines: "hh:mm", or the date and the time
    // ("ddddd,hh:nn") for a continuous event.
    QString TimeText(const QDateTime& utc, bool continuous) const;

    static QString SpectrumLine(std::int32_t hz, const QString& values);
    QString ChannelLine(const QDateTime& utc, bool continuous, const QString& values) const;
    QString MultiChannelLine(const QDateTime& utc, bool continuous, const QList<int>& dbms) const;

private:
    rtl::DateFormatSettings dates_;
};

class TRecDataLog {
public:
    // Lines kept in memory while the log cannot be written; more go to the rescue file.
    static constexpr int kMaxWaitingLines = 10000;

    // Error and notice texts for the recorder's activity log.
    using Report = std::function<void(bool error, const QString& text)>;

    explicit TRecDataLog(Report report = {});

    // Starts a run on `path` with its header. The header is written at once when it can be;
    // a log left by an earlier run of the event is kept under "<name>-<its UTC time>.txt".
    void Begin(const QString& path, const QStringList& header);
    // Writes a line after the header (written first when it is not yet); false when the line
    // waits in memory for the file to become writable.
    bool WriteLine(const QString& line);
    // Ends the run: the waiting lines are written, into the log when it can take them, else
    // into a rescue file in the rescue folder.
    void End();

    // Where waiting lines go when the log cannot take them at the end of a run.
    void SetRescueFolder(const QString& folder) { rescueFolder_ = folder; }

    const QString& Path() const { return path_; }
    bool HeaderWritten() const { return headerWritten_; }
    bool Failing() const { return failing_; }
    // Lines not yet in the file (the header's among them while it is not written).
    int WaitingLines() const { return static_cast<int>(waiting_.size()); }
    // The file that took the lines the log could not, empty when none was needed.
    const QString& RescuePath() const { return rescuePath_; }

private:
    bool flush();
    bool createLog(QString& error);
    bool appendLines(const QStringList& lines, QString& error);
    bool keepEarlierLog();
    // Moves the waiting lines to this run's rescue file.
    bool rescue(QString& error);

    Report report_;
    QString path_;
    QString rescueFolder_;
    QString rescuePath_;
    QStringList header_;
    QStringList waiting_;
    bool headerWritten_ = false;
    bool failing_ = false;
    bool active_ = false;
    int rescuedLines_ = 0;
    bool createdHere_ = false; // this run made the file: a retry writes it anew
};

} // namespace kivo::recorder
