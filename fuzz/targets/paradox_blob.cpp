// A Paradox blob file (".mb") as the data support wizard reads a source table's memo, blob and
// picture values through pxlib: the input is the blob file, led by the 10-byte pointers that
// the rows of a table written here give its three blob fields (four rows, 120 bytes).

#include "datawizard/sources/foreign_table.h"
#include "fuzz/support/fuzz_support.h"

#include <QFile>
#include <QVariantList>

// pxlib's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <cstring>

namespace {

constexpr int kRows = 4;
constexpr int kPointer = 10;
constexpr int kFields = 3;  // NOTES (memo, 20 bytes), PIC (graphic, 20), DATA (blob, 12)
constexpr int kWidths[kFields] = {20, 20, 12};
constexpr int kTypes[kFields] = {pxfMemoBLOb, pxfGraphic, pxfBLOb};

// The table whose blob fields end with the pointers `pointers` (kRows x kFields x 10 bytes);
// the bytes before each pointer hold the start of a value.
void writeTable(const QString& path, const QByteArray& pointers)
{
    QFile::remove(path);
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * kFields, "fuzz"));
    const char* names[kFields] = {"NOTES", "PIC", "DATA"};
    int recordSize = 0;
    for (int i = 0; i < kFields; ++i) {
        fields[i].px_fname = PX_strdup(doc, names[i]);
        fields[i].px_ftype = char(kTypes[i]);
        fields[i].px_flen = kWidths[i];
        fields[i].px_fdc = 0;
        recordSize += kWidths[i];
    }
    if (PX_create_file(doc, fields, kFields, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) < 0)
        std::abort();
    QByteArray record(recordSize, '\0');
    for (int r = 0; r < kRows; ++r) {
        record.fill('x');
        int at = 0;
        for (int i = 0; i < kFields; ++i) {
            at += kWidths[i];
            std::memcpy(record.data() + at - kPointer, pointers.constData() + (r * kFields + i) * kPointer, kPointer);
        }
        PX_put_record(doc, record.data());
    }
    PX_close(doc);
    PX_delete(doc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QByteArray input = kivo::fuzz::bytesOf(data, size);
    constexpr int kLead = kRows * kFields * kPointer;
    if (input.size() < kLead)
        return 0;
    const QString table = kivo::fuzz::scratchFolder() + QStringLiteral("/blobs.db");
    writeTable(table, input.left(kLead));
    kivo::fuzz::writeScratchFile(QStringLiteral("blobs.mb"), input.mid(kLead));
    kivo::dsi::ForeignTableOpening opening = kivo::dsi::OpenForeignTable(table);
    if (!opening.table)
        std::abort();  // the table is sound: only its blob file and pointers are the input
    for (int pass = 0; pass < 2; ++pass) {
        QVariantList row;
        while (opening.table->readRow(&row))
            (void)row.size();
        opening.table->rewind();
    }
    (void)opening.table->report();
    return 0;
}
