#pragma once

// For the tests: exported files read back by readers that share no code with the writers,
// Python scripts that print the rows of a file as JSON arrays of texts.

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace kivo::database::readback {

using TRows = QList<QStringList>;

// Runs `script` on `path` with the system's Python and reads the rows it prints. The system's
// Python, because the Debian packages' modules (openpyxl) are installed for it, and a Python
// of the user's own (pyenv) earlier on PATH may not have them.
inline TRows ReadWithPython(const char* script, const QString& path)
{
    static const QString program =
        QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess python;
    python.start(program, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    TRows rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// CSV, or tab-separated for a ".tab" file, by Python's csv module.
inline constexpr const char* kCsvReader = R"(
import csv, json, sys
path = sys.argv[1]
delimiter = '\t' if path.endswith('.tab') else ','
with open(path, newline='', encoding='utf-8') as f:
    print(json.dumps(list(csv.reader(f, delimiter=delimiter))))
)";

} // namespace kivo::database::readback
