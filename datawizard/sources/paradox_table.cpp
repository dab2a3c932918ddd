#include "datawizard/sources/paradox_table.h"

#include "datawizard/sources/code_page.h"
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

// Paradox dates count days from 1 January of year 1; pxlib converts serial day numbers.
constexpr long kSerialDayOfParadoxDayZero = 1721425;

class ParadoxTable final : public ForeignTable {
public:
    ParadoxTable() = default;
    ~ParadoxTable() override
    {
        if (doc_) {
            PX_close(doc_);
            PX_delete(doc_);
        }
        if (file_)
            std::fclose(file_);
    }

    ForeignTableOpening open(const QString& path, std::unique_ptr<ParadoxTable> self)
    {
        const QString name = QFileInfo(path).fileName();
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return {nullptr, QStringLiteral("The table \"%1\" cannot be opened: %2").arg(name, probe.errorString())};
        // pxlib follows the block chain without a bound: the chain is walked here first.
        const ParadoxLayoutCheck check = CheckParadoxLayout(probe);
        probe.close();
        if (!check.problem.isEmpty())
            return {nullptr, QStringLiteral("\"%1\" is not a Paradox table it can read: %2.").arg(name, check.problem)};

        file_ = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!file_)
            return {nullptr, QStringLiteral("The table \"%1\" cannot be opened.").arg(name)};
        doc_ = PX_new3(&ParadoxTable::collectError, nullptr, nullptr, nullptr, this);
        if (!doc_ || PX_open_fp(doc_, file_) < 0)
            return {nullptr, QStringLiteral("\"%1\" is not a Paradox table it can read%2")
                                 .arg(name, errors_.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errors_.join(' '))};
        errors_.clear();

        const pxhead_t* header = doc_->px_head;
        const pxfield_t* pxFields = PX_get_fields(doc_);
        const int count = PX_get_num_fields(doc_);
        int offset = 0;
        for (int i = 0; i < count; ++i) {
            const pxfield_t& f = pxFields[i];
            // pxlib reads a number into a variable of its type's size, whatever width it is given.
            if (const int width = WidthOfParadoxType(f.px_ftype); width != 0 && f.px_flen != width)
                return {nullptr, QStringLiteral("\"%1\" is not a Paradox table it can read: its field \"%2\" is %3 "
                                                "bytes wide where its type takes %4.")
                                     .arg(name, QString::fromLatin1(f.px_fname)).arg(f.px_flen).arg(width)};
            fields_.append({QString::fromLatin1(f.px_fname), TypeOfParadoxField(f.px_ftype), f.px_flen,
                            f.px_ftype == pxfBCD ? f.px_fdc : 0, QChar(quint8(f.px_ftype))});
            offsets_.append(offset);
            offset += f.px_flen;
        }
        if (offset > header->px_recordsize || count == 0)
            return {nullptr, QStringLiteral("\"%1\" is not a Paradox table it can read: its fields do not fit "
                                            "its records.").arg(name)};
        record_.resize(header->px_recordsize);
        for (int i = 0; i < header->px_primarykeyfields && i < count; ++i)
            primaryKey_.append(fields_[i].name);

        const qint64 stated = std::max(0, PX_get_num_records(doc_));
        const qint64 held = check.layout.recordsInBlocks;
        rows_ = std::min(stated, held);
        if (stated > rows_)
            note(QStringLiteral("The header announces %1 rows but the file holds at most %2; the rest is missing.")
                     .arg(stated).arg(rows_));

        codePage_ = header->px_doscodepage > 0 ? QStringLiteral("CP%1").arg(header->px_doscodepage)
                                               : QStringLiteral("CP437");
        decoder_ = std::make_unique<TextDecoder>(codePage_);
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
    qint64 position() const override { return next_; }
    void rewind() override { next_ = 0; failed_ = false; }

    bool readRow(QVariantList* row) override
    {
        if (failed_ || next_ >= rows_) {
            finish();
            return false;
        }
        const int record = static_cast<int>(next_++);
        errors_.clear();
        if (!PX_get_record(doc_, record, record_.data())) {
            note(QStringLiteral("Row %1 could not be read%2").arg(record + 1)
                     .arg(errors_.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errors_.join(' ')));
            failed_ = true;
            return false;
        }
        row->clear();
        for (int i = 0; i < fields_.size(); ++i)
            row->append(value(i));
        return true;
    }

private:
    static void collectError(pxdoc_t*, int, const char* message, void* data)
    {
        static_cast<ParadoxTable*>(data)->errors_.append(QString::fromLocal8Bit(message).trimmed());
    }

    QVariant value(int i)
    {
        char* data = record_.data() + offsets_[i];
        const int len = fields_[i].width;
        // Paradox leaves an empty value as zero bytes, whatever the type.
        if (std::all_of(data, data + len, [](char c) { return c == 0; }))
            return {};
        switch (quint8(fields_[i].nativeType.unicode())) {
        case pxfAlpha: {
            char* text = nullptr;
            if (PX_get_data_alpha(doc_, data, len, &text) <= 0 || !text)
                return {};
            const QString s = decoder_->decode(text, qstrnlen(text, len));
            doc_->free(doc_, text);
            return s;
        }
        case pxfBCD: {
            char* text = nullptr;
            if (PX_get_data_bcd(doc_, reinterpret_cast<unsigned char*>(data), fields_[i].decimals, &text) <= 0 || !text)
                return {};
            const QString s = QString::fromLatin1(text);
            doc_->free(doc_, text);
            return s;
        }
        case pxfShort: {
            short v = 0;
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
            PX_SdnToGregorian(days + kSerialDayOfParadoxDayZero, &y, &m, &d);
            const QDate date(y, m, d);
            return date.isValid() ? QVariant(date) : QVariant();
        }
        case pxfTime: {
            long ms = 0;
            if (PX_get_data_long(doc_, data, len, &ms) <= 0 || ms < 0 || ms >= 86400000)
                return {};
            return QTime::fromMSecsSinceStartOfDay(int(ms));
        }
        case pxfTimestamp: {
            double ms = 0;
            if (PX_get_data_double(doc_, data, len, &ms) <= 0 || ms < 0 || ms > 1e15)
                return {};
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
            return PX_get_data_byte(doc_, data, len, &v) > 0 ? QVariant(v != 0) : QVariant();
        }
        case pxfBytes:
            return QByteArray(data, len);
        default:
            if (!blobNoted_) {
                blobNoted_ = true;
                note(QStringLiteral("Memo and blob fields are not read; \"%1\" stays empty.").arg(fields_[i].name));
            }
            return {};
        }
    }

    void finish()
    {
        if (const QString line = decoder_->takeUndecodableReport(); !line.isEmpty())
            note(line);
    }

    std::FILE* file_ = nullptr;
    pxdoc_t* doc_ = nullptr;
    QList<ForeignField> fields_;
    QList<int> offsets_;
    QStringList primaryKey_;
    QByteArray record_;
    QString codePage_;
    std::unique_ptr<TextDecoder> decoder_;
    QStringList errors_;
    qint64 rows_ = 0;
    qint64 next_ = 0;
    bool failed_ = false;
    bool blobNoted_ = false;
};

} // namespace

ForeignTableOpening OpenParadoxTable(const QString& path)
{
    auto table = std::make_unique<ParadoxTable>();
    ParadoxTable* raw = table.get();
    return raw->open(path, std::move(table));
}

} // namespace kivo::dsi
