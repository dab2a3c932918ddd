#include "propagation/beacons/beacon_list.h"

#include "platform/app/data_files.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QStringList>

namespace kivo::propagation {

namespace {

// Fields of a line: Call, Location, the values, the bands.
constexpr int kCallField = 0;
constexpr int kLocationField = 1;
constexpr int kFirstValueField = 2;
constexpr int kFirstBandField = kFirstValueField + TBeaconRec::kValueCount;

// The list is a few kilobytes; anything past this lies far beyond the 18th line.
constexpr qint64 kMaxListBytes = 1 << 20;

std::int32_t valueOf(const QString& field, int lineNumber, int fieldNumber, const QString& fileName)
{
    bool ok = false;
    const int value = field.toInt(&ok, 10);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value (%2, line %3, field %4)")
                               .arg(field)
                               .arg(fileName)
                               .arg(lineNumber)
                               .arg(fieldNumber));
    return value;
}

} // namespace

TBeaconTable ParseBeaconList(const QByteArray& text, const QString& fileName)
{
    TBeaconTable table {};
    QString all = QString::fromLatin1(text);
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    all.replace(u'\r', u'\n');
    const QStringList lines = all.split(u'\n');

    int entry = 0;
    // Line 0 is the header.
    for (int i = 1; i < lines.size() && entry < kBeaconCount; ++i) {
        // A blank line (the end of the file, or one left by an editor) holds no beacon.
        if (lines[i].trimmed().isEmpty())
            continue;
        QStringList fields = lines[i].split(u',');
        for (QString& field : fields)
            field = field.trimmed();
        // A short line leaves the fields it lacks zero: no values, no bands.
        TBeaconRec& rec = table[entry++];
        rec.Call = fields.value(kCallField).left(TBeaconRec::kCallLength);
        rec.Location = fields.value(kLocationField).left(TBeaconRec::kLocationLength);
        for (int v = 0; v < TBeaconRec::kValueCount && kFirstValueField + v < fields.size(); ++v)
            rec.Values[v] = valueOf(fields[kFirstValueField + v], i + 1, kFirstValueField + v + 1, fileName);
        for (int b = 0; b < kBeaconBandCount; ++b) {
            rec.Bands[b] = fields.value(kFirstBandField + b) == QLatin1String("1") ? 1 : 0;
            if (rec.Bands[b])
                rec.Active = 1;
        }
    }
    // Data lines after the 18th lie outside the network's table and are ignored.
    return table;
}

TBeaconTable ReadBeaconList(const QString& folder)
{
    const QString path = QDir(folder).filePath(kBeaconListFile);
    QByteArray bytes;
    switch (readDataFile(path, kMaxListBytes, bytes)) {
    case DataFileRead::Ok:
        break;
    case DataFileRead::Missing:
        throw InOutError(QStringLiteral("The beacon list \"%1\" does not exist").arg(QDir::toNativeSeparators(path)));
    case DataFileRead::NotRegular:
        throw InOutError(QStringLiteral("The beacon list \"%1\" is not a file").arg(QDir::toNativeSeparators(path)));
    case DataFileRead::Unreadable:
        throw InOutError(QStringLiteral("The beacon list \"%1\" cannot be read").arg(QDir::toNativeSeparators(path)));
    }
    return ParseBeaconList(bytes, path);
}

} // namespace kivo::propagation
