#include "platform/app/version_info.h"

#include "platform/app/kivo_version.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace kivo {

namespace {

QMutex& recordMutex()
{
    static QMutex m;
    return m;
}

std::optional<ProgramVersionItems>& registeredItems()
{
    static std::optional<ProgramVersionItems> items;
    return items;
}

} // namespace

void registerProgramVersion(const ProgramVersionItems& items)
{
    QMutexLocker lock(&recordMutex());
    registeredItems() = items;
}

void clearProgramVersion()
{
    QMutexLocker lock(&recordMutex());
    registeredItems().reset();
}

bool hasVersionRecord()
{
    QMutexLocker lock(&recordMutex());
    return registeredItems().has_value();
}

QString versionInfoItem(int index)
{
    QMutexLocker lock(&recordMutex());
    const std::optional<ProgramVersionItems>& own = registeredItems();
    if (!own)
        return QString();
    switch (static_cast<VersionItem>(index)) {
    case VersionItem::CompanyName: return QStringLiteral(KIVO_COMPANY_NAME);
    case VersionItem::FileDescription: return own->fileDescription;
    case VersionItem::FileVersion: return QStringLiteral(KIVO_FILE_VERSION);
    case VersionItem::InternalName: return own->internalName;
    case VersionItem::LegalCopyright: return QStringLiteral(KIVO_LEGAL_COPYRIGHT);
    case VersionItem::LegalTradeMarks: return QStringLiteral(KIVO_LEGAL_TRADEMARKS);
    case VersionItem::OriginalFilename: return own->originalFilename;
    case VersionItem::ProductName: return QStringLiteral(KIVO_PRODUCT_NAME);
    case VersionItem::ProductVersion: return QStringLiteral(KIVO_PRODUCT_VERSION);
    case VersionItem::Comments: return QStringLiteral(KIVO_COMMENTS);
    }
    return QString();
}

} // namespace kivo
