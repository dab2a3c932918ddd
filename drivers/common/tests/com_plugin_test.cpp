// Registration and loading of a driver plug-in end to end: the registration program runs as a
// real process, the host finds the class in the receiver category, creates it through the
// loader and drives it through the whole call order, then releases, unloads and unregisters it.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/common/cat_common.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_loader.h"
#include "platform/com/component_categories.h"
#include "drivers/common/testkit/fake_host.h"
#include "tests/support/kivo_test_support.h"
#include "drivers/common/recontr_common.h"
#include "platform/registry/registry.h"
#include "drivers/common/tests/test_driver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::testkit;
using kivo::com::ComPtr;
using kivo::drivers::test::CLSID_KivoTestReceiver;
using kivo::drivers::test::LIBID_KivoTestReceiver;
namespace com = kivo::com;

namespace {

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

RunResult runRegsvr(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KIVO_REGSVR_FILE), args);
    RunResult r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        r.err = p.errorString() + QString::fromLocal8Bit(p.readAllStandardError());
        ADD_FAILURE() << "kivo4regsvr did not run: " << qPrintable(r.err);
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QString pluginFile()
{
    return QFileInfo(QStringLiteral(KIVO_TEST_PLUGIN_FILE)).canonicalFilePath();
}

bool mapped(const QString& file)
{
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(file.toLocal8Bit());
}

QList<QUuid> receiverClasses()
{
    ComPtr<com::ICatInformation> info;
    EXPECT_EQ(com::createInstance(com::CLSID_StdComponentCategoriesMgr, info), com::S_OK);
    QList<QUuid> found;
    if (info)
        info->EnumClassesOfCategories({CATID_ReceiverSupportModule}, {}, 50, &found);
    return found;
}

} // namespace

TEST(DriverPlugin, RegisteredEnumeratedCreatedDrivenUnloadedAndUnregistered)
{
    const QString file = pluginFile();
    ASSERT_FALSE(file.isEmpty());
    const QString folder = kivo::test::homeFolder() + "/User/";
    QDir().mkpath(folder);
    kivo::registry::Registry::currentUser().openKey("Software\\Halvex\\Kivo4\\Config", true)->writeString("User Folder", folder);

    // Register with the registration program.
    EXPECT_EQ(com::LoadRegTypeLib(LIBID_K4Receiver90LIB, 1, 0), com::TYPE_E_LIBNOTREGISTERED);
    const RunResult reg = runRegsvr({"-q", file});
    ASSERT_EQ(reg.exitCode, 0) << qPrintable(reg.err);
    EXPECT_TRUE(reg.out.isEmpty());

    com::ClassRegistry classes;
    const auto entry = classes.find(CLSID_KivoTestReceiver);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->inprocServer, file);
    EXPECT_EQ(entry->description, "Kivo Test Receiver Driver");
    EXPECT_EQ(entry->threadingModel, "Apartment");
    EXPECT_EQ(entry->typeLib, LIBID_KivoTestReceiver);
    EXPECT_EQ(com::LoadRegTypeLib(LIBID_K4Receiver90LIB, 1, 0), com::S_OK);
    EXPECT_EQ(com::LoadRegTypeLib(LIBID_K4Receiver90LIB, 2, 0), com::TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(classes.typeLibName(LIBID_K4Receiver90LIB, 1, 0), "K4Receiver90LIB");

    // Enumerate the receiver category.
    EXPECT_EQ(receiverClasses(), QList<QUuid>{CLSID_KivoTestReceiver});
    ComPtr<com::ICatInformation> info;
    ASSERT_EQ(com::createInstance(com::CLSID_StdComponentCategoriesMgr, info), com::S_OK);
    QString description;
    ASSERT_EQ(info->GetCategoryDesc(CATID_ReceiverSupportModule, ReceiverCategoryLocale, &description), com::S_OK);
    EXPECT_EQ(description, "KIVO Receiver Support Module");
    info = nullptr;

    // Texts the host keeps after the plug-in is gone.
    QString modelName;
    QString optionsSpec;
    QStringList messages;
    QList<QByteArray> writes;

    // Create through the loader and drive the whole call order.
    {
        ComPtr<IK4Receiver90> driver;
        ASSERT_EQ(com::createInstance(CLSID_KivoTestReceiver, driver), com::S_OK) << qPrintable(com::lastLoaderError());
        EXPECT_EQ(com::loadedServers(), QStringList{file});
        auto host = FakeHost::create();
        ComPtr<IK4Serial90> serial = driver.as<IK4Serial90>();
        ASSERT_TRUE(serial);
        host->onWrite = [&](const QByteArray& bytes) {
            if (bytes == "ID\r")
                serial->ReceiveText("ID TEST 3.1\r\n");
        };
        HostSession session(driver.get(), host.get());
        ASSERT_TRUE(session.open("Radio 1")) << qPrintable(session.steps().join(", "));
        EXPECT_TRUE(host->notified(ckSystem, snFirstContact, 1));
        EXPECT_EQ(VariantToControlTable(session.state()).ControlCount, 5);
        EXPECT_TRUE(session.aboutText().startsWith("Test receiver\rFirmware TEST 3.1\rKivo Test Receiver Driver Version 4."))
            << qPrintable(session.aboutText());
        ASSERT_EQ(driver->Command(ckSystem, scEcho, 1), com::S_OK);
        ASSERT_EQ(driver->Command(ckSystem, scSignalReports, 1), com::S_OK);
        ASSERT_EQ(driver->SetFrequency(6070000), com::S_OK);
        ASSERT_EQ(driver->SetModeIndex(gmUSB), com::S_OK);
        EXPECT_TRUE(kivo::test::waitUntil([&] { return host->writes().contains("M2\r"); }));
        std::int32_t g = 0;
        ASSERT_EQ(driver->GetModeIndex(&g), com::S_OK);
        EXPECT_EQ(g, gmUSB);
        ASSERT_TRUE(session.close()) << qPrintable(session.steps().join(", "));
        EXPECT_EQ(host->writes().last(), "OFF\r");
        EXPECT_EQ(QFileInfo(folder + "Radio 1.ctr").size(), 310014);
        EXPECT_TRUE(QFile::exists(folder + "Radio 1.usr"));

        ASSERT_EQ(driver->GetModelName(&modelName), com::S_OK);
        optionsSpec = session.optionsSpec();
        messages = host->messages();
        writes = host->writes();

        // While an object lives the plug-in stays loaded.
        com::CoFreeUnusedLibraries();
        EXPECT_EQ(com::loadedServers(), QStringList{file});
        serial = nullptr;
        driver = nullptr;
    }
    com::CoFreeUnusedLibraries();
    EXPECT_TRUE(com::loadedServers().isEmpty());
    EXPECT_FALSE(mapped(file));
    // Nothing the host kept lies in the unloaded plug-in's memory.
    EXPECT_EQ(modelName, "Kivo Test Receiver");
    EXPECT_TRUE(messages.contains("TEST: First attempt to connect"));
    EXPECT_EQ(writes.last(), "OFF\r");

    // Unregister.
    const RunResult unreg = runRegsvr({"-q", "-u", file});
    ASSERT_EQ(unreg.exitCode, 0) << qPrintable(unreg.err);
    EXPECT_FALSE(classes.find(CLSID_KivoTestReceiver));
    EXPECT_TRUE(receiverClasses().isEmpty());
    EXPECT_FALSE(classes.isTypeLibRegistered(LIBID_KivoTestReceiver, 1, 0));
    ComPtr<IK4Receiver90> gone;
    EXPECT_EQ(com::createInstance(CLSID_KivoTestReceiver, gone), com::REGDB_E_CLASSNOTREG);
}

TEST(DriverPlugin, RegistrationProgramReportsFailuresWithItsExitStatus)
{
    const RunResult usage = runRegsvr({});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.err.contains("usage"));

    const RunResult missing = runRegsvr({"-q", kivo::test::homeFolder() + "/none.so"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_TRUE(missing.err.contains("none.so"));

    const QString text = kivo::test::homeFolder() + "/text.so";
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library");
    f.close();
    EXPECT_EQ(runRegsvr({"-q", text}).exitCode, 3);

    // A library that is not a plug-in of this system.
    const QString qtCore = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6";
    ASSERT_TRUE(QFile::exists(qtCore));
    const RunResult foreign = runRegsvr({"-q", qtCore});
    EXPECT_EQ(foreign.exitCode, 4);
    EXPECT_TRUE(foreign.err.contains("DllRegisterServer"));

    const RunResult loud = runRegsvr({pluginFile()});
    EXPECT_EQ(loud.exitCode, 0);
    EXPECT_TRUE(loud.out.contains("succeeded"));
}

// A program registers all the plug-ins it ships in one run: each file is done, a failure says
// which file and does not stop the others, and the status is the first failure's.
TEST(DriverPlugin, RegistrationProgramDoesSeveralFilesInOneRun)
{
    const QString missing = kivo::test::homeFolder() + "/none.so";
    const QString qtCore = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6";
    const RunResult r = runRegsvr({"-q", missing, qtCore, pluginFile()});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("none.so")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("libQt6Core.so.6\" has no DllRegisterServer")) << qPrintable(r.err);
    EXPECT_EQ(com::ClassRegistry().inprocServerPath(CLSID_KivoTestReceiver), pluginFile()) << "the good file after the bad ones";

    const RunResult out = runRegsvr({"-q", "-u", pluginFile()});
    EXPECT_EQ(out.exitCode, 0) << qPrintable(out.err);
    EXPECT_TRUE(com::ClassRegistry().inprocServerPath(CLSID_KivoTestReceiver).isEmpty());
}

TEST(DriverPlugin, RegistrationFailsWhenTheStoreCannotBeWritten)
{
    // The per-user store's folder cannot be made (a file stands in its place).
    const QString config = kivo::test::homeFolder() + "/.config";
    QDir(config).removeRecursively();
    QFile blocker(config);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const RunResult r = runRegsvr({"-q", pluginFile()});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_TRUE(r.err.contains("DllRegisterServer")) << qPrintable(r.err);

    // With several files, each one that was registered fails with the write, after the ones that
    // failed before it, in the order given.
    const QString missing = kivo::test::homeFolder() + "/none.so";
    const RunResult several = runRegsvr({"-q", missing, pluginFile()});
    EXPECT_EQ(several.exitCode, 3);
    const qsizetype missingSaid = several.err.indexOf("none.so");
    const qsizetype pluginSaid = several.err.indexOf("DllRegisterServer of \"" + pluginFile() + "\" failed");
    EXPECT_GE(missingSaid, 0) << qPrintable(several.err);
    EXPECT_GT(pluginSaid, missingSaid) << qPrintable(several.err);
}

TEST(ComLoader, PluginPathsComeOnlyFromTheClassRegistryAndMustBeFiles)
{
    const QUuid clsid{0x12345678, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
    ComPtr<IK4Receiver90> obj;
    EXPECT_EQ(com::createInstance(clsid, obj), com::REGDB_E_CLASSNOTREG);

    com::ClassRegistry classes;
    com::ClassEntry e;
    e.clsid = clsid;
    e.description = "Broken";
    for (const QString& path : {QString("relative/plugin.so"), kivo::test::homeFolder() + "/missing.so", kivo::test::homeFolder()}) {
        e.inprocServer = path;
        classes.registerClass(e);
        EXPECT_EQ(com::createInstance(clsid, obj), com::CO_E_DLLNOTFOUND) << qPrintable(path);
        EXPECT_FALSE(com::lastLoaderError().isEmpty());
    }
    EXPECT_TRUE(com::loadedServers().isEmpty());

    // Files that are not plug-ins of this system: a library without the entry points, a text.
    const QString text = kivo::test::homeFolder() + "/text.so";
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library");
    f.close();
    struct Case {
        QString path;
        com::HRESULT hr;
    };
    for (const Case& c : {Case{QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6", com::CO_E_ERRORINDLL},
                          Case{text, com::CO_E_DLLNOTFOUND}}) {
        e.inprocServer = c.path;
        classes.registerClass(e);
        EXPECT_EQ(com::createInstance(clsid, obj), c.hr) << qPrintable(c.path);
        EXPECT_FALSE(obj);
        EXPECT_TRUE(com::lastLoaderError().contains(QFileInfo(c.path).fileName())) << qPrintable(com::lastLoaderError());
        EXPECT_TRUE(com::loadedServers().isEmpty());
    }
    EXPECT_TRUE(classes.unregisterClass(clsid));
    EXPECT_FALSE(classes.unregisterClass(clsid));
}

TEST(ComLoader, ServerLockKeepsThePluginLoaded)
{
    ASSERT_EQ(runRegsvr({"-q", pluginFile()}).exitCode, 0);
    ComPtr<com::IClassFactory> factory;
    ASSERT_EQ(com::CoGetClassObject(CLSID_KivoTestReceiver, com::IClassFactory::IID, factory.put()), com::S_OK);
    ASSERT_EQ(factory->LockServer(true), com::S_OK);
    factory = nullptr;
    com::CoFreeUnusedLibraries();
    EXPECT_EQ(com::loadedServers(), QStringList{pluginFile()});

    ASSERT_EQ(com::CoGetClassObject(CLSID_KivoTestReceiver, com::IClassFactory::IID, factory.put()), com::S_OK);
    ASSERT_EQ(factory->LockServer(false), com::S_OK);
    // The factory itself holds the plug-in while the host keeps it.
    com::CoFreeUnusedLibraries();
    EXPECT_EQ(com::loadedServers(), QStringList{pluginFile()});
    factory = nullptr;
    com::CoFreeUnusedLibraries();
    EXPECT_TRUE(com::loadedServers().isEmpty());
    EXPECT_FALSE(mapped(pluginFile()));
}

TEST(ComLoader, WrongClassOfARegisteredPluginIsNotAvailable)
{
    ASSERT_EQ(runRegsvr({"-q", pluginFile()}).exitCode, 0);
    // Another class id that names the same plug-in file.
    const QUuid other{0x87654321, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
    com::ClassEntry e;
    e.clsid = other;
    e.inprocServer = pluginFile();
    com::ClassRegistry().registerClass(e);
    ComPtr<IK4Receiver90> obj;
    EXPECT_EQ(com::createInstance(other, obj), com::CLASS_E_CLASSNOTAVAILABLE);
    com::CoFreeUnusedLibraries();
    EXPECT_TRUE(com::loadedServers().isEmpty());
}

TEST(ComCategories, RegisterEnumerateAndUnregister)
{
    const QUuid a{0xA0000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const QUuid b{0xB0000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const QUuid other{0xC0000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const QUuid& c : {a, b})
        RegisterReceiverClass(c, true);
    com::ClassRegistry().registerClassCategories(b, {other});
    EXPECT_EQ(receiverClasses(), (QList<QUuid>{a, b}));

    ComPtr<com::ICatInformation> info;
    ASSERT_EQ(com::createInstance(com::CLSID_StdComponentCategoriesMgr, info), com::S_OK);
    QList<QUuid> found;
    EXPECT_EQ(info->EnumClassesOfCategories({CATID_ReceiverSupportModule}, {other}, 50, &found), com::S_OK);
    EXPECT_EQ(found, QList<QUuid>{b});
    EXPECT_EQ(info->EnumClassesOfCategories({CATID_ReceiverSupportModule}, {}, 1, &found), com::S_OK);
    EXPECT_EQ(found.size(), 1);
    EXPECT_EQ(info->IsClassOfCategories(a, {CATID_ReceiverSupportModule}, {}), com::S_OK);
    EXPECT_EQ(info->IsClassOfCategories(a, {other}, {}), com::S_FALSE);
    QString d;
    EXPECT_EQ(info->GetCategoryDesc(other, 0x800, &d), com::E_INVALIDARG);

    RegisterReceiverClass(a, false);
    EXPECT_EQ(receiverClasses(), QList<QUuid>{b});
    EXPECT_FALSE(kivo::registry::Registry::currentUser().keyExists(
        com::ClassRegistry::classKey(a).child("Implemented Categories")));
}

TEST(ComCategories, DamagedEntriesAreSkippedWhenEnumerating)
{
    auto& store = kivo::registry::Registry::currentUser();
    const auto clsidRoot = com::ClassRegistry::classesRoot().child("CLSID");
    const QString receiverCategory = com::guidToString(CATID_ReceiverSupportModule);
    const QUuid a{0xA0000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    const QUuid b{0xB0000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // A class key whose name is no class id.
    store.createKey(clsidRoot.child("not-a-class-id").child("Implemented Categories").child(receiverCategory));
    // A class with a junk category name beside the receiver category.
    RegisterReceiverClass(a, true);
    store.createKey(com::ClassRegistry::classKey(a).child("Implemented Categories").child("junk"));
    // A class whose plug-in value is a number, not a path.
    RegisterReceiverClass(b, true);
    store.openKey(com::ClassRegistry::classKey(b).child("InprocServer32"), true)->writeInteger(QString(), 42);
    // The category's description in the receiver locale stored as a number.
    const auto category = com::ClassRegistry::classesRoot().child("Component Categories").child(receiverCategory);
    store.openKey(category, true)->writeInteger("800", 7);
    store.openKey(category, true)->writeString("409", "KIVO Receiver Support Module");

    EXPECT_EQ(receiverClasses(), (QList<QUuid>{a, b}));
    EXPECT_EQ(com::ClassRegistry().implementedCategories(a), QList<QUuid>{CATID_ReceiverSupportModule});
    ComPtr<com::ICatInformation> info;
    ASSERT_EQ(com::createInstance(com::CLSID_StdComponentCategoriesMgr, info), com::S_OK);
    QString d;
    EXPECT_EQ(info->GetCategoryDesc(CATID_ReceiverSupportModule, ReceiverCategoryLocale, &d), com::S_OK);
    EXPECT_EQ(d, "KIVO Receiver Support Module");
    ComPtr<IK4Receiver90> obj;
    EXPECT_EQ(com::createInstance(b, obj), com::REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(com::loadedServers().isEmpty());
}
