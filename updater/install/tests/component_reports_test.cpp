// The reports of a failed folder check: the programs the session bus can start, read from
// activation files as the bus finds them, and the receiver drivers of the class registry.

#include "updater/install/component_reports.h"
#include "updater/install/tests/test_files.h"
#include "drivers/common/cat_common.h"
#include "platform/com/class_registry.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace kivo::update;
using namespace kivo::update::test;

namespace {

// Builds the text of a D-Bus activation file: the [D-BUS Service] group with Name as the service
// and Exec as its command line, arguments included.
QByteArray activationFile(const QString& name, const QString& exec)
{
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, exec).toUtf8();
}

} // namespace

// The user folder is listed before the system folder. org.kivo4.Net is named in both, and the
// user's Exec wins. The user's org.kivo4.DSI.service actually names org.kivo4.Other, so DSI comes
// from the system file. kivo4-updater.service shows the file's own name is ignored in favour of
// its Name line.
TEST(ProgramComponents, EachProgramFromTheFirstActivationFileThatNamesIt)
{
    const QString home = kivo::test::homeFolder();
    const QString user = home + "/user/dbus-1/services/";
    const QString system = home + "/system/dbus-1/services/";
    const QString bin = home + "/Opt/Kivo4/bin/";
    // The three programs exist on disk under the paths the activation files give.
    writeFile(bin + "kivo4net", "");
    writeFile(bin + "kivo4dsi", "");
    writeFile(home + "/Program Files/kivo4update", "");

    writeFile(user + "org.kivo4.Net.service", activationFile("org.kivo4.Net", bin + "kivo4net --automation"));
    writeFile(system + "org.kivo4.Net.service", activationFile("org.kivo4.Net", "/usr/bin/kivo4net --automation"));
    writeFile(system + "org.kivo4.DSI.service", activationFile("org.kivo4.DSI", bin + "kivo4dsi -automation"));
    // Named otherwise, with a quoted program; and one whose file name lies about its service.
    writeFile(system + "kivo4-updater.service",
          activationFile("org.kivo4.Update", "\"" + home + "/Program Files/kivo4update\" --automation"));
    writeFile(user + "org.kivo4.DSI.service", activationFile("org.kivo4.Other", "/nowhere/kivo4dsi"));

    // Only the program path of Exec is reported, without its arguments and with the quotes around
    // a path holding a space dropped. The order is fixed (DSI, update, net, server), not the order
    // of the files. kivo4server has no activation file. The report ends with an empty line.
    EXPECT_EQ(ReportProgramComponents({user, system}),
              (QStringList{"Registered Program Components", "-----------------------------", bin + "kivo4dsi",
                           home + "/Program Files/kivo4update", bin + "kivo4net", "kivo4server.exe Class Not in Registry", ""}));

    // A folder that does not exist yields no activation file, so each program is reported by its
    // .exe name as not in the registry.
    EXPECT_EQ(ReportProgramComponents({home + "/none"}),
              (QStringList{"Registered Program Components", "-----------------------------",
                           "kivo4dsi.exe Class Not in Registry", "kivo4update.exe Class Not in Registry",
                           "kivo4net.exe Class Not in Registry", "kivo4server.exe Class Not in Registry", ""}));
}

TEST(ProgramComponents, TheBusFoldersAreTheUsersThenTheSystems)
{
    // XDG_DATA_HOME comes first, then each entry of XDG_DATA_DIRS in order, each with
    // /dbus-1/services appended.
    qputenv("XDG_DATA_HOME", "/home/u/.local/share");
    qputenv("XDG_DATA_DIRS", "/opt/share:/usr/share");
    EXPECT_EQ(ActivationFileFolders(),
              (QStringList{"/home/u/.local/share/dbus-1/services", "/opt/share/dbus-1/services", "/usr/share/dbus-1/services"}));
    // Without XDG_DATA_DIRS the default list /usr/local/share:/usr/share of the XDG base directory
    // rules applies. mid(1) skips the user folder, which depends on the environment.
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(ActivationFileFolders().mid(1), (QStringList{"/usr/local/share/dbus-1/services", "/usr/share/dbus-1/services"}));
}

TEST(ReceiverDrivers, EveryClassOfTheCategoryWithItsFile)
{
    // A fresh registry holds no classes, so the first report lists "! None Found".
    kivo::com::ClassRegistry registry;
    const QString plugins = kivo::test::homeFolder() + "/Lib/Kivo4/";
    writeFile(plugins + "libkivo_r8ab.so", "");
    // The four ids differ only in the first field and the last byte, which is enough to make them
    // distinct.
    const QUuid present{0x11111111, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const QUuid fileGone{0x22222222, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    const QUuid noFile{0x33333333, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    const QUuid notADriver{0x44444444, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};

    EXPECT_EQ(ReportDrivers(registry), (QStringList{"", "Registered Receiver Drivers", "---------------------------", "! None Found", ""}));

    // Registers a class with its in-process file, and puts it in the receiver category only when
    // driver is true. Only categorised classes are reported.
    const auto add = [&](const QUuid& id, const QString& file, bool driver) {
        kivo::com::ClassEntry e;
        e.clsid = id;
        e.inprocServer = file;
        registry.registerClass(e);
        if (driver)
            registry.registerClassCategories(id, {kivo::drivers::CATID_ReceiverSupportModule});
    };
    add(present, plugins + "libkivo_r8ab.so", true);
    add(fileGone, plugins + "libkivo_gone.so", true);
    // A class with no file at all is reported like one whose file is gone.
    add(noFile, QString(), true);
    add(notADriver, plugins + "libkivo_r8ab.so", false);
    // A driver with an existing file is listed by path. Missing files are reported with the class
    // id in braces. notADriver shares the existing file but is left out because it lacks the
    // category.
    EXPECT_EQ(ReportDrivers(registry),
              (QStringList{"", "Registered Receiver Drivers", "---------------------------", plugins + "libkivo_r8ab.so",
                           "File Missing for {22222222-0000-0000-0000-000000000002}",
                           "File Missing for {33333333-0000-0000-0000-000000000003}", ""}));

    // At most fifty, as the class table holds.
    for (uint i = 0; i < 60; ++i)
        add(QUuid(0x55555555, 0, 0, 0, 0, 0, 0, 0, 0, 0, uchar(i)), plugins + "libkivo_r8ab.so", true);
    // The report is capped at 50 drivers: 3 heading lines ("", title, dashes) + 50 + the trailing
    // empty line = 54.
    EXPECT_EQ(ReportDrivers(registry).size(), 3 + 50 + 1);
}

// GetRealCasePath spells each existing part as the file system stores it and collapses "." and
// "..". From the first missing part on, the path is kept as given.
TEST(RealCasePath, TheFileSystemsSpellingUpToTheFirstMissingPart)
{
    const QString home = kivo::test::homeFolder();
    writeFile(home + "/Opt/Kivo4/bin/kivo4net", "");
    struct Case {
        QString given;
        QString expected;
    };
    // "/opt/kivo4" is a different name from "/Opt/Kivo4" on a case-sensitive file system, so it
    // does not exist and stays as given. A trailing slash is dropped, and "/" stays "/".
    const Case cases[] = {
        {home + "/Opt/Kivo4/bin/kivo4net", home + "/Opt/Kivo4/bin/kivo4net"},
        {home + "/Opt/Kivo4/./bin/../bin/kivo4net", home + "/Opt/Kivo4/bin/kivo4net"},
        {home + "/Opt/Kivo4/Missing/Part/kivo4", home + "/Opt/Kivo4/Missing/Part/kivo4"},
        {home + "/opt/kivo4/bin/kivo4net", home + "/opt/kivo4/bin/kivo4net"}, // another name here
        {home + "/Opt/Kivo4/bin/", home + "/Opt/Kivo4/bin"},
        {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetRealCasePath(c.given), c.expected) << qPrintable(c.given);

    // A relative path is expanded from the working folder.
    QDir::setCurrent(home + "/Opt");
    EXPECT_EQ(GetRealCasePath("Kivo4/bin/kivo4net"), home + "/Opt/Kivo4/bin/kivo4net");
}
