// The set-up wizard's logic without its window: the routes through its pages, the ports the
// port column offers and takes, the checks before the installed receivers are saved, saving
// and reading them back, a save that fails, and the radio assignments of each kind.

#include "shell/rxsetup/rx_setup_model.h"

#include "drivers/common/cat_common.h"
#include "drivers/common/tests/test_driver.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/app/user_folder.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_base.h"
#include "platform/registry/registry.h"
#include "platform/serial/serial_line.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_settings.h"
#include "shell/rxsetup/tests/rx_setup_test_support.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <optional>

using namespace kivo::rxsetup;
using kivo::drivers::r8ab::CLSID_KivoR8AB;
using kivo::drivers::test::CLSID_KivoTestReceiver;
using kivo::radio::TReceiverEntry;
using kivo::registry::Registry;

namespace {

using P = TRxSetupPage;
using R = TRxSetupRoute;

// The pages a route passes through from the intro page.
QList<P> walk(R route)
{
    // The list starts at the intro page, and each call to NextPage adds the page that follows the
    // last one. The loop ends when NextPage gives no page, at the end of the route. For example,
    // ManualRoute gives intro, drivers, receivers and assignments.
    QList<P> pages{P::tabIntro};
    while (const std::optional<P> next = NextPage(route, pages.last()))
        pages << *next;
    return pages;
}

} // namespace

// ---- Routes --------------------------------------------------------------------------------------

TEST(RxSetupLogic, EachIntroChoiceTakesItsRoute)
{
    // Each case pairs an intro choice and a count of installed receivers with the route
    // RouteAfterIntro must give and with the full page list that walk builds for that route.
    struct Case {
        TIntroChoice choice;
        int installed;
        R route;
        QList<P> pages;
    };
    // The installed count decides only the ChangeAssignments choice: with 1 receiver it goes
    // straight to assignments, with 0 it takes the set-up route. NewReceiver takes the set-up
    // route even with 3 installed, and ManualDrivers adds the drivers page before the receivers.
    const Case cases[] = {
        {TIntroChoice::ChangeAssignments, 1, R::RadioRoute, {P::tabIntro, P::tabAssignments}},
        // No receiver to assign yet: one is set up first.
        {TIntroChoice::ChangeAssignments, 0, R::SetupRoute, {P::tabIntro, P::tabReceivers, P::tabAssignments}},
        {TIntroChoice::NewReceiver, 3, R::SetupRoute, {P::tabIntro, P::tabReceivers, P::tabAssignments}},
        {TIntroChoice::ManualDrivers, 0, R::ManualRoute, {P::tabIntro, P::tabDrivers, P::tabReceivers, P::tabAssignments}},
    };
    for (const Case& c : cases) {
        // The choice is printed as an int with its count so that a failing case can be told apart
        // in the output.
        EXPECT_EQ(RouteAfterIntro(c.choice, c.installed), c.route) << int(c.choice) << " " << c.installed;
        EXPECT_EQ(walk(c.route), c.pages) << int(c.choice);
    }
    // RadioRoute never visits tabDrivers, so asking what follows it must give no page rather than
    // some page of the route.
    EXPECT_EQ(NextPage(R::RadioRoute, P::tabDrivers), std::nullopt) << "a page off the route leads nowhere";
}

// Each of the three kinds has its own caption, and the receivers kind is the one the fixture below
// uses.
TEST(RxSetupLogic, CaptionsByKind)
{
    EXPECT_EQ(RxSetupCaption(TRxSetupKind::Receivers), "KIVO 4 Receiver Configuration");
    EXPECT_EQ(RxSetupCaption(TRxSetupKind::DCOMServer), "KIVO 4 DCOM Server Configuration");
    EXPECT_EQ(RxSetupCaption(TRxSetupKind::TCPServer), "KIVO 4 TCP Server Configuration");
}

// ---- Ports ---------------------------------------------------------------------------------------

TEST(RxSetupLogic, ThePortColumnOffersThisComputersDevicesAndTheKeptOnes)
{
    // The first list holds the devices found on this computer, numbered from 1 in order. The map
    // holds the kept number-to-device settings. A kept entry wins over the computer's device at
    // the same number: /dev/ttyUSB0 would be 2, but 2 is kept for another device, so ttyUSB0 is
    // not offered.
    TSerialPortChoices ports({"/dev/ttyS0", "/dev/ttyUSB0"}, {{2, "/dev/serial/by-id/usb-FTDI"}, {7, "/dev/pts/3"}});
    EXPECT_EQ(ports.choices(), (QList<TPortChoice>{{1, "/dev/ttyS0"}, {2, "/dev/serial/by-id/usb-FTDI"}, {7, "/dev/pts/3"}}));
    EXPECT_EQ(ports.textOf(1), "1 (/dev/ttyS0)");
    // Number 3 is neither a device of this computer nor kept, so its text names the device the
    // serial layer uses by default for that number.
    EXPECT_EQ(ports.textOf(3), "3 (/dev/ttyS2)") << "a number without a device of its own keeps the serial layer's default";

    struct Case {
        QString text;
        std::optional<int> port;
    };
    // The column accepts a bare number, a COM prefix in any case, its own "n (device)" text with
    // spaces around it, and a listed device path, all within 1 to 32. It refuses 0 and 33, empty
    // text, a device name without its folder, a path with "..", and "COM" with no number.
    const Case cases[] = {
        {"1", 1},
        {"COM2", 2},
        {"com7", 7},
        {" 7 (/dev/pts/3) ", 7},
        {"32", 32},
        {"/dev/ttyS0", 1},
        {"/dev/pts/3", 7},
        {"0", std::nullopt},
        {"33", std::nullopt},
        {"", std::nullopt},
        {"ttyUSB0", std::nullopt},
        {"/dev/../etc/passwd", std::nullopt},
        {"COM", std::nullopt},
    };
    // Each case also checks that an error text is given exactly when the text is refused.
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(ports.resolve(c.text, error), c.port) << qPrintable(c.text);
        EXPECT_EQ(error.isEmpty(), c.port.has_value()) << qPrintable(c.text) << qPrintable(error);
    }
    // Resolving only devices and numbers that are already known gives no new number, so nothing is
    // there to be saved.
    EXPECT_TRUE(ports.newSettings().isEmpty());

    // A device typed by the user gets the lowest number that stands for nothing of this
    // computer and is not kept already; the same device again gets the same number.
    QString error;
    // Numbers 1 (ttyS0), 2 (kept, and also ttyUSB0's place) and 7 (kept) are taken, so the lowest
    // free number is 3. /dev/pts/10 then takes 4.
    EXPECT_EQ(ports.resolve("/dev/pts/9", error), 3);
    EXPECT_EQ(ports.resolve("/dev/pts/9", error), 3);
    EXPECT_EQ(ports.resolve("/dev/pts/10", error), 4);
    // newSettings holds only the numbers given out by this object, not the kept ones it was built
    // with.
    EXPECT_EQ(ports.newSettings(), (QMap<int, QString>{{3, "/dev/pts/9"}, {4, "/dev/pts/10"}}));
    EXPECT_EQ(ports.textOf(3), "3 (/dev/pts/9)");

    // When every number is taken a new device has none.
    QMap<int, QString> all;
    // Every number from 1 to kMaxPortNumber is kept for some device, so no number is left for a
    // new one.
    for (int n = 1; n <= kMaxPortNumber; ++n)
        all.insert(n, QStringLiteral("/dev/x%1").arg(n));
    TSerialPortChoices full({}, all);
    EXPECT_EQ(full.resolve("/dev/pts/1", error), std::nullopt);
    EXPECT_TRUE(error.contains("No port number is free")) << qPrintable(error);
}

TEST(RxSetupLogic, ALinkToASerialDeviceIsAPortAndIsKeptAsTheLink)
{
    // A pseudo-terminal as an emulator opens one, and links to it as its --link makes them.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString pty = QString::fromLocal8Bit(ptsname(master));
    const QString home = kivo::test::homeFolder();
    // link points at the terminal, chained points at link, dangling points at a path that does not
    // exist, and plain is an ordinary file.
    const QString link = home + "/r8-port";
    const QString chained = home + "/radio";
    const QString dangling = home + "/gone-port";
    const QString plain = home + "/not-a-link";
    ASSERT_TRUE(QFile::link(pty, link));
    ASSERT_TRUE(QFile::link(link, chained));
    ASSERT_TRUE(QFile::link(home + "/nothing-here", dangling));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // HOME is set to the test's home folder so that "~/r8-port" expands to the link. The old value
    // is put back before the test ends.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));

    // Only /dev/ttyS0 belongs to this computer and nothing is kept, so new devices get 2 and then
    // 3.
    TSerialPortChoices ports({"/dev/ttyS0"}, {});
    struct Case {
        QString text;
        std::optional<int> port;
        const char* error; // a part of the refusal
    };
    // "~/r8-port" resolves to the same link and so gets the number 2 again. A bare "r8-port" with
    // no folder is refused in the same way as the plain file.
    const Case cases[] = {
        {link, 2, ""},
        {"~/r8-port", 2, ""}, // the same link, typed from the home folder
        {chained, 3, ""},     // a link to the link: kept as typed, a port of its own
        {dangling, std::nullopt, "leads nowhere"},
        {plain, std::nullopt, "is not a serial port"},
        {"r8-port", std::nullopt, "is not a serial port"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(ports.resolve(c.text, error), c.port) << qPrintable(c.text);
        // An empty error part is contained in every text, so for the accepted cases only the next
        // check, that no error was given, has any force.
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << qPrintable(c.text) << " " << qPrintable(error);
        EXPECT_EQ(error.isEmpty(), c.port.has_value()) << qPrintable(error);
    }
    // The port keeps the link, so it follows the emulator's next terminal.
    EXPECT_EQ(ports.newSettings(), (QMap<int, QString>{{2, link}, {3, chained}}));
    // Given the link path, the serial layer gives back the link itself and not the terminal behind
    // it.
    EXPECT_EQ(kivo::serial::devicePathForPort(link), link);
    qputenv("HOME", oldHome);
    ::close(master);
}

// The device is written into the serial layer's settings first, and current() builds the choices
// from those settings.
TEST(RxSetupLogic, TheKeptPortDevicesComeFromTheSerialLayersSettings)
{
    kivo::serial::setDevicePathForPort(5, "/dev/pts/5");
    const TSerialPortChoices ports = TSerialPortChoices::current();
    EXPECT_EQ(ports.deviceOf(5), "/dev/pts/5");
    EXPECT_TRUE(ports.choices().contains(TPortChoice{5, "/dev/pts/5"}));
    // The device shown by the wizard and the device the serial layer gives for the same number
    // must agree.
    EXPECT_EQ(ports.deviceOf(5), kivo::serial::devicePathForPort(5)) << "the wizard shows the device the radio opens";
}

// ---- Assignments ---------------------------------------------------------------------------

TEST(RxSetupLogic, ARemoteMarkerNeedsAnAddressAndOneReceiverServesOneRadio)
{
    // A choice holds the index in the assignment list, the item text, and an address that only
    // remote markers use.
    const TAssignmentChoice none{0, "*None", ""};
    const TAssignmentChoice dcom{3, kRemoteDirectDCOM, ""};
    const TAssignmentChoice dcomAt{3, kRemoteDirectDCOM, "192.168.1.20"};
    // A remote marker is complete only with an address, and an address of spaces counts as none. A
    // missing second choice (nullopt) is accepted for kinds without a second radio.
    EXPECT_TRUE(AssignmentsComplete(none, none));
    EXPECT_FALSE(AssignmentsComplete(dcom, none));
    EXPECT_FALSE(AssignmentsComplete(none, TAssignmentChoice{0, kRemoteDirectTCPIP, "  "}));
    EXPECT_TRUE(AssignmentsComplete(dcomAt, std::nullopt));
    EXPECT_TRUE(IsRemoteMarker(kRemoteDirectDPlay));
    EXPECT_FALSE(IsRemoteMarker("*None"));

    // Only the same real receiver in both slots counts as twice. Two "*None" choices, or two
    // remote markers, are allowed.
    EXPECT_TRUE(SameReceiverTwice({1, "R8B", ""}, {1, "R8B", ""}));
    EXPECT_FALSE(SameReceiverTwice({2, "RX320", ""}, {1, "R8B", ""}));
    EXPECT_FALSE(SameReceiverTwice({0, "*None", ""}, {0, "*None", ""}));
    EXPECT_FALSE(SameReceiverTwice(dcomAt, dcomAt)) << "two radios may both reach remote servers";
}

// ---- With drivers --------------------------------------------------------------------------

namespace {

// The fixture registers the R8 and test drivers with the built registration program, points the
// model at that program, and loads the driver classes before each test.
class RxSetupDrivers : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::registerR8AndTestDrivers());
        model.setRegistrationTool(test::builtRegistrationTool());
        model.LoadReceiverClasses();
    }
    // The false argument leaves the remote markers out of the assignment items; compare the
    // withRemote model below.
    TRxSetupModel model{TRxSetupKind::Receivers, false};
};

} // namespace

TEST_F(RxSetupDrivers, TheDriversAreListedByModelNameWithTheirFileVersion)
{
    // The classes are listed in the order the descriptions are given here, with the double space
    // kept as it is in the description.
    ASSERT_EQ(model.driverDescriptions(), (QStringList{"Drake  R8A R8B", "Kivo Test Receiver"}));
    EXPECT_EQ(model.classes()[0].CLSID, CLSID_KivoR8AB);
    EXPECT_TRUE(model.classes()[0].File.endsWith("/kivo_r8ab.so"));
    // listText is the description, three spaces, then the plug-in file's version in parentheses.
    EXPECT_TRUE(model.classes()[0].listText().startsWith("Drake  R8A R8B   (")) << qPrintable(model.classes()[0].listText());
    EXPECT_TRUE(model.classes()[0].listText().endsWith(")"));
    // The text is longer than the one with empty parentheses, so the version part is not empty.
    EXPECT_GT(model.classes()[0].listText().size(), QString("Drake  R8A R8B   ()").size()) << "the plug-in carries its version";
}

TEST_F(RxSetupDrivers, ADriverThatCannotBeMadeIsLoggedAndLeftOut)
{
    const QString log = kivo::test::homeFolder() + "/log";
    kivo::OpenActivityLog(log);
    // A class whose server file does not exist is registered in the receiver category, so
    // LoadReceiverClasses finds it but cannot make it.
    kivo::com::ClassEntry broken;
    broken.clsid = QUuid::createUuid();
    broken.description = "Broken";
    broken.inprocServer = "/nowhere/broken.so";
    kivo::com::ClassRegistry classes;
    classes.registerClass(broken);
    classes.registerClassCategories(broken.clsid, {kivo::drivers::CATID_ReceiverSupportModule});

    // Loading again leaves the broken class out of the list and writes its failure to the activity
    // log opened above.
    model.LoadReceiverClasses();
    EXPECT_EQ(model.driverDescriptions(), (QStringList{"Drake  R8A R8B", "Kivo Test Receiver"}));
    // Exactly one log line names the loading step, so the failure is logged once and not once per
    // try.
    EXPECT_EQ(kivo::TfrmErrLog::instance()->model().lines().filter("Loading Receiver Classes").size(), 1);
}

TEST_F(RxSetupDrivers, TheGridIsCheckedBeforeAnythingIsSaved)
{
    const QString r8 = "Drake  R8A R8B";
    const QString test = "Kivo Test Receiver";
    struct Case {
        const char* what;
        QList<TReceiverRow> rows;
        int row;
        TGridColumn column;
        QString says;
    };
    // Each grid holds one fault, and the case gives its row, its column and a word of the message.
    // Rows are name, driver description and port text. Names are compared without regard to case,
    // so "r8b" clashes with "R8B" and is reported on the second row.
    const Case cases[] = {
        {"empty name", {{"R8B", r8, "1"}, {"  ", test, "2"}}, 1, TGridColumn::Name, "empty"},
        {"name with a folder", {{"a/b", r8, "1"}}, 0, TGridColumn::Name, "/"},
        {"name with ..", {{"..x", r8, "1"}}, 0, TGridColumn::Name, ".."},
        {"name with *", {{"*None", r8, "1"}}, 0, TGridColumn::Name, "*"},
        {"one name twice", {{"R8B", r8, "1"}, {"r8b", test, "2"}}, 1, TGridColumn::Name, "r8b"},
        {"no driver", {{"R8B", "", "1"}}, 0, TGridColumn::Driver, "Choose a driver"},
        {"a driver not installed", {{"R8B", "Yaesu", "1"}}, 0, TGridColumn::Driver, "Yaesu"},
        {"a port that is no port", {{"R8B", r8, "COM1x"}}, 0, TGridColumn::Port, "COM1x"},
        {"port 33", {{"R8B", r8, "33"}}, 0, TGridColumn::Port, "1 to 32"},
    };
    // A receiver is saved before the cases run so that the test can show a refused grid leaves it
    // in place.
    TReceiverEntry kept{"OLD", CLSID_KivoR8AB, r8, 2};
    kivo::radio::WriteInstalledReceiver(kept);
    model.LoadInstalledReceivers();
    for (const Case& c : cases) {
        const std::optional<TGridProblem> problem = model.TakeGrid(c.rows);
        ASSERT_TRUE(problem.has_value()) << c.what;
        EXPECT_EQ(problem->row, c.row) << c.what;
        EXPECT_EQ(problem->column, c.column) << c.what;
        EXPECT_TRUE(problem->message.contains(c.says)) << c.what << ": " << qPrintable(problem->message);
        // After every refused grid the model still holds only the receiver read at the start.
        EXPECT_EQ(model.installed(), QList<TReceiverEntry>{kept}) << c.what << ": a grid with a problem is not taken";
    }
    EXPECT_EQ(kivo::radio::ReadInstalledReceivers(), QList<TReceiverEntry>{kept});
    // The refused grids give no device a number, so nothing is waiting to be written to the serial
    // settings.
    EXPECT_TRUE(model.ports().newSettings().isEmpty()) << "a refused grid gives no device a number";
}

TEST_F(RxSetupDrivers, SavedReceiversReadBackWithTheirPortsAndReplaceTheOldList)
{
    kivo::radio::WriteInstalledReceiver({"OLD", CLSID_KivoR8AB, "Drake  R8A R8B", 2});
    model.LoadInstalledReceivers();
    // gridRows is built from the installed list read from the store.
    ASSERT_EQ(model.gridRows().size(), 1);
    EXPECT_EQ(model.gridRows()[0].Name, "OLD");

    // The spaces around " R8B " are dropped when the grid is taken. /dev/pts/41 is a new device
    // and gets a free number, while COM3 is simply number 3.
    const QList<TReceiverRow> rows{{" R8B ", "Drake  R8A R8B", "/dev/pts/41"}, {"Test", "Kivo Test Receiver", "COM3"}};
    ASSERT_EQ(model.TakeGrid(rows), std::nullopt);
    model.SaveInstalledReceivers();

    // The number given to /dev/pts/41 depends on this computer's devices, so it is read back
    // rather than fixed.
    const int ptyPort = model.installed()[0].Port;
    EXPECT_GE(ptyPort, 1);
    // Saving also wrote the new device into the serial layer's settings under that number.
    EXPECT_EQ(kivo::serial::devicePathForPort(ptyPort), "/dev/pts/41") << "the radio opens the device chosen";
    const QList<TReceiverEntry> expected{{"R8B", CLSID_KivoR8AB, "Drake  R8A R8B", ptyPort},
                                         {"Test", CLSID_KivoTestReceiver, "Kivo Test Receiver", 3}};
    EXPECT_EQ(kivo::radio::ReadInstalledReceivers(), expected);
    // The old receiver's key is gone, so saving replaces the list instead of adding to it.
    EXPECT_FALSE(Registry::currentUser().keyExists(kivo::settings_keys::kReceiversInstalled.child("OLD")));

    // A fresh model reads everything back from the store alone.
    TRxSetupModel again{TRxSetupKind::Receivers, false};
    again.LoadReceiverClasses();
    again.LoadInstalledReceivers();
    EXPECT_EQ(again.installed(), expected);
    // The grid shows the port as "n (device)", and resolving that text gives the same number back.
    EXPECT_EQ(again.gridRows()[0].Port, QStringLiteral("%1 (/dev/pts/41)").arg(ptyPort));
    // Taken again unchanged, the grid saves what it read.
    ASSERT_EQ(again.TakeGrid(again.gridRows()), std::nullopt);
    EXPECT_EQ(again.installed(), expected);

    // An empty grid empties the list.
    ASSERT_EQ(again.TakeGrid({}), std::nullopt);
    again.SaveInstalledReceivers();
    EXPECT_TRUE(kivo::radio::ReadInstalledReceivers().isEmpty());
}

// A receiver kept under its name with another driver: the old driver's ".ctr" and ".usr" are set
// aside (numbered beside earlier copies), so that the new driver opens with its own controls and
// line settings; the files of the receivers that keep their driver stay.
TEST_F(RxSetupDrivers, ADriverChangedUnderTheSameNameSetsTheReceiversFilesAside)
{
    // Attic changes from the R8 driver to the test driver, Den keeps the test driver, and Loft is
    // new.
    kivo::radio::WriteInstalledReceiver({"Attic", CLSID_KivoR8AB, "Drake  R8A R8B", 2});
    kivo::radio::WriteInstalledReceiver({"Den", CLSID_KivoTestReceiver, "Kivo Test Receiver", 1});
    const QString folder = kivo::userFolder();
    ASSERT_TRUE(kivo::makePrivateFolder(folder));
    // An ASSERT inside the lambda only leaves the lambda, not the test.
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put("Attic.ctr", "R8 table");
    put("Attic.usr", "R8 settings");
    // An earlier copy already holds "Attic.ctr.bad", so the table set aside now must take the next
    // number.
    put("Attic.ctr.bad", "an earlier damaged table");
    put("Den.ctr", "test table");
    put("Den.usr", "test settings");

    model.LoadInstalledReceivers();
    const QList<TReceiverRow> rows{{"Attic", "Kivo Test Receiver", "2"}, {"Den", "Kivo Test Receiver", "1"},
                                   {"Loft", "Drake  R8A R8B", "3"}};
    ASSERT_EQ(model.TakeGrid(rows), std::nullopt);
    // Only Attic changed its driver, so it gets the only note. Loft is new and has no files to set
    // aside.
    const QStringList notes = model.SaveInstalledReceivers();
    ASSERT_EQ(notes.size(), 1) << qPrintable(notes.join('\n'));
    EXPECT_TRUE(notes[0].contains("\"Attic\" has another driver")) << qPrintable(notes[0]);

    const auto read = [&](const QString& name) {
        QFile f(folder + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    // Attic.ctr could not go to the taken "Attic.ctr.bad" and went to "Attic.ctr.bad.1". Attic.usr
    // had no earlier copy and became "Attic.usr.bad".
    EXPECT_EQ(read("Attic.ctr"), "(missing)");
    EXPECT_EQ(read("Attic.usr"), "(missing)");
    EXPECT_EQ(read("Attic.ctr.bad"), "an earlier damaged table");
    EXPECT_EQ(read("Attic.ctr.bad.1"), "R8 table");
    EXPECT_EQ(read("Attic.usr.bad"), "R8 settings");
    // Den kept its driver, so its files stay where they were.
    EXPECT_EQ(read("Den.ctr"), "test table");
    EXPECT_EQ(read("Den.usr"), "test settings");

    // Saved again unchanged: nothing more is set aside.
    model.LoadInstalledReceivers();
    ASSERT_EQ(model.TakeGrid(model.gridRows()), std::nullopt);
    // The saved list already names each receiver's driver, so no note is given and no file is
    // moved.
    EXPECT_TRUE(model.SaveInstalledReceivers().isEmpty());
    EXPECT_EQ(read("Den.ctr"), "test table");
}

TEST_F(RxSetupDrivers, ASaveThatFailsLeavesTheListAsItWasAndTheRowsInTheWizard)
{
    kivo::radio::WriteInstalledReceiver({"OLD", CLSID_KivoR8AB, "Drake  R8A R8B", 2});
    kivo::radio::WriteInstalledReceiver({"OLD2", CLSID_KivoTestReceiver, "Kivo Test Receiver", 1});
    // The list as stored before any try is kept, to compare after each failed save.
    const QList<TReceiverEntry> before = kivo::radio::ReadInstalledReceivers();
    const QList<TReceiverRow> rows{{"R8B", "Drake  R8A R8B", "/dev/pts/42"}, {"Test", "Kivo Test Receiver", "3"}};

    // The store fails from its n-th write on: at the key of the port's device, at its value
    // (the key is made then), and with the key there at the list, after the device was kept.
    for (int failFrom : {0, 1, 1}) {
        // The faulty store replaces the current user backend for this run, and holding it in
        // faulty keeps it alive until the run ends.
        auto faulty = test::installFaultyStore(failFrom);
        model.LoadInstalledReceivers();
        ASSERT_EQ(model.TakeGrid(rows), std::nullopt);
        EXPECT_THROW(model.SaveInstalledReceivers(), kivo::registry::RegistryWriteError) << failFrom;
        // The faulty store is removed before the list is read back.
        Registry::setCurrentUserBackend(nullptr);
        EXPECT_EQ(kivo::radio::ReadInstalledReceivers(), before) << failFrom;
        // A failed save throws but keeps the taken rows in the model.
        EXPECT_EQ(model.installed()[0].Name, "R8B") << "the rows stay to be saved again";
    }
    // The device number is read back through the serial settings, which the third run wrote before
    // its failure.
    EXPECT_EQ(TSerialPortChoices::current().deviceOf(model.installed()[0].Port), "/dev/pts/42")
        << "the last failure came after the device was kept";
    // Saved again once the store works.
    model.SaveInstalledReceivers();
    EXPECT_EQ(kivo::radio::InstalledReceiverNames(), (QStringList{"R8B", "Test"}));
}

TEST_F(RxSetupDrivers, AssignmentsOfEachKindAreKeptWhereTheirReadersLook)
{
    kivo::radio::WriteInstalledReceiver({"R8B", CLSID_KivoR8AB, "Drake  R8A R8B", 2});
    kivo::radio::WriteInstalledReceiver({"Test", CLSID_KivoTestReceiver, "Kivo Test Receiver", 3});
    model.LoadInstalledReceivers();
    // The assignment items are "*None" followed by the installed names in list order.
    EXPECT_EQ(model.assignmentItems(), (QStringList{"*None", "R8B", "Test"}));
    // Nothing is assigned yet, so radio 1 reads as "*None".
    EXPECT_EQ(model.ReadAssignment(1).text, "*None");

    // The first choice is radio 1 and the second is radio 2. Each is saved as the full entry of
    // the receiver it names.
    model.SaveAssignments({2, "Test", ""}, TAssignmentChoice{1, "R8B", ""});
    EXPECT_EQ(kivo::radio::ReadAssignedRadio(1), (TReceiverEntry{"Test", CLSID_KivoTestReceiver, "Kivo Test Receiver", 3}));
    EXPECT_EQ(kivo::radio::ReadAssignedRadio(2), (TReceiverEntry{"R8B", CLSID_KivoR8AB, "Drake  R8A R8B", 2}));
    // ReadAssignment gives the index in assignmentItems, where "Test" is 2.
    EXPECT_EQ(model.ReadAssignment(1).index, 2);
    EXPECT_EQ(model.ReadAssignment(2).text, "R8B");

    // "*None" empties a slot.
    model.SaveAssignments({0, "*None", ""}, TAssignmentChoice{0, "*None", ""});
    EXPECT_EQ(kivo::radio::ReadAssignedRadio(1), std::nullopt);
    TReceiverEntry none;
    // Radio 2's key holds no receiver, so the read reports false, and the entry's Name is then
    // "*None".
    EXPECT_FALSE(kivo::radio::ReadReceiverEntry(kivo::radio::AssignedRadioKey(2), none));
    EXPECT_EQ(none.Name, "*None");

    // With remote radios available the main program's radios may name a radio server.
    TRxSetupModel withRemote{TRxSetupKind::Receivers, true};
    withRemote.LoadInstalledReceivers();
    EXPECT_EQ(withRemote.assignmentItems().last(), kRemoteDirectDCOM);
    withRemote.SaveAssignments({3, kRemoteDirectDCOM, "radio.example.org"}, TAssignmentChoice{1, "R8B", ""});
    // The server address is kept in the Description of radio 1's entry.
    EXPECT_EQ(kivo::radio::ReadAssignedRadio(1)->Description, "radio.example.org");
    EXPECT_EQ(withRemote.ReadAssignment(1).address, "radio.example.org");

    // The servers' kinds: one radio, no remote item, their own key; Radio 2 is left alone.
    for (TRxSetupKind kind : {TRxSetupKind::DCOMServer, TRxSetupKind::TCPServer}) {
        TRxSetupModel server{kind, true};
        server.LoadInstalledReceivers();
        EXPECT_FALSE(server.hasRadioTwo());
        EXPECT_EQ(server.assignmentItems(), (QStringList{"*None", "R8B", "Test"}));
        // A server kind saves only its one radio under its own key. The second choice is ignored,
        // so radio 2 still names the R8B from the earlier save.
        server.SaveAssignments({1, "R8B", ""}, TAssignmentChoice{2, "Test", ""});
        TReceiverEntry lent;
        ASSERT_TRUE(kivo::radio::ReadReceiverEntry(server.assignmentKey(1), lent));
        EXPECT_EQ(lent.Name, "R8B");
    }
    // Each server kind keeps its radio under its own key, apart from the main program's radios.
    EXPECT_EQ(TRxSetupModel(TRxSetupKind::DCOMServer, true).assignmentKey(1), kivo::radio::ServerDCOMRadioKey());
    EXPECT_EQ(TRxSetupModel(TRxSetupKind::TCPServer, true).assignmentKey(1), kivo::radio::ServerTCPRadioKey());
    EXPECT_EQ(kivo::radio::ReadAssignedRadio(2)->Name, "R8B");
}

namespace {

// Registers (or unregisters) `file` with `model` and waits for the answer.
TRegistrationResult registerAndWait(TRxSetupModel& model, const QString& file, bool doRegister)
{
    // The callback fills answer, and waitUntil runs the event loop until it is filled or gives up.
    // value_or returns a failed result when no answer came, so the checks that follow still have
    // something to read.
    std::optional<TRegistrationResult> answer;
    EXPECT_TRUE(model.RegisterDriver(file, doRegister, [&](const TRegistrationResult& r) { answer = r; }));
    EXPECT_TRUE(kivo::test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(model.registering());
    return answer.value_or(TRegistrationResult{false, QStringLiteral("no answer")});
}

QString r8File()
{
    // The canonical path lets a path through a link compare equal to the plain one.
    return QFileInfo(kivo::test::programFolder() + "/kivo_r8ab.so").canonicalFilePath();
}

bool r8Registered()
{
    // R8 counts as registered only when its class points at this build's plug-in file.
    return QFileInfo(kivo::com::ClassRegistry().inprocServerPath(CLSID_KivoR8AB)).canonicalFilePath() == r8File();
}

} // namespace

TEST_F(RxSetupDrivers, RegistrationSaysWhatTheProgramSaid)
{
    // A plain text file with a plug-in's name must be refused by the registration program.
    const QString notAPlugin = kivo::test::homeFolder() + "/notes.so";
    QFile f(notAPlugin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a plug-in");
    f.close();
    const TRegistrationResult failed = registerAndWait(model, notAPlugin, true);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.message.startsWith("The driver \"notes.so\" could not be registered.")) << qPrintable(failed.message);
    // The message starts with the wizard's own words and goes on with the program's own output.
    EXPECT_TRUE(failed.message.contains("cannot load")) << qPrintable(failed.message);

    // A successful removal makes the model load the class list again, so only the R8 driver is
    // left.
    const TRegistrationResult removed = registerAndWait(model, QStringLiteral(KIVO_TEST_PLUGIN_FILE), false);
    EXPECT_TRUE(removed.ok) << qPrintable(removed.message);
    EXPECT_EQ(model.driverDescriptions(), QStringList{"Drake  R8A R8B"}) << "the list is loaded again";
}

// A program that cannot be started: the answer says so, and the next registration may start.
TEST_F(RxSetupDrivers, ARegistrationProgramThatCannotStartIsAFailure)
{
    // This path does not exist, so the program cannot start at all.
    model.setRegistrationTool(kivo::test::homeFolder() + "/no such program");
    const TRegistrationResult r = registerAndWait(model, QStringLiteral(KIVO_TEST_PLUGIN_FILE), false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("The driver \"" + QFileInfo(QStringLiteral(KIVO_TEST_PLUGIN_FILE)).fileName()
                                     + "\" could not be removed.\n\nThe registration program \""))
        << qPrintable(r.message);
    EXPECT_TRUE(r.message.contains("could not be started")) << qPrintable(r.message);
    // The failed step does not change the class list.
    EXPECT_EQ(model.driverDescriptions(), (QStringList{"Drake  R8A R8B", "Kivo Test Receiver"}));
}

// One registration at a time: a second one while the first runs is refused and starts nothing.
TEST_F(RxSetupDrivers, ASecondRegistrationWaitsForTheFirst)
{
    int answers = 0;
    ASSERT_TRUE(model.RegisterDriver(QStringLiteral(KIVO_TEST_PLUGIN_FILE), false, [&](const TRegistrationResult&) { ++answers; }));
    EXPECT_TRUE(model.registering());
    // The second request is refused at once while the first still runs, and its callback never
    // fires.
    EXPECT_FALSE(model.RegisterDriver(r8File(), false, [&](const TRegistrationResult&) { ++answers; }));
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !model.registering(); }));
    EXPECT_EQ(answers, 1);
    // The refused request would have removed R8, so R8 still being registered shows it never ran.
    EXPECT_TRUE(r8Registered()) << "the refused one did not run";
}

// The wizard that owned the model is gone while the program registers: the program finishes
// its work (it may be writing the registry), and nobody is called back.
TEST_F(RxSetupDrivers, AModelGoneWhileTheProgramRunsLetsItFinishAndHearsNothing)
{
    ASSERT_EQ(kivo::test::runBuiltProgram("kivo4regsvr", {"-q", "-u", r8File()}), 0);
    ASSERT_FALSE(r8Registered());
    const QString pidFile = kivo::test::homeFolder() + "/pid";
    const QString go = kivo::test::homeFolder() + "/go";
    auto gone = std::make_unique<TRxSetupModel>(TRxSetupKind::Receivers, false);
    gone->setRegistrationTool(test::standInRegistrationTool(pidFile, "i=0\nwhile [ ! -e \"" + go.toUtf8() + "\" ] && [ $i -lt 1200 ]; do i=$((i+1)); sleep 0.05; done\n"));
    int answers = 0;
    ASSERT_TRUE(gone->RegisterDriver(r8File(), true, [&](const TRegistrationResult&) { ++answers; }));
    ASSERT_TRUE(kivo::test::waitUntil([&] { return test::pidIn(pidFile) > 0; }));
    gone.reset();
    QFile(go).open(QIODevice::WriteOnly);
    EXPECT_TRUE(kivo::test::waitUntil([&] { return r8Registered(); }));
    EXPECT_TRUE(kivo::test::waitUntil([&] { return kivo::test::processGone(test::pidIn(pidFile)); }));
    // Events are run once more so that any queued callback would have fired; none did.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}

// The application ends while the program registers: the program is killed and the set-up goes
// no further (nobody is called back).
TEST_F(RxSetupDrivers, TheApplicationEndingKillsTheProgramAndEndsTheStep)
{
    const QString pidFile = kivo::test::homeFolder() + "/pid";
    model.setRegistrationTool(test::standInRegistrationTool(pidFile, "i=0\nwhile [ $i -lt 1200 ]; do i=$((i+1)); sleep 0.05; done\n"));
    int answers = 0;
    ASSERT_TRUE(model.RegisterDriver(QStringLiteral(KIVO_TEST_PLUGIN_FILE), false, [&](const TRegistrationResult&) { ++answers; }));
    ASSERT_TRUE(kivo::test::endApplicationWhen([&] { return test::pidIn(pidFile) > 0; }));
    ASSERT_GT(test::pidIn(pidFile), 0);
    EXPECT_TRUE(kivo::test::waitUntil([&] { return kivo::test::processGone(test::pidIn(pidFile)); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
    // The class list was not loaded again, so the step went no further.
    EXPECT_EQ(model.driverDescriptions(), (QStringList{"Drake  R8A R8B", "Kivo Test Receiver"})) << "the step went no further";
}
