#include "drivers/common/recontr_common.h"

#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/user_folder.h"

#include <QFile>

#include <dlfcn.h>

namespace kivo::drivers {

QByteArray toVariantArray(const QByteArray& bytes)
{
    QByteArray array = bytes;
    array.append('\0');
    return array;
}

std::optional<QByteArray> fromVariantArray(const QByteArray& array)
{
    if (array.isEmpty())
        return std::nullopt;
    return array.left(array.size() - 1);
}

QByteArray ControlTableToVariant(const TControlTable& table)
{
    return table.encode();
}

TControlTable VariantToControlTable(const QByteArray& bytes)
{
    std::optional<TControlTable> table = TControlTable::decode(bytes);
    if (!table)
        throw OperationError(QStringLiteral("The receiver's control table is %1 bytes long instead of %2; it is not used.")
                                 .arg(bytes.size())
                                 .arg(TControlTable::kSize));
    return std::move(*table);
}

int FindLinkSlot(int control, const TControlBlock& block)
{
    int slot = 1;
    for (int s = 1; s <= TControlBlock::kLinkCount; ++s)
        if (block.Links[s - 1] == control)
            slot = s;
    return slot;
}

void AddBytes(TDynByteArray& array, const char* bytes, int count)
{
    if (bytes && count > 0)
        array.append(bytes, count);
}

void AddBytes(TDynByteArray& array, const QByteArray& bytes)
{
    array.append(bytes);
}

void AddByte(TDynByteArray& array, std::uint8_t byte)
{
    array.append(static_cast<char>(byte));
}

void DeleteBytes(TDynByteArray& array, int index, int count)
{
    if (index < 0)
        index = 0;
    if (index >= array.size() || count <= 0)
        return;
    array.remove(index, std::min<qsizetype>(count, array.size() - index));
}

int FindBytes(const QByteArray& pattern, const TDynByteArray& array)
{
    if (pattern.isEmpty())
        return -1;
    const qsizetype first = array.indexOf(pattern.at(0));
    if (first < 0)
        return -1;
    if (first + pattern.size() > array.size())
        return -1;
    return array.mid(first, pattern.size()) == pattern ? static_cast<int>(first) : -1;
}

QString ByteArrayToText(const QByteArray& bytes)
{
    QString text;
    for (char c : bytes)
        text += QStringLiteral("[%1] ").arg(static_cast<std::uint8_t>(c));
    return text;
}

QString GetUserFolder()
{
    return storedUserFolder();
}

namespace {
const char* const versionKeys[10] = {
    "CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
    "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments",
};

// The start of the version block that every driver file carries (driver_object.cpp). Built
// here from pieces, so that this code itself does not hold the whole marker.
QByteArray versionBlockMarker()
{
    QByteArray marker("KIVO-VERSION-INFO");
    marker.prepend('\x01');
    marker.append("-BEGIN");
    marker.append('\x01');
    return marker;
}
} // namespace

QString versionKeyName(int index)
{
    if (index < 1 || index > 10)
        return {};
    return QString::fromLatin1(versionKeys[index - 1]);
}

QString GetFileVersionInfoItem(const QString& fileName, int index)
{
    const QString key = versionKeyName(index);
    if (key.isEmpty())
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return {};
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return {};
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
    const QByteArray marker = versionBlockMarker();
    const qsizetype at = data.indexOf(marker);
    QString result;
    if (at >= 0) {
        // Items "Name=value" each end with a zero byte; an empty item ends the block.
        qsizetype pos = at + marker.size();
        const QByteArray wanted = key.toLatin1() + '=';
        while (pos < data.size()) {
            const qsizetype end = data.indexOf('\0', pos);
            if (end < 0 || end == pos)
                break;
            const QByteArray item = data.mid(pos, end - pos);
            if (item.startsWith(wanted)) {
                result = QString::fromUtf8(item.mid(wanted.size()));
                break;
            }
            pos = end + 1;
        }
    }
    file.unmap(const_cast<uchar*>(mapped));
    return result;
}

QString ownModuleFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownModuleFile), &info) == 0 || !info.dli_fname)
        return {};
    return QFile::decodeName(info.dli_fname);
}

void checkInstanceName(const QString& name)
{
    const QString problem = ReceiverNameProblem(name);
    if (!problem.isEmpty())
        throw OperationError(QStringLiteral("Cannot name the driver's files. %1").arg(problem));
}

QString instanceFilePath(const QString& userFolder, const QString& instanceName, const QString& extension)
{
    checkInstanceName(instanceName);
    return userFolder + instanceName + extension;
}

} // namespace kivo::drivers
