/*
 * Reads dBase memo values and checks Paradox blob pointers, holding every access to the file's
 * size and to kMaxMemoBytes. DbaseMemoFile::open fixes the block size once. read() then either
 * takes a dBase IV block, whose head states the length, or collects dBase III blocks up to the end
 * marker. For Paradox, ReadParadoxBlobPointer takes the field's trailing pointer,
 * ParadoxBlobInRecord decides whether the value is inside the record, and CheckParadoxBlob checks
 * the ".mb" block before anything is read from it.
 */
#include "datawizard/sources/memo_files.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

namespace kivo::dsi {

namespace {

// The bytes of `count` at `at`; fewer where the file ends.
QByteArray ReadAt(QIODevice& file, qint64 at, qint64 count)
{
    // A negative or past-the-end offset, or a failed seek, gives empty bytes rather than an error.
    if (at < 0 || at >= file.size() || !file.seek(at))
        return {};
    return file.read(count);
}

// The four bytes that start a dBase IV memo block.
constexpr char kDbase4BlockMark[] = "\xff\xff\x08\x00";
constexpr int kDbase4BlockHead = 8;
constexpr int kDbase4BlockSizeAt = 20;
constexpr char kDbaseMemoEnd = 0x1a;

// A Paradox blob file is made of 4 KiB blocks; a value's block starts with its type.
constexpr qint64 kMbBlockSize = 4096;
constexpr int kMbOwnBlockHead = 9;       // type, blocks (2), size (4), modification (2)
constexpr int kMbGraphicExtraHead = 8;
constexpr int kMbSharedTableAt = 12;     // the entries of a shared block
constexpr int kMbSharedEntries = 64;
constexpr int kMbSharedEntrySize = 5;    // start, length (16-byte units), modification (2), rest
constexpr int kMbOwnIndex = 0xff;

} // namespace

// The exact name is tried first, then a case-insensitive scan of the directory. For "Orders.dbf"
// and ".dbt", the scan finds "ORDERS.DBT". completeBaseName keeps inner dots, so "a.b.dbf" looks
// for "a.b.dbt".
QString FileBesideTable(const QString& tablePath, const QString& suffix)
{
    const QFileInfo info(tablePath);
    const QString wanted = info.completeBaseName() + suffix;
    const QDir dir = info.absoluteDir();
    if (QFileInfo(dir.filePath(wanted)).isFile())
        return dir.filePath(wanted);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

// --- dBase memo file ----------------------------------------------------------------------------

bool DbaseMemoFile::open(const QString& path, bool dbase4)
{
    file_.setFileName(path);
    // On failure the file stays closed, and isOpen() tells the table that memos cannot be read.
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    size_ = file_.size();
    blockSize_ = kDbase3BlockSize;
    if (dbase4) {
        const QByteArray head = ReadAt(file_, kDbase4BlockSizeAt, 2);
        // A header too short to hold the field, or a stated size under 8, leaves the 512-byte
        // dBase III block size in place.
        const int stated = head.size() == 2 ? qFromLittleEndian<quint16>(head.constData()) : 0;
        // A block must at least hold its own head.
        if (stated >= kDbase4BlockHead)
            blockSize_ = stated;
    }
    return true;
}

QString DbaseMemoFile::fileName() const
{
    return QFileInfo(file_.fileName()).fileName();
}

MemoReading DbaseMemoFile::read(const QByteArray& reference)
{
    // A blank reference or block 0 is no memo: the reading is empty with no problem.
    const QByteArray digits = reference.trimmed();
    if (digits.isEmpty())
        return {};
    bool ok = false;
    const qlonglong block = digits.toLongLong(&ok);
    if (!ok || block < 0)
        return {{}, QStringLiteral("\"%1\" is no block number").arg(QString::fromLatin1(digits.left(20)))};
    if (block == 0)
        return {};
    // The first test keeps block × blockSize within the file size before it is multiplied. For a
    // 2048-byte file of 512-byte blocks, block 4 is refused and block 3 starts at 1536.
    if (block > size_ / blockSize_ || qint64(block) * blockSize_ >= size_)
        return {{}, QStringLiteral("block %1 lies past the end of the memo file").arg(block)};
    const qint64 start = qint64(block) * blockSize_;

    const QByteArray head = ReadAt(file_, start, kDbase4BlockHead);
    // Only a full 8-byte head with the mark is read as dBase IV. Anything else falls through to
    // the dBase III walk, even in a dBase IV file.
    if (head.startsWith(QByteArray(kDbase4BlockMark, 4)) && head.size() == kDbase4BlockHead) {
        // The stated length includes the 8-byte head, so a length of 108 means 100 bytes of text
        // from start + 8.
        const qint64 length = qFromLittleEndian<quint32>(head.constData() + 4);
        if (length < kDbase4BlockHead || length - kDbase4BlockHead > kMaxMemoBytes
            || start + length > size_)
            return {{}, QStringLiteral("the memo at block %1 announces %2 bytes, which the file does not hold")
                            .arg(block).arg(length)};
        QByteArray bytes = ReadAt(file_, start + kDbase4BlockHead, length - kDbase4BlockHead);
        if (bytes.size() != length - kDbase4BlockHead)
            return {{}, QStringLiteral("the memo at block %1 cannot be read").arg(block)};
        // Some writers end the text with the dBase III marker as well.
        if (const qsizetype end = bytes.indexOf(kDbaseMemoEnd); end >= 0)
            bytes.truncate(end);
        return {bytes, {}};
    }

    // dBase III: the text runs to its end marker, read a block at a time; a memo without one
    // ends with the file.
    QByteArray bytes;
    // The walk reads 512-byte chunks from the memo's first block and stops at the first marker. A
    // marker 700 bytes in takes the whole first chunk and 188 bytes of the second.
    for (qint64 at = start; at < size_;) {
        const QByteArray chunk = ReadAt(file_, at, kDbase3BlockSize);
        if (chunk.isEmpty())
            break;
        const qsizetype end = chunk.indexOf(kDbaseMemoEnd);
        bytes += end >= 0 ? chunk.left(end) : chunk;
        if (end >= 0)
            break;
        // The cap is checked after each chunk, so a memo without an end marker is refused soon
        // after it passes kMaxMemoBytes.
        if (bytes.size() > kMaxMemoBytes)
            return {{}, QStringLiteral("the memo at block %1 runs past %2 bytes without its end")
                            .arg(block).arg(kMaxMemoBytes)};
        at += chunk.size();
    }
    return {bytes, {}};
}

// --- Paradox blob file --------------------------------------------------------------------------

ParadoxBlobPointer ReadParadoxBlobPointer(const char* field, int width)
{
    // A field narrower than the pointer yields an all-zero pointer.
    if (width < ParadoxBlobPointer::kSize)
        return {};
    return records::decodeRecordLoosely<ParadoxBlobPointer>(
        QByteArray(field + width - ParadoxBlobPointer::kSize, ParadoxBlobPointer::kSize));
}

bool ParadoxBlobInRecord(const ParadoxBlobPointer& p, int width, bool graphic)
{
    // The bytes before the pointer hold the value when it fits. A 20-byte field has 10 such bytes,
    // so a size of 10 stays in the record, and so does a picture of size 18 once its 8 head bytes
    // are taken off.
    const qint64 value = qint64(p.size) - (graphic ? kMbGraphicExtraHead : 0);
    return value <= qint64(width) - ParadoxBlobPointer::kSize;
}

QString CheckParadoxBlob(QIODevice& mb, const ParadoxBlobPointer& p, bool graphic)
{
    const qint64 fileSize = mb.size();
    const qint64 size = p.size;
    const qint64 offset = p.offset();
    if (size > kMaxMemoBytes)
        return QStringLiteral("it announces %1 bytes").arg(size);
    if (graphic && size <= kMbGraphicExtraHead)
        return QStringLiteral("its picture of %1 bytes is shorter than its head").arg(size);
    // The offset must be a non-zero multiple of 4096 inside the file. The 0xff00-style low byte
    // was already masked off by offset().
    if (offset == 0 || offset % kMbBlockSize != 0 || offset >= fileSize)
        return QStringLiteral("it points to offset %1 of a blob file of %2 bytes").arg(offset).arg(fileSize);
    const QByteArray type = ReadAt(mb, offset, 1);
    switch (type.isEmpty() ? 0 : quint8(type[0])) {
    // Own block: the pointer must name index 0xff, and the head's size at byte 3 must equal the
    // pointer's size before the bytes after the 9-byte head are counted.
    case 2: {
        if (p.index() != kMbOwnIndex)
            return QStringLiteral("it names entry %1 of a block that holds one value").arg(p.index());
        const QByteArray head = ReadAt(mb, offset, kMbOwnBlockHead);
        if (head.size() != kMbOwnBlockHead || qFromLittleEndian<quint32>(head.constData() + 3) != p.size)
            return QStringLiteral("its block at offset %1 holds a value of another size").arg(offset);
        // A picture's 8 more bytes of head are counted in its size.
        if (offset + kMbOwnBlockHead + size > fileSize)
            return QStringLiteral("its %1 bytes run past the end of the blob file").arg(size);
        return {};
    }
    // Shared block: the entry for index i is 5 bytes at offset + 12 + 5·i.
    case 3: {
        if (graphic)
            return QStringLiteral("a picture is not kept in a shared block");
        if (p.index() >= kMbSharedEntries)
            return QStringLiteral("it names entry %1 of a block of %2").arg(p.index()).arg(kMbSharedEntries);
        const QByteArray entry = ReadAt(mb, offset + kMbSharedTableAt + qint64(p.index()) * kMbSharedEntrySize,
                                        kMbSharedEntrySize);
        if (entry.size() != kMbSharedEntrySize)
            return QStringLiteral("its block at offset %1 is cut short").arg(offset);
        // For example, entry bytes 3, 2, …, 5 give a start of 48 and a stored size of (2 − 1)·16 +
        // 5 = 21. The pointer's size must then be 21, and 48 + 21 must stay within the 4096-byte
        // block.
        const qint64 start = qint64(quint8(entry[0])) * 16;
        const qint64 stored = (qint64(quint8(entry[1])) - 1) * 16 + quint8(entry[4]);
        if (quint8(entry[0]) == 0 || stored != size)
            return QStringLiteral("its entry in the block at offset %1 does not match it").arg(offset);
        if (start + size > kMbBlockSize || offset + start + size > fileSize)
            return QStringLiteral("its %1 bytes run past its block").arg(size);
        return {};
    }
    default:
        // Any block type other than 2 or 3 is refused.
        return QStringLiteral("offset %1 of the blob file holds no value").arg(offset);
    }
}

} // namespace kivo::dsi
