#include "drivers/common/cat_common.h"

#include "platform/com/class_registry.h"
#include "platform/com/com_loader.h"
#include "platform/com/component_categories.h"

namespace kivo::drivers {

void RegisterReceiverClass(const QUuid& clsid, bool doRegister)
{
    com::ComPtr<com::ICatRegister> categories;
    com::check(com::createInstance(com::CLSID_StdComponentCategoriesMgr, categories), QStringLiteral("Create the categories manager"));
    if (doRegister) {
        const com::CATEGORYINFO info{CATID_ReceiverSupportModule, ReceiverCategoryLocale, QString::fromLatin1(ReceiverCategoryDescription)};
        com::check(categories->RegisterCategories({info}), QStringLiteral("Register the receiver category"));
        com::check(categories->RegisterClassImplCategories(clsid, {CATID_ReceiverSupportModule}),
                   QStringLiteral("Register %1 in the receiver category").arg(com::guidToString(clsid)));
    } else {
        com::check(categories->UnRegisterClassImplCategories(clsid, {CATID_ReceiverSupportModule}),
                   QStringLiteral("Unregister %1 from the receiver category").arg(com::guidToString(clsid)));
        com::ClassRegistry().deleteImplementedCategories(clsid);
    }
}

} // namespace kivo::drivers
