/*
 * Opens a dBase table through shapelib and hands out its rows as typed values. OpenDbaseTable
 * checks the file, builds the field list with each native type letter mapped to a
 * ForeignFieldType, and caps the header's row count by what the file size can hold. It then picks
 * a code page from what shapelib reports, either a language driver id or a code page name, and
 * builds a DbaseTable, passing it the notes made so far and opening the memo file when a field
 * needs one. DbaseTable::readRow walks the records in order, skips deleted ones and converts each
 * field in value(). It stops for good at the first shapelib error. Shapelib's error hook writes
 * into the list installed by the innermost ShapelibErrorScope on the current thread.
 */
#include "datawizard/sources/dbase_table.h"

#include "datawizard/sources/code_page.h"
#include "datawizard/sources/memo_files.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <shapefil.h>

namespace kivo::dsi {

namespace {

// shapelib reports its errors through a hook without a context: the reader that calls it
// points this at its own list for the length of the call.
thread_local QStringList* shapelibErrors = nullptr;

// Appends to the sink of the current thread; with no scope active, the message is dropped.
void CollectShapelibError(const char* message)
{
    if (shapelibErrors)
        shapelibErrors->append(QString::fromLocal8Bit(message));
}

// Installs a sink for its own lifetime and restores the previous one on exit, so scopes nest.
// Copying is deleted so that only one destructor restores the pointer.
class ShapelibErrorScope {
public:
    explicit ShapelibErrorScope(QStringList* sink) : previous_(shapelibErrors) { shapelibErrors = sink; }
    ~ShapelibErrorScope() { shapelibErrors = previous_; }
    ShapelibErrorScope(const ShapelibErrorScope&) = delete;
    ShapelibErrorScope& operator=(const ShapelibErrorScope&) = delete;

private:
    QStringList* previous_;
};

// An 'N' field becomes Integer only without decimals and with at most 18 digits, which always fit
// a qlonglong; a 19-digit value may not. For example, width 10 with 0 decimals gives Integer,
// while width 19, or width 8 with 2 decimals, gives Float.
ForeignFieldType TypeOfDbaseField(char type, int width, int decimals)
{
    switch (type) {
    case 'C': return ForeignFieldType::Text;
    case 'N': return decimals == 0 && width <= 18 ? ForeignFieldType::Integer : ForeignFieldType::Float;
    case 'F': return ForeignFieldType::Float;
    case 'D': return ForeignFieldType::Date;
    case 'L': return ForeignFieldType::Logical;
    case 'M': return ForeignFieldType::Memo;
    default: return ForeignFieldType::Unknown;
    }
}

// The version bytes of dBase IV tables with memo fields (their ".dbt" states its block size).
bool IsDbase4WithMemo(quint8 version)
{
    return version == 0x7b || version == 0x8b || version == 0x8e || version == 0xcb;
}

class DbaseTable final : public ForeignTable {
public:
    // Takes ownership of `handle`, which the destructor closes.
    DbaseTable(DBFHandle handle, QList<ForeignField> fields, qint64 rows, const QString& codePage)
        : handle_(handle), fields_(std::move(fields)), rows_(rows), decoder_(codePage)
    {
    }
    ~DbaseTable() override { DBFClose(handle_); }

    QList<ForeignField> fields() const override { return fields_; }
    qint64 rowCount() const override { return rows_; }
    QString codePage() const override { return decoder_.codePage(); }
    qint64 position() const override { return next_; }
    // Clearing the deleted count and the failure flag lets a new pass read and report from the
    // start again.
    void rewind() override { next_ = 0; deleted_ = 0; failed_ = false; }

    // Each call collects shapelib's messages in its own list, so an error is tied to the row that
    // was being read.
    bool readRow(QVariantList* row) override
    {
        QStringList errors;
        ShapelibErrorScope scope(&errors);
        // The loop only continues past deleted records; any other record returns from inside it.
        while (!failed_ && next_ < rows_) {
            // Post-increment, so position() already counts the record being read, deleted or not.
            const int record = static_cast<int>(next_++);
            if (DBFIsRecordDeleted(handle_, record)) {
                ++deleted_;
                continue;
            }
            row->clear();
            for (int i = 0; i < fields_.size(); ++i)
                row->append(value(record, i));
            // The check comes after the whole row, so any shapelib message from any field fails
            // the row. failed_ keeps every later call returning false, going straight to finish(),
            // until rewind().
            if (!errors.isEmpty()) {
                note(QStringLiteral("Row %1 could not be read: %2").arg(record + 1).arg(errors.join(' ')));
                failed_ = true;
                return false;
            }
            return true;
        }
        // At the end, and on each later call, finish() runs again; note() drops lines already in
        // the report.
        finish();
        return false;
    }

    // Public so that OpenDbaseTable can pass on its notes, since note() is protected.
    void noteOpening(const QString& line) { note(line); }

    // The memo file beside the table at `path`, when a field keeps its values there.
    void openMemoFile(const QString& path, quint8 version)
    {
        // Without a memo field, no memo file is looked for and memoName_ stays empty.
        if (std::none_of(fields_.cbegin(), fields_.cend(),
                         [](const ForeignField& f) { return f.type == ForeignFieldType::Memo; }))
            return;
        const QString dbt = FileBesideTable(path, QStringLiteral(".dbt"));
        // With no ".dbt" found, the name used in messages is built from the table's name:
        // "orders.dbf" gives "orders.DBT".
        memoName_ = dbt.isEmpty() ? QFileInfo(path).completeBaseName() + QStringLiteral(".DBT") : QFileInfo(dbt).fileName();
        if (!dbt.isEmpty())
            memo_.open(dbt, IsDbase4WithMemo(version));
    }

private:
    QVariant value(int record, int field)
    {
        const char* raw = DBFReadStringAttribute(handle_, record, field);
        // A missing string or a value shapelib reports as null both become a null QVariant.
        if (!raw || DBFIsAttributeNULL(handle_, record, field))
            return {};
        // The trimmed copy is used for numbers, dates, logicals and memo references. Text fields
        // are decoded from the raw bytes instead.
        const QByteArray text = QByteArray(raw).trimmed();
        const ForeignField& f = fields_[field];
        switch (f.type) {
        case ForeignFieldType::Text:
        case ForeignFieldType::Unknown:
            return decoder_.decode(raw, qstrlen(raw));
        case ForeignFieldType::Integer: {
            bool ok = false;
            const qlonglong v = text.toLongLong(&ok);
            return ok ? QVariant(v) : badValue(record, f, text);
        }
        case ForeignFieldType::Float: {
            bool ok = false;
            const double v = text.toDouble(&ok);
            return ok ? QVariant(v) : badValue(record, f, text);
        }
        case ForeignFieldType::Date: {
            // The value must be eight digits of year, month and day forming a valid day; anything
            // else, including blanks trimmed to nothing, is noted and left null.
            const QDate d = QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
            return d.isValid() ? QVariant(d) : badValue(record, f, text);
        }
        case ForeignFieldType::Logical:
            // An empty value, or any letter outside the two sets, such as '?', gives null.
            switch (text.isEmpty() ? '?' : text.at(0)) {
            case 'T': case 't': case 'Y': case 'y': return true;
            case 'F': case 'f': case 'N': case 'n': return false;
            default: return {};
            }
        case ForeignFieldType::Memo:
            return memoValue(record, f, text);
        default:
            return {};
        }
    }

    // A blank reference means no memo. A missing memo file is noted only once per table through
    // memoNoted_, not once per row.
    QVariant memoValue(int record, const ForeignField& f, const QByteArray& reference)
    {
        if (reference.isEmpty())
            return {};
        if (!memo_.isOpen()) {
            if (!memoNoted_) {
                memoNoted_ = true;
                note(QStringLiteral("The memo file \"%1\" is missing or cannot be read; the memo fields stay empty.")
                         .arg(memoName_));
            }
            return {};
        }
        // A problem reported by the memo file keeps the row and leaves only this value null.
        const MemoReading memo = memo_.read(reference);
        if (!memo.problem.isEmpty()) {
            note(QStringLiteral("Row %1: the memo of field \"%2\" cannot be read from \"%3\": %4; it is left empty.")
                     .arg(record + 1).arg(f.name, memoName_, memo.problem));
            return {};
        }
        if (memo.bytes.isEmpty())
            return {};
        // Memo text is decoded in the same code page as the table's text fields.
        return decoder_.decode(memo.bytes.constData(), memo.bytes.size());
    }

    // Only the first 40 bytes of the bad value go into the message. The row number makes each line
    // distinct, so it is note()'s cap that limits them.
    QVariant badValue(int record, const ForeignField& f, const QByteArray& text)
    {
        note(QStringLiteral("Row %1: \"%2\" is not a value of field \"%3\"; it is left empty.")
                 .arg(record + 1).arg(QString::fromLatin1(text.left(40)), f.name));
        return {};
    }

    // At the end of a pass: what was skipped or replaced on the way.
    void finish()
    {
        if (deleted_ > 0)
            note(QStringLiteral("%1 rows marked deleted were skipped.").arg(deleted_));
        // Reports what the decoder could not decode, if anything.
        if (const QString line = decoder_.takeUndecodableReport(); !line.isEmpty())
            note(line);
    }

    DBFHandle handle_;
    QList<ForeignField> fields_;
    qint64 rows_;
    TextDecoder decoder_;
    // Index of the next record to read; it also serves as position().
    qint64 next_ = 0;
    qint64 deleted_ = 0;
    bool failed_ = false;
    bool memoNoted_ = false;
    DbaseMemoFile memo_;
    QString memoName_;
};

} // namespace

// Refuses a missing file, a file shapelib cannot open and a table without fields. Otherwise it
// returns a table whose report() already holds the opening notes.
ForeignTableOpening OpenDbaseTable(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Read before the existence check; for a missing file, the size is not used because the
    // function returns at once.
    const qint64 fileSize = QFileInfo(path).size();
    if (!QFileInfo(path).isFile())
        return {nullptr, QStringLiteral("The table \"%1\" does not exist.").arg(name)};

    QStringList errors;
    // The scope covers DBFOpenLL, so an error shapelib reports while opening ends up in the
    // refusal message.
    ShapelibErrorScope scope(&errors);
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    // The default hooks are kept except for the error hook, which is redirected into `errors`.
    hooks.Error = CollectShapelibError;
    // "rb": shapelib opens the file for reading only, and never writes it back on closing.
    DBFHandle handle = DBFOpenLL(QFile::encodeName(path).constData(), "rb", &hooks);
    if (!handle)
        return {nullptr, QStringLiteral("\"%1\" is not a dBase table it can read%2")
                             .arg(name, errors.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errors.join(' '))};

    QList<ForeignField> fields;
    for (int i = 0; i < DBFGetFieldCount(handle); ++i) {
        // Zero-filled so the name is terminated whatever shapelib writes.
        char fieldName[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        DBFGetFieldInfo(handle, i, fieldName, &width, &decimals);
        const char type = DBFGetNativeFieldType(handle, i);
        fields.append({QString::fromLatin1(fieldName), TypeOfDbaseField(type, width, decimals), width,
                       decimals, QChar::fromLatin1(type)});
    }
    // The handle is closed here because no DbaseTable owns it yet. The record length check also
    // keeps the division below from dividing by zero.
    if (fields.isEmpty() || handle->nRecordLength <= 0) {
        DBFClose(handle);
        return {nullptr, QStringLiteral("\"%1\" is not a dBase table: it has no fields.").arg(name)};
    }

    // The header's count can claim more rows than the file holds (a cut copy, a damaged header).
    const qint64 stated = DBFGetRecordCount(handle);
    // For example, a 1000-byte file with a 66-byte header and 31-byte records holds (1000 − 66) /
    // 31 = 30 rows. A file shorter than its header gives 0.
    const qint64 held = std::max<qint64>(0, (fileSize - handle->nHeaderLength) / handle->nRecordLength);
    const qint64 rows = std::min(stated, held);

    QStringList opening;
    QString codePage;
    const char* named = DBFGetCodePage(handle);
    // A language driver comes as "LDID/" followed by its decimal number. An unknown one is
    // reported in hex, so 200 appears as 0xc8.
    if (named && QByteArray(named).startsWith("LDID/")) {
        const int ldid = QByteArray(named + 5).toInt();
        codePage = CodePageOfLanguageDriver(ldid);
        if (codePage.isEmpty())
            opening.append(QStringLiteral("The language driver 0x%1 is unknown; text is read as Windows-1252.")
                               .arg(ldid, 2, 16, QChar('0')));
    } else if (named) {
        codePage = CodePageOfCpgText(named);
    }
    if (codePage.isEmpty())
        codePage = QStringLiteral("CP1252");
    // A code page name the decoder cannot use is reported and replaced by CP1252.
    if (!TextDecoder(codePage).valid()) {
        opening.append(QStringLiteral("The code page \"%1\" is unknown; text is read as Windows-1252.").arg(codePage));
        codePage = QStringLiteral("CP1252");
    }
    if (stated > rows)
        opening.append(QStringLiteral("The header announces %1 rows but the file holds only %2; the rest is missing.")
                           .arg(stated).arg(rows));

    // The table takes over the handle from here on.
    auto table = std::make_unique<DbaseTable>(handle, fields, rows, codePage);
    for (const QString& line : opening)
        table->noteOpening(line);
    QFile head(path);
    // The version byte is the file's first byte. If it cannot be read, 0 is used, which selects
    // dBase III's 512-byte memo blocks.
    const QByteArray version = head.open(QIODevice::ReadOnly) ? head.read(1) : QByteArray();
    table->openMemoFile(path, version.isEmpty() ? 0 : quint8(version[0]));
    return {std::move(table), {}};
}

} // namespace kivo::dsi
