#pragma once

// The upload file "HLX2.txt" in the user folder: the lines of "propagation.txt" followed by
// the lines of "kivolinks.txt" (each when it exists), rewritten before each report upload.

#include <QString>
#include <QStringList>

namespace kivo::net {

inline constexpr char kUploadFileName[] = "HLX2.txt";
inline constexpr char kReportFileName[] = "propagation.txt";
inline constexpr char kLinksFileName[] = "kivolinks.txt";

// The file's lines: `reportLines`, then `linkLines`.
QStringList AssembleUploadLines(const QStringList& reportLines, const QStringList& linkLines);

// The lines of a text file (UTF-8, LF or CRLF); empty when it is missing or cannot be read.
QStringList ReadTextLines(const QString& path);

// Rewrites `userFolder` + "HLX2.txt" (UTF-8, LF, written whole or not at all). False with
// `error` set when it cannot be written; the old file then stays as it was.
bool WriteUploadFile(const QString& userFolder, QString* error = nullptr);

} // namespace kivo::net
