// The set-up wizard through its widgets (offscreen): its routes, the drivers page with the
// registration program's real answers, the grid's editors and the checks before saving, a save
// that fails, the assignment page, the radio server's kind, and a new user's first receiver
// from the main program's Radio 1 command to a tuned radio on the R8 emulator.

#include "shell/rxsetup/k4_rx_setup.h"

#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/com/class_registry.h"
#include "platform/gui/kivo_application.h"
#include "platform/registry/registry.h"
#include "platform/serial/serial_line.h"
#include "shell/main/k4_main.h"
#include "core/shipped_plugins.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "shell/radio/radio_connection.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "shell/rxsetup/tests/rx_setup_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace kivo::rxsetup;
using kivo::drivers::r8ab::CLSID_KivoR8AB;
using kivo::radio::TReceiverEntry;
using kivo::test::waitUntil;

namespace {

// The texts the wizard shows for the R8 driver and the test driver: driver list entries begin with
// them, and the grid's driver column holds them.
constexpr char kR8[] = "Drake  R8A R8B";
constexpr char kTest[] = "Kivo Test Receiver";

template <class W>
W* child(QWidget& w, const char* name)
{
    // A missing widget records a non-fatal failure naming it and returns null, so the test goes on
    // and fails where the widget is used.
    W* found = w.findChild<W*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void click(QWidget& w, const char* button)
{
    QTest::mouseClick(child<QAbstractButton>(w, button), Qt::LeftButton);
    // Lets slots queued by the click run before the test looks at the wizard.
    QApplication::processEvents();
}

// Clicks a driver button of the wizard and waits until the registration program it started
// has ended and the wizard has taken in its answer.
void clickAndRegister(TfrmRxSetup& w, const char* button)
{
    click(w, button);
    // Registration runs in a separate program, so the wait is on the model's registering flag; a
    // failed ASSERT here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(waitUntil([&] { return !w.model().registering(); }));
}

QStringList gridRow(TfrmRxSetup& w, int row)
{
    auto* grid = child<QTableWidget>(w, "grid");
    QStringList cells;
    // The three columns are name, driver and port; a cell without an item reads as empty.
    for (int c = 0; c < 3; ++c)
        cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells;
}

QStringList items(QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Types `text` into the name editor of `row`, in place of what it holds.
void typeName(TfrmRxSetup& w, int row, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(test::gridEditor(w, row, 0));
    ASSERT_NE(edit, nullptr);
    // Selecting all first makes the typed keys replace the name instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void chooseDriver(TfrmRxSetup& w, int row, const QString& driver)
{
    auto* combo = qobject_cast<QComboBox*>(test::gridEditor(w, row, 1));
    ASSERT_NE(combo, nullptr);
    // Checked first, so that a driver missing from the list fails with its name instead of setting
    // index -1.
    ASSERT_GE(combo->findText(driver), 0) << qPrintable(driver);
    combo->setCurrentIndex(combo->findText(driver));
}

void typePort(TfrmRxSetup& w, int row, const QString& port)
{
    auto* combo = qobject_cast<QComboBox*>(test::gridEditor(w, row, 2));
    ASSERT_NE(combo, nullptr);
    // The port editor is an editable combo box, so text that is not among its items, such as a
    // device path, can be typed into its line edit.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), port);
}

} // namespace

TEST(RxSetupWindow, WithoutReceiversAndDriversTheWizardLeadsToTheReceiversPageAndSaysWhyNoneCanBeAdded)
{
    // This test registers no drivers, unlike the fixture below, so the wizard starts with none.
    TfrmRxSetup w(nullptr, TRxSetupKind::Receivers);
    test::Told told;
    test::listen(w, told);
    w.show();
    EXPECT_EQ(w.windowTitle(), "KIVO 4 Receiver Configuration");
    EXPECT_EQ(w.currentPage(), TRxSetupPage::tabIntro);
    EXPECT_EQ(child<QGroupBox>(w, "rgIntro")->title(), "Use the Receiver Set-up Wizard to ");
    EXPECT_TRUE(child<QRadioButton>(w, "rgIntro0")->isChecked());
    EXPECT_EQ(child<QRadioButton>(w, "rgIntro0")->text(), "Change Radio Assignments");
    test::screenshot(w, "1-intro");

    // Changing the assignments with nothing installed sets a receiver up first.
    test::clickNext(w);
    EXPECT_EQ(w.currentPage(), TRxSetupPage::tabReceivers);
    EXPECT_EQ(w.route(), TRxSetupRoute::SetupRoute);
    EXPECT_EQ(child<QLabel>(w, "lblInstalledReceivers")->text(), "Installed Receivers (none)");
    EXPECT_FALSE(child<QTableWidget>(w, "grid")->isVisible());
    test::screenshot(w, "3-receivers-none");
    // Add with no drivers only tells why; the grid gets no row.
    click(w, "btnAddReceiver");
    EXPECT_EQ(told.texts, QStringList{"Cannot Install as there are no drivers."});
    EXPECT_EQ(child<QTableWidget>(w, "grid")->rowCount(), 0);

    // Back, and by hand to the drivers.
    test::clickBack(w);
    EXPECT_EQ(w.currentPage(), TRxSetupPage::tabIntro);
    // The third choice leads to the drivers page.
    child<QRadioButton>(w, "rgIntro2")->setChecked(true);
    test::clickNext(w);
    EXPECT_EQ(w.currentPage(), TRxSetupPage::tabDrivers);
    EXPECT_EQ(child<QListWidget>(w, "lboxDrivers")->count(), 0);
    EXPECT_FALSE(child<QPushButton>(w, "btnRemoveDriver")->isVisible());
    test::clickNext(w);
    EXPECT_EQ(w.currentPage(), TRxSetupPage::tabReceivers);
    // An empty list may be saved: the assignments offer "*None" and a radio server only.
    test::clickNext(w);
    ASSERT_EQ(w.currentPage(), TRxSetupPage::tabAssignments);
    EXPECT_EQ(items(child<QComboBox>(w, "cbRadioOne")), (QStringList{"*None", "*Remote Direct DCOM"}));
    EXPECT_FALSE(child<QLineEdit>(w, "edRadioOneIP")->isVisible());
    EXPECT_TRUE(child<QGroupBox>(w, "gbRadioTwo")->isVisible());
    // Finish accepts; with "*None" chosen, Radio 1 has no assignment afterwards.
    test::clickNext(w);
    EXPECT_FALSE(w.isVisible()) << "Finish closes";
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(kivo::radio::ReadAssignedRadio(1), std::nullopt);
}

namespace {

// Registers the R8 and test drivers before each test; open() makes a shown wizard whose messages
// go to told.
class RxSetupWizardDrivers : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::registerR8AndTestDrivers());
    }
    // A wizard that tells `told`, shown.
    std::unique_ptr<TfrmRxSetup> open(TRxSetupKind kind = TRxSetupKind::Receivers)
    {
        auto w = std::make_unique<TfrmRxSetup>(nullptr, kind);
        test::listen(*w, told);
        w->show();
        return w;
    }
    test::Told told;
};

} // namespace

TEST_F(RxSetupWizardDrivers, DriversAreRegisteredAndRemovedWithTheRegistrationProgramsAnswerShown)
{
    // Unregisters the R8 plug-in first, so the list starts with the test driver only.
    ASSERT_EQ(kivo::test::runBuiltProgram("kivo4regsvr", {"-q", "-u", kivo::test::programFolder() + "/kivo_r8ab.so"}), 0);
    auto w = open();
    QStringList asked;
    QString answer;
    // Takes the place of the file dialog: it records the title and preset folder it is asked with
    // and returns answer.
    w->chooseDriverFile = [&](const QString& title, const QString& preset) {
        asked << title << preset;
        return answer;
    };
    w->setDriverFolder("/plug-ins/");
    child<QRadioButton>(*w, "rgIntro2")->setChecked(true);
    test::clickNext(*w);
    ASSERT_EQ(w->currentPage(), TRxSetupPage::tabDrivers);
    auto* list = child<QListWidget>(*w, "lboxDrivers");
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith(QLatin1String(kTest) + "   (")) << qPrintable(list->item(0)->text());

    // A file that is no driver: the registration program's reason, the list as it was.
    answer = kivo::test::homeFolder() + "/readme.so";
    // A file named like a plug-in but holding text, so the registration program refuses it and its
    // reason ("cannot load") is shown.
    QFile f(answer);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("text");
    f.close();
    ASSERT_NO_FATAL_FAILURE(clickAndRegister(*w, "btnAddDriver"));
    EXPECT_EQ(asked, (QStringList{"Add Kivo Receiver Driver", "/plug-ins/"}));
    ASSERT_EQ(told.texts.size(), 1);
    EXPECT_EQ(told.icons[0], QMessageBox::Critical);
    EXPECT_TRUE(told.texts[0].startsWith("The driver \"readme.so\" could not be registered.")) << qPrintable(told.texts[0]);
    EXPECT_TRUE(told.texts[0].contains("cannot load")) << qPrintable(told.texts[0]);
    EXPECT_EQ(list->count(), 1);

    // The R8 driver from the build.
    answer = kivo::test::programFolder() + "/kivo_r8ab.so";
    ASSERT_NO_FATAL_FAILURE(clickAndRegister(*w, "btnAddDriver"));
    // Still one message: a registration that works says nothing and only adds to the list.
    EXPECT_EQ(told.texts.size(), 1) << "a registration that worked shows in the list";
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(0)->text().startsWith(QLatin1String(kR8) + "   (")) << qPrintable(list->item(0)->text());
    test::screenshot(*w, "2-drivers");

    // Remove offers the selected driver's file.
    EXPECT_FALSE(child<QPushButton>(*w, "btnRemoveDriver")->isVisible());
    list->setCurrentRow(1);
    // Remove shows only while a row is selected.
    EXPECT_TRUE(child<QPushButton>(*w, "btnRemoveDriver")->isVisible());
    asked.clear();
    // asked.value(1) is the preset given to the dialog, which must be the selected driver's own
    // file.
    answer = QFileInfo(QStringLiteral(KIVO_TEST_PLUGIN_FILE)).canonicalFilePath();
    ASSERT_NO_FATAL_FAILURE(clickAndRegister(*w, "btnRemoveDriver"));
    EXPECT_EQ(asked.value(1), answer);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith(kR8));
    EXPECT_EQ(told.texts.size(), 1);
    // Leaves without saving anything.
    w->reject();
}

// The wizard is closed, or goes, while the registration program runs: the program finishes its
// work (it may be writing the registry), the wizard says nothing and nothing breaks.
TEST_F(RxSetupWizardDrivers, AWizardClosedWhileTheProgramRunsSaysNothing)
{
    const QString r8 = QFileInfo(kivo::test::programFolder() + "/kivo_r8ab.so").canonicalFilePath();
    const auto r8Registered = [&] {
        // Compared as canonical paths, so links or relative parts in either path do not cause a
        // mismatch.
        return QFileInfo(kivo::com::ClassRegistry().inprocServerPath(CLSID_KivoR8AB)).canonicalFilePath() == r8;
    };
    const struct {
        const char* how;
        bool destroyed;
    } cases[] = {{"closed", false}, {"destroyed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case starts with the R8 driver unregistered, so the second case sees the same start
        // as the first.
        ASSERT_EQ(kivo::test::runBuiltProgram("kivo4regsvr", {"-q", "-u", r8}), 0);
        ASSERT_FALSE(r8Registered());
        told = {};
        auto w = open();
        const QString pidFile = kivo::test::homeFolder() + "/pid-" + c.how;
        const QString go = kivo::test::homeFolder() + "/go-" + c.how;
        // The tool given here runs the shell loop below, which waits for the go file at most 1200
        // times 0.05 s, that is 60 s; the pid file shows the test that it has started.
        w->model().setRegistrationTool(test::standInRegistrationTool(
            pidFile, "i=0\nwhile [ ! -e \"" + go.toUtf8() + "\" ] && [ $i -lt 1200 ]; do i=$((i+1)); sleep 0.05; done\n"));
        w->chooseDriverFile = [&](const QString&, const QString&) { return r8; };
        child<QRadioButton>(*w, "rgIntro2")->setChecked(true);
        test::clickNext(*w);
        ASSERT_EQ(w->currentPage(), TRxSetupPage::tabDrivers);
        click(*w, "btnAddDriver");
        ASSERT_TRUE(waitUntil([&] { return test::pidIn(pidFile) > 0; }));
        // While the tool runs, Add stays disabled.
        EXPECT_FALSE(child<QPushButton>(*w, "btnAddDriver")->isEnabled()) << "one registration at a time";
        if (!c.destroyed)
            test::screenshot(*w, "2-drivers-registering");

        // One case deletes the wizard outright, the other only closes it.
        if (c.destroyed)
            w.reset();
        else
            w->reject();
        // The go file ends the loop; the registration must still complete after the wizard is
        // gone.
        QFile(go).open(QIODevice::WriteOnly);
        EXPECT_TRUE(waitUntil(r8Registered));
        EXPECT_TRUE(waitUntil([&] { return kivo::test::processGone(test::pidIn(pidFile)); }));
        // After reset() there is no wizard left to ask.
        if (w)
            EXPECT_TRUE(waitUntil([&] { return !w->model().registering(); }));
        // Lets any late message arrive before told is checked.
        QApplication::processEvents();
        EXPECT_TRUE(told.texts.isEmpty()) << qPrintable(told.texts.join('\n'));
    }
}

TEST_F(RxSetupWizardDrivers, ReceiversAreEditedInTheGridCheckedSavedAndAssigned)
{
    auto w = open();
    child<QRadioButton>(*w, "rgIntro1")->setChecked(true);
    test::clickNext(*w);
    ASSERT_EQ(w->currentPage(), TRxSetupPage::tabReceivers);
    auto* grid = child<QTableWidget>(*w, "grid");

    click(*w, "btnAddReceiver");
    // Both rows get the default name "NEW", the R8 driver and port 1, which makes the names clash
    // below.
    click(*w, "btnAddReceiver");
    ASSERT_EQ(grid->rowCount(), 2);
    // Port 1's text depends on this computer's serial devices, so it is taken from the model
    // instead of being written out.
    const QString firstPort = w->model().ports().textOf(1);
    EXPECT_EQ(gridRow(*w, 0), (QStringList{"NEW", kR8, firstPort}));
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(child<QLabel>(*w, "lblInstalledReceivers")->text(), "Installed Receivers");

    // Two rows named alike are refused, on the second row's name.
    test::clickNext(*w);
    EXPECT_EQ(w->currentPage(), TRxSetupPage::tabReceivers);
    ASSERT_EQ(told.texts.size(), 1);
    EXPECT_TRUE(told.texts[0].contains("installed already")) << qPrintable(told.texts[0]);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    EXPECT_TRUE(kivo::radio::ReadInstalledReceivers().isEmpty()) << "nothing is saved";

    // Edited through the grid's editors: six characters at most for a name.
    ASSERT_NO_FATAL_FAILURE(typeName(*w, 0, "R8B"));
    // Names are cut to six characters: "Receiver2" ends up as "Receiv".
    ASSERT_NO_FATAL_FAILURE(typeName(*w, 1, "Receiver2"));
    ASSERT_NO_FATAL_FAILURE(chooseDriver(*w, 1, kTest));
    auto* ports = qobject_cast<QComboBox*>(test::gridEditor(*w, 1, 2));
    ASSERT_NE(ports, nullptr);
    QStringList offered = items(ports);
    QStringList expected;
    // The port items must equal the model's choices, text by text and in order.
    for (const TPortChoice& c : w->model().ports().choices())
        expected << c.text();
    EXPECT_EQ(offered, expected) << "this computer's serial devices with their numbers";
    // A path not in the list; on save it gets a number of its own, mapped to this device.
    ASSERT_NO_FATAL_FAILURE(typePort(*w, 1, "/dev/pts/77"));
    // Moves the current cell off row 1 before the rows are read.
    grid->setCurrentCell(0, 0);
    EXPECT_EQ(gridRow(*w, 0), (QStringList{"R8B", kR8, firstPort}));
    EXPECT_EQ(gridRow(*w, 1), (QStringList{"Receiv", kTest, "/dev/pts/77"}));
    test::screenshot(*w, "3-receivers");

    test::clickNext(*w);
    ASSERT_EQ(w->currentPage(), TRxSetupPage::tabAssignments) << qPrintable(told.texts.join('\n'));
    const QList<TReceiverEntry> saved = kivo::radio::ReadInstalledReceivers();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0], (TReceiverEntry{"R8B", CLSID_KivoR8AB, kR8, 1}));
    EXPECT_EQ(saved[1].Name, "Receiv");
    // The number is whichever one resolve() gave out, so it is checked through the serial layer.
    EXPECT_EQ(kivo::serial::devicePathForPort(saved[1].Port), "/dev/pts/77");

    // The same receiver for both radios is refused.
    auto* one = child<QComboBox>(*w, "cbRadioOne");
    auto* two = child<QComboBox>(*w, "cbRadioTwo");
    EXPECT_EQ(items(one), (QStringList{"*None", "R8B", "Receiv", "*Remote Direct DCOM"}));
    one->setCurrentIndex(1);
    // Choosing the first receiver for Radio 2 as well is refused, and Radio 2 falls back to
    // "*None".
    two->setCurrentIndex(1);
    EXPECT_EQ(told.texts.last(), "You Cannot Assign the Same Receiver to Radio 1 and Radio 2");
    EXPECT_EQ(two->currentText(), "*None");
    // Index 2 is "Receiv", so Radio 1 and Radio 2 differ and Finish is enabled.
    two->setCurrentIndex(2);
    EXPECT_TRUE(w->button(QWizard::FinishButton)->isEnabled());
    test::screenshot(*w, "4-assignments");

    // Back shows the list as it is kept; Next and Finish keep the assignments.
    test::clickBack(*w);
    ASSERT_EQ(w->currentPage(), TRxSetupPage::tabReceivers);
    // The port now shows as the number given to /dev/pts/77 together with the device.
    EXPECT_EQ(gridRow(*w, 1), (QStringList{"Receiv", kTest, w->model().ports().textOf(saved[1].Port)}));
    test::clickNext(*w);
    ASSERT_EQ(w->currentPage(), TRxSetupPage::tabAssignments);
    child<QComboBox>(*w, "cbRadioOne")->setCurrentIndex(1);
    child<QComboBox>(*w, "cbRadioTwo")->setCurrentIndex(2);
    test::clickNext(*w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(kivo::radio::ReadAssignedRadio(1), saved[0]);
    EXPECT_EQ(kivo::radio::ReadAssignedRadio(2), saved[1]);

    // Opened again: the assignments as kept; "Change Radio Assignments" goes straight to them.
    auto again = open();
    test::clickNext(*again);
    ASSERT_EQ(again->currentPage(), TRxSetupPage::tabAssignments);
    EXPECT_EQ(child<QComboBox>(*again, "cbRadioOne")->currentText(), "R8B");
    EXPECT_EQ(child<QComboBox>(*again, "cbRadioTwo")->currentText(), "Receiv");
    again->reject();
}

TEST_F(RxSetupWizardDrivers, ASaveThatFailsIsReportedAndLosesNothing)
{
    // An existing receiver on port 2, so the grid opens with one row before another is added.
    kivo::radio::WriteInstalledReceiver({"OLD", CLSID_KivoR8AB, kR8, 2});
    const QList<TReceiverEntry> before = kivo::radio::ReadInstalledReceivers();
    auto w = open();
    child<QRadioButton>(*w, "rgIntro1")->setChecked(true);
    test::clickNext(*w);
    ASSERT_EQ(w->currentPage(), TRxSetupPage::tabReceivers);
    EXPECT_EQ(gridRow(*w, 0), (QStringList{"OLD", kR8, w->model().ports().textOf(2)}));
    click(*w, "btnAddReceiver");

    // The store installed here makes this Next's save fail; its argument is passed as the helper
    // takes it.
    test::installFaultyStore(0);
    test::clickNext(*w);
    // The following Next runs with the backend set back to null, and that one saves.
    kivo::registry::Registry::setCurrentUserBackend(nullptr);
    EXPECT_EQ(w->currentPage(), TRxSetupPage::tabReceivers);
    ASSERT_EQ(told.texts.size(), 1);
    EXPECT_EQ(told.icons[0], QMessageBox::Critical);
    EXPECT_TRUE(told.texts[0].startsWith("The installed receivers could not be saved")) << qPrintable(told.texts[0]);
    // The failed save leaves the stored list as it was.
    EXPECT_EQ(kivo::radio::ReadInstalledReceivers(), before);
    EXPECT_EQ(child<QTableWidget>(*w, "grid")->rowCount(), 2) << "the rows stay";

    // Once the store works again the same Next saves them.
    test::clickNext(*w);
    EXPECT_EQ(w->currentPage(), TRxSetupPage::tabAssignments);
    // The kept names are compared in the order they are read back.
    EXPECT_EQ(kivo::radio::InstalledReceiverNames(), (QStringList{"NEW", "OLD"}));
    w->reject();
}

TEST_F(RxSetupWizardDrivers, TheRadioServersKindAssignsOneReceiverToItsOwnKey)
{
    kivo::radio::WriteInstalledReceiver({"R8B", CLSID_KivoR8AB, kR8, 2});
    // Radio 1 is assigned under the main program's key, so the server wizard can be shown to read
    // its own key instead.
    kivo::radio::WriteReceiverEntry(kivo::radio::AssignedRadioKey(1), {"R8B", CLSID_KivoR8AB, kR8, 2});
    auto w = open(TRxSetupKind::DCOMServer);
    EXPECT_EQ(w->windowTitle(), "KIVO 4 DCOM Server Configuration");
    test::clickNext(*w);
    ASSERT_EQ(w->currentPage(), TRxSetupPage::tabAssignments);
    // The server kind has one radio only, and its list offers no remote entry.
    EXPECT_FALSE(child<QGroupBox>(*w, "gbRadioTwo")->isVisible());
    auto* one = child<QComboBox>(*w, "cbRadioOne");
    EXPECT_EQ(items(one), (QStringList{"*None", "R8B"}));
    EXPECT_EQ(one->currentText(), "*None") << "the server's own key is read, not the main program's";
    one->setCurrentIndex(1);
    test::screenshot(*w, "5-server-assignments");
    test::clickNext(*w);
    EXPECT_FALSE(w->isVisible());
    TReceiverEntry lent;
    ASSERT_TRUE(kivo::radio::ReadReceiverEntry(kivo::radio::ServerDCOMRadioKey(), lent));
    EXPECT_EQ(lent, (TReceiverEntry{"R8B", CLSID_KivoR8AB, kR8, 2}));
    // The server's choice is written to the server's key only; no Radio 2 key is created.
    EXPECT_FALSE(kivo::registry::Registry::currentUser().keyExists(kivo::radio::AssignedRadioKey(2)));

    // The TCP kind is checked for its title only.
    auto tcp = open(TRxSetupKind::TCPServer);
    EXPECT_EQ(tcp->windowTitle(), "KIVO 4 TCP Server Configuration");
    tcp->reject();
}

// ---- A new user's first receiver ------------------------------------------------------------

namespace {

constexpr int kLockControl = 22; // the R8's "Lock": item 2 lets it report its frequency

class RxSetupFirstRun : public testing::Test {
protected:
    void SetUp() override
    {
        // Every error message of the application is collected in told; TearDown closes the main
        // window before freeing it and removes the presenter.
        kivo::KivoApplication::instance()->setErrorPresenter([this](const QString&, const QString& message) { told << message; });
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }
    std::unique_ptr<kivo::rxemu::testing::EmulatorProcess> emu;
    std::unique_ptr<TKIVO4MF> main;
    QStringList told;
};

} // namespace

TEST_F(RxSetupFirstRun, ANewUserInstallsAndAssignsAnR8WithTheWizardFromRadio1AndTunesIt)
{
    // The emulator's device() is the terminal path typed as the receiver's port below.
    emu = std::make_unique<kivo::rxemu::testing::EmulatorProcess>("rxemu_r8", QStringList{"--model", "r8b"});
    const QString pty = emu->device();
    ASSERT_FALSE(pty.isEmpty());
    main = std::make_unique<TKIVO4MF>(QStringList{"kivo4"});
    kivo::radio::InstallRadioCommands(*main);
    // Radio 1 is only checked once start-up has completed.
    ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
    ASSERT_TRUE(main->acRadio1()->isVisible()) << "with no receiver Radio 1 leads to the set-up";
    EXPECT_EQ(main->acRadio1()->text(), "Radio &1");

    test::Told wizardTold;
    // The callback drives the whole wizard that Radio 1 opens: the driver, the receiver and its
    // assignment.
    test::whenWizardShown([&](TfrmRxSetup& w) {
        test::listen(w, wizardTold);
        QString folder;
        w.chooseDriverFile = [&](const QString&, const QString& preset) {
            folder = preset;
            // The test program lies in another folder than the build's programs and plug-ins.
            return kivo::test::programFolder() + "/kivo_r8ab.so";
        };
        // The driver, registered by hand from the program's plug-in folder.
        child<QRadioButton>(w, "rgIntro2")->setChecked(true);
        test::clickNext(w);
        ASSERT_EQ(w.currentPage(), TRxSetupPage::tabDrivers);
        ASSERT_NO_FATAL_FAILURE(clickAndRegister(w, "btnAddDriver"));
        // The dialog's preset must be the program's shipped plug-in folder.
        EXPECT_EQ(folder, kivo::shell::ShippedPluginFolder()) << "Add starts in the program's plug-in folder";
        ASSERT_EQ(child<QListWidget>(w, "lboxDrivers")->count(), 1) << qPrintable(wizardTold.texts.join('\n'));
        test::clickNext(w);
        // The receiver, on the emulator's terminal.
        ASSERT_EQ(w.currentPage(), TRxSetupPage::tabReceivers);
        click(w, "btnAddReceiver");
        ASSERT_NO_FATAL_FAILURE(typeName(w, 0, "R8B"));
        // The typed terminal path gets a free port number when the grid is saved.
        ASSERT_NO_FATAL_FAILURE(typePort(w, 0, pty));
        test::clickNext(w);
        ASSERT_EQ(w.currentPage(), TRxSetupPage::tabAssignments) << qPrintable(wizardTold.texts.join('\n'));
        // Radio 1.
        child<QComboBox>(w, "cbRadioOne")->setCurrentIndex(1);
        EXPECT_EQ(child<QComboBox>(w, "cbRadioOne")->currentText(), "R8B");
        test::clickNext(w);
    });
    // Once assigned, the R8 offers its options on its first connect: taken as they come.
    kivo::radio::test::OptionsAnswerer options(kivo::radio::test::pressOk);
    // The checks right after trigger() expect the wizard to have run and closed by the time it
    // returns.
    main->acRadio1()->trigger();
    EXPECT_TRUE(wizardTold.texts.isEmpty()) << qPrintable(wizardTold.texts.join('\n'));

    // Radio 1 opens on the receiver chosen, connects and can be tuned.
    EXPECT_EQ(main->acRadio1()->text(), "R8B");
    TRadio* radio = kivo::radio::OpenRadio(*main, 1);
    ASSERT_NE(radio, nullptr) << qPrintable(told.join('\n'));
    EXPECT_TRUE(waitUntil([&] { return main->acRadio1()->isChecked(); }));
    ASSERT_TRUE(waitUntil([&] { return radio->connection().connected(); })) << qPrintable(told.join('\n'));
    QSignalSpy reported(&radio->connection(), &kivo::radio::TRadioConnection::frequencyReported);
    // The tune is 7,100,000 Hz; the wait is for a report of exactly that value, and the text shows
    // it in kHz with a thousands separator, "7,100.000".
    ASSERT_EQ(radio->connection().Command(1, kLockControl, 2), kivo::com::S_OK);
    ASSERT_TRUE(radio->Tune(7100000, 0, true));
    ASSERT_TRUE(waitUntil([&] { return reported.contains(QVariantList{7100000}); }));
    EXPECT_EQ(radio->frequencyText(), "7,100.000");
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}
