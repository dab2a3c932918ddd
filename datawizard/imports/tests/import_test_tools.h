#pragma once

// What the import tests share: the sqlite3 tool reading back a table an import wrote.

#include <QProcess>
#include <QString>

namespace kivo::dsi::test {

// The sqlite3 tool's answer to `command` on the table file `file` (read-only), or a line
// starting with "failed: ".
inline QString sqliteTool(const QString& file, const QString& command)
{
    QProcess tool;
    tool.start("sqlite3", {"-batch", "-readonly", file, command});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return "failed: " + QString::fromUtf8(tool.readAllStandardError());
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

} // namespace kivo::dsi::test
