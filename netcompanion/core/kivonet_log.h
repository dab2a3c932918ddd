#pragma once

// The companion's log "kivonet.log": text lines, newest first, at most 50. Each entry is the
// kept UTC time as "yyyy mm dd hh:nn:ss", two blanks and the text; an empty entry is an empty
// line (the window puts one before "Program Started").

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kivo::net {

inline constexpr char kLogFileName[] = "kivonet.log";

class TKivoNetLog {
public:
    static constexpr int kMaxLines = 50;

    // The line of an entry at `keptUtc`; an empty text gives an empty line.
    static QString LogLine(const QDateTime& keptUtc, const QString& text);

    // Inserts an entry at the top; the oldest (last) lines beyond 50 go.
    void AddLogLine(const QDateTime& keptUtc, const QString& text);
    // "Clear Log".
    void Clear() { lines_.clear(); }
    const QStringList& lines() const { return lines_; }

    // Replaces the lines with those of "kivonet.log" in `userFolder` (kept when it is missing
    // or cannot be read: false then). Line ends of either kind are read; at most 50 lines kept.
    bool Load(const QString& userFolder);
    // Writes "kivonet.log" to `userFolder` at once (UTF-8, the user's alone); raises
    // kivo::InOutError when it cannot.
    void Save(const QString& userFolder) const;

private:
    void trim();
    QStringList lines_;
};

} // namespace kivo::net
