#pragma once

// How much the suite keeps of texts that come from outside: the network companion's bulletins
// and HF page, the propagation report built from them (which the main program reads too), and
// the one-line texts kept in the settings ("GlobalHF"). A server that sends a megabyte of empty
// lines or one line of megabytes must not make a report of millions of lines or a settings file
// of megabytes that every later start reads. The bounds, in one place for writers and readers:

#include <QString>
#include <QStringList>
#include <QStringView>

namespace kivo {

// A line longer than this is cut (a bulletin's lines are under 100 characters).
inline constexpr qsizetype kMaxKeptLineLength = 300;
// Empty (or blank) lines in a row beyond this many are dropped (bulletins leave one between
// paragraphs).
inline constexpr qsizetype kMaxKeptBlankRun = 2;
// Lines kept of one bulletin (a bulletin has under 100).
inline constexpr qsizetype kMaxBulletinLines = 500;
// Lines kept of the propagation report: its four bulletins, its own heading and HF lines.
inline constexpr qsizetype kMaxReportLines = 4 * kMaxBulletinLines + 100;
// Bytes read of a text file from outside or made from one (the report of an older version
// may be far larger than today's bounds allow).
inline constexpr qint64 kMaxKeptTextFileBytes = 4 << 20;
// A one-line text kept in the settings: longer ones are cut when written and when read.
inline constexpr qsizetype kMaxSettingsTextLength = 300;

struct TTextBounds {
    qsizetype MaxLines;
    qsizetype MaxLineLength = kMaxKeptLineLength;
    qsizetype MaxBlankRun = kMaxKeptBlankRun;
};

// A bulletin as it is read for the report.
inline constexpr TTextBounds kBulletinBounds{kMaxBulletinLines};
// The report as it is saved and read back: its layout keeps its empty lines (one for each
// missing bulletin); the blank runs of its bulletins were bounded when they were read.
inline constexpr TTextBounds kReportBounds{kMaxReportLines, kMaxKeptLineLength, kMaxReportLines};

// The lines of `text` (line ends "\n" or "\r\n"; a last line end adds no empty line), each cut
// at MaxLineLength characters, a run of blank lines (empty or blanks only) longer than
// MaxBlankRun cut to that many, and no more than MaxLines lines.
QStringList BoundedLines(QStringView text, const TTextBounds& bounds);
// The same of lines already split.
QStringList BoundedLines(const QStringList& lines, const TTextBounds& bounds);

// BoundedLines of the first kMaxKeptTextFileBytes of the UTF-8 file at `path`; empty when the
// file is missing or cannot be read (`opened` then false).
QStringList ReadBoundedLines(const QString& path, const TTextBounds& bounds, bool* opened = nullptr);

// `text` cut at kMaxSettingsTextLength characters.
QString BoundedSettingsText(const QString& text);

} // namespace kivo
