#pragma once

// The fixed part of a Paradox table's file, read by us before pxlib sees the file: the header
// and the head of each data block, each through one field list, and the walk of the data block
// chain that refuses a table pxlib could not read safely (a chain that loops, leaves the
// blocks the header declares, or does not match the header's count; an encrypted table, whose
// block heads only pxlib's decryption could read).

#include "platform/records/record_fields.h"

#include <QIODevice>
#include <QString>

#include <cstdint>

namespace kivo::dsi {

// The table header as far as it is checked (offsets from the start of the file). The data
// header from 0x58 on exists only from file version 4 on.
struct ParadoxHeader {
    static constexpr int kSize = 0x6c;
    static constexpr int kCommonSize = 0x58;  // the header of every version
    // encryption1 of a table whose key (none when 0) is encryption2, in the data header
    static constexpr std::uint32_t kNotEncrypted = 0xff00ff00;

    std::uint16_t recordSize = 0;   // 0x00
    std::uint16_t headerSize = 0;   // 0x02
    std::uint8_t fileType = 0;      // 0x04: 0 keyed table, 2 table without key
    std::uint8_t blockKiB = 0;      // 0x05: the size of a data block in KiB
    std::uint32_t numRecords = 0;   // 0x06
    std::uint16_t nextBlock = 0;    // 0x0a
    std::uint16_t fileBlocks = 0;   // 0x0c: data blocks in the file
    std::uint16_t firstBlock = 0;   // 0x0e: the first block of the chain (numbered from 1)
    std::uint16_t lastBlock = 0;    // 0x10
    std::uint16_t numFields = 0;    // 0x21
    std::uint16_t primaryKeyFields = 0; // 0x23
    std::uint32_t encryption1 = 0;  // 0x25
    std::uint8_t fileVersion = 0;   // 0x39: 3 to 12
    std::uint32_t encryption2 = 0;  // 0x5c (data header)
    std::uint16_t dosCodePage = 0;  // 0x6a (data header)

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.recordSize);
        f(r.headerSize);
        f(r.fileType);
        f(r.blockKiB);
        f(r.numRecords);
        f(r.nextBlock);
        f(r.fileBlocks);
        f(r.firstBlock);
        f(r.lastBlock);
        f.seek(0x21);
        f(r.numFields);
        f(r.primaryKeyFields);
        f(r.encryption1);
        f.seek(0x39);
        f(r.fileVersion);
        f.seek(0x5c);
        f(r.encryption2);
        f.seek(0x6a);
        f(r.dosCodePage);
    }

    bool hasDataHeader() const { return fileVersion >= 5; }
    bool encrypted() const
    {
        if (encryption1 == kNotEncrypted)
            return hasDataHeader() && encryption2 != 0;
        return encryption1 != 0;
    }
    int blockSize() const { return blockKiB * 1024; }
};

// The head of a data block, at the block's start.
struct ParadoxBlockHead {
    static constexpr int kSize = 6;

    std::uint16_t nextBlock = 0;   // 0 at the end of the chain
    std::uint16_t prevBlock = 0;
    std::int16_t lastRecordOffset = 0;  // of the block's last record from its first; one record
                                        // size less than 0 when the block is empty

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.nextBlock);
        f(r.prevBlock);
        f(r.lastRecordOffset);
    }
};

// What the walk found in a table that may be handed to pxlib.
struct ParadoxLayout {
    ParadoxHeader header;
    qint64 blocksReached = 0;
    qint64 recordsInBlocks = 0;  // the records the blocks hold, as far as the file holds them
    bool cutShort = false;       // the file ends before the data the blocks announce
};

struct ParadoxLayoutCheck {
    ParadoxLayout layout;
    QString problem;  // empty when the table may be read; else what is wrong, for the user
};

// Reads the header and walks the data block chain of `file` (open for reading). A file cut
// short is accepted (the blocks past its end read as empty, as pxlib reads them).
ParadoxLayoutCheck CheckParadoxLayout(QIODevice& file);

} // namespace kivo::dsi
