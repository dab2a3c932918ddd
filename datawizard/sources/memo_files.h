#pragma once

// The files a table keeps its long values in, beside the table: a dBase table's memo file
// (".dbt") and a Paradox table's blob file (".mb"). Every read of them is held to the file and
// to kMaxMemoBytes, and a value that points outside is refused with the reason, not read.
//
// dBase III ".dbt": blocks of 512 bytes, block 0 the header; the table's memo field holds the
// first block's number as ASCII digits; the text runs to the end marker 0x1A (written twice).
// dBase IV ".dbt": the block size in the header (offset 20); a memo's first block starts with
// FF FF 08 00 and the memo's length, its 8-byte head included.
//
// Paradox: a blob or memo field ends with a 10-byte pointer (`ParadoxBlobPointer`); a value
// that fits the bytes before it is kept in the record itself, a longer one in the ".mb" file:
// in a block of its own (type 2: a 9-byte head with the size, then the bytes) or in a block
// of 4 KiB shared by small values (type 3: a table of 64 five-byte entries from offset 12, each
// the value's start and length in 16-byte units). pxlib reads the value only after
// `CheckParadoxBlob` found that every byte it will read is there.

#include "platform/records/record_fields.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <cstdint>

namespace kivo::dsi {

// The longest memo or blob value read; a longer one is refused as damaged.
constexpr qint64 kMaxMemoBytes = 16 * 1024 * 1024;

// The file beside `tablePath` with the table's base name and `suffix` (".dbt", ".mb") in any
// letter case; empty when there is none.
QString FileBesideTable(const QString& tablePath, const QString& suffix);

struct MemoReading {
    QByteArray bytes;  // the value (empty when there is none)
    QString problem;   // why the value cannot be read, for the user; empty when it could
};

class DbaseMemoFile {
public:
    static constexpr int kDbase3BlockSize = 512;

    // Opens `path` for reading; `dbase4` when the table's version byte says dBase IV (the
    // block size is then the header's). False when the file cannot be opened.
    bool open(const QString& path, bool dbase4);
    bool isOpen() const { return file_.isOpen(); }
    QString fileName() const;
    int blockSize() const { return blockSize_; }

    // The memo whose first block the table's field names with `reference` (ASCII digits,
    // blanks around them; blank or 0: no memo).
    MemoReading read(const QByteArray& reference);

private:
    QFile file_;
    qint64 size_ = 0;
    int blockSize_ = kDbase3BlockSize;
};

// The pointer at the end of a Paradox blob or memo field (the field's last 10 bytes).
struct ParadoxBlobPointer {
    static constexpr int kSize = 10;

    std::uint32_t offsetAndIndex = 0;  // the block's offset in the ".mb" (low byte 0), or'ed
                                       // with the entry index of a shared block (0xff: own block)
    std::uint32_t size = 0;            // the value's bytes
    std::uint16_t modification = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.offsetAndIndex);
        f(r.size);
        f(r.modification);
    }

    std::uint32_t offset() const { return offsetAndIndex & 0xffffff00u; }
    int index() const { return int(offsetAndIndex & 0xffu); }
};

// The pointer of a field of `width` bytes at `field`.
ParadoxBlobPointer ReadParadoxBlobPointer(const char* field, int width);

// Whether the value of a field of `width` bytes whose pointer is `p` lies in the record
// (true) or in the ".mb" file (a graphic's size counts 8 bytes of head).
bool ParadoxBlobInRecord(const ParadoxBlobPointer& p, int width, bool graphic);

// Checks that the value `p` names can be read whole from the blob file `mb` (open for
// reading); a graphic's block head is 8 bytes longer. Empty when it can; else the reason.
QString CheckParadoxBlob(QIODevice& mb, const ParadoxBlobPointer& p, bool graphic);

} // namespace kivo::dsi
