#include "datawizard/imports/da3_file.h"

#include "datawizard/sources/code_page.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace kivo::dsi {

namespace {

// Copies `count` bytes from `from` in the older block to `to` in the current one.
void move(QByteArray& current, const QByteArray& older, int from, int to, int count)
{
    std::memcpy(current.data() + to, older.constData() + from, std::size_t(count));
}

// The older block moved into the current layout: the head and records to the same places,
// each table to the start of its larger counterpart; the rest stays zero.
QByteArray fromOlderLayout(const QByteArray& older)
{
    QByteArray current(kDA3Current.blockSize, '\0');
    const TDA3Layout& o = kDA3Older;
    const TDA3Layout& c = kDA3Current;
    move(current, older, 0, 0, o.tableA);
    move(current, older, o.tableA, c.tableA, o.stations * 4);
    move(current, older, o.tableB, c.tableB, o.stations * 4);
    for (int k = 0; k < 6; ++k)
        move(current, older, o.tablesC + k * (o.stations + 1) * 4, c.tablesC + k * (c.stations + 1) * 4,
             (o.stations + 1) * 4);
    move(current, older, o.tableD, c.tableD, (o.stations + 1) * 8);
    return current;
}

} // namespace

TDA3StationRecord TDA3Block::station(int k) const
{
    TDA3StationRecord record;
    const int offset = kDA3HeadSize + k * TDA3StationRecord::kSize;
    if (k < 1 || k > stationCount || offset + TDA3StationRecord::kSize > block.size())
        return record;
    records::RecordReader reader(block.mid(offset, TDA3StationRecord::kSize));
    records::readRecord(reader, record);
    return record;
}

TDA3Block ReadDA3File(const QString& path)
{
    TDA3Block result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Cannot read the DA3 file \"%1\": %2").arg(path, file.errorString());
        return result;
    }
    const qint64 size = file.size();
    result.olderLayout = size <= kDA3OlderLimit;
    const TDA3Layout& layout = result.olderLayout ? kDA3Older : kDA3Current;
    QByteArray data = file.read(layout.blockSize);
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("Cannot read the DA3 file \"%1\": %2").arg(path, file.errorString());
        return result;
    }
    if (data.size() < kDA3HeadSize + TDA3StationRecord::kSize) {
        result.error = QStringLiteral("\"%1\" is no DA3 file: it holds %2 bytes, too few for the head and one record")
                           .arg(path).arg(data.size());
        return result;
    }
    const int held = int(data.size());
    if (held < layout.blockSize)
        result.notes << QStringLiteral("The DA3 file ends after %1 of its %2 bytes").arg(held).arg(layout.blockSize);
    else if (size > layout.blockSize)
        result.notes << QStringLiteral("The DA3 file is longer than its %1 bytes; the rest was not read").arg(layout.blockSize);
    data.append(QByteArray(layout.blockSize - held, '\0'));
    result.block = result.olderLayout ? fromOlderLayout(data) : data;

    // The stations to import: the head's count, held to the layout and to the records the file
    // holds whole.
    records::RecordReader head(result.block.left(4));
    const qint64 stated = head.i32();
    const int whole = std::min(layout.stations, (held - kDA3HeadSize) / TDA3StationRecord::kSize - 1);
    result.stationCount = int(std::clamp<qint64>(stated, 0, whole));
    if (stated < 0)
        result.notes << QStringLiteral("The DA3 file gives a station count of %1; no station was read").arg(stated);
    else if (stated > layout.stations)
        result.notes << QStringLiteral("The DA3 file gives %1 stations, more than its %2 records; %3 were read")
                            .arg(stated).arg(layout.stations).arg(result.stationCount);
    else if (stated > whole)
        result.notes << QStringLiteral("The DA3 file gives %1 stations but holds %2 whole; %2 were read")
                            .arg(stated).arg(whole);
    return result;
}

QString DA3Text(const QByteArray& raw, int capacity, TextDecoder& decoder, bool* cut)
{
    if (raw.isEmpty())
        return {};
    const int stated = static_cast<std::uint8_t>(raw[0]);
    int length = std::min({stated, capacity, int(raw.size()) - 1});
    if (cut)
        *cut = stated > length;
    // A text never holds a zero byte: one stands for the end of a damaged record's text.
    const char* end = static_cast<const char*>(std::memchr(raw.constData() + 1, 0, std::size_t(length)));
    if (end)
        length = int(end - (raw.constData() + 1));
    return decoder.decode(raw.constData() + 1, length);
}

} // namespace kivo::dsi
