#pragma once

// The one error class of the table layer. A value that cannot be converted to a field's type
// raises kivo::ConvertError instead, as every conversion of the suite does.

#include "platform/rtl/kivo_exceptions.h"

namespace kivo::kdb {

class DatabaseError : public kivo::Error {
public:
    enum class Kind {
        CannotOpen,     // the file is missing or cannot be opened
        NotATable,      // not an SQLite file, or an SQLite file that is not one of our tables
        Damaged,        // the file is damaged (SQLite finds it corrupt or no database), or our
                        // description of the table inside it is
        DiskFull,       // no space left on the device (or the file may grow no further)
        IoError,        // the device reported an input/output error: the file may be intact
        FieldNotFound,  // a field name the table does not have
        IndexNotFound,  // an index name the table does not have
        InvalidSchema,  // a table description that cannot be created
        RequiredField,  // a required field left empty on post
        ValueTooLong,   // a text longer than its field, refused on post
        OutOfRange,     // a number that its field cannot hold
        KeyViolation,   // a "UNIQUE" value that another row already has
        ReadOnly,       // a change to a table opened read-only, or to a counter
        NotEditing,     // a field written, or a post, outside insert or edit
        InvalidFilter,  // a filter text or condition that is not of the filter language
        Busy,           // another program held the file longer than the busy timeout
        RowChanged,     // a post refused: another window changed or deleted the row meanwhile
        Failed,         // any other failure the database reported
    };

    DatabaseError(Kind kind, const QString& message, int sqliteCode = 0)
        : kivo::Error(message), kind_(kind), sqliteCode_(sqliteCode) {}

    Kind kind() const { return kind_; }
    // SQLite's (extended) result code behind the error, 0 when SQLite reported none.
    int sqliteCode() const { return sqliteCode_; }
    const char* className() const override { return "DatabaseError"; }

private:
    Kind kind_;
    int sqliteCode_ = 0;
};

// The words for a device's failure of `kind` (DiskFull or IoError) with the system's error
// number behind it: "no space left on the device".
QString DeviceErrorText(DatabaseError::Kind kind, int systemError);

} // namespace kivo::kdb
