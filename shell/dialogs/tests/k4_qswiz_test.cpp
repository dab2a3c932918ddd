// The quick-start wizard: when each page lets the user go on, the first receiver it installs
// and assigns (with the build's R8 driver registered as an installer does), the sound page on
// sound devices and mixers the test describes, and a new user's first start of the main program
// walked through the wizard's widgets to a radio 1 that connects to the R8B emulator. Pictures
// of every page go to the folder KIVO_SCREENSHOTS names, when it names one.

#include "drivers/common/testkit/plugin_under_test.h"
#include "platform/mixer/fake_mixer.h"
#include "platform/registry/registry.h"
#include "platform/serial/serial_line.h"
#include "platform/wave/fake_wave.h"
#include "platform/wave/wave_devices.h"
#include "core/kivo4_settings.h"
#include "shell/dialogs/k4_config.h"
#include "shell/dialogs/k4_qswiz.h"
#include "shell/main/k4_main.h"
#include "drivers/host/cat_common.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "shell/radio/radio_connection.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "platform/gui/kivo_application.h"
#include "tools/rxemu/testing/emulator_process.h"

#include "tests/support/fake_sound.h"
#include "tests/support/kivo_test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace kivo;
using namespace kivo::shell;
using kivo::radio::TReceiverEntry;
using kivo::test::waitUntil;

namespace {

template <class W>
W* child(QWidget& w, const char* name)
{
    auto* c = w.findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

bool nextEnabled(TfrmQSWizard& w)
{
    QAbstractButton* b = w.button(w.currentPage() == TQSPage::tClosing ? QWizard::FinishButton : QWizard::NextButton);
    return b->isVisible() && b->isEnabled();
}

// Clicks Next (Finish on the last page) as the user does, and lets the events run.
void clickNext(TfrmQSWizard& w)
{
    QAbstractButton* b = w.button(w.currentPage() == TQSPage::tClosing ? QWizard::FinishButton : QWizard::NextButton);
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
}

void clickBack(TfrmQSWizard& w)
{
    QTest::mouseClick(w.button(QWizard::BackButton), Qt::LeftButton);
    QApplication::processEvents();
}

void clickBox(TfrmQSWizard& w, const char* name)
{
    auto* box = child<QCheckBox>(w, name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QApplication::processEvents();
}

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void chooseDriver(TfrmQSWizard& w, const QString& part)
{
    auto* drivers = child<QComboBox>(w, "cboDrivers");
    for (int i = 0; i < drivers->count(); ++i)
        if (drivers->itemText(i).contains(part))
            drivers->setCurrentIndex(i);
}

QStringList items(QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// A sound card with line, aux and microphone in, and a USB headset with only a microphone.
using FakeSound = kivo::test::FakeCardAndHeadset;

// Runs `drive` with the quick-start wizard once it is shown modally (by the main window's first
// run); a wizard still open after `drive` is closed, so that a failed test does not hang.
class QuickStartDriver {
public:
    explicit QuickStartDriver(std::function<void(TfrmQSWizard&)> drive)
        : drive_(std::move(drive))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* w = qobject_cast<TfrmQSWizard*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible() || busy_)
                return;
            busy_ = true;
            ++shown_;
            QPointer<TfrmQSWizard> guard(w);
            drive_(*w);
            if (guard && guard->isVisible())
                guard->close();
            busy_ = false;
        });
        timer_.start();
    }
    int shown() const { return shown_; }

private:
    std::function<void(TfrmQSWizard&)> drive_;
    QTimer timer_;
    bool busy_ = false;
    int shown_ = 0;
};

bool registerR8()
{
    return drivers::testkit::registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so");
}

} // namespace

// ---- When a page lets the user go on ---------------------------------------------------------

TEST(QuickStartPages, NextIsOfferedOnlyWhenThePageIsSkippedOrFilledIn)
{
    // The home place needs a name.
    EXPECT_FALSE(QSLocationComplete(false, ""));
    EXPECT_TRUE(QSLocationComplete(false, "Bern"));
    EXPECT_TRUE(QSLocationComplete(true, ""));
    // The propagation values are fetched with an e-mail address as the password; without
    // fetching them none is needed.
    EXPECT_FALSE(QSUpdatesComplete(false, true, ""));
    EXPECT_TRUE(QSUpdatesComplete(false, true, "me@example.org"));
    EXPECT_TRUE(QSUpdatesComplete(false, false, ""));
    EXPECT_TRUE(QSUpdatesComplete(true, true, ""));
    // The sound devices need an input device and a source; the warning shows whenever one is
    // missing, skipped or not.
    struct Case {
        bool skip;
        const char* device;
        const char* source;
        bool complete;
        bool warning;
    };
    for (const Case& c : {Case{false, "Sound Card", "Line", true, false}, Case{false, "Sound Card", "", false, true},
                          Case{false, "", "", false, true}, Case{true, "", "", true, true},
                          Case{true, "Sound Card", "Mic", true, false}}) {
        EXPECT_EQ(QSMixerComplete(c.skip, c.device, c.source), c.complete) << c.device << "/" << c.source;
        EXPECT_EQ(QSAudioWarning(c.device, c.source), c.warning) << c.device << "/" << c.source;
    }
}

// ---- The first receiver ------------------------------------------------------------------------

namespace {

class QuickStartReceiver : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registerR8());
        setup.LoadDriverList();
        ASSERT_FALSE(setup.driverDescriptions().isEmpty());
        r8 = setup.driverDescriptions().first();
    }
    TQSFirstReceiver setup;
    QString r8;
};

struct RefusedCase {
    const char* what;
    const char* name;
    const char* port;
    const char* driver; // "R8": the R8 driver's description
    const char* says;   // a part of the reason given
};

class QuickStartReceiverRefused : public QuickStartReceiver, public testing::WithParamInterface<RefusedCase> {};

} // namespace

TEST_P(QuickStartReceiverRefused, TheReasonIsGivenAndNothingIsWritten)
{
    const RefusedCase& c = GetParam();
    const TReceiverEntry before{"Old", QUuid::createUuid(), "Old receiver", 2};
    radio::WriteReceiverEntry(radio::AssignedRadioKey(1), before);
    const TQSReceiverChoice choice{c.name, c.port, QString::fromLatin1(c.driver) == "R8" ? r8 : QString::fromLatin1(c.driver)};

    const QString problem = setup.Problem(choice);
    EXPECT_TRUE(problem.contains(QString::fromLatin1(c.says), Qt::CaseInsensitive)) << qPrintable(problem);
    EXPECT_THROW(setup.SaveFirstReceiver(choice), OperationError);
    EXPECT_TRUE(radio::InstalledReceiverNames().isEmpty());
    EXPECT_EQ(radio::ReadAssignedRadio(1), before);
    EXPECT_TRUE(setup.installedName().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Choices, QuickStartReceiverRefused,
    testing::Values(RefusedCase{"no driver", "R8B", "1", "", "driver"},
                    RefusedCase{"a driver not installed", "R8B", "1", "Drake R9", "not installed"},
                    RefusedCase{"no name", "", "1", "R8", "name"},
                    RefusedCase{"a blank name", "   ", "1", "R8", "name"},
                    RefusedCase{"a name reaching out of the folder", "../x", "1", "R8", ".."},
                    RefusedCase{"a name of the assignment markers", "*None", "1", "R8", "*"},
                    RefusedCase{"no port", "R8B", "", "R8", "serial port"},
                    RefusedCase{"a port beyond the numbers", "R8B", "COM40", "R8", "numbered"},
                    RefusedCase{"not a port", "R8B", "modem", "R8", "not a serial port"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return kivo::test::caseName(info.index, info.param.what); });

TEST_F(QuickStartReceiver, BecomesRadio1WithItsTypedDeviceAndRadio2BecomesNone)
{
    // Whatever was assigned before.
    radio::WriteReceiverEntry(radio::AssignedRadioKey(1), TReceiverEntry{"Old", QUuid::createUuid(), "", 3});
    radio::WriteReceiverEntry(radio::AssignedRadioKey(2), TReceiverEntry{"Other", QUuid::createUuid(), "", 4});
    const QString device = "/dev/pts/77";

    const TReceiverEntry saved = setup.SaveFirstReceiver({" R8B ", device, r8});
    EXPECT_EQ(saved.Name, "R8B");
    EXPECT_EQ(saved.Description, r8);
    EXPECT_FALSE(saved.ClassID.isNull());
    ASSERT_GE(saved.Port, 1);
    // The device is kept for the port number it got, and the serial layer finds it there.
    EXPECT_EQ(serial::devicePathForPort(saved.Port), device);
    EXPECT_EQ(radio::ReadInstalledReceivers(), QList<TReceiverEntry>{saved});
    EXPECT_EQ(radio::ReadAssignedRadio(1), saved);
    EXPECT_EQ(radio::ReadAssignedRadio(2), std::nullopt);
    TReceiverEntry two;
    radio::ReadReceiverEntry(radio::AssignedRadioKey(2), two);
    EXPECT_EQ(two.Name, "*None");
    // Offered from now on with its device.
    bool offered = false;
    for (const rxsetup::TPortChoice& c : setup.portChoices())
        offered = offered || (c.number == saved.Port && c.device == device);
    EXPECT_TRUE(offered);
}

TEST_F(QuickStartReceiver, SavedAgainUnderAnotherNameItReplacesTheOneItInstalled)
{
    radio::WriteInstalledReceiver(TReceiverEntry{"Kept", QUuid::createUuid(), "another receiver", 5});
    const TReceiverEntry first = setup.SaveFirstReceiver({"R8B", "1", r8});
    // Saved again under its own name: allowed, not a second receiver.
    EXPECT_EQ(setup.Problem({"R8B", "1", r8}), "");
    setup.SaveFirstReceiver({"R8B", "1", r8});
    EXPECT_EQ(radio::InstalledReceiverNames().size(), 2);
    // Another name: the first goes; a receiver it did not install stays, and its name is taken.
    const TReceiverEntry renamed = setup.SaveFirstReceiver({"Shack", "2", r8});
    QStringList names = radio::InstalledReceiverNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Kept", "Shack"}));
    EXPECT_EQ(radio::ReadAssignedRadio(1), renamed);
    EXPECT_EQ(renamed.Port, 2);
    EXPECT_FALSE(setup.Problem({"kept", "1", r8}).isEmpty()) << "the other receiver's name";
    EXPECT_NE(first, renamed);
}

// ---- The wizard --------------------------------------------------------------------------------

namespace {

class QuickStartWizard : public testing::Test {
protected:
    void SetUp() override
    {
        // One serial port kept in the settings, so that the receiver page has one to offer.
        serial::setDevicePathForPort(1, "/dev/ttyKivo0");
    }
    std::unique_ptr<TfrmQSWizard> open(const TQuickStartValues& preset = {51, -115, "Calgary", "", true, false, true, false})
    {
        auto w = std::make_unique<TfrmQSWizard>();
        w->setValues(preset);
        w->tell = [this](const QString& text) { told << text; };
        w->show();
        QApplication::processEvents();
        return w;
    }
    FakeSound sound;
    QStringList told;
};

} // namespace

TEST_F(QuickStartWizard, EveryPageAsANewUserFindsIt)
{
    ASSERT_TRUE(registerR8());
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "KIVO 4  Quick Start Wizard");
    EXPECT_EQ(w->currentPage(), TQSPage::tIntro);
    EXPECT_FALSE(w->button(QWizard::BackButton)->isVisible());
    EXPECT_EQ(w->button(QWizard::NextButton)->text(), "&Next");
    EXPECT_FALSE(w->button(QWizard::CancelButton)->isVisible());
    kivo::test::screenshot(*w, "quickstart_0_intro");
    // The drivers load half a second after the wizard came up.
    EXPECT_FALSE(w->driversLoaded());
    ASSERT_TRUE(waitUntil([&] { return w->driversLoaded(); }));

    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tLocation);
    EXPECT_EQ(child<QLineEdit>(*w, "edLocation")->text(), "Calgary");
    EXPECT_EQ(child<QSpinBox>(*w, "spinLat")->text(), "51 North");
    EXPECT_EQ(child<QSpinBox>(*w, "spinLon")->text(), "-115 West");
    child<QSpinBox>(*w, "spinLat")->setValue(-35);
    child<QSpinBox>(*w, "spinLon")->setValue(139);
    EXPECT_EQ(child<QSpinBox>(*w, "spinLat")->text(), "-35 South");
    EXPECT_EQ(child<QSpinBox>(*w, "spinLon")->text(), "139 East");
    typeInto(child<QLineEdit>(*w, "edLocation"), "");
    EXPECT_FALSE(nextEnabled(*w)) << "a place needs a name";
    QTest::keyClicks(child<QLineEdit>(*w, "edLocation"), "Adelaide, South Australia");
    EXPECT_EQ(w->LocationName(), "Adelaide, South Aust") << "twenty characters";
    EXPECT_TRUE(nextEnabled(*w));
    kivo::test::screenshot(*w, "quickstart_1_location");

    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tUpdates);
    EXPECT_TRUE(child<QCheckBox>(*w, "ckPropUpdate")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*w, "ckProgramUpdate")->isChecked());
    EXPECT_FALSE(nextEnabled(*w)) << "the propagation server wants an e-mail address";
    clickBox(*w, "ckPropUpdate");
    EXPECT_TRUE(nextEnabled(*w)) << "none without the propagation values";
    clickBox(*w, "ckPropUpdate");
    QTest::keyClicks(child<QLineEdit>(*w, "edEMail"), "listener@example.org");
    EXPECT_TRUE(nextEnabled(*w));
    kivo::test::screenshot(*w, "quickstart_2_updates");

    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tReceiver);
    EXPECT_TRUE(child<QLineEdit>(*w, "edReceiverName")->hasFocus());
    EXPECT_NE(child<QComboBox>(*w, "cboDrivers")->currentIndex(), -1) << "the first driver is chosen";
    EXPECT_FALSE(child<QCheckBox>(*w, "ckSkipReceiver")->isChecked());
    EXPECT_TRUE(child<QLabel>(*w, "lblNoPorts")->isHidden());
    EXPECT_TRUE(items(child<QComboBox>(*w, "cboSerial")).contains("1 (/dev/ttyKivo0)"));
    EXPECT_FALSE(nextEnabled(*w)) << "the receiver needs a name";
    QTest::keyClicks(child<QLineEdit>(*w, "edReceiverName"), "R8B long name");
    EXPECT_EQ(child<QLineEdit>(*w, "edReceiverName")->text(), "R8B lo") << "six characters";
    child<QComboBox>(*w, "cboSerial")->setCurrentIndex(child<QComboBox>(*w, "cboSerial")->findText("1 (/dev/ttyKivo0)"));
    EXPECT_TRUE(nextEnabled(*w));
    kivo::test::screenshot(*w, "quickstart_3_receiver");

    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tMixer) << qPrintable(told.join('\n'));
    EXPECT_EQ(radio::ReadAssignedRadio(1)->Name, "R8B lo");
    EXPECT_EQ(items(child<QComboBox>(*w, "cbWaveIn")), (QStringList{"Sound Card", "USB Headset"}));
    EXPECT_EQ(items(child<QComboBox>(*w, "cboAudioSources")), (QStringList{"Line", "Aux", "Mic"}));
    EXPECT_TRUE(child<QLabel>(*w, "lblAudioWarn")->isHidden());
    EXPECT_TRUE(nextEnabled(*w));
    kivo::test::screenshot(*w, "quickstart_4_mixer");

    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tClosing);
    EXPECT_EQ(w->button(QWizard::FinishButton)->text(), "&Finish");
    EXPECT_TRUE(child<QCheckBox>(*w, "ckLog")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*w, "ckHelp")->isHidden()) << "the manual is there to open";
    EXPECT_FALSE(child<QCheckBox>(*w, "ckHelp")->isChecked());
    kivo::test::screenshot(*w, "quickstart_5_closing");
    clickNext(*w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);

    const TQuickStartValues v = w->values();
    EXPECT_EQ(v, (TQuickStartValues{-35, 139, "Adelaide, South Aust", "listener@example.org", true, false, true, false}));
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(QuickStartWizard, ASkipBoxToggledWithoutTheMouseOffersNextToo)
{
    // A screen reader or the keyboard changes a box without a click: the page follows the box
    // however it was changed.
    const auto toggleAccessibly = [](QCheckBox* box) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
        ASSERT_TRUE(face && face->actionInterface());
        ASSERT_TRUE(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QApplication::processEvents();
    };
    auto w = open({51, -115, "Calgary", "", true, false, true, false});
    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tLocation);
    typeInto(child<QLineEdit>(*w, "edLocation"), "");
    ASSERT_FALSE(nextEnabled(*w));
    toggleAccessibly(child<QCheckBox>(*w, "ckSkipLocation"));
    EXPECT_TRUE(child<QCheckBox>(*w, "ckSkipLocation")->isChecked());
    EXPECT_TRUE(nextEnabled(*w)) << "the page is skipped";
    // Set by the program as well (a keyboard's space, a restored state).
    child<QCheckBox>(*w, "ckSkipLocation")->setChecked(false);
    QApplication::processEvents();
    EXPECT_FALSE(nextEnabled(*w)) << "back to a place that needs a name";
    toggleAccessibly(child<QCheckBox>(*w, "ckSkipLocation"));
    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tUpdates);
    ASSERT_FALSE(nextEnabled(*w)) << "the propagation server wants an e-mail address";
    toggleAccessibly(child<QCheckBox>(*w, "ckPropUpdate"));
    EXPECT_TRUE(nextEnabled(*w));
    toggleAccessibly(child<QCheckBox>(*w, "ckPropUpdate"));
    EXPECT_FALSE(nextEnabled(*w));
    toggleAccessibly(child<QCheckBox>(*w, "ckSkipUpdate"));
    EXPECT_TRUE(nextEnabled(*w));
    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tReceiver);
    ASSERT_FALSE(nextEnabled(*w)) << "the receiver needs a name";
    toggleAccessibly(child<QCheckBox>(*w, "ckSkipReceiver"));
    EXPECT_TRUE(nextEnabled(*w));
}

TEST_F(QuickStartWizard, SkippingTheWizardClosesItAtOnceWithTheBoxesAsTheyCame)
{
    auto w = open({47, 7, "Bern", "me@example.org", true, false, true, false});
    clickBox(*w, "ckSkipWizard");
    clickNext(*w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->values(), (TQuickStartValues{47, 7, "Bern", "me@example.org", true, false, true, false}));
    EXPECT_EQ(radio::ReadAssignedRadio(1), std::nullopt);
}

TEST_F(QuickStartWizard, NoDriverChosenIsRefusedUntilOneIsChosen)
{
    ASSERT_TRUE(registerR8());
    auto w = open();
    // Through the first pages before the drivers are loaded: none is chosen.
    clickNext(*w);
    clickNext(*w);
    typeInto(child<QLineEdit>(*w, "edEMail"), "me@example.org");
    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tReceiver);
    QTest::keyClicks(child<QLineEdit>(*w, "edReceiverName"), "R8B");
    ASSERT_TRUE(waitUntil([&] { return w->driversLoaded(); }));
    auto* drivers = child<QComboBox>(*w, "cboDrivers");
    ASSERT_GT(drivers->count(), 0);
    EXPECT_EQ(drivers->currentIndex(), -1);
    EXPECT_FALSE(nextEnabled(*w));
    auto* problem = child<QLabel>(*w, "lblReceiverProblem");
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(problem->text().contains("driver")) << qPrintable(problem->text());
    kivo::test::screenshot(*w, "quickstart_3_receiver_no_driver");
    clickNext(*w);
    EXPECT_EQ(w->currentPage(), TQSPage::tReceiver);
    EXPECT_EQ(radio::ReadAssignedRadio(1), std::nullopt);

    chooseDriver(*w, "R8");
    EXPECT_TRUE(problem->isHidden());
    EXPECT_TRUE(nextEnabled(*w));
    // A name the rule refuses says why.
    typeInto(child<QLineEdit>(*w, "edReceiverName"), "a/b");
    EXPECT_FALSE(nextEnabled(*w));
    EXPECT_TRUE(problem->text().contains("/")) << qPrintable(problem->text());
    // Skipping the page needs nothing and writes nothing.
    clickBox(*w, "ckSkipReceiver");
    EXPECT_TRUE(nextEnabled(*w));
    clickNext(*w);
    EXPECT_EQ(w->currentPage(), TQSPage::tMixer);
    EXPECT_TRUE(radio::InstalledReceiverNames().isEmpty());
    EXPECT_EQ(radio::ReadAssignedRadio(1), std::nullopt);
}

TEST_F(QuickStartWizard, WithoutAnyDriverTheReceiverPageCanOnlyBeSkipped)
{
    auto w = open();
    w->LoadDriverList();
    clickNext(*w);
    clickNext(*w);
    clickBox(*w, "ckPropUpdate");
    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tReceiver);
    EXPECT_EQ(child<QComboBox>(*w, "cboDrivers")->count(), 0);
    QTest::keyClicks(child<QLineEdit>(*w, "edReceiverName"), "R8B");
    EXPECT_FALSE(nextEnabled(*w));
    clickBox(*w, "ckSkipReceiver");
    EXPECT_TRUE(nextEnabled(*w));
}

TEST_F(QuickStartWizard, TheSoundPageFollowsTheInputDeviceAndIsBuiltAfreshEachTime)
{
    auto w = open();
    clickNext(*w);
    clickNext(*w);
    clickBox(*w, "ckPropUpdate");
    clickNext(*w);
    clickBox(*w, "ckSkipReceiver");
    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tMixer);
    auto* in = child<QComboBox>(*w, "cbWaveIn");
    auto* sources = child<QComboBox>(*w, "cboAudioSources");
    auto* out = child<QComboBox>(*w, "cbWaveOut");
    EXPECT_TRUE(in->isEnabled());
    EXPECT_TRUE(sources->isEnabled());

    // The headset offers only its microphone: the one source, no choice.
    in->setCurrentIndex(in->findText("USB Headset"));
    EXPECT_EQ(items(sources), QStringList{"Mic"});
    EXPECT_FALSE(sources->isEnabled());
    out->setCurrentIndex(out->findText("USB Headset"));

    // Back to the receiver page and on again: the lists are built again, without doubles,
    // around the devices stored (the first devices, written when none was stored).
    clickBack(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tReceiver);
    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tMixer);
    EXPECT_EQ(items(in), (QStringList{"Sound Card", "USB Headset"}));
    EXPECT_EQ(items(out), (QStringList{"Sound Card", "USB Headset"}));
    EXPECT_EQ(items(sources), (QStringList{"Line", "Aux", "Mic"}));

    // Leaving the page keeps the devices by their numbers, and the source.
    in->setCurrentIndex(in->findText("USB Headset"));
    out->setCurrentIndex(out->findText("Sound Card"));
    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tClosing);
    int number = -9;
    ASSERT_TRUE(GetWaveInID(number));
    EXPECT_EQ(number, sound.usb);
    ASSERT_TRUE(GetWaveOutID(number));
    EXPECT_EQ(number, sound.card);
    ASSERT_TRUE(GetAudioSource(number));
    EXPECT_EQ(number, 3);

    // Without any sound device the page warns and can only be skipped.
    sound.waves->list.clear();
    clickBack(*w);
    clickBack(*w);
    clickNext(*w);
    ASSERT_EQ(w->currentPage(), TQSPage::tMixer);
    EXPECT_EQ(sources->count(), 0);
    EXPECT_FALSE(child<QLabel>(*w, "lblAudioWarn")->isHidden());
    EXPECT_FALSE(nextEnabled(*w));
    kivo::test::screenshot(*w, "quickstart_4_mixer_no_devices");
    clickBox(*w, "ckSkipMixer");
    EXPECT_TRUE(nextEnabled(*w));
    clickNext(*w);
    ASSERT_TRUE(GetWaveInID(number));
    EXPECT_EQ(number, sound.usb) << "a skipped page keeps what was stored";
}

TEST(QuickStartWizardPorts, WithNoSerialPortTheReceiverPageStartsSkippedAndADeviceCanStillBeTyped)
{
    TfrmQSWizard w(nullptr, rxsetup::TSerialPortChoices({}, {}));
    auto* serialBox = child<QComboBox>(w, "cboSerial");
    EXPECT_EQ(serialBox->count(), 0);
    EXPECT_FALSE(child<QLabel>(w, "lblNoPorts")->isHidden());
    EXPECT_TRUE(child<QCheckBox>(w, "ckSkipReceiver")->isChecked());
    EXPECT_TRUE(serialBox->isEditable());
    // With a port the page starts as it is.
    TfrmQSWizard withPort(nullptr, rxsetup::TSerialPortChoices({"/dev/ttyS0"}, {}));
    EXPECT_EQ(items(child<QComboBox>(withPort, "cboSerial")), QStringList{"1 (/dev/ttyS0)"});
    EXPECT_TRUE(child<QLabel>(withPort, "lblNoPorts")->isHidden());
    EXPECT_FALSE(child<QCheckBox>(withPort, "ckSkipReceiver")->isChecked());
}

// ---- A new user's first start ----------------------------------------------------------------

namespace {

class QuickStartFirstRun : public testing::Test {
protected:
    void SetUp() override
    {
        kivo::KivoApplication::instance()->setErrorPresenter([this](const QString&, const QString& message) { told << message; });
        TKIVO4MF::setQuickStart(&RunQuickStartWizard);
    }
    void TearDown() override
    {
        stop();
        TKIVO4MF::setQuickStart({});
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }
    void start(const QStringList& arguments = {"kivo4"})
    {
        main = std::make_unique<TKIVO4MF>(arguments);
        kivo::radio::InstallRadioCommands(*main);
        ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
    }
    void stop()
    {
        if (main)
            main->close();
        main.reset();
    }
    // Through the first three pages as a listener in Bern who keeps the propagation values.
    static void placeAndUpdates(TfrmQSWizard& w)
    {
        clickNext(w);
        typeInto(child<QLineEdit>(w, "edLocation"), "Bern");
        child<QSpinBox>(w, "spinLat")->setValue(47);
        child<QSpinBox>(w, "spinLon")->setValue(7);
        clickNext(w);
        typeInto(child<QLineEdit>(w, "edEMail"), "listener@example.org");
        clickNext(w);
    }

    FakeSound sound;
    std::unique_ptr<TKIVO4MF> main;
    QStringList told;
};

} // namespace

TEST_F(QuickStartFirstRun, ANewUserSetsUpTheR8BAsRadio1AndRadio1Connects)
{
    // The installer registered the drivers; the receiver is on the emulator's terminal.
    ASSERT_TRUE(registerR8());
    kivo::rxemu::testing::EmulatorProcess emu("rxemu_r8", {"--model", "r8b"});
    const QString pty = emu.device();
    ASSERT_FALSE(pty.isEmpty());

    QStringList wizardTold;
    QuickStartDriver driver([&](TfrmQSWizard& w) {
        w.tell = [&](const QString& text) { wizardTold << text; };
        ASSERT_TRUE(waitUntil([&] { return w.driversLoaded(); }));
        placeAndUpdates(w);
        ASSERT_EQ(w.currentPage(), TQSPage::tReceiver);
        QTest::keyClicks(child<QLineEdit>(w, "edReceiverName"), "R8B");
        auto* serialBox = child<QComboBox>(w, "cboSerial");
        serialBox->lineEdit()->clear();
        QTest::keyClicks(serialBox->lineEdit(), pty);
        chooseDriver(w, "R8");
        // This computer may have no serial port of its own: the page then starts skipped.
        if (child<QCheckBox>(w, "ckSkipReceiver")->isChecked())
            clickBox(w, "ckSkipReceiver");
        ASSERT_TRUE(nextEnabled(w)) << qPrintable(child<QLabel>(w, "lblReceiverProblem")->text());
        clickNext(w);
        ASSERT_EQ(w.currentPage(), TQSPage::tMixer) << qPrintable(wizardTold.join('\n'));
        child<QComboBox>(w, "cbWaveIn")->setCurrentIndex(1);
        clickNext(w);
        ASSERT_EQ(w.currentPage(), TQSPage::tClosing);
        clickNext(w);
    });
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(driver.shown(), 1);
    EXPECT_TRUE(main->firstRun());
    EXPECT_TRUE(wizardTold.isEmpty()) << qPrintable(wizardTold.join('\n'));

    // The main window took the place, the propagation choice and the activity log.
    EXPECT_EQ(main->config().HomeName, "Bern");
    EXPECT_EQ(main->config().HomeLat, 47);
    EXPECT_EQ(main->config().HomeLon, 7);
    EXPECT_TRUE(main->config().UseCompanionValues);
    QString name;
    int lat = 0;
    int lon = 0;
    ASSERT_TRUE(GetHome(name, lat, lon));
    EXPECT_EQ(name, "Bern");
    QString eMail;
    GetEMailAddress(eMail);
    EXPECT_EQ(eMail, "listener@example.org");
    EXPECT_TRUE(GetErrorLogEnabled());
    EXPECT_TRUE(main->acErrorLog()->isVisible());
    int waveIn = -1;
    ASSERT_TRUE(GetWaveInID(waveIn));
    EXPECT_EQ(waveIn, sound.usb);

    // Radio 1 is the R8B, and connects.
    ASSERT_TRUE(main->radio(1).visible);
    EXPECT_EQ(main->acRadio1()->text(), "R8B");
    kivo::radio::test::OptionsAnswerer options(kivo::radio::test::pressOk);
    main->acRadio1()->trigger();
    TRadio* radio = kivo::radio::OpenRadio(*main, 1);
    ASSERT_NE(radio, nullptr) << qPrintable(told.join('\n'));
    ASSERT_TRUE(waitUntil([&] { return radio->connection().connected(); })) << qPrintable(told.join('\n'));
    ASSERT_TRUE(waitUntil([&] { return radio->frequencyText() == "10,000.000"; })) << qPrintable(radio->frequencyText());
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(QuickStartFirstRun, LeftHalfWayItKeepsWhatItWroteAndRunsAgainOnAReset)
{
    ASSERT_TRUE(registerR8());
    int round = 0;
    QuickStartDriver driver([&](TfrmQSWizard& w) {
        ++round;
        if (round == 1) {
            // The receiver is set up, then the wizard is closed on the sound page.
            w.LoadDriverList();
            placeAndUpdates(w);
            QTest::keyClicks(child<QLineEdit>(w, "edReceiverName"), "R8B");
            auto* serialBox = child<QComboBox>(w, "cboSerial");
            serialBox->lineEdit()->clear();
            QTest::keyClicks(serialBox->lineEdit(), "/dev/ttyUSB3");
            if (child<QCheckBox>(w, "ckSkipReceiver")->isChecked())
                clickBox(w, "ckSkipReceiver");
            clickNext(w);
            ASSERT_EQ(w.currentPage(), TQSPage::tMixer);
            w.close();
        } else {
            // Run again: skipped at once, with the log box unticked this time.
            child<QCheckBox>(w, "ckLog")->setChecked(false);
            clickBox(w, "ckSkipWizard");
            clickNext(w);
        }
    });
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(driver.shown(), 1);
    // What the receiver page wrote stays; the place was taken although the wizard was closed.
    ASSERT_TRUE(main->radio(1).visible);
    EXPECT_EQ(main->radio(1).entry.Name, "R8B");
    EXPECT_EQ(serial::devicePathForPort(main->radio(1).entry.Port), "/dev/ttyUSB3");
    EXPECT_EQ(main->config().HomeName, "Bern");
    stop();

    // The next start is no first run: no wizard.
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(main->firstRun());
    EXPECT_EQ(driver.shown(), 1);
    EXPECT_EQ(main->radio(1).entry.Name, "R8B");
    stop();

    // A reset makes a first run again, and the wizard runs on the settings' defaults.
    ASSERT_NO_FATAL_FAILURE(start({"kivo4", "/resetconfig"}));
    EXPECT_EQ(driver.shown(), 2);
    EXPECT_FALSE(main->radio(1).visible);
    EXPECT_EQ(main->config().HomeName, "Calgary");
    EXPECT_FALSE(GetErrorLogEnabled());
    EXPECT_TRUE(main->config().UseCompanionValues) << "the propagation box came ticked";
}

// The last page sends the user to commands by their menus ("Radio 1 in the View menu",
// "View - Properties"): each named command is in the menu named, in the main window the
// wizard runs over.
TEST(QuickStartWizardClosing, EveryCommandItNamesIsInTheMenuItNames)
{
    TKIVO4MF main(QStringList{});
    InstallPropertiesCommand(main);
    const auto plain = [](QString text) { return text.remove('&').remove(QStringLiteral("...")).trimmed(); };
    const auto inMenu = [&](const QString& menuTitle, const QString& command) {
        for (QAction* m : main.menuBar()->actions())
            if (m->menu() && plain(m->text()) == menuTitle)
                for (QAction* a : m->menu()->actions())
                    if (plain(a->text()) == command)
                        return true;
        return false;
    };

    TfrmQSWizard w(nullptr, rxsetup::TSerialPortChoices({}, {}));
    const QString text = child<QLabel>(w, "lblClosing")->text();
    int named = 0;
    static const QRegularExpression inTheMenu(QStringLiteral("([A-Z][\\w ]*?) in the (\\w+) menu"));
    static const QRegularExpression menuPath(QStringLiteral("([A-Z]\\w+) - ([A-Z][\\w-]*(?: [A-Z][\\w-]*)*)"));
    for (const QRegularExpressionMatch& m : inTheMenu.globalMatch(text)) {
        ++named;
        EXPECT_TRUE(inMenu(m.captured(2), m.captured(1))) << qPrintable(m.captured(0));
    }
    for (const QRegularExpressionMatch& m : menuPath.globalMatch(text)) {
        ++named;
        EXPECT_TRUE(inMenu(m.captured(1), m.captured(2))) << qPrintable(m.captured(0));
    }
    EXPECT_GE(named, 4) << qPrintable(text);
    // The manual is there to open next.
    EXPECT_FALSE(child<QCheckBox>(w, "ckHelp")->isHidden());
}
