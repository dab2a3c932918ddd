/*
 * Opens a Paradox ".db" table through pxlib and serves its rows as lists of QVariant behind the
 * ForeignTable interface. OpenParadoxTable creates a ParadoxTable and passes the table's own
 * ownership into open(). open() runs CheckParadoxLayout on a separate handle first. It then opens
 * pxlib on a stdio handle, checks field widths against their types, lays out the field offsets in
 * a record and caps the row count at what the blocks hold. Last, it attaches the ".mb" file
 * through a cookie stream and picks the text decoder. readRow fetches one record by index into a
 * shared buffer, and value() decodes each field from its offset, sending blob types to blobValue,
 * which checks a pointer into the ".mb" file before pxlib follows it. pxlib's messages collect in
 * errors_, which is cleared before each call whose failure they describe; problems the user should
 * see go to note().
 */
#include "datawizard/sources/paradox_table.h"

#include "datawizard/sources/code_page.h"
#include "datawizard/sources/memo_files.h"
#include "datawizard/sources/paradox_layout.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>

// pxlib's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstdio>

namespace kivo::dsi {

namespace {

// Maps pxlib's type code to the generic field type. BCD is Text because value() hands back pxlib's
// decimal string, and a code not listed is Unknown, whose values value() leaves empty.
ForeignFieldType TypeOfParadoxField(int type)
{
    switch (type) {
    case pxfAlpha: return ForeignFieldType::Text;
    case pxfDate: return ForeignFieldType::Date;
    case pxfShort:
    case pxfLong: return ForeignFieldType::Integer;
    case pxfCurrency:
    case pxfNumber: return ForeignFieldType::Float;
    case pxfLogical: return ForeignFieldType::Logical;
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb: return ForeignFieldType::Memo;
    case pxfBLOb:
    case pxfOLE:
    case pxfGraphic:
    case pxfBytes: return ForeignFieldType::Binary;
    case pxfTime: return ForeignFieldType::Time;
    case pxfTimestamp: return ForeignFieldType::DateTime;
    case pxfAutoInc: return ForeignFieldType::Counter;
    case pxfBCD: return ForeignFieldType::Text;
    default: return ForeignFieldType::Unknown;
    }
}

// The width a field of a fixed-size type has in every sound table; 0 for the others.
int WidthOfParadoxType(int type)
{
    // Alpha, BCD, bytes and the blob types fall to 0, so open() accepts any width for them.
    switch (type) {
    case pxfLogical: return 1;
    case pxfShort: return 2;
    case pxfLong:
    case pxfAutoInc:
    case pxfDate:
    case pxfTime: return 4;
    case pxfNumber:
    case pxfCurrency:
    case pxfTimestamp: return 8;
    default: return 0;
    }
}

// The five types whose values blobValue() reads; openBlobFile() looks for a ".mb" file only when
// some field has one of them. pxfBytes is not among them: value() copies its bytes straight from
// the record.
bool IsBlobType(int type)
{
    switch (type) {
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
    case pxfBLOb:
    case pxfOLE:
    case pxfGraphic: return true;
    default: return false;
    }
}

// The blob file as pxlib reads it: a stream over our read-only handle whose end lies one byte
// past a file of whole 4 KiB blocks. pxlib's list of a blob file's blocks, made when the file
// is set and never used for reading, overruns a variable on its stack for every block; it is
// made only for a file of whole blocks, so pxlib never sees one. The byte beyond reads as
// nothing: every value is checked to lie within the real file before pxlib reads it.
struct BlobStream {
    // Opened read-only by openBlobFile(); every read goes through it.
    QFile file;
    qint64 size = 0;     // the real file's
    qint64 end = 0;      // what pxlib is told
    // The offset the next read starts at. seek() may move it past size, and reads there return 0
    // bytes.
    qint64 position = 0;

    // Copies at most `count` bytes from position, never past the real size, so the extra byte in
    // the end pxlib is told about reads as end of file. The QFile is sought on every call because
    // seek() only moves position. A failed QFile read returns -1, which stdio takes as an error.
    static ssize_t read(void* cookie, char* buffer, size_t count)
    {
        auto* s = static_cast<BlobStream*>(cookie);
        // Clamps to 0 when position is at or past the real size: size 8192 and position 8192 (the
        // announced end being 8193) give 0, and read returns 0.
        const qint64 available = std::max<qint64>(0, s->size - s->position);
        const qint64 wanted = std::min<qint64>(qint64(count), available);
        if (wanted == 0 || !s->file.seek(s->position))
            return 0;
        const qint64 got = s->file.read(buffer, wanted);
        if (got < 0)
            return -1;
        s->position += got;
        return ssize_t(got);
    }
    // Resolves whence against 0, the current position or the announced end (not the real size), so
    // SEEK_END on a file of whole blocks lands one byte past its real end. Only a negative target
    // is refused; the new position is written back through `offset` for stdio.
    static int seek(void* cookie, off64_t* offset, int whence)
    {
        auto* s = static_cast<BlobStream*>(cookie);
        // Any whence other than SEEK_SET or SEEK_CUR counts as SEEK_END.
        const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : s->end;
        const qint64 to = base + *offset;
        if (to < 0)
            return -1;
        s->position = to;
        *offset = to;
        return 0;
    }
};

// The returned FILE reads through `stream` by address, so the stream must stay where it is until
// the FILE is closed.
FILE* OpenBlobStream(BlobStream& stream)
{
    stream.size = stream.file.size();
    // A file of 8192 bytes is announced as 8193, one of 5000 stays 5000; an empty file (0 % 4096
    // == 0) is announced as 1 byte.
    stream.end = stream.size % 4096 == 0 ? stream.size + 1 : stream.size;
    // Value-initialised, so the write and close functions stay null; only read and seek are given.
    cookie_io_functions_t io{};
    io.read = &BlobStream::read;
    io.seek = &BlobStream::seek;
    return fopencookie(&stream, "rb", io);
}

// Paradox dates count days from 1 January of year 1; pxlib converts serial day numbers.
constexpr long kSerialDayOfParadoxDayZero = 1721425;

// Holds the pxlib document and all state of one open table. It is created only by
// OpenParadoxTable, which moves the table's own unique_ptr into open(). A failed open() returns
// without `self`, so the table is destroyed, while a successful one hands it back.
class ParadoxTable final : public ForeignTable {
public:
    ParadoxTable() = default;
    // Releases what open() set up, later steps first. The blob records go while doc_ is still
    // alive, since dropBlobFile() frees them through doc_->free. Then go the pxlib document and
    // the two stdio handles pxlib read through. Each step is guarded, so a table whose open()
    // stopped part way is torn down the same way.
    ~ParadoxTable() override
    {
        if (doc_)
            dropBlobFile();
        if (doc_) {
            PX_close(doc_);
            PX_delete(doc_);
        }
        if (file_)
            std::fclose(file_);
        if (mbFile_)
            std::fclose(mbFile_);
    }

    ForeignTableOpening open(const QString& path, std::unique_ptr<ParadoxTable> self)
    {
        const QString name = QFileInfo(path).fileName();
        // A handle of its own for the layout check, closed before pxlib gets the file.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return {nullptr, QStringLiteral("The table \"%1\" cannot be opened: %2").arg(name, probe.errorString())};
        // pxlib follows the block chain without a bound: the chain is walked here first.
        const ParadoxLayoutCheck check = CheckParadoxLayout(probe);
        probe.close();
        if (!check.problem.isEmpty())
            return {nullptr, QStringLiteral("\"%1\" is not a Paradox table it can read: %2.").arg(name, check.problem)};

        // pxlib reads the table through this stdio handle, which the destructor closes.
        file_ = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!file_)
            return {nullptr, QStringLiteral("The table \"%1\" cannot be opened.").arg(name)};
        // collectError with `this` as its data routes every pxlib message into this table's
        // errors_. Memory pxlib hands back is released through doc_->free throughout this file.
        doc_ = PX_new3(&ParadoxTable::collectError, nullptr, nullptr, nullptr, this);
        // The message carries pxlib's collected complaints joined by spaces, or ends with "." when
        // pxlib said nothing.
        if (!doc_ || PX_open_fp(doc_, file_) < 0)
            return {nullptr, QStringLiteral("\"%1\" is not a Paradox table it can read%2")
                                 .arg(name, errors_.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errors_.join(' '))};
        // Messages pxlib left during a successful open would otherwise be attached to the first
        // failure reported later.
        errors_.clear();

        const pxhead_t* header = doc_->px_head;
        const pxfield_t* pxFields = PX_get_fields(doc_);
        const int count = PX_get_num_fields(doc_);
        // Fields lie back to back in declaration order, so each starts at the sum of the widths
        // before it: widths 20, 2, 4, 8, 4, 1, 4 give offsets 0, 20, 22, 26, 34, 38, 39 and a
        // 43-byte record.
        int offset = 0;
        for (int i = 0; i < count; ++i) {
            const pxfield_t& f = pxFields[i];
            // pxlib reads a number into a variable of its type's size, whatever width it is given.
            if (const int width = WidthOfParadoxType(f.px_ftype); width != 0 && f.px_flen != width)
                return {nullptr, QStringLiteral("\"%1\" is not a Paradox table it can read: its field \"%2\" is %3 "
                                                "bytes wide where its type takes %4.")
                                     .arg(name, QString::fromLatin1(f.px_fname)).arg(f.px_flen).arg(width)};
            // Only BCD keeps pxlib's decimals; nativeType keeps the raw pxlib type code as a
            // QChar, which value() and blobValue() switch on.
            fields_.append({QString::fromLatin1(f.px_fname), TypeOfParadoxField(f.px_ftype), f.px_flen,
                            f.px_ftype == pxfBCD ? f.px_fdc : 0, QChar(quint8(f.px_ftype))});
            offsets_.append(offset);
            offset += f.px_flen;
        }
        // value() reads each field from record_ at its offset, so the summed widths must fit the
        // record; a table with no fields is refused as well.
        if (offset > header->px_recordsize || count == 0)
            return {nullptr, QStringLiteral("\"%1\" is not a Paradox table it can read: its fields do not fit "
                                            "its records.").arg(name)};
        // The buffer PX_get_record fills, one record long.
        record_.resize(header->px_recordsize);
        // The key is the first primaryKeyFields fields, clamped to the fields there are.
        for (int i = 0; i < header->px_primarykeyfields && i < count; ++i)
            primaryKey_.append(fields_[i].name);

        // A negative count from pxlib becomes 0. rows_ is the smaller of the header's count and
        // what the blocks hold: a header count of 0x7fffffff over 300 held records gives 300 rows
        // and a note.
        const qint64 stated = std::max(0, PX_get_num_records(doc_));
        const qint64 held = check.layout.recordsInBlocks;
        rows_ = std::min(stated, held);
        if (stated > rows_)
            note(QStringLiteral("The header announces %1 rows but the file holds at most %2; the rest is missing.")
                     .arg(stated).arg(rows_));

        // A missing or unreadable ".mb" file does not stop the opening; the values kept in it stay
        // empty and are reported when read.
        openBlobFile(path);

        // A DOS code page of 850 gives "CP850"; 0 or less gives CP437.
        codePage_ = header->px_doscodepage > 0 ? QStringLiteral("CP%1").arg(header->px_doscodepage)
                                               : QStringLiteral("CP437");
        decoder_ = std::make_unique<TextDecoder>(codePage_);
        // An unknown code page falls back to CP437 with a note instead of refusing the table.
        if (!decoder_->valid()) {
            note(QStringLiteral("The code page \"%1\" is unknown; text is read as CP437.").arg(codePage_));
            codePage_ = QStringLiteral("CP437");
            decoder_ = std::make_unique<TextDecoder>(codePage_);
        }
        return {std::move(self), {}};
    }

    QList<ForeignField> fields() const override { return fields_; }
    qint64 rowCount() const override { return rows_; }
    QStringList primaryKey() const override { return primaryKey_; }
    QString codePage() const override { return codePage_; }
    // The index of the row readRow fetches next, which is also the number of rows already fetched
    // or failed.
    qint64 position() const override { return next_; }
    // Clears failed_ too, so a table stopped by a bad row reads again from row 0.
    void rewind() override { next_ = 0; failed_ = false; }

    // Fetches rows in index order. Once next_ reaches rows_, it calls finish() so the decoder's
    // report joins the notes. A row pxlib cannot read is noted and stops the table: every later
    // call returns false until rewind().
    bool readRow(QVariantList* row) override
    {
        if (failed_ || next_ >= rows_) {
            finish();
            return false;
        }
        // next_ is advanced before the read, so a failed row is counted by position() and never
        // retried. rows_ never exceeds pxlib's int record count, so the cast does not narrow.
        const int record = static_cast<int>(next_++);
        // Clears the messages so only this record's end up in the note.
        errors_.clear();
        if (!PX_get_record(doc_, record, record_.data())) {
            note(QStringLiteral("Row %1 could not be read%2").arg(record + 1)
                     .arg(errors_.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errors_.join(' ')));
            failed_ = true;
            return false;
        }
        // The caller's list is cleared and refilled, so one list can be reused across rows.
        row->clear();
        for (int i = 0; i < fields_.size(); ++i)
            row->append(value(i));
        return true;
    }

private:
    // pxlib's error callback: `data` is the `this` given to PX_new3, and the error level is
    // ignored.
    static void collectError(pxdoc_t*, int, const char* message, void* data)
    {
        static_cast<ParadoxTable*>(data)->errors_.append(QString::fromLocal8Bit(message).trimmed());
    }

    // Decodes field i from record_. A value whose bytes are all zero is null before pxlib is
    // asked, and a conversion pxlib refuses is null too.
    QVariant value(int i)
    {
        char* data = record_.data() + offsets_[i];
        const int len = fields_[i].width;
        // Paradox leaves an empty value as zero bytes, whatever the type.
        if (std::all_of(data, data + len, [](char c) { return c == 0; }))
            return {};
        // Switches on the raw pxlib type code kept in nativeType.
        switch (quint8(fields_[i].nativeType.unicode())) {
        case pxfAlpha: {
            char* text = nullptr;
            // pxlib returns an allocated copy. qstrnlen bounds the decoded length by the field
            // width, so text filling the whole field still stops at len.
            if (PX_get_data_alpha(doc_, data, len, &text) <= 0 || !text)
                return {};
            const QString s = decoder_->decode(text, qstrnlen(text, len));
            doc_->free(doc_, text);
            return s;
        }
        case pxfBCD: {
            char* text = nullptr;
            // The decimals come from px_fdc, stored by open() for BCD fields only.
            if (PX_get_data_bcd(doc_, reinterpret_cast<unsigned char*>(data), fields_[i].decimals, &text) <= 0 || !text)
                return {};
            const QString s = QString::fromLatin1(text);
            doc_->free(doc_, text);
            return s;
        }
        case pxfShort: {
            short v = 0;
            // Widened to qlonglong like the long types, so every integer field comes back as the
            // same QVariant type.
            return PX_get_data_short(doc_, data, len, &v) > 0 ? QVariant(qlonglong(v)) : QVariant();
        }
        case pxfLong:
        case pxfAutoInc: {
            long v = 0;
            return PX_get_data_long(doc_, data, len, &v) > 0 ? QVariant(qlonglong(v)) : QVariant();
        }
        case pxfNumber:
        case pxfCurrency: {
            double v = 0;
            return PX_get_data_double(doc_, data, len, &v) > 0 ? QVariant(v) : QVariant();
        }
        case pxfDate: {
            long days = 0;
            if (PX_get_data_long(doc_, data, len, &days) <= 0)
                return {};
            int y = 0, m = 0, d = 0;
            // Adding 1721425 turns a Paradox day into the serial day number PX_SdnToGregorian
            // converts. The test's ParadoxDay subtracts the same number from QDate::toJulianDay,
            // and a date QDate rejects gives null.
            PX_SdnToGregorian(days + kSerialDayOfParadoxDayZero, &y, &m, &d);
            const QDate date(y, m, d);
            return date.isValid() ? QVariant(date) : QVariant();
        }
        case pxfTime: {
            long ms = 0;
            // Milliseconds since midnight; anything outside one day gives null instead of a
            // wrapped time.
            if (PX_get_data_long(doc_, data, len, &ms) <= 0 || ms < 0 || ms >= 86400000)
                return {};
            return QTime::fromMSecsSinceStartOfDay(int(ms));
        }
        case pxfTimestamp: {
            double ms = 0;
            // Milliseconds since day 1 as a double. A negative value, or one above 1e15
            // (11,574,074 days, about 31,700 years), is refused before it is cut to a long.
            if (PX_get_data_double(doc_, data, len, &ms) <= 0 || ms < 0 || ms > 1e15)
                return {};
            // The days are truncated, so the rest, ms − days × 86400000, lies in [0, 86400000) and
            // serves as the time of day.
            const long days = long(ms / 86400000.0);
            int y = 0, m = 0, d = 0;
            PX_SdnToGregorian(days + kSerialDayOfParadoxDayZero, &y, &m, &d);
            const QDate date(y, m, d);
            if (!date.isValid())
                return {};
            return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms - days * 86400000.0)));
        }
        case pxfLogical: {
            char v = 0;
            // Any nonzero byte reads as true.
            return PX_get_data_byte(doc_, data, len, &v) > 0 ? QVariant(v != 0) : QVariant();
        }
        case pxfBytes:
            // The field's bytes are copied as they are, undecoded.
            return QByteArray(data, len);
        case pxfMemoBLOb:
        case pxfFmtMemoBLOb:
        case pxfBLOb:
        case pxfOLE:
        case pxfGraphic:
            return blobValue(i, data, len);
        default:
            return {};
        }
    }

    // The blob file beside the table, when a field keeps its values there. pxlib reads the
    // values from it through our own read-only handle.
    void openBlobFile(const QString& path)
    {
        // Without a blob field, nothing is opened, mbName_ stays empty and doc_->px_blob stays
        // null.
        if (std::none_of(fields_.cbegin(), fields_.cend(),
                         [](const ForeignField& f) { return IsBlobType(quint8(f.nativeType.unicode())); }))
            return;
        const QString mbPath = FileBesideTable(path, QStringLiteral(".mb"));
        // An empty path leaves mbName_ as the table's base name plus ".MB"; it serves only the
        // missing-file note.
        mbName_ = mbPath.isEmpty() ? QFileInfo(path).completeBaseName() + QStringLiteral(".MB") : QFileInfo(mbPath).fileName();
        if (mbPath.isEmpty())
            return;
        // Two read-only handles on the same file: mbProbe_ for CheckParadoxBlob, and the stream's
        // own QFile for pxlib.
        mbProbe_.setFileName(mbPath);
        blobStream_.file.setFileName(mbPath);
        // If either open fails, px_blob stays unset and blobValue() later notes the file as
        // missing.
        if (!mbProbe_.open(QIODevice::ReadOnly) || !blobStream_.file.open(QIODevice::ReadOnly))
            return;
        mbFile_ = OpenBlobStream(blobStream_);
        errors_.clear();
        // On failure, dropBlobFile() frees whatever pxlib recorded of the blob file. mbFile_ stays
        // open until the destructor.
        if (!mbFile_ || PX_set_blob_fp(doc_, mbFile_) < 0) {
            dropBlobFile();
            mbProbe_.close();
        }
        // pxlib complains about a file that is not a whole number of blocks; it reads it all the same.
        errors_.clear();
    }

    // pxlib leaves a blob file set through a handle of ours open and its own records of it
    // allocated: they are freed here, and the handle closed by the destructor.
    void dropBlobFile()
    {
        // Unsets px_blob before freeing, so the document no longer refers to freed records. It
        // frees the stream record, head, name, block list and cache, then the blob record itself.
        // It does not close mbFile_.
        pxblob_t* blob = doc_->px_blob;
        if (!blob)
            return;
        doc_->px_blob = nullptr;
        for (void* owned : {static_cast<void*>(blob->mb_stream), static_cast<void*>(blob->mb_head),
                            static_cast<void*>(blob->mb_name), static_cast<void*>(blob->blocklist),
                            static_cast<void*>(blob->blockcache.data)})
            if (owned)
                doc_->free(doc_, owned);
        doc_->free(doc_, blob);
    }

    // Reads a memo, blob, OLE or graphic value. A value kept in the record is read at once. One in
    // the ".mb" file needs the file to be set and its pointer to pass CheckParadoxBlob, and only
    // then does pxlib read it. Memos are decoded to text; the other types come back as bytes.
    QVariant blobValue(int i, char* data, int len)
    {
        const ForeignField& field = fields_[i];
        const int type = quint8(field.nativeType.unicode());
        const bool graphic = type == pxfGraphic;
        const ParadoxBlobPointer pointer = ReadParadoxBlobPointer(data, len);
        // A field too short for a pointer, or a pointer of size 0, gives null.
        if (len < ParadoxBlobPointer::kSize || pointer.size == 0)
            return {};
        if (!ParadoxBlobInRecord(pointer, len, graphic)) {
            if (!doc_->px_blob) {
                // The missing-file note is made once per table, not once per value.
                if (!blobMissingNoted_) {
                    blobMissingNoted_ = true;
                    note(QStringLiteral("The blob file \"%1\" is missing or cannot be read; the memo and blob values "
                                        "kept in it stay empty.").arg(mbName_));
                }
                return {};
            }
            if (const QString problem = CheckParadoxBlob(mbProbe_, pointer, graphic); !problem.isEmpty()) {
                // readRow has already advanced next_, so it equals the 1-based number of the
                // current row.
                note(QStringLiteral("Row %1: the value of field \"%2\" cannot be read from \"%3\": %4; it is left "
                                    "empty.").arg(next_).arg(field.name, mbName_, problem));
                return {};
            }
        }
        int modification = 0;
        int size = 0;
        char* bytes = nullptr;
        errors_.clear();
        // The modification number pxlib returns is discarded.
        const int got = graphic ? PX_get_data_graphic(doc_, data, len, &modification, &size, &bytes)
                                : PX_get_data_blob(doc_, data, len, &modification, &size, &bytes);
        // A zero result, a null buffer or a size of 0 or less gives null. Only a negative result
        // is noted, and any buffer pxlib returned is freed either way.
        if (got <= 0 || !bytes || size <= 0) {
            if (bytes)
                doc_->free(doc_, bytes);
            if (got < 0)
                note(QStringLiteral("Row %1: the value of field \"%2\" cannot be read%3; it is left empty.")
                         .arg(next_).arg(field.name)
                         .arg(errors_.isEmpty() ? QString() : QStringLiteral(": ") + errors_.join(' ')));
            return {};
        }
        QByteArray value(bytes, size);
        doc_->free(doc_, bytes);
        // Non-memo values come back as raw bytes.
        if (field.type != ForeignFieldType::Memo)
            return value;
        // A memo's text may end with the zero bytes of its block.
        while (value.endsWith('\0'))
            value.chop(1);
        // A memo of nothing but zero bytes becomes null rather than an empty string.
        return value.isEmpty() ? QVariant() : QVariant(decoder_->decode(value.constData(), value.size()));
    }

    // Adds the decoder's line about characters it could not decode, when there are any.
    void finish()
    {
        if (const QString line = decoder_->takeUndecodableReport(); !line.isEmpty())
            note(line);
    }

    // The handle pxlib reads the table through.
    std::FILE* file_ = nullptr;
    pxdoc_t* doc_ = nullptr;
    QList<ForeignField> fields_;
    // Where each field starts in record_, at the same index as fields_.
    QList<int> offsets_;
    QStringList primaryKey_;
    QByteArray record_;
    QString codePage_;
    std::unique_ptr<TextDecoder> decoder_;
    // pxlib's messages since the last clear, filled by collectError.
    QStringList errors_;
    qint64 rows_ = 0;
    qint64 next_ = 0;
    // Set when a record cannot be read; readRow refuses every row until rewind().
    bool failed_ = false;
    BlobStream blobStream_;  // before mbFile_, which reads through it
    std::FILE* mbFile_ = nullptr;
    // The handle CheckParadoxBlob reads pointers against.
    QFile mbProbe_;
    QString mbName_;
    // Keeps the missing-blob-file note to one per table.
    bool blobMissingNoted_ = false;
};

} // namespace

ForeignTableOpening OpenParadoxTable(const QString& path)
{
    auto table = std::make_unique<ParadoxTable>();
    // The raw pointer is taken first, so the call does not go through `table` once its ownership
    // passes to open()'s parameter.
    ParadoxTable* raw = table.get();
    return raw->open(path, std::move(table));
}

} // namespace kivo::dsi
