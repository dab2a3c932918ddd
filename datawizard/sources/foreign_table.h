#pragma once

// ForeignTable: a table of another program (a dBase ".dbf" or a Paradox ".db") read row by row,
// the source of every import of the data support wizard. A reader opens its file read-only and
// never writes it; a damaged file is refused when it opens or read as far as it holds, and what
// was skipped or guessed is listed in report().

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace kivo::dsi {

// What a source field holds, whatever the file format calls it.
enum class ForeignFieldType {
    Text,      // QString
    Integer,   // qlonglong
    Float,     // double
    Date,      // QDate
    Time,      // QTime
    DateTime,  // QDateTime
    Logical,   // bool
    Counter,   // qlonglong, numbered by the source's own program
    Memo,      // QString: text kept in a file beside the table (".dbt", ".mb") or in the record
    Binary,    // QByteArray (a Paradox blob, picture, OLE object or bytes field)
    Unknown,   // a type the reader does not know: the raw text, or null
};

struct ForeignField {
    QString name;
    ForeignFieldType type = ForeignFieldType::Unknown;
    int width = 0;     // characters (text) or bytes as the file states them
    int decimals = 0;  // digits after the point of a dBase number
    QChar nativeType;  // the file's own type letter ('C', 'N' ...) or Paradox type code as a char
};

class ForeignTable {
public:
    virtual ~ForeignTable() = default;

    virtual QList<ForeignField> fields() const = 0;
    // The rows the reader will go through: the file's own count, cut to what the file holds.
    virtual qint64 rowCount() const = 0;
    // The fields of the primary key, in order (only a Paradox table has one).
    virtual QStringList primaryKey() const { return {}; }
    // The name of the code page that text is read in ("CP1252", "UTF-8" ...).
    virtual QString codePage() const = 0;

    // Reads the next row into *row, one value per field in field order (a null QVariant for an
    // empty value). False at the end, and after a read error (then report() says why).
    virtual bool readRow(QVariantList* row) = 0;
    // Rows gone through so far, including rows the source marks deleted: the position for a
    // progress bar whose maximum is rowCount().
    virtual qint64 position() const = 0;
    // Back to the first row.
    virtual void rewind() = 0;

    // What the reader skipped, cut or guessed, one line each, for the user.
    QStringList report() const { return report_; }

protected:
    void note(const QString& line);

private:
    QStringList report_;
};

struct ForeignTableOpening {
    std::unique_ptr<ForeignTable> table;  // null when the file cannot be read
    QString error;                        // why, for the user
};

// Opens a ".dbf" with the dBase reader and a ".db" with the Paradox reader.
ForeignTableOpening OpenForeignTable(const QString& path);

} // namespace kivo::dsi
