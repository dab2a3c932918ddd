#pragma once

// Paradox tables for the tests, written through pxlib: the fields, then each row's record
// filled by the test at the fields' offsets.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

// pxlib's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <functional>

namespace kivo::dsi::fixtures {

struct PxField {
    const char* name;
    char type;
    int width;
};

using PxRowWriter = std::function<void(pxdoc_t*, char* record, int row, const QList<int>& offsets)>;

// Writes `rows` records; `codePage` (0: none named) and the first `keyFields` fields as the
// primary key; with `blobPath`, the blob file that PX_put_data_blob writes long values to.
inline void writeDb(const QString& path, const QList<PxField>& fields, int rows, const PxRowWriter& fill,
                    int codePage = 0, int keyFields = 0, const QString& blobPath = {})
{
    pxdoc_t* doc = PX_new();
    ASSERT_NE(doc, nullptr);
    // pxlib takes the field list and frees it with the document.
    auto* pxf = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * fields.size(), "fixture"));
    QList<int> offsets;
    int size = 0;
    for (int i = 0; i < fields.size(); ++i) {
        pxf[i].px_fname = PX_strdup(doc, fields[i].name);
        pxf[i].px_ftype = fields[i].type;
        pxf[i].px_flen = fields[i].width;
        pxf[i].px_fdc = 0;
        offsets.append(size);
        size += fields[i].width;
    }
    ASSERT_GE(PX_create_file(doc, pxf, int(fields.size()), QFile::encodeName(path).constData(),
                             keyFields > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB), 0);
    if (codePage)
        PX_set_value(doc, "codepage", float(codePage));
    if (keyFields)
        PX_set_value(doc, "numprimkeys", float(keyFields));
    if (!blobPath.isEmpty())
        ASSERT_GE(PX_set_blob_file(doc, QFile::encodeName(blobPath).constData()), 0);
    QByteArray record(size, '\0');
    for (int r = 0; r < rows; ++r) {
        record.fill('\0');
        fill(doc, record.data(), r, offsets);
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    PX_close(doc);
    PX_delete(doc);
}

} // namespace kivo::dsi::fixtures
