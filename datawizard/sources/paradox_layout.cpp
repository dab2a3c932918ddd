/*
 * Checks a Paradox table's layout before it is read. The header is decoded loosely, with missing
 * bytes read as zeros, and tested by HeaderProblem. The block chain is then followed from
 * firstBlock through each block head's nextBlock, adding up the records the blocks hold and
 * flagging a file cut short. An empty problem means the layout is usable; otherwise it gives the
 * first reason found.
 */
#include "datawizard/sources/paradox_layout.h"

#include <QSet>

namespace kivo::dsi {

namespace {

using records::decodeRecordLoosely;

// The bytes of `count` at `at`, fewer where the file ends (the reader takes what is missing as
// zeros).
QByteArray ReadAt(QIODevice& file, qint64 at, int count)
{
    // A start at or past the end gives empty bytes, which the loose decoder reads as zeros.
    if (at >= file.size() || !file.seek(at))
        return {};
    return file.read(count);
}

QString HeaderProblem(const ParadoxHeader& h, qint64 fileSize, qint64 headRead)
{
    // The count of bytes actually read is checked first, because a short read would otherwise pass
    // as a zeroed header.
    if (headRead < ParadoxHeader::kCommonSize)
        return QStringLiteral("the file is shorter than a Paradox header");
    if (h.fileType != 0 && h.fileType != 2)
        return QStringLiteral("it is not a Paradox table (file type %1)").arg(h.fileType);
    if (h.fileVersion < 3 || h.fileVersion > 15)
        return QStringLiteral("its file version %1 is not a Paradox version").arg(h.fileVersion);
    // Whether the data header is required depends on hasDataHeader().
    const int minimumHeader = h.hasDataHeader() ? ParadoxHeader::kSize : ParadoxHeader::kCommonSize;
    if (h.headerSize < minimumHeader || h.headerSize > fileSize)
        return QStringLiteral("its header size %1 does not fit the file").arg(h.headerSize);
    if (h.recordSize == 0 || h.numFields == 0 || h.numFields > 255)
        return QStringLiteral("its header states no usable record layout");
    if (h.blockKiB < 1 || h.blockKiB > 32)
        return QStringLiteral("its block size %1 KiB is not a Paradox block size").arg(h.blockKiB);
    // A record must fit in a block after the block's own head.
    if (h.recordSize > h.blockSize() - ParadoxBlockHead::kSize)
        return QStringLiteral("its records of %1 bytes do not fit its blocks of %2 bytes")
            .arg(h.recordSize).arg(h.blockSize());
    // The marker sends pxlib to the data header's key, which a table before version 4 lacks.
    if (h.encryption1 == ParadoxHeader::kNotEncrypted && !h.hasDataHeader())
        return QStringLiteral("its header names an encryption key that its file version %1 does not hold")
            .arg(h.fileVersion);
    // Encrypted tables are refused only after the structural checks pass.
    if (h.encrypted())
        return QStringLiteral("it is protected by a password (encrypted), which cannot be read here");
    return {};
}

} // namespace

ParadoxLayoutCheck CheckParadoxLayout(QIODevice& file)
{
    ParadoxLayoutCheck check;
    ParadoxLayout& layout = check.layout;
    const qint64 fileSize = file.size();
    const QByteArray head = ReadAt(file, 0, ParadoxHeader::kSize);
    ParadoxHeader& h = layout.header;
    h = decodeRecordLoosely<ParadoxHeader>(head);
    if (check.problem = HeaderProblem(h, fileSize, head.size()); !check.problem.isEmpty())
        return check;

    // The chain from the first block: every block one the header declares, none twice, as
    // many as the header counts. A block past the end of a cut file reads as empty and ends
    // the chain there.
    const int blockSize = h.blockSize();
    QSet<int> visited;
    // The chain ends at a next-block number of 0.
    for (int block = h.firstBlock; block != 0;) {
        if (block > h.fileBlocks) {
            check.problem = QStringLiteral("its block chain leads to block %1 of %2").arg(block).arg(h.fileBlocks);
            return check;
        }
        if (visited.contains(block)) {
            check.problem = QStringLiteral("its block chain comes back to block %1").arg(block);
            return check;
        }
        visited.insert(block);
        // Blocks are numbered from 1 after the header. With a 2048-byte header and 4 KiB blocks,
        // block 3 starts at 2048 + 2·4096 = 10240.
        const qint64 start = h.headerSize + qint64(block - 1) * blockSize;
        const auto blockHead = decodeRecordLoosely<ParadoxBlockHead>(ReadAt(file, start, ParadoxBlockHead::kSize));
        // lastRecordOffset is where the last record starts, so adding one record size gives the
        // bytes used. With 30-byte records, an offset of 60 means 90 bytes, or 3 records.
        const int used = blockHead.lastRecordOffset + h.recordSize;
        // The bytes used must be a whole number of records and must fit in the block behind its
        // head.
        if (used < 0 || used % h.recordSize != 0 || ParadoxBlockHead::kSize + used > blockSize) {
            check.problem = QStringLiteral("block %1 announces %2 bytes of records, which do not fit it")
                                .arg(block).arg(used);
            return check;
        }
        const qint64 end = start + ParadoxBlockHead::kSize + used;
        // In a block cut off by the end of the file, only whole records present are counted: 70
        // bytes left after the head with 30-byte records gives 2.
        if (end > fileSize) {
            layout.cutShort = true;
            layout.recordsInBlocks += std::max<qint64>(0, fileSize - start - ParadoxBlockHead::kSize) / h.recordSize;
        } else {
            layout.recordsInBlocks += used / h.recordSize;
        }
        ++layout.blocksReached;
        block = blockHead.nextBlock;
    }
    // Reaching more blocks than the header counts is always a problem. Reaching fewer is accepted
    // only when the file was cut short.
    if (layout.blocksReached > h.fileBlocks
        || (layout.blocksReached < h.fileBlocks && !layout.cutShort))
        check.problem = QStringLiteral("its block chain holds %1 blocks where the header counts %2")
                            .arg(layout.blocksReached).arg(h.fileBlocks);
    return check;
}

} // namespace kivo::dsi
