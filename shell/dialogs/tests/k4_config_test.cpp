// The Properties dialog on sound devices and mixers the test describes (and on an ALSA device
// that only the null device stands behind): what it shows at opening, which values each control
// writes at once, which every close writes and which only OK writes, read back through the
// settings accessors and the main window's record; Cancel leaves the home place and the
// propagation inputs alone.

#include "audio/codec/codec_format.h"
#include "audio/k4audio_format.h"
#include "platform/mixer/fake_mixer.h"
#include "platform/registry/registry.h"
#include "platform/wave/fake_wave.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "platform/wave/wave_devices.h"
#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"
#include "shell/dialogs/k4_config.h"
#include "platform/help/help_system.h"
#include "shell/dialogs/k4_config_places.h"
#include "shell/main/k4_main.h"
#include "shell/propagation/k4_main_propagation.h"
#include "shell/config/k4_places.h"
#include "shell/rxsetup/k4_rx_setup.h"

#include "tests/support/fake_sound.h"
#include "tests/support/kivo_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::shell;

namespace {

// Whether the settings hold a value.
bool stored(const registry::KeyPath& key, const char* value)
{
    // Opens read-only, so checking never creates the key; a missing key counts as no value stored.
    const auto k = registry::Registry::currentUser().openKeyReadOnly(key);
    return k && k->valueExists(QString::fromLatin1(value));
}

// Keeps a picture of a widget for a person to look at.
void keep(QWidget* w, const QString& name)
{
    kivo::test::screenshot(*w, name);
}

TWaveFormatRec pcm(int rate, int bits)
{
    // Mono PCM at `rate` and `bits`, as the record that the dialog's format pickers return.
    return audio::WaveFormatRecOf(audio::codec::pcmFormat(rate, 1, bits));
}

// A sound card with line, aux and microphone in, and a USB headset with only a microphone; the
// main window's record and places table as the test holds them.
class ConfigDialog : public testing::Test, public kivo::test::FakeCardAndHeadset {
protected:
    void SetUp() override
    {
        // Defaults first, then a Radio 1 colour the colour tests read back as "clLime". Three
        // places are appended in an order other than the sorted one, so the grid test can see the
        // sorting.
        SetConfigDefaults(config);
        config.Radio1DisplayColor = std::uint32_t(clLime);
        places.Append("Calgary", "Canada", 51, -114);
        places.Append("Bern", "Switzerland", 47, 7);
        places.Append("Adelaide", "Australia", -35, 139);
        // The folder ends in a slash because file names are appended to it directly, as the tests
        // below do.
        userFolder = QDir(test::homeFolder()).filePath("user") + '/';
        QDir().mkpath(userFolder);
    }
    TConfigHost host()
    {
        TConfigHost h;
        h.userFolder = userFolder;
        // The dialog reads and writes the fixture's record through these lambdas, and configWrites
        // counts the writes.
        h.config = [this] { return config; };
        h.setConfig = [this](const TMainConfigRec& rec) {
            config = rec;
            ++configWrites;
        };
        h.places = &places;
        // Copied when the host is built, so changing audioOpen or openRadios affects only dialogs
        // opened afterwards.
        h.audioWindowOpen = audioOpen;
        h.openRadioNames = openRadios;
        h.showLogCommands = [this](bool show) { logCommandsShown = show; };
        h.setDisableOnTune = [this](bool on) { mainDisableOnTune = on; };
        // The receiver set-up runs the test's `wizard` when one is set and otherwise returns at
        // once.
        h.receiverSetup = [this](QWidget*) {
            if (wizard)
                wizard();
        };
        return h;
    }

    std::unique_ptr<TfrmConfig> open()
    {
        // The format picker always answers with `picked`, which may be empty.
        auto d = std::make_unique<TfrmConfig>(host(), nullptr, [this](const QString&, const TWaveFormatRec&, const TWaveFormatRec&, QWidget*) {
            return picked;
        });
        // The folder picker records the title it was given and answers with `pickedFolder`.
        d->setFolderPicker([this](QWidget*, const QString& title, const QString&) {
            folderTitle = title;
            return pickedFolder;
        });
        d->show();
        return d;
    }

    template <class W>
    static W* find(QWidget& dialog, const char* name)
    {
        auto* w = dialog.findChild<W*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT: a missing control fails the test with its name, and the test
        // goes on.
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Shows the page that holds the control (a control on a page not shown takes no click).
    static void reveal(QWidget& d, QWidget* w)
    {
        auto* tabs = d.findChild<QTabWidget*>();
        // Walks up from the control to the ancestor that is a tab page, and selects that page.
        for (QWidget* a = w; a && tabs; a = a->parentWidget())
            if (tabs->indexOf(a) >= 0)
                tabs->setCurrentIndex(tabs->indexOf(a));
        // The page and a control just shown are laid out before the click lands.
        QApplication::processEvents();
    }
    static void click(QWidget& d, const char* name)
    {
        auto* b = find<QAbstractButton>(d, name);
        reveal(d, b);
        // Near the left edge: a check box takes clicks on its box and text, not the space after.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(8, b->width() / 2), b->height() / 2));
    }
    // Closing is a click on the named button; the Esc case sends its key separately.
    static void close(QWidget& d, const char* button) { click(d, button); }

    // Public, so that the tables of cases below read and change them.
public:

    TMainConfigRec config;
    int configWrites = 0;
    TPlacesTable places;
    QString userFolder;
    bool audioOpen = false;
    std::array<QString, 2> openRadios;
    bool logCommandsShown = false;
    bool mainDisableOnTune = false;
    std::function<void()> wizard;
    std::optional<TWaveFormatRec> picked;
    QString pickedFolder;
    QString folderTitle;
};

// ---------------------------------------------------------------- opening

TEST_F(ConfigDialog, OpeningShowsWhatIsStoredAndFillsTheMissingAudioValues)
{
    SetHome("Wien", 48, 16);
    // Fields in order: flux, K, gain, noise class, power, transmit gain, as the OK test's expected
    // value shows; noise class 2 shows as "Rural" and 500 as "500 watts".
    SetPropagationSettings({150, 3, 2, 2, 500, 5});
    SetEMailAddress("ham@example.org");
    SetErrorLogEnabled(true);
    // Scheme 3 is the combo's "Yellow on Blue", the navy and yellow of StatusColours.
    SetStatusBarColor(3);
    config.DistanceUnit = 1;
    config.ConfigPage = TfrmConfig::tsPreferences;

    auto d = open();
    EXPECT_EQ(d->windowTitle(), "Kivo 4 Properties");
    EXPECT_EQ(d->pages()->count(), 9);
    EXPECT_EQ(d->pages()->currentIndex(), TfrmConfig::tsPreferences) << "the page shown last";
    EXPECT_EQ(find<QLineEdit>(*d, "edLocationName")->text(), "Wien");
    EXPECT_EQ(find<QSpinBox>(*d, "spinLatitude")->text(), "48 North");
    EXPECT_EQ(find<QSpinBox>(*d, "spinLongitude")->text(), "16 East");
    EXPECT_EQ(find<QSpinBox>(*d, "spinConfigFlux")->value(), 150);
    EXPECT_EQ(find<QComboBox>(*d, "cbConfigNoise")->currentText(), "Rural");
    EXPECT_EQ(find<QSpinBox>(*d, "spinConfigPower")->text(), "500 watts");
    EXPECT_EQ(find<QLineEdit>(*d, "edEMailAddress")->text(), "ham@example.org");
    EXPECT_TRUE(find<QCheckBox>(*d, "ckErrorLog")->isChecked());
    EXPECT_EQ(find<QComboBox>(*d, "ckColorfulBar")->currentText(), "Yellow on Blue");
    EXPECT_EQ(find<QComboBox>(*d, "cbDistanceIn")->currentText(), "Kilometers");
    EXPECT_EQ(find<QLabel>(*d, "lblShowR1")->text(), "Radio 1 None");
    // No recording format is stored, so the label describes the one the dialog fills in: 11.025
    // kHz, 16 bit, mono.
    EXPECT_EQ(find<QLabel>(*d, "lblRecordFormat")->text(), "PCM 11.025 kHz, 16 Bit, Mono");
    // Hidden until the companion-values box is checked, as the companion test shows.
    EXPECT_TRUE(find<QCheckBox>(*d, "ckUseAverageFlux")->isHidden());
    EXPECT_FALSE(d->homeChanged());
    EXPECT_FALSE(d->propagationChanged());

    // The stored home and propagation inputs are the record's from now on.
    EXPECT_EQ(config.HomeName, "Wien");
    EXPECT_EQ(config.Flux, 150);
    EXPECT_EQ(config.NoiseClass, 2);

    // Missing values written at opening: callbacks on, the first devices, the first source.
    bool callbacks = false;
    EXPECT_TRUE(GetUseCallbacks(callbacks));
    EXPECT_TRUE(callbacks);
    // Starting from -5 shows that the getter really wrote the value.
    int value = -5;
    EXPECT_TRUE(GetWaveInID(value));
    EXPECT_EQ(value, card);
    EXPECT_TRUE(GetWaveOutID(value));
    EXPECT_EQ(value, card);
    EXPECT_TRUE(GetAudioSource(value));
    EXPECT_EQ(value, 1);
    // The card's three sources (line, aux and microphone), with source 1 stored as the first.
    EXPECT_EQ(find<QComboBox>(*d, "cbAudioSources")->count(), 3);

    // Each page is saved as a picture for a person to check; nothing is compared.
    for (int page = 0; page < d->pages()->count(); ++page) {
        d->pages()->setCurrentIndex(page);
        keep(d.get(), "properties_" + d->pages()->tabText(page).toLower());
    }
}

TEST_F(ConfigDialog, WithoutAStoredHomeTheFormsOwnHomeIsShownAndNotWritten)
{
    auto d = open();
    // With no stored home, the dialog shows Calgary, the first place appended in SetUp.
    EXPECT_EQ(find<QLineEdit>(*d, "edLocationName")->text(), "Calgary");
    EXPECT_EQ(find<QSpinBox>(*d, "spinLatitude")->value(), 51);
    EXPECT_EQ(find<QSpinBox>(*d, "spinLongitude")->text(), "-114 West");
    close(*d, "btnOK");
    QString name;
    int lat = 0;
    int lon = 0;
    EXPECT_FALSE(GetHome(name, lat, lon)) << "OK without a change writes no home";
    // Nor are propagation inputs written: the propagation key holds no Flux.
    EXPECT_FALSE(stored(settings_keys::kPropagation, "Flux"));
}

// ---------------------------------------------------------------- the three moments

TEST_F(ConfigDialog, OkWritesTheChangedHomeAndPropagationInputs)
{
    auto d = open();
    find<QLineEdit>(*d, "edLocationName")->setText("Bern");
    // A negative latitude keeps its sign and is labelled South.
    find<QSpinBox>(*d, "spinLatitude")->setValue(-47);
    EXPECT_EQ(find<QSpinBox>(*d, "spinLatitude")->text(), "-47 South");
    find<QSpinBox>(*d, "spinLongitude")->setValue(7);
    find<QSpinBox>(*d, "spinConfigFlux")->setValue(200);
    find<QSpinBox>(*d, "spinConfigK")->setValue(4);
    find<QSpinBox>(*d, "spinConfigGain")->setValue(-3);
    find<QComboBox>(*d, "cbConfigNoise")->setCurrentIndex(3);
    find<QSpinBox>(*d, "spinConfigTxGain")->setValue(12);
    // 250000 watts is accepted and stored as it is.
    find<QSpinBox>(*d, "spinConfigPower")->setValue(250000);
    EXPECT_NE(config.HomeName, "Bern") << "nothing before OK";
    close(*d, "btnOK");

    QString name;
    int lat = 0;
    int lon = 0;
    ASSERT_TRUE(GetHome(name, lat, lon));
    EXPECT_EQ(std::tuple(name, lat, lon), std::tuple(QString("Bern"), -47, 7));
    EXPECT_EQ(std::tuple(config.HomeName, config.HomeLat, config.HomeLon), std::tuple(QString("Bern"), -47, 7));
    TPropagationSettings prop;
    ASSERT_TRUE(GetPropagationSettings(prop));
    EXPECT_EQ(prop, (TPropagationSettings{200, 4, -3, 3, 250000, 12}));
    EXPECT_EQ(config.Flux, 200);
    // On OK, the sunspot number is derived from the new flux.
    EXPECT_EQ(config.SunspotNumber, SunspotNumberFromFlux(200));
    EXPECT_EQ(config.KIndex, 4);
    EXPECT_EQ(config.NoiseClass, 3);
}

TEST_F(ConfigDialog, WhileTheCompanionSuppliesFluxAndKOkKeepsThem)
{
    // With companion values on, flux and K come from the record: OK keeps 88 and 2 even though the
    // flux field is set to 300, while gain still comes from the form.
    config.Flux = 88;
    config.KIndex = 2;
    config.SunspotNumber = 7;
    auto d = open();
    click(*d, "ckUseKivonet");
    // Lets the click's queued work finish before the record is checked.
    QApplication::processEvents();
    EXPECT_TRUE(config.UseCompanionValues) << "written at once";
    EXPECT_FALSE(find<QCheckBox>(*d, "ckUseAverageFlux")->isHidden());
    EXPECT_FALSE(find<QSpinBox>(*d, "spinConfigFlux")->isEnabled());
    click(*d, "ckUseAverageFlux");
    EXPECT_TRUE(config.UseAverageFlux);
    find<QSpinBox>(*d, "spinConfigFlux")->setValue(300); // as if the field could still change
    find<QSpinBox>(*d, "spinConfigGain")->setValue(6);
    close(*d, "btnOK");
    TPropagationSettings prop;
    ASSERT_TRUE(GetPropagationSettings(prop));
    EXPECT_EQ(prop.Flux, 88);
    EXPECT_EQ(prop.K, 2);
    EXPECT_EQ(prop.Gain, 6);
    // The sunspot number stays 7; it is not recomputed from a flux that OK did not take.
    EXPECT_EQ(config.SunspotNumber, 7);
}

// What every close writes, whichever way the dialog closes.
void changeTheClosingList(QWidget& d)
{
    // Network is selected first and again last, so whatever happens in between, the page at close
    // is Network.
    d.findChild<QTabWidget*>()->setCurrentIndex(TfrmConfig::tsNetwork);
    d.findChild<QRadioButton*>("rbProgramUpdate2")->setChecked(true);
    d.findChild<QCheckBox*>("rbProgramUpdateAsk")->setChecked(true);
    d.findChild<QRadioButton*>("rbPropagationUpdate1")->setChecked(true);
    d.findChild<QComboBox*>("cbDistanceIn")->setCurrentIndex(2);
    d.findChild<QLineEdit*>("edEMailAddress")->setText("new@example.org");
    d.findChild<QCheckBox*>("ckEnableBeta")->setChecked(true);
    d.findChild<QSpinBox*>("spinBuffers")->setValue(9);
    d.findChild<QCheckBox*>("ckUseCallbacks")->setChecked(false);
    d.findChild<QComboBox*>("ckColorfulBar")->setCurrentIndex(6);
    d.findChild<QCheckBox*>("ckUseAlternateSerial")->setChecked(true);
    d.findChild<QCheckBox*>("ckSupportSVue")->setChecked(true);
    d.findChild<QComboBox*>("cboSVue")->setCurrentText("/dev/ttyUSB7");
    d.findChild<QRadioButton*>("rbDisplay4")->click(); // "Propagation FS Display"
    QLineEdit* colour = d.findChild<QLineEdit*>("edColors");
    // Typed key by key, so the edit reacts to the text as it would to a user.
    colour->clear();
    QTest::keyClicks(colour, "clRed");
    // And the two that only OK writes.
    d.findChild<QSpinBox*>("spinLatitude")->setValue(-10);
    d.findChild<QSpinBox*>("spinConfigFlux")->setValue(321);
    d.findChild<QTabWidget*>()->setCurrentIndex(TfrmConfig::tsNetwork);
}

TEST_F(ConfigDialog, EveryCloseWritesTheClosingListAndOnlyOkTheHome)
{
    struct Case {
        const char* how;
        std::function<void(QDialog&)> close;
        bool ok;
    };
    // Cancel, Esc and OK must all write the closing list; only OK writes the home and propagation
    // inputs.
    const Case cases[] = {
        {"Cancel", [](QDialog& d) { close(d, "btnCancel"); }, false},
        {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"OK", [](QDialog& d) { close(d, "btnOK"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case starts from an empty settings tree and a default record, with an old mail
        // address that the close must replace.
        registry::Registry::currentUser().deleteKey(settings_keys::kRoot);
        SetEMailAddress("old@example.org");
        SetConfigDefaults(config);
        auto d = open();
        changeTheClosingList(*d);
        EXPECT_EQ(GetSpectraVueSupportPort(), "") << "nothing of the list before the close";
        c.close(*d);
        EXPECT_FALSE(d->isVisible());

        EXPECT_EQ(config.ConfigPage, TfrmConfig::tsNetwork);
        EXPECT_EQ(config.ProgramUpdateMode, 2);
        EXPECT_TRUE(config.ProgramUpdateAsk);
        EXPECT_EQ(config.PropagationUpdateMode, 1);
        EXPECT_EQ(config.DistanceUnit, 2);
        QString mail;
        GetEMailAddress(mail);
        EXPECT_EQ(mail, "new@example.org");
        EXPECT_TRUE(GetBetaModeEnabled());
        int buffers = 0;
        EXPECT_TRUE(GetRemoteReceiverBuffers(buffers));
        EXPECT_EQ(buffers, 9);
        bool flag = true;
        EXPECT_TRUE(GetUseCallbacks(flag));
        EXPECT_FALSE(flag);
        EXPECT_EQ(GetStatusBarColor(), 6);
        EXPECT_TRUE(GetUseAltSerialDevice(flag));
        EXPECT_TRUE(flag);
        EXPECT_TRUE(GetSpectraVueSupport());
        EXPECT_EQ(GetSpectraVueSupportPort(), "/dev/ttyUSB7");
        EXPECT_EQ(GetFieldStrengthColor(), "clRed");

        QString name;
        int lat = 0;
        int lon = 0;
        // GetHome and the stored Flux exist only after OK, and only then do the record's latitude
        // and flux follow the form.
        EXPECT_EQ(GetHome(name, lat, lon), c.ok);
        EXPECT_EQ(stored(settings_keys::kPropagation, "Flux"), c.ok);
        EXPECT_EQ(config.HomeLat == -10, c.ok);
        EXPECT_EQ(config.Flux == 321, c.ok);
    }
}

TEST_F(ConfigDialog, AnUnchangedEMailAddressIsNotWrittenAndSpectraVueOffClearsThePort)
{
    SetSpectraVueSupport(true);
    SetSpectraVueSupportPort("/dev/ttyS3");
    auto d = open();
    EXPECT_FALSE(find<QComboBox>(*d, "cboSVue")->isHidden());
    EXPECT_EQ(find<QComboBox>(*d, "cboSVue")->currentText(), "/dev/ttyS3");
    // Unchecking hides the port box; on close the option off stores an empty port, even though
    // /dev/ttyS3 was stored.
    find<QCheckBox>(*d, "ckSupportSVue")->setChecked(false);
    EXPECT_TRUE(find<QComboBox>(*d, "cboSVue")->isHidden());
    close(*d, "btnCancel");
    EXPECT_FALSE(GetSpectraVueSupport());
    EXPECT_EQ(GetSpectraVueSupportPort(), "");
    // The mail address was left unchanged, so no value is written at all.
    EXPECT_FALSE(stored(settings_keys::kConfig, "E Mail Address"));
}

TEST_F(ConfigDialog, ControlsThatWriteAtOnceHaveWrittenBeforeTheDialogCloses)
{
    // 22050 Hz, 8-bit mono, which the format label describes as "PCM 22.050 kHz, 8 Bit, Mono".
    picked = pcm(22050, 8);
    pickedFolder = QDir(test::homeFolder()).filePath("recordings");
    struct Case {
        const char* control;
        std::function<void(ConfigDialog&, TfrmConfig&)> change;
        std::function<void(ConfigDialog&)> check;
    };
    // Each case changes one control and checks the effect at once, then checks it again after
    // Cancel.
    const Case cases[] = {
        {"ckErrorLog", [](ConfigDialog&, TfrmConfig& d) { click(d, "ckErrorLog"); },
         [](ConfigDialog& t) {
             EXPECT_TRUE(GetErrorLogEnabled());
             EXPECT_TRUE(t.logCommandsShown);
         }},
        {"ckDisableOnTune", [](ConfigDialog&, TfrmConfig& d) { click(d, "ckDisableOnTune"); },
         [](ConfigDialog& t) {
             EXPECT_TRUE(GetDisableOnTune());
             EXPECT_TRUE(t.mainDisableOnTune);
         }},
        {"btnSaveRec", [](ConfigDialog&, TfrmConfig& d) { click(d, "btnSaveRec"); },
         [](ConfigDialog& t) {
             // The picked folder is stored with a trailing slash.
             EXPECT_EQ(GetAudioFolder(), t.pickedFolder + '/');
             EXPECT_EQ(t.folderTitle, "Select or Create Audio Folder");
         }},
        {"btnRecordFormat", [](ConfigDialog&, TfrmConfig& d) { click(d, "btnRecordFormat"); },
         [](ConfigDialog& t) {
             QByteArray format;
             QString description;
             ASSERT_TRUE(GetRecordingFormat(format, description));
             EXPECT_EQ(format, t.picked->toBytes());
             EXPECT_EQ(description, "PCM 22.050 kHz, 8 Bit, Mono");
         }},
        {"btnPreferredCodec", [](ConfigDialog&, TfrmConfig& d) { click(d, "btnPreferredCodec"); },
         [](ConfigDialog& t) {
             QByteArray format;
             QString description;
             ASSERT_TRUE(GetPreferredServerCodec(format, description));
             EXPECT_EQ(format, t.picked->toBytes());
         }},
        {"Radio 2 Display colour", [](ConfigDialog&, TfrmConfig& d) {
             click(d, "rbDisplay1");
             auto* edit = find<QLineEdit>(d, "edColors");
             edit->clear();
             // The hexadecimal text is accepted, and Radio 2's value in the record becomes 0x80FF
             // at once.
             QTest::keyClicks(edit, "$000080FF");
         },
         [](ConfigDialog& t) { EXPECT_EQ(t.config.Radio2DisplayColor, 0x80FFu); }},
        {"cbAudioSources", [](ConfigDialog&, TfrmConfig& d) {
             auto* sources = find<QComboBox>(d, "cbAudioSources");
             // "Mic" is the card's source 3, so 3 is stored.
             sources->setCurrentIndex(sources->findText("Mic"));
         },
         [](ConfigDialog&) {
             int n = -1;
             EXPECT_TRUE(GetAudioSource(n));
             EXPECT_EQ(n, 3);
         }},
        {"cbWaveIn", [](ConfigDialog& t, TfrmConfig& d) {
             auto* in = find<QComboBox>(d, "cbWaveIn");
             in->setCurrentIndex(in->findData(t.usb));
         },
         [](ConfigDialog& t) {
             int n = -1;
             EXPECT_TRUE(GetWaveInID(n));
             EXPECT_EQ(n, t.usb);
         }},
        {"cbWaveOut", [](ConfigDialog& t, TfrmConfig& d) {
             auto* out = find<QComboBox>(d, "cbWaveOut");
             out->setCurrentIndex(out->findData(t.usb));
         },
         [](ConfigDialog& t) {
             int n = -1;
             EXPECT_TRUE(GetWaveOutID(n));
             EXPECT_EQ(n, t.usb);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        auto d = open();
        c.change(*this, *d);
        c.check(*this);
        close(*d, "btnCancel");
        c.check(*this); // Cancel takes nothing back
    }
}

TEST_F(ConfigDialog, ColoursOfTheRegistryWaitForTheCloseAndATextThatNamesNoColourChangesNothing)
{
    // The database background is the fourth of these colours, white here.
    SetDBColors(clBlack, clBlue, clRed, clWhite);
    auto d = open();
    EXPECT_EQ(find<QLineEdit>(*d, "edColors")->text(), "clLime") << "Radio 1 Display first";
    click(*d, "rbDisplay9"); // "Database Background"
    auto* edit = find<QLineEdit>(*d, "edColors");
    EXPECT_EQ(edit->text(), "clWhite");
    edit->clear();
    QTest::keyClicks(edit, "clYellow");
    TColor n, h, a, b;
    GetDBColors(n, h, a, b);
    // Colours kept in the registry are written only when the dialog closes.
    EXPECT_EQ(b, clWhite) << "not yet";
    click(*d, "rbDisplay0");
    edit->clear();
    // A text that names no colour leaves Radio 1's colour at clLime.
    QTest::keyClicks(edit, "no such colour");
    EXPECT_EQ(config.Radio1DisplayColor, std::uint32_t(clLime));
    close(*d, "btnCancel");
    GetDBColors(n, h, a, b);
    // Cancel still writes the typed background; the other three colours stay as they were.
    EXPECT_EQ(b, clYellow);
    EXPECT_EQ(n, clBlack);
}

// ---------------------------------------------------------------- receivers

TEST_F(ConfigDialog, RadioLabelsFollowTheAssignmentsAndTheWizard)
{
    struct Case {
        const char* name;
        const char* description;
        int port;
        const char* label;
    };
    // Port 3 gives "on Comm: 3"; the remote entries, with port 0, show their description after
    // "on"; the None entry shows just "None".
    const Case cases[] = {
        {"*None", "", 0, "Radio 1 None"},
        {"R8B", "Drake R8B", 3, "Radio 1 R8B on Comm: 3"},
        {"*Remote Direct DCOM", "shack-pc", 0, "Radio 1 *Remote Direct DCOM on shack-pc"},
        {"*Remote Direct TCP/IP", "10.0.0.2", 0, "Radio 1 *Remote Direct TCP/IP on 10.0.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        radio::TReceiverEntry entry{c.name, QUuid::createUuid(), c.description, c.port};
        EXPECT_EQ(ConfigRadioLabel(1, entry), c.label);
    }
    // No entry at all also reads "Radio 2 None".
    EXPECT_EQ(ConfigRadioLabel(2, std::nullopt), "Radio 2 None");

    // The wizard assigns a receiver to radio 2: the label shows it once the wizard closes.
    wizard = [] {
        // The wizard writes radio 2's entry into the settings, and the dialog reads it back once
        // the set-up returns.
        radio::WriteReceiverEntry(radio::AssignedRadioKey(2), {"RX320", QUuid::createUuid(), "Ten-Tec", 2});
    };
    auto d = open();
    EXPECT_EQ(find<QLabel>(*d, "lblShowR2")->text(), "Radio 2 None");
    click(*d, "btnConfigRx");
    EXPECT_EQ(find<QLabel>(*d, "lblShowR2")->text(), "Radio 2 RX320 on Comm: 2");
}

TEST_F(ConfigDialog, AnOpenDcomRadioLocksCallbacksAndCodecAndAnOpenAudioWindowTheAudioPage)
{
    // A DCOM radio in slot 1 disables callbacks and the codec button; an open audio window
    // disables the audio panel and shows the warning.
    openRadios = {QString("*Remote Direct DCOM"), QString()};
    audioOpen = true;
    auto d = open();
    EXPECT_FALSE(find<QCheckBox>(*d, "ckUseCallbacks")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(*d, "btnPreferredCodec")->isEnabled());
    EXPECT_FALSE(find<QWidget>(*d, "pnlAudio")->isEnabled());
    d->pages()->setCurrentIndex(TfrmConfig::tsAudio);
    EXPECT_FALSE(find<QLabel>(*d, "lblAudioWarning")->isHidden());
    keep(d.get(), "properties_audio_window_open");

    // A second dialog with a local radio in slot 2 and no audio window leaves everything enabled.
    openRadios = {QString(), QString("R8B")};
    audioOpen = false;
    auto e = open();
    EXPECT_TRUE(find<QCheckBox>(*e, "ckUseCallbacks")->isEnabled());
    EXPECT_TRUE(find<QWidget>(*e, "pnlAudio")->isEnabled());
    EXPECT_TRUE(find<QLabel>(*e, "lblAudioWarning")->isHidden());
}

TEST_F(ConfigDialog, ResetErasesTheDriversFilesAndSaysWhichThereWere)
{
    struct Case {
        QStringList files;
        const char* message;
    };
    // Two sentences joined by "\n\r": control files are .ctr in any letter case, user files .usr,
    // and each sentence says whether any were erased.
    const Case cases[] = {
        {{}, "Receiver Control Files NOT Erased.\n\rReceiver User Files NOT Erased."},
        {{"R8B.ctr", "RX320.CTR"}, "Receiver Control Files Erased.\n\rReceiver User Files NOT Erased."},
        {{"R8B.ctr", "R8B.usr"}, "Receiver Control Files Erased.\n\rReceiver User Files Erased."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (const QString& f : c.files) {
            QFile file(userFolder + f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // An unrelated file that must survive every reset.
        QFile keepMe(userFolder + "notes.txt");
        ASSERT_TRUE(keepMe.open(QIODevice::WriteOnly));
        auto d = open();
        click(*d, "btnResetRx");
        auto* box = d->findChild<QMessageBox*>("msgConfig");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), c.message);
        // Only notes.txt is left, so the .ctr, .CTR and .usr files are all gone.
        EXPECT_EQ(QDir(userFolder).entryList(QDir::Files), QStringList{"notes.txt"});
        // Accepting closes the message box before the next case opens a new dialog.
        box->accept();
    }
}

// ---------------------------------------------------------------- sound devices

TEST_F(ConfigDialog, AStoredDeviceThatIsGoneStaysChosenAndNoOtherCardTakesItsPlace)
{
    SetWaveInID(usb);
    SetWaveOutID(card);
    SetAudioSource(3);
    // The headset is unplugged and another card comes where it stood in the list.
    waves->list = {{"hw:Card", "Sound Card", "Card", true, true}, {"hw:Other", "Other Card", "Other", true, true}};
    mixers->add(mixer::FakeMixerModel::classicCard("Other"));
    auto d = open();
    auto* in = find<QComboBox>(*d, "cbWaveIn");
    // The stored device still shows by its name with "(not connected)", as a third entry.
    EXPECT_EQ(in->currentText(), "hw:Headset (not connected)");
    EXPECT_EQ(in->count(), 3);
    EXPECT_EQ(find<QComboBox>(*d, "cbWaveOut")->currentText(), "Sound Card");
    close(*d, "btnOK");
    int n = -1;
    GetWaveInID(n);
    // OK keeps the absent device and its source.
    EXPECT_EQ(n, usb);
    GetAudioSource(n);
    EXPECT_EQ(n, 3);
}

TEST_F(ConfigDialog, OneDeviceIsNoChoiceAndNoDeviceBuildsNoSourceList)
{
    waves->list = {{"hw:Card", "Sound Card", "Card", true, true}};
    auto d = open();
    // A single input leaves nothing to choose, so its combo is disabled while its sources can
    // still be chosen.
    EXPECT_FALSE(find<QComboBox>(*d, "cbWaveIn")->isEnabled());
    EXPECT_TRUE(find<QComboBox>(*d, "cbAudioSources")->isEnabled());

    // The audio settings are removed so that nothing stored is found again.
    registry::Registry::currentUser().deleteKey(settings_keys::kAudio);
    waves->list.clear();
    auto e = open();
    EXPECT_EQ(find<QComboBox>(*e, "cbWaveIn")->count(), 0);
    EXPECT_EQ(find<QComboBox>(*e, "cbAudioSources")->count(), 0);
    EXPECT_FALSE(find<QComboBox>(*e, "cbAudioSources")->isEnabled());
    int n = 0;
    EXPECT_TRUE(GetWaveInID(n));
    EXPECT_EQ(n, -1) << "no device: none";
    // Without a source list, no source is written.
    EXPECT_FALSE(GetAudioSource(n));
}

TEST_F(ConfigDialog, ChangingTheInputRebuildsItsSourcesAndTheProbeLeavesTheMixersAsTheyWere)
{
    SetWaveInID(card);
    SetWaveOutID(card);
    SetAudioSource(3);
    const int cardSelected = cardMixer->selected;
    const int headsetSelected = headsetMixer->selected;
    auto d = open();
    auto* in = find<QComboBox>(*d, "cbWaveIn");
    auto* sources = find<QComboBox>(*d, "cbAudioSources");
    EXPECT_EQ(sources->currentText(), "Mic");
    in->setCurrentIndex(in->findData(usb));
    // The headset has only a microphone, so its one source is shown disabled.
    EXPECT_EQ(sources->count(), 1);
    EXPECT_EQ(sources->currentText(), "Mic") << "the stored source, found again";
    EXPECT_FALSE(sources->isEnabled());
    in->setCurrentIndex(in->findData(card));
    EXPECT_EQ(sources->count(), 3);
    close(*d, "btnCancel");

    // Building the source lists must select no source, leave no playback line muted, and keep each
    // mixer's selected input.
    for (const auto& m : {cardMixer, headsetMixer}) {
        SCOPED_TRACE(m->name.toStdString());
        EXPECT_EQ(m->selections, 0) << "a probe selects no source";
        for (const mixer::FakeLine& line : m->playback)
            EXPECT_FALSE(line.muted) << line.info.name.toStdString();
    }
    EXPECT_EQ(cardMixer->selected, cardSelected);
    EXPECT_EQ(headsetMixer->selected, headsetSelected);
}

// ALSA itself, on a device that writes to the null device: listed by its name, chosen by its
// number, and without a mixer no source to choose.
TEST(ConfigDialogAlsa, ADeviceOnTheNullDeviceIsListedAndChosenWithoutSources)
{
    wave::setWaveSystem(nullptr);
    mixer::setMixerSystem(nullptr);
    const QString raw = QDir(test::homeFolder()).filePath("in.raw");
    // Creates in.raw empty; the device configuration written next names it.
    QFile(raw).open(QIODevice::WriteOnly);
    test::writeAsoundrc({{"kivo_null", raw, "/dev/null", false, "null"}});

    TMainConfigRec config;
    TPlacesTable places;
    TConfigHost host;
    host.config = [&] { return config; };
    host.setConfig = [&](const TMainConfigRec& r) { config = r; };
    host.places = &places;
    TfrmConfig d(host);
    d.show();
    auto* in = d.findChild<QComboBox*>("cbWaveIn");
    ASSERT_TRUE(in);
    // The combo keeps device numbers as item data, so the entry is found by the number the
    // device's name maps to.
    const int number = wave::waveDeviceNumber("kivo_null");
    const int at = in->findData(number);
    ASSERT_GE(at, 0) << "devices listed: " << in->count();
    in->setCurrentIndex(at);
    int stored = -5;
    EXPECT_TRUE(GetWaveInID(stored));
    EXPECT_EQ(stored, number);
    // This device has no mixer, so it has no sources.
    EXPECT_EQ(d.findChild<QComboBox*>("cbAudioSources")->count(), 0);
    d.pages()->setCurrentIndex(TfrmConfig::tsAudio);
    keep(&d, "properties_audio_alsa");
}

// ---------------------------------------------------------------- places and updates

TEST_F(ConfigDialog, ThePlacesGridEditsTheTableAndRefusesCoordinatesNoPlaceHas)
{
    auto d = open();
    d->pages()->setCurrentIndex(TfrmConfig::tsLocations);
    auto* grid = find<QTableView>(*d, "gridLocations");
    QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->rowCount(), 3);
    // Sorted by name, so Adelaide comes first although it was appended last.
    EXPECT_EQ(m->index(0, 0).data().toString(), "Adelaide");

    struct Case {
        int column;
        const char* value;
        bool taken;
    };
    // Latitude (column 2) takes -90 to 90 and longitude (column 3) -180 to 180. So 95 and -181 are
    // refused, as are "north", which is no number, and a blank name; a country text is taken.
    const Case cases[] = {{2, "95", false}, {2, "-90", true}, {3, "-181", false}, {3, "180", true},
                          {2, "north", false}, {0, "  ", false}, {1, "South Australia", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value));
        const QVariant before = m->index(0, c.column).data();
        EXPECT_EQ(m->setData(m->index(0, c.column), QString(c.value)), c.taken);
        if (!c.taken) {
            // A refused value leaves the cell as it was.
            EXPECT_EQ(m->index(0, c.column).data(), before);
        }
    }
    // The table's own rows are sorted too, so row 0 is Adelaide with the accepted values.
    EXPECT_EQ(places.row(0).Lat, -90);
    EXPECT_EQ(places.row(0).Lon, 180);

    // A new name moves the row to its sorted place; the file these places go to reads back.
    EXPECT_TRUE(m->setData(m->index(0, 0), "Zurich"));
    // Zurich sorts after Bern and Calgary, so it moves to row 2.
    EXPECT_EQ(places.row(2).Location, "Zurich");
    QFile file(userFolder + "places.k21");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Round trip through the places file format: all three rows read back.
    file.write(EncodePlaces(places.Places()));
    file.close();
    EXPECT_EQ(ReadPlacesFile(file.fileName()).size(), 3);

    // A click on "Country" sorts the view by country, the title turns silver.
    grid->horizontalHeader()->sectionClicked(1);
    // The countries are now Canada, South Australia and Switzerland, so Canada comes first.
    EXPECT_EQ(m->index(0, 1).data().toString(), "Canada");
    // Only the sorted column's header gets the silver background.
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>().color(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_FALSE(m->headerData(0, Qt::Horizontal, Qt::BackgroundRole).isValid());

    // In the country sort row 0 is Calgary, so Calgary is the one deleted.
    grid->setCurrentIndex(m->index(0, 0));
    find<QAction>(*d, "actDeleteLocation")->trigger();
    EXPECT_FALSE(places.Lookup("Calgary"));
    find<QAction>(*d, "actInsertLocation")->trigger();
    // Insert adds a row named "New Location".
    EXPECT_TRUE(places.Lookup("New Location"));
    keep(d.get(), "properties_locations_edited");
}

TEST_F(ConfigDialog, UpdatesShowTheLastRunsAndDetailsOnlyWithTheUpdatersLog)
{
    config.ProgramUpdateMode = 1;
    config.PropagationUpdateAsk = true;
    SetLastWebUpdateTime(46000.5); // noon
    auto d = open();
    EXPECT_TRUE(find<QRadioButton>(*d, "rbProgramUpdate1")->isChecked());
    EXPECT_TRUE(find<QCheckBox>(*d, "rbPropagationUpdateAsk")->isChecked());
    EXPECT_TRUE(find<QLabel>(*d, "lblLastProgramUpdate")->text().startsWith("Last Update On "));
    EXPECT_TRUE(find<QLabel>(*d, "lblLastProgramUpdate")->text().contains("12:00"));
    // No propagation update time is stored, so its label reads Never.
    EXPECT_EQ(find<QLabel>(*d, "lblLastPropagationUpdate")->text(), "Last Update On Never");
    d->pages()->setCurrentIndex(TfrmConfig::tsUpdates);
    EXPECT_TRUE(find<QPushButton>(*d, "btnProgramUpdateDetails")->isHidden());

    // The Details button is shown only once kivo4updatelog.txt exists in the user folder, even as
    // an empty file.
    QFile log(userFolder + "kivo4updatelog.txt");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    auto e = open();
    e->pages()->setCurrentIndex(TfrmConfig::tsUpdates);
    EXPECT_FALSE(find<QPushButton>(*e, "btnProgramUpdateDetails")->isHidden());
}

// ---------------------------------------------------------------- the main window's command

// OK, Cancel and Help: Help opens the manual at the dialog's own page, and the dialog stays.
TEST_F(ConfigDialog, HelpOpensTheManualAtThePropertiesPage)
{
    auto d = open();
    auto* box = d->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    QStringList buttons;
    // "&" is removed so that mnemonics do not change the comparison.
    for (QAbstractButton* b : box->buttons())
        buttons << b->text().remove('&');
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Help", "OK"}));
    find<QAbstractButton>(*d, "btnHelp")->click();
    kivo::help::THelpWindow* help = kivo::help::THelpSystem::instance().window();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->browser()->source().path().endsWith("/properties.html")) << qPrintable(help->browser()->source().toString());
    // Help leaves the dialog open.
    EXPECT_TRUE(d->isVisible());
    // Closes the help window so that later tests start without it.
    kivo::help::THelpSystem::instance().close();
}

TEST(PropertiesCommand, ANewKIndexReachesTheWindowsThatShowIt)
{
    TKIVO4MF main(QStringList{});
    TMainConfigRec config = main.config();
    // Companion values off, so the K index typed in the dialog is the one taken.
    config.UseCompanionValues = false;
    config.KIndex = 1;
    main.setConfig(config);
    InstallPropertiesCommand(main);
    QSignalSpy changed(&main.propagation(), &TMainPropagation::spaceWeatherChanged);
    // Cancelled, OK without a change, OK with a new K index.
    struct Case {
        const char* what;
        int k;
        const char* button;
        int emitted;
    };
    const Case cases[] = {{"cancelled", 5, "btnCancel", 0}, {"unchanged", 1, "btnOK", 0}, {"new K", 6, "btnOK", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        changed.clear();
        // The dialog is modal and the trigger below blocks, so this timer fires inside the
        // dialog's event loop and drives it.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TfrmConfig*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->findChild<QSpinBox*>("spinConfigK")->setValue(c.k);
            d->findChild<QPushButton*>(c.button)->click();
        });
        PropertiesAction(main)->trigger();
        // Only an OK that changes K emits spaceWeatherChanged: Cancel with 5 and OK with the
        // unchanged 1 emit nothing.
        EXPECT_EQ(changed.size(), c.emitted);
    }
    // Only the last case's OK changed the K index for good.
    EXPECT_EQ(main.config().KIndex, 6);
}

TEST(PropertiesCommand, TheViewMenuOpensTheDialogOnTheMainWindowsRecord)
{
    TKIVO4MF main(QStringList{});
    InstallPropertiesCommand(main);
    QAction* action = PropertiesAction(main);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), "Properties");
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F12));
    auto* view = main.findChild<QMenu*>("mnuView");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->actions().contains(action));

    // The dialog comes up; its Configure button opens the receiver set-up wizard on the
    // receivers, which is left again; then the dialog is cancelled.
    bool seen = false;
    bool wizardSeen = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TfrmConfig*>(QApplication::activeModalWidget());
        if (!d)
            return;
        seen = true;
        // The distance unit is changed here so that the final check shows Cancel wrote it.
        d->findChild<QComboBox*>("cbDistanceIn")->setCurrentIndex(1);
        // The wizard is modal on top of the dialog, so its timer is armed before the click that
        // opens it.
        QTimer::singleShot(0, [&] {
            auto* wizard = qobject_cast<rxsetup::TfrmRxSetup*>(QApplication::activeModalWidget());
            wizardSeen = wizard != nullptr;
            if (wizard)
                wizard->reject();
        });
        d->findChild<QPushButton*>("btnConfigRx")->click();
        // Leaving the wizard without an assignment keeps "Radio 1 None".
        EXPECT_EQ(d->findChild<QLabel*>("lblShowR1")->text(), "Radio 1 None");
        d->reject();
    });
    action->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(wizardSeen);
    EXPECT_EQ(main.config().DistanceUnit, 1) << "Cancel still writes the distance unit";
}

} // namespace
