// The program as an install leaves it: installed to a prefix of its own, started by a user who
// has never run it, it registers the drivers it ships and shows in the desktop's menus.

#include "drivers/common/cat_common.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "core/shipped_plugins.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <memory>

#include <cstdio>
#include <optional>

using kivo::test::waitUntil;

namespace {

// Runs `program` with `arguments`; its exit status, or -1 when it did not end normally.
int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = p.readAll();
    return p.exitCode();
}

} // namespace

TEST(Install, TheInstalledProgramRegistersItsDriversAndHasADesktopEntry)
{
    const QString prefix = kivo::test::homeFolder() + "/prefix";
    QByteArray said;
    ASSERT_EQ(run(KIVO_CMAKE_COMMAND, {"--install", KIVO_BUILD_DIR, "--prefix", prefix}, &said), 0) << said.toStdString();

    const QString program = prefix + "/" KIVO_INSTALL_BINDIR "/kivo4";
    const QString plugin = prefix + "/" KIVO_INSTALL_PLUGINDIR "/kivo_r8ab.so";
    const QString data = prefix + "/" KIVO_INSTALL_DATADIR;
    for (const QString& file : {program, prefix + "/" KIVO_INSTALL_BINDIR "/kivo4regsvr", plugin,
                                data + "/kivo4/User/README.txt", data + "/applications/kivo4.desktop",
                                data + "/icons/hicolor/scalable/apps/kivo4.svg"})
        EXPECT_TRUE(QFileInfo(file).isFile()) << qPrintable(file);
    EXPECT_TRUE(QFileInfo(program).isExecutable());

    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (validate.isEmpty()) {
        ADD_FAILURE() << "desktop-file-validate is missing (package desktop-file-utils)";
    } else {
        EXPECT_EQ(run(validate, {data + "/applications/kivo4.desktop"}, &said), 0) << said.toStdString();
        EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
    }

    // A first start with this test's fresh HOME.
    const kivo::com::ClassRegistry classes;
    ASSERT_TRUE(classes.inprocServerPath(kivo::drivers::r8ab::CLSID_KivoR8AB).isEmpty());
    QProcess kivo4;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    kivo4.setProcessEnvironment(env);
    kivo4.setProcessChannelMode(QProcess::ForwardedChannels);
    kivo4.start(program, {});
    ASSERT_TRUE(kivo4.waitForStarted());
    // The registration writes the class's server first and its categories after: wait for both.
    EXPECT_TRUE(waitUntil([&] {
        return (!classes.inprocServerPath(kivo::drivers::r8ab::CLSID_KivoR8AB).isEmpty()
                && classes.implementedCategories(kivo::drivers::r8ab::CLSID_KivoR8AB).contains(kivo::drivers::CATID_ReceiverSupportModule))
            || kivo4.state() != QProcess::Running;
    }, 60000));
    EXPECT_EQ(classes.inprocServerPath(kivo::drivers::r8ab::CLSID_KivoR8AB).toStdString(), QFileInfo(plugin).canonicalFilePath().toStdString());
    EXPECT_TRUE(classes.implementedCategories(kivo::drivers::r8ab::CLSID_KivoR8AB).contains(kivo::drivers::CATID_ReceiverSupportModule));
    // The user folder is seeded from the data the install ships.
    EXPECT_TRUE(waitUntil([&] {
        const auto key = kivo::registry::Registry::currentUser().openKeyReadOnly("Software\\Halvex\\Kivo4\\Config");
        return key && QFileInfo(key->readString("User Folder") + "README.txt").isFile();
    }, 30000));
    EXPECT_EQ(kivo4.state(), QProcess::Running);
    kivo::test::endProgram(kivo4);
}

TEST(ShippedPlugins, OnlyPluginsThatNoClassNamesAreToBeRegistered)
{
    const QString folder = kivo::test::homeFolder() + "/plugins/";
    QDir().mkpath(folder);
    for (const char* name : {"kivo_a.so", "kivo_b.so", "kivo_moved.so", "notes.txt"}) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    kivo::com::ClassRegistry classes;
    classes.registerClass({QUuid::createUuid(), "A", folder + "kivo_a.so"});
    // a class whose plug-in was installed elsewhere before
    classes.registerClass({QUuid::createUuid(), "Moved", "/opt/old/kivo_moved.so"});
    EXPECT_EQ(kivo::shell::UnregisteredPlugins(folder), (QStringList{folder + "kivo_b.so", folder + "kivo_moved.so"}));
}

namespace {

// A folder of plug-ins as an install has them: copies of the build's drivers, the
// signal-processing library beside them, and the files `extra` (empty).
QString pluginFolder(const QString& name, const QStringList& libraries, const QStringList& extra = {})
{
    const QString folder = kivo::test::homeFolder() + "/" + name + "/";
    QDir().mkpath(folder);
    for (const QString& library : libraries)
        EXPECT_TRUE(QFile::copy(kivo::test::programFolder() + "/" + library, folder + library)) << qPrintable(library);
    for (const QString& file : extra) {
        QFile f(folder + file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    return folder;
}

// Registers the plug-ins of `folder` not registered yet as a program's start does, and waits
// until the start would go on: the lines it reported.
QStringList registerShipped(const char* program, const QString& folder)
{
    QObject context;
    std::optional<QStringList> problems;
    kivo::shell::RegisterShippedPluginsThen(program, &context, [&](const QStringList& p) { problems = p; }, folder);
    EXPECT_TRUE(waitUntil([&] { return problems.has_value(); }));
    return problems.value_or(QStringList{"no answer"});
}

} // namespace

// The signal-processing library lives beside the drivers but is none: it is never registered. A
// file that cannot be loaded is, so that its registration says why.
TEST(ShippedPlugins, TheSignalProcessingLibraryIsNoPluginToRegister)
{
    const QString folder = pluginFolder("dsx", {"libkivo4dsx.so", "kivo_r8ab.so"}, {"kivo_broken.so"});
    EXPECT_EQ(kivo::shell::UnregisteredPlugins(folder), (QStringList{folder + "kivo_broken.so", folder + "kivo_r8ab.so"}));
}

// The suite's modules lie beside the drivers too and are none either.
TEST(ShippedPlugins, TheSuiteModulesAreNoPluginsToRegister)
{
    const QString folder = pluginFolder("modules", {"kivo_r8ab.so"}, {"kivo4mod_help.so", "kivo4mod_propchart.so"});
    EXPECT_EQ(kivo::shell::UnregisteredPlugins(folder), (QStringList{folder + "kivo_r8ab.so"}));
}

// The drivers a program ships are registered before its first window, and not again at the next
// start, nor when the folder changed but every plug-in in it is registered (one that was
// registered and cannot be loaded now is not tried); the signal-processing library has no part
// in it and is never reported.
TEST(ShippedPlugins, AreRegisteredOnceAndNotAgain)
{
    const QString folder = pluginFolder("once", {"libkivo4dsx.so", "kivo_r8ab.so", "kivo_rx320.so"});

    testing::internal::CaptureStderr();
    EXPECT_TRUE(registerShipped("kivo4server", folder).isEmpty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const kivo::com::ClassRegistry classes;
    EXPECT_EQ(classes.inprocServerPath(kivo::drivers::r8ab::CLSID_KivoR8AB), folder + "kivo_r8ab.so");

    // The next start: everything is registered.
    EXPECT_TRUE(registerShipped("kivo4server", folder).isEmpty());
    // A registered driver replaced since by a file that cannot be loaded (a new file in its place:
    // the one loaded stays as it was): the folder changed, but the driver is named already.
    QFile damaged(folder + "kivo_rx320.so.new");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("no library");
    damaged.close();
    ASSERT_TRUE(QFile::remove(folder + "kivo_rx320.so"));
    ASSERT_TRUE(damaged.rename(folder + "kivo_rx320.so"));
    EXPECT_TRUE(registerShipped("kivo4server", folder).isEmpty());
}

// The stamp a start keeps of the plug-in folder changes with every change that may leave a
// plug-in unregistered, and with nothing else.
TEST(ShippedPlugins, TheFolderStampFollowsThePluginsAndTheRegisteredClasses)
{
    const QString folder = kivo::test::homeFolder() + "/stamped/";
    QDir().mkpath(folder);
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const QUuid registered = QUuid::createUuid();
    const struct {
        const char* name;
        std::function<void()> change;
        bool changesTheStamp;
    } cases[] = {
        {"nothing", [] {}, false},
        {"a driver added", [&] { put("kivo_new.so", "new"); }, true},
        {"a driver removed", [&] { QFile::remove(folder + "kivo_a.so"); }, true},
        {"a driver replaced by a larger one", [&] { put("kivo_a.so", "a, version 2"); }, true},
        {"a driver replaced by a file of the same size",
         [&] {
             put("kivo_a.so.new", "A");
             ASSERT_EQ(::rename(QFile::encodeName(folder + "kivo_a.so.new").constData(), QFile::encodeName(folder + "kivo_a.so").constData()), 0);
         },
         true},
        {"a class registered", [] { kivo::com::ClassRegistry().registerClass({QUuid::createUuid(), "Other", "/opt/other.so"}); }, true},
        {"a class removed", [&] { kivo::com::ClassRegistry().unregisterClass(registered); }, true},
        {"another file", [&] { put("notes.txt", "notes"); }, false},
        {"the signal library", [&] { put("libkivo4dsx.so", "dsx"); }, false},
        {"a suite module", [&] { put("kivo4mod_help.so", "help"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        kivo::registry::Registry::currentUser().deleteKey(kivo::com::ClassRegistry::classesRoot());
        put("kivo_a.so", "a");
        put("kivo_b.so", "b");
        kivo::com::ClassRegistry().registerClass({registered, "A", folder + "kivo_a.so"});
        const QString before = kivo::shell::PluginFolderStamp(folder);
        EXPECT_EQ(kivo::shell::PluginFolderStamp(folder), before);
        c.change();
        EXPECT_EQ(kivo::shell::PluginFolderStamp(folder) != before, c.changesTheStamp);
    }
}

// A start after the registration checks the registered classes again only when the folder or
// the class registry changed: a class that another program removed is registered again.
TEST(ShippedPlugins, AClassRemovedByAnotherProgramIsRegisteredAgain)
{
    const QString folder = pluginFolder("removed", {"kivo_r8ab.so"});
    EXPECT_TRUE(registerShipped("kivo4", folder).isEmpty());
    EXPECT_TRUE(registerShipped("kivo4", folder).isEmpty());

    QProcess unregister;
    unregister.start(kivo::test::programFolder() + "/kivo4regsvr", {"-u", "-q", folder + "kivo_r8ab.so"});
    ASSERT_TRUE(unregister.waitForFinished(60000));
    ASSERT_TRUE(kivo::com::ClassRegistry().inprocServerPath(kivo::drivers::r8ab::CLSID_KivoR8AB).isEmpty());

    EXPECT_TRUE(registerShipped("kivo4", folder).isEmpty());
    EXPECT_EQ(kivo::com::ClassRegistry().inprocServerPath(kivo::drivers::r8ab::CLSID_KivoR8AB), folder + "kivo_r8ab.so");
}

// A plug-in that cannot be registered is reported once, under the name of the program that
// tried; the others are registered all the same.
TEST(ShippedPlugins, AFailureIsSaidUnderTheProgramsOwnName)
{
    const QString folder = pluginFolder("failing", {"kivo_r8ab.so"}, {"kivo_broken.so"});
    testing::internal::CaptureStderr();
    const QStringList problems = registerShipped("kivo4server", folder);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(problems.size(), 1) << qPrintable(problems.join('\n'));
    EXPECT_TRUE(problems[0].startsWith("The plug-in \"" + folder + "kivo_broken.so\" could not be registered: cannot load"))
        << qPrintable(problems[0]);
    EXPECT_EQ(said, "kivo4server: " + problems[0].toStdString() + "\n");
    EXPECT_EQ(kivo::com::ClassRegistry().inprocServerPath(kivo::drivers::r8ab::CLSID_KivoR8AB), folder + "kivo_r8ab.so");
}

// The start goes on from the event loop, with a line for each plug-in left unregistered, also
// said on the standard error output.
TEST(ShippedPlugins, TheStartGoesOnFromTheEventLoop)
{
    const struct {
        const char* name;
        QStringList libraries;
        QStringList extra;
        bool registeredBefore;   // a start after the first
        QStringList problemsFor; // the plug-ins reported, by file name
        QString problemText;     // found in each line
    } cases[] = {
        {"first start", {"libkivo4dsx.so", "kivo_r8ab.so", "kivo_rx320.so"}, {}, false, {}, {}},
        {"next start", {"kivo_r8ab.so"}, {}, true, {}, {}},
        {"a plug-in fails", {"kivo_r8ab.so"}, {"kivo_broken.so"}, false, {"kivo_broken.so"}, "cannot load"},
        {"a library that is no plug-in", {"kivo_r8ab.so"}, {}, false, {"kivo_other.so"}, "has no DllRegisterServer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = pluginFolder(QStringLiteral("then-") + c.name, c.libraries, c.extra);
        if (c.problemsFor.contains("kivo_other.so"))
            ASSERT_TRUE(QFile::copy(kivo::test::programFolder() + "/libkivo4dsx.so", folder + "kivo_other.so"));
        if (c.registeredBefore)
            ASSERT_TRUE(registerShipped("kivo4", folder).isEmpty());

        QObject context;
        std::optional<QStringList> problems;
        testing::internal::CaptureStderr();
        kivo::shell::RegisterShippedPluginsThen("kivo4", &context, [&](const QStringList& p) { problems = p; }, folder);
        EXPECT_FALSE(problems.has_value()) << "the start goes on from the event loop";
        const bool answered = waitUntil([&] { return problems.has_value(); });
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(answered);

        QStringList expectedSaid;
        ASSERT_EQ(problems->size(), c.problemsFor.size()) << qPrintable(problems->join('\n'));
        for (qsizetype i = 0; i < problems->size(); ++i) {
            EXPECT_TRUE((*problems)[i].startsWith("The plug-in \"" + folder + c.problemsFor[i] + "\" could not be registered: "))
                << qPrintable((*problems)[i]);
            EXPECT_TRUE((*problems)[i].contains(c.problemText)) << qPrintable((*problems)[i]);
            expectedSaid << "kivo4: " + (*problems)[i] + "\n";
        }
        EXPECT_EQ(said, expectedSaid.join(QString()).toStdString());
        EXPECT_EQ(kivo::com::ClassRegistry().inprocServerPath(kivo::drivers::r8ab::CLSID_KivoR8AB), folder + "kivo_r8ab.so");
    }
}

// The start ends (its object goes) before the event loop takes the answer: the start goes no
// further.
TEST(ShippedPlugins, AStartWhoseObjectWentGoesNoFurther)
{
    const QString folder = pluginFolder("gone", {"kivo_r8ab.so"});
    auto context = std::make_unique<QObject>();
    int answers = 0;
    kivo::shell::RegisterShippedPluginsThen("kivo4", context.get(), [&](const QStringList&) { ++answers; }, folder);
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}
