/*
 * Gathers an import's rows in memory, sorts them, and writes them into the new table in one
 * transaction, numbering "UNIQUE" 1, 2, 3 ... in the sorted order. The caller's copy function
 * fills a TListRowWriter: begin sizes a row, the set calls fill it by field name, and post keeps
 * it. execute then takes the rows sorted, writes them, builds the indices and writes the
 * definition through TImportTarget. The result is shared with the caller. skip and note list lines
 * in it up to kMaxListedLines, and unlisted_ counts the rest for one closing line.
 */
#include "datawizard/imports/list_import_rows.h"

#include "platform/kdb/kdb_error.h"
#include "platform/kdb/kdb_table.h"
#include "platform/rtl/kivo_exceptions.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>

namespace kivo::dsi {

using database::TDBDefinition;

namespace {

// The bar moves at rows 10, 20, 30 ...; execute sets the final position after the commit, so the
// bar still reaches the count when it is not a multiple of 10.
constexpr qint64 kBarEvery = 10;      // rows between two moves of the bar
// The cancel request is read only at rows 256, 512 ..., so a cancel during the write is seen
// within 256 rows, and a table of fewer than 256 rows is never cancelled in that loop.
constexpr qint64 kCancelEvery = 256;  // rows between two looks at the cancel request

} // namespace

TListRowWriter::TListRowWriter(const QList<kdb::FieldDef>& fields)
    : fields_(fields)
{
    // Maps each field name to its place in the table's field list; QHash::insert replaces, so a
    // name given twice keeps its later place.
    for (int i = 0; i < fields_.size(); ++i)
        columns_.insert(fields_[i].name, i);
}

int TListRowWriter::column(const QString& field) const
{
    // -1 marks a name the table lacks. The lookup is exact, so the copy must use the table's names
    // with their case.
    const int at = columns_.value(field, -1);
    if (at < 0)
        throw kdb::DatabaseError(kdb::DatabaseError::Kind::FieldNotFound,
            QStringLiteral("The new table has no field %1").arg(field));
    return at;
}

void TListRowWriter::begin()
{
    // A row of nulls, one per field, so any field the copy never sets stays empty; column 0 is
    // replaced by the row number when the rows are written.
    current_ = QVariantList(fields_.size());
}

void TListRowWriter::setText(const QString& field, const QString& text)
{
    const int at = column(field);
    // Only text fields have a limit; size 0 turns the cut off for every other type.
    const int size = kdb::isTextType(fields_[at].type) ? fields_[at].size : 0;
    QString value = text.trimmed();
    // Example with size 10: "  Station 100 " is trimmed to "Station 100" (11 characters), cut to
    // "Station 10" and counted; the second trim removes a blank the cut may leave at the end.
    if (size > 0 && value.size() > size) {
        value.truncate(size);
        value = value.trimmed();
        ++cut_;
    }
    // A text that is blank after trimming is stored as null, the same as a field never set.
    current_[at] = value.isEmpty() ? QVariant() : QVariant(value);
}

void TListRowWriter::setFloat(const QString& field, double value)
{
    current_[column(field)] = value;
}

void TListRowWriter::setValue(const QString& field, const QVariant& value)
{
    current_[column(field)] = value;
}

QString TListRowWriter::text(const QString& field) const
{
    // For a name the table lacks, column throws. A row not yet begun has no columns, and value
    // then gives a null variant, which reads as an empty string.
    return current_.value(column(field)).toString();
}

void TListRowWriter::post()
{
    // The row is moved into rows_; current_ is left empty, so each row needs begin again before
    // its fields are set.
    rows_.push_back(std::move(current_));
    current_.clear();
}

namespace {

// A value as the table orders it: empty first, then numbers by value, then texts by their
// UTF-8 bytes with A-Z taken as a-z (SQLite's NOCASE).
struct OrderValue {
    // The order of the enumerators, Empty < Number < Text, is the order compare uses between
    // kinds.
    enum Kind { Empty, Number, Text } kind = Empty;
    double number = 0;
    QByteArray text;

    static OrderValue of(const QVariant& value)
    {
        OrderValue v;
        if (value.isNull())
            return v;
        if (value.typeId() == QMetaType::QString) {
            v.kind = Text;
            v.text = value.toString().toUtf8();
            // Only the ASCII letters A-Z are folded. The bytes of multi-byte UTF-8 characters are
            // all 0x80 or above and stay as they are, so "Ä" and "ä" still differ.
            for (char& c : v.text)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
        } else {
            v.kind = Number;
            v.number = value.toDouble();
        }
        return v;
    }

    int compare(const OrderValue& other) const
    {
        // Values of different kinds order by kind alone: an empty value comes before any number,
        // and a number before any text.
        if (kind != other.kind)
            return kind < other.kind ? -1 : 1;
        if (kind == Number)
            return number < other.number ? -1 : number > other.number ? 1 : 0;
        if (kind == Text) {
            // memcmp compares the common prefix as unsigned bytes; on an equal prefix the shorter
            // text comes first, e.g. "ab" before "abc".
            const int c = std::memcmp(text.constData(), other.text.constData(),
                std::size_t(std::min(text.size(), other.text.size())));
            if (c != 0)
                return c;
            return text.size() < other.text.size() ? -1 : text.size() > other.text.size() ? 1 : 0;
        }
        return 0;
    }
};

} // namespace

std::vector<QVariantList> TListRowWriter::takeSorted(const QStringList& orderFields)
{
    QList<int> order;
    // Each order field is looked up once, so an unknown name throws before any row is sorted.
    for (const QString& field : orderFields)
        order << column(field);
    // The keys are built once per row rather than in each comparison, so each value is converted
    // and folded only once.
    std::vector<std::vector<OrderValue>> keys(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r)
        for (int c : order)
            keys[r].push_back(OrderValue::of(rows_[r].value(c)));
    std::vector<std::size_t> sequence(rows_.size());
    std::iota(sequence.begin(), sequence.end(), std::size_t(0));
    // The indices are sorted, not the rows. stable_sort keeps rows that tie on every key in the
    // order they were posted, e.g. two rows with equal FREQ and START.
    std::stable_sort(sequence.begin(), sequence.end(), [&keys](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < keys[a].size(); ++k)
            if (const int c = keys[a][k].compare(keys[b][k]); c != 0)
                return c < 0;
        // All keys are equal: not less, which leaves the tie to the stable sort.
        return false;
    });
    std::vector<QVariantList> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t r : sequence)
        sorted.push_back(std::move(rows_[r]));
    // The moved-from rows are dropped, so a second call gives an empty list.
    rows_.clear();
    return sorted;
}

TListImportRun::TListImportRun(const TImportRequest& request, TImportProgress& progress, TImportResult& result)
    : request_(request), progress_(progress), result_(result)
{
}

TImportResult TListImportRun::fail(const QString& error)
{
    // rowsWritten is left as it is; the catch blocks in execute reset it before calling this after
    // rows were written.
    result_.completed = false;
    result_.error = error;
    progress_.line(error);
    return result_;
}

TImportResult TListImportRun::cancelled()
{
    result_.completed = false;
    result_.cancelled = true;
    // A cancelled run reports no rows, since the target's destructor removes the working table on
    // the way out of execute.
    result_.rowsWritten = 0;
    return result_;
}

void TListImportRun::list(const QString& line)
{
    // Lines past kMaxListedLines are only counted; execute adds one line with that count when the
    // run succeeds.
    if (result_.skipped.size() < kMaxListedLines)
        result_.skipped << line;
    else
        ++unlisted_;
}

void TListImportRun::skip(const QString& reason)
{
    ++result_.rowsSkipped;
    list(reason);
}

void TListImportRun::note(const QString& line)
{
    list(line);
}

void TListImportRun::setModes(const QStringList& names, std::function<std::uint8_t(const QString&)> codeOf)
{
    modes_ = names;
    codeOf_ = std::move(codeOf);
}

TImportResult TListImportRun::execute(const QList<TImportField>& fields,
    const std::function<bool(TListRowWriter& writer)>& copy,
    const QStringList& order, const QStringList& indices,
    const std::function<void(TDBDefinition& definition)>& define,
    const QStringList& pickLists)
{
    // The target is declared outside the try, so every return and throw runs its destructor, which
    // removes the working table unless finish has taken it.
    TImportTarget target(request_.targetPath);
    try {
        kdb::Table& table = target.create(ImportSchema(fields));
        TListRowWriter writer(table.fieldDefs());
        // copy only fills the writer, and nothing is in the table yet, so a cancel at this point
        // needs no rollback.
        if (!copy(writer))
            return cancelled();
        if (writer.valuesCut() > 0)
            note(QStringLiteral("%1 values were longer than their fields and were cut").arg(writer.valuesCut()));

        progress_.line(QStringLiteral("Restructuring Database ... "));
        // Sorting every row first is what lets the number written below follow the order of
        // `order`.
        const std::vector<QVariantList> rows = writer.takeSorted(order);
        const qint64 count = qint64(rows.size());
        progress_.range(0, count);
        table.startTransaction();
        for (qint64 r = 0; r < count; ++r) {
            const QVariantList& values = rows[std::size_t(r)];
            table.append();
            // Column 0 is "UNIQUE", which ImportSchema puts first; r + 1 makes the first sorted
            // row number 1.
            table.field(0).setInteger(r + 1);
            // The loop starts at 1 because column 0 holds the number. Null values are not set, so
            // their fields stay empty.
            for (int c = 1; c < values.size(); ++c)
                if (!values[c].isNull())
                    table.field(c).setValue(values[c]);
            table.post();
            if ((r + 1) % kBarEvery == 0)
                progress_.position(r + 1);
            if ((r + 1) % kCancelEvery == 0 && progress_.cancelled()) {
                // The rollback drops every row appended so far; the working table is then removed
                // as the target goes out of scope.
                table.rollback();
                return cancelled();
            }
        }
        table.commit();
        // Example: 25 rows leave the bar at 20 after the loop; this sets it to 25.
        progress_.position(count);
        result_.rowsWritten = count;

        progress_.line(QStringLiteral("Building Indices ... Last Step"));
        if (!BuildIndices(table, indices, progress_))
            return cancelled();

        TDBDefinition definition = DefinitionFromFields(fields, pickLists);
        if (define)
            define(definition);
        // The mode table is filled only when setModes gave a code function; names past its 20
        // entries are noted, not written.
        if (codeOf_) {
            const QStringList left = FillModeEntries(definition, modes_, codeOf_);
            if (!left.isEmpty())
                note(QStringLiteral("The mode table holds 20 names; these modes have no entry: %1")
                         .arg(left.join(QStringLiteral(", "))));
        }
        // finish closes the table, renames it to the target and writes the definition beside it;
        // on failure it throws into the catches below, and the target keeps its old files.
        target.finish(definition);
    } catch (const kivo::Error& e) {
        // No table with these rows remains after a failure, so none are reported as written.
        result_.rowsWritten = 0;
        return fail(e.message());
    } catch (const std::exception& e) {
        result_.rowsWritten = 0;
        return fail(QString::fromLocal8Bit(e.what()));
    }
    // Example: 250 listed lines give 200 lines in the result plus "... and 50 more".
    if (unlisted_ > 0)
        result_.skipped << QStringLiteral("... and %1 more").arg(unlisted_);
    result_.completed = true;
    progress_.line(QStringLiteral("%1 rows written, %2 skipped").arg(result_.rowsWritten).arg(result_.rowsSkipped));
    return result_;
}

} // namespace kivo::dsi
