#pragma once

// A frequency database as the older program left it, for the tests: the Paradox table written
// by pxlib (numbers with gaps in its counter "UNIQUE", a memo field whose longer texts lie in
// the ".MB"), a stand-in for its primary index ".PX", and its side files: the definition
// (".K00", roles and an index list), the view state (".K20") and the grid's columns (".col").

#include "database/definition/db_definition.h"
#include "database/definition/db_view_state.h"
#include "datawizard/sources/tests/paradox_fixture.h"

#include <QDir>
#include <QFile>
#include <QMap>

namespace kivo::database::fixtures {

// "UNIQUE" of row r: numbers with gaps, as rows deleted in the old program leave them.
inline int OldUnique(int r) { return 5 + 2 * r; }
inline double OldFreq(int r) { return 5000.0 + r * 5; }
inline QByteArray OldStation(int r) { return "Station " + QByteArray::number(r); }
// Every third row a memo; every ninth one too long for the record.
inline QByteArray OldNotes(int r)
{
    if (r % 3 != 0)
        return {};
    return r % 9 == 0 ? "Heard at dusk " + QByteArray(300, char('a' + r % 26)) : "Fair " + QByteArray::number(r);
}

inline const QList<kivo::dsi::fixtures::PxField>& OldFields()
{
    static const QList<kivo::dsi::fixtures::PxField> fields{
        {"UNIQUE", pxfAutoInc, 4}, {"FREQ", pxfNumber, 8}, {"STATION", pxfAlpha, 30},
        {"START", pxfAlpha, 4},    {"STOP", pxfAlpha, 4},  {"NOTES", pxfMemoBLOb, 20}};
    return fields;
}

inline void FillOldRow(pxdoc_t* doc, char* rec, int r, const QList<int>& o)
{
    PX_put_data_long(doc, rec + o[0], 4, OldUnique(r));
    PX_put_data_double(doc, rec + o[1], 8, OldFreq(r));
    const QByteArray station = OldStation(r);
    PX_put_data_alpha(doc, rec + o[2], 30, const_cast<char*>(station.constData()));
    PX_put_data_alpha(doc, rec + o[3], 4, const_cast<char*>("0100"));
    PX_put_data_alpha(doc, rec + o[4], 4, const_cast<char*>("0200"));
    const QByteArray notes = OldNotes(r);
    if (!notes.isEmpty())
        PX_put_data_blob(doc, rec + o[5], 20, const_cast<char*>(notes.constData()), int(notes.size()));
}

inline TDBDefinition OldDefinition()
{
    TDBDefinition d;
    const struct {
        const char* name;
        std::uint8_t type;
        int width;
        const char* index;
        int role;
    } entries[] = {{"FREQ", kFieldTypeFloat, 0, "FREQ;START", frFrequency},
                   {"STATION", kFieldTypeText, 30, "STATION", -1},
                   {"START", kFieldTypeText, 4, "", frStart},
                   {"STOP", kFieldTypeText, 4, "", frStop},
                   {"NOTES", kFieldTypeMemo, 0, "", -1},
                   {"GONE", kFieldTypeText, 10, "GONE", -1}};  // an index of a field the table lacks
    int i = 0;
    for (const auto& e : entries) {
        TDBFieldDef& f = d.Fields[std::size_t(i)];
        f.Name = QString::fromLatin1(e.name);
        f.DisplayName = QStringLiteral("Label ") + f.Name;
        f.FieldType = e.type;
        f.Width = e.width;
        f.IndexFields = QString::fromLatin1(e.index);
        f.Displayed = 1;
        f.Selected = 1;
        f.Role = e.role;
        if (e.role >= 0) {
            d.RoleField[std::size_t(e.role)] = i;
            d.RoleFormat[std::size_t(e.role)] = e.role == frFrequency ? 1 : 1;
        }
        ++i;
    }
    d.SelectedCount = i;
    return d;
}

// Writes the database "Stations" of `rows` rows into `folder`; gives the table's path.
inline QString WriteOldDatabase(const QString& folder, int rows)
{
    const QDir dir(folder);
    const QString table = dir.filePath(QStringLiteral("Stations.db"));
    kivo::dsi::fixtures::writeDb(table, OldFields(), rows, FillOldRow, 1252, 1, dir.filePath(QStringLiteral("Stations.MB")));
    QFile px(dir.filePath(QStringLiteral("Stations.PX")));
    if (px.open(QIODevice::WriteOnly))
        px.write(QByteArray(2048, '\x07'));
    WriteDefinition(dir.filePath(QStringLiteral("Stations.K00")), OldDefinition());
    TDBViewState view;
    view.CurrentUnique = OldUnique(rows / 2);
    view.SelectedColumn = QStringLiteral("STATION");
    view.IndexName = QStringLiteral("FREQ");
    view.ToolbarShown = 1;
    WriteViewState(dir.filePath(QStringLiteral("Stations.K20")), view);
    QFile col(dir.filePath(QStringLiteral("Stations.col")));
    if (col.open(QIODevice::WriteOnly))
        col.write("columns of the old grid\n");
    return table;
}

// Every file of `folder` (hidden ones too) with its bytes, but the tables' use locks
// (".<table>-lock"), which stay beside a table once it has been used.
inline QMap<QString, QByteArray> FolderSnapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(u'.') && name.endsWith(QLatin1String("-lock")))
            continue;
        QFile file(dir.filePath(name));
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

} // namespace kivo::database::fixtures
