#include "platform/com/class_registry.h"
#include "platform/com/com_loader.h"
#include "platform/com/component_categories.h"

#include <gtest/gtest.h>

using namespace kivo::com;
namespace reg = kivo::registry;

namespace {
const QUuid kClass{0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
const QUuid kLib{0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56};
const QUuid kCat{0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x57};
} // namespace

TEST(ClassRegistry, ClassEntriesLiveUnderTheClassesTreeInRegistryForm)
{
    reg::Registry store(reg::makeMemoryBackend());
    ClassRegistry classes(store);
    ClassEntry e;
    e.clsid = kClass;
    e.description = "A driver";
    e.inprocServer = "/opt/kivo4/bin/kivo_a.so";
    e.progId = "kivo_a.KivoA";
    e.typeLib = kLib;
    classes.registerClass(e);

    const auto inproc = store.openKeyReadOnly("Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32");
    ASSERT_TRUE(inproc);
    EXPECT_EQ(inproc->readString(""), "/opt/kivo4/bin/kivo_a.so");
    EXPECT_EQ(inproc->readString("ThreadingModel"), "Apartment");

    const auto back = classes.find(kClass);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->description, "A driver");
    EXPECT_EQ(back->progId, "kivo_a.KivoA");
    EXPECT_EQ(back->typeLib, kLib);
    EXPECT_EQ(classes.classes(), QList<QUuid>{kClass});
    EXPECT_TRUE(classes.unregisterClass(kClass));
    EXPECT_FALSE(classes.find(kClass));
    EXPECT_TRUE(classes.inprocServerPath(kClass).isEmpty());
}

TEST(ClassRegistry, CategoriesAndTypeLibraries)
{
    reg::Registry store(reg::makeMemoryBackend());
    ClassRegistry classes(store);
    classes.registerCategory(kCat, 0x800, QString(200, 'x'));
    EXPECT_EQ(classes.categoryDescription(kCat, 0x800)->size(), 127);
    EXPECT_EQ(classes.categoryDescription(kCat, 0x409)->size(), 127); // any locale will do
    EXPECT_FALSE(classes.categoryDescription(kClass, 0x800));
    classes.registerClassCategories(kClass, {kCat});
    EXPECT_EQ(classes.classesOfCategories({kCat}), QList<QUuid>{kClass});
    EXPECT_TRUE(classes.classesOfCategories({kLib}).isEmpty());
    classes.unregisterClassCategories(kClass, {kCat});
    EXPECT_TRUE(classes.classesOfCategories({kCat}).isEmpty());
    EXPECT_TRUE(classes.unregisterCategory(kCat));

    classes.registerTypeLib(kLib, 1, 0, "K4Test", "/x.so");
    EXPECT_TRUE(classes.isTypeLibRegistered(kLib, 1, 0));
    EXPECT_FALSE(classes.isTypeLibRegistered(kLib, 2, 0));
    EXPECT_EQ(classes.typeLibName(kLib, 1, 0), "K4Test");
    EXPECT_TRUE(classes.unregisterTypeLib(kLib, 1, 0));
    EXPECT_FALSE(store.keyExists("Software\\Classes\\TypeLib\\{11111111-2222-3333-4444-555555555556}"));
}

TEST(ClassRegistry, MalformedEntriesAreNotClasses)
{
    reg::Registry store(reg::makeMemoryBackend());
    store.createKey("Software\\Classes\\CLSID\\not-a-guid");
    store.createKey("Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}\\Implemented Categories\\junk");
    ClassRegistry classes(store);
    EXPECT_EQ(classes.classes(), QList<QUuid>{kClass});
    EXPECT_TRUE(classes.implementedCategories(kClass).isEmpty());
}

TEST(ComLoader, CategoriesManagerIsBuiltIn)
{
    ComPtr<ICatRegister> categories;
    ASSERT_EQ(createInstance(CLSID_StdComponentCategoriesMgr, categories), S_OK);
    ComPtr<ICatInformation> info = categories.as<ICatInformation>();
    ASSERT_TRUE(info);
    ComPtr<IUnknown> outer = categories.as<IUnknown>();
    ComPtr<ICatInformation> aggregated;
    EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, outer.get(), ICatInformation::IID, aggregated.put()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, ICatInformation::IID, nullptr), E_POINTER);
}
