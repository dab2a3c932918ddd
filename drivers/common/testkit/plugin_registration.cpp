#include "drivers/common/testkit/plugin_registration.h"

#include "drivers/common/cat_common.h"
#include "platform/com/com_loader.h"
#include "platform/com/component_categories.h"

#include <QProcess>

namespace kivo::drivers::testkit {

int runRegistration(const QString& programFolder, const QString& plugin, bool unregister)
{
    QStringList args {QStringLiteral("-q")};
    if (unregister)
        args << QStringLiteral("-u");
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programFolder + QStringLiteral("/kivo4regsvr"), args << plugin);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(3000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QList<QUuid> receiverCategoryClasses()
{
    com::ComPtr<com::ICatInformation> categories;
    if (com::failed(com::createInstance(com::CLSID_StdComponentCategoriesMgr, categories)))
        return {};
    QList<QUuid> classes;
    if (com::failed(categories->EnumClassesOfCategories({CATID_ReceiverSupportModule}, {}, 50, &classes)))
        return {};
    return classes;
}

} // namespace kivo::drivers::testkit
