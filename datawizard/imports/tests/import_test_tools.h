#pragma once

// What the import tests share: the sqlite3 tool reading back a table an import wrote, and the
// definition written beside it in short.

#include "database/definition/db_definition.h"
#include "tests/support/kivo_test_support.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kivo::dsi::test {

// The sqlite3 tool's answer to `command` on the table file `file` (read-only), or a line
// starting with "failed: " (which fails the test).
inline QString sqliteTool(const QString& file, const QString& command)
{
    return kivo::test::sqliteTool(file, command, kivo::test::SqliteOpen::ReadOnly);
}

// The bytes of the file at `path`; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The roles of a definition as "FIELD:role/format" in role order ("FREQ:0/1 MODE:1/-1 ..."),
// and its fields with a pick list.
inline QString rolesOf(const database::TDBDefinition& d)
{
    QStringList roles;
    for (int role = 0; role < database::kRoleCount; ++role)
        if (!d.roleFieldName(role).isEmpty())
            roles << QStringLiteral("%1:%2/%3").arg(d.roleFieldName(role)).arg(role).arg(d.roleFormat(role));
    return roles.join(u' ');
}

inline QString pickListsOf(const database::TDBDefinition& d)
{
    QStringList fields;
    for (int i = 0; i < d.SelectedCount && i < database::kDefinitionFieldCount; ++i)
        if (d.Fields[i].PickList)
            fields << d.Fields[i].Name;
    return fields.join(u' ');
}

} // namespace kivo::dsi::test
