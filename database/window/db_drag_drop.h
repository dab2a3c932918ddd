#pragma once

// A database row as a drag-drop record and back, so that two databases with different field
// names, units, time and coordinate forms and mode names exchange stations: the row's role
// values travel in the receiver-independent units of TDragDropRecord (Hz, generic mode,
// hours * 100 + minutes, whole degrees, watts), every other field by name and type.
//
// A value the source does not have (no field for the role, an empty field, a text that is no
// value of the role's form) travels as missing (-999, an empty text, date 0) and leaves the
// target's field at its default: a row never gains a value that nobody gave it.

#include "database/definition/db_definition.h"
#include "platform/kdb/kdb_table.h"
#include "core/drag_drop_record.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kivo::database {

// The record of `row`, a row of a table whose fields are `fields` (in table order) and whose
// definition is `definition`. The role values are converted from the definition's units and
// forms; the role-field set holds the table positions (0 .. 31) of the role fields; every other
// field but "UNIQUE" becomes the next extra field (at most 50): its name, type code and, for a
// text, integer or date-time field, its value.
TDragDropRecord FillDragDropRecord(const TDBDefinition& definition, const QList<kdb::FieldDef>& fields,
                                   const kdb::Row& row);

// Writes `record` into the new row of `table` (in insert or append), whose definition is
// `definition`: each role value the record carries in this table's units, forms and mode
// names, then each extra field into the table field of the same name and type (a field that
// a role value filled keeps it; "UNIQUE" is never written). A value that the field cannot take
// (a text longer than the field, a number outside its range, a text that is no number for a
// number field) raises kivo::Error with a message that names the field; the row is then
// partly written and is to be cancelled.
void WriteDragDropRecord(const TDragDropRecord& record, const TDBDefinition& definition, kdb::Table& table);

// The longitude text of whole degrees `value` (east positive) in longitude form `form`, as
// ParseLongitude reads it back: form 0 the number, form 1 the number negated, form 2 three
// digits of degrees, "E" or "W" and "00" ("013E00"), form 3 three digits of degrees, "00" and
// "E" or "W" ("01300E"), the layouts of those forms' edit masks.
// Nothing for another form.
std::optional<QString> FormatLongitude(int value, int form);

// The drag stream of a record, and the record of a drag stream (nothing when the stream is
// refused, or carries more than 50 extra fields).
QByteArray DragDropRecordToStream(const TDragDropRecord& record);
std::optional<TDragDropRecord> DragDropRecordFromStream(const QByteArray& stream);

} // namespace kivo::database
