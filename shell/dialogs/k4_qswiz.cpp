/*
 * Runs the first-start wizard of six pages, from the intro to the closing page, and hands its
 * answers back as a TQuickStartValues. Each page is a TWizardPage with hooks: complete decides
 * whether the page is done, initialize runs on entering, and validate runs leavePage on leaving.
 * After each control change, checkPage refreshes the page's warnings and notifies the page.
 * Settings are written on leaving a page: the receiver page saves the first receiver and fills the
 * audio boxes, and the audio page saves the devices and the source. Drivers load by a one-shot
 * timer after the first show.
 */
#include "shell/dialogs/k4_qswiz.h"

#include "platform/help/help_commands.h"

#include "shell/common/k4_errlog.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_settings.h"
#include "shell/dialogs/k4_config.h"
#include "shell/dialogs/k4_config_model.h"
#include "shell/bases/k4_quick_start.h"
#include "platform/gui/wizard_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kivo::shell {

namespace {

// The atlas behind the location page's link: a map that shows the coordinates of a place.
constexpr char kAtlasAddress[] = "https://www.openstreetmap.org/";
// The driver classes are loaded this long after the wizard is shown.
constexpr int kLoadDriversDelayMs = 500;
// Input maxima; the location field's minimum width below is derived from its maximum.
constexpr int kLocationNameLength = 20;
constexpr int kReceiverNameLength = 6;

using TQSPageWidget = TWizardPage;

// Each helper sets an object name, so every control can be found by name.
TQSPageWidget* newPage(const char* name, const QString& heading)
{
    auto* page = new TQSPageWidget;
    page->setObjectName(QLatin1String(name));
    page->setTitle(heading);
    return page;
}

QLabel* newText(QWidget* page, const char* name, const QString& text)
{
    auto* label = new QLabel(text, page);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

QCheckBox* newCheck(QWidget* page, const char* name, const QString& text, bool checked)
{
    auto* box = new QCheckBox(text, page);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

// Warnings start hidden; checkPage or the page builder shows them.
QLabel* newWarning(QWidget* page, const char* name, const QString& text)
{
    QLabel* label = newText(page, name, text);
    label->setStyleSheet(QStringLiteral("color: red"));
    label->hide();
    return label;
}

} // namespace

// Delegates with the current serial port choices; the other constructor takes the choices as
// given.
TfrmQSWizard::TfrmQSWizard(QWidget* owner)
    : TfrmQSWizard(owner, rxsetup::TSerialPortChoices::current())
{
}

TfrmQSWizard::TfrmQSWizard(QWidget* owner, rxsetup::TSerialPortChoices ports)
    : QWizard(owner)
    , receiver_(std::move(ports))
    , loadTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("frmQSWizard"));
    setWindowTitle(QStringLiteral("KIVO 4  Quick Start Wizard"));
    setFont(QApplication::font("QMenu"));
    setWizardStyle(QWizard::ClassicStyle);
    // With no Cancel button, the intro page's skip box is the way out.
    setOption(QWizard::NoCancelButton, true);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setButtonText(QWizard::BackButton, QStringLiteral("&Back"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Next"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Finish"));
    button(QWizard::BackButton)->setObjectName(QStringLiteral("btnBack"));
    button(QWizard::NextButton)->setObjectName(QStringLiteral("btnNext"));
    button(QWizard::FinishButton)->setObjectName(QStringLiteral("btnFinish"));
    resize(560, 420);

    // Errors raised while leaving a page reach the user through tell, as a modal critical box
    // under the wizard's title.
    tell = [this](const QString& text) {
        QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };

    buildIntro();
    buildLocation();
    buildUpdates();
    buildReceiver();
    buildMixer();
    buildClosing();
    setStartId(int(TQSPage::tIntro));

    // Single-shot, after kLoadDriversDelayMs; showEvent starts it only once.
    loadTimer_->setSingleShot(true);
    loadTimer_->setInterval(kLoadDriversDelayMs);
    connect(loadTimer_, &QTimer::timeout, this, [this] {
        // Loading runs through RunGuarded under the name LoadDriverList, reported by
        // TErrorReport::Log.
        RunGuarded(QStringLiteral("LoadDriverList"), TErrorReport::Log, [this] { LoadDriverList(); });
    });
}

TfrmQSWizard::~TfrmQSWizard() = default;

void TfrmQSWizard::showEvent(QShowEvent* event)
{
    QWizard::showEvent(event);
    // shownOnce_ keeps a later hide and show from loading the drivers again.
    if (!shownOnce_) {
        shownOnce_ = true;
        loadTimer_->start();
    }
}

void TfrmQSWizard::checkPage(TQSPage page)
{
    switch (page) {
    case TQSPage::tReceiver: {
        // A skipped page shows no problem; otherwise the text is receiver_.Problem for the current
        // name, port and driver, and an empty text means none.
        const QString problem = ckSkipReceiver_->isChecked() ? QString() : receiver_.Problem(receiverChoice());
        lblReceiverProblem_->setText(problem);
        lblReceiverProblem_->setVisible(!problem.isEmpty());
        break;
    }
    case TQSPage::tMixer:
        // The warning follows the texts of the input device and the source.
        lblAudioWarn_->setVisible(QSAudioWarning(cbWaveIn_->currentText(), cboAudioSources_->currentText()));
        break;
    default:
        break;
    }
    // Every check ends by notifying the page, also on pages with no labels to update, such as the
    // location and updates pages.
    static_cast<TQSPageWidget*>(this->page(int(page)))->changed();
}

bool TfrmQSWizard::leavePage(TQSPage page)
{
    // An exception from saving keeps the user on the page with the values as chosen.
    try {
        switch (page) {
        case TQSPage::tIntro:
            if (ckSkipWizard_->isChecked()) {
                // The caller takes the values as they are.
                reject();
                return false;
            }
            break;
        case TQSPage::tUpdates:
            // Preselects the first driver before the receiver page opens; before the drivers are
            // loaded the count is 0 and nothing is chosen.
            if (cboDrivers_->count() > 0)
                cboDrivers_->setCurrentIndex(0);
            break;
        case TQSPage::tReceiver:
            if (!ckSkipReceiver_->isChecked())
                SaveFirstReceiver();
            // The device and source boxes are filled even when the receiver page is skipped, so
            // the audio page always has lists; the devices come first because the source list
            // reads both device boxes.
            BuildDeviceLists();
            BuildSourceList();
            break;
        case TQSPage::tMixer:
            // A skipped audio page writes nothing.
            if (!ckSkipMixer_->isChecked())
                SaveAudio();
            break;
        case TQSPage::tLocation:
        case TQSPage::tClosing:
            break;
        }
    } catch (const std::exception& e) {
        // The page stays, with what the user chose, until it can be kept.
        LogError(e, QStringLiteral("Quick Start Wizard"));
        tell(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

// ---- tIntro ------------------------------------------------------------------------------------

void TfrmQSWizard::buildIntro()
{
    TQSPageWidget* page = newPage("tIntro", QStringLiteral("Quick Start Wizard"));
    QLabel* text = newText(page, "lblIntro",
                           QStringLiteral("Welcome to KIVO 4.\n\n"
                                          "This wizard sets up the essentials in a few steps: your location, your first "
                                          "receiver, your sound card and how KIVO keeps itself up to date.\n\n"
                                          "It is optional. Every page can be skipped, and everything chosen here can be "
                                          "changed later through View - Properties."));
    ckSkipWizard_ = newCheck(page, "ckSkipWizard", QStringLiteral("Skip the Wizard.  Proceed to KIVO"), false);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(text);
    layout->addStretch();
    layout->addWidget(ckSkipWizard_);
    page->validate = [this] { return leavePage(TQSPage::tIntro); };
    setPage(int(TQSPage::tIntro), page);
}

// ---- tLocation ---------------------------------------------------------------------------------

void TfrmQSWizard::buildLocation()
{
    TQSPageWidget* page = newPage("tLocation", QStringLiteral("Enter Your Location"));
    QLabel* text = newText(page, "lblLocation",
                           QStringLiteral("KIVO starts out in Calgary, Canada. If you do not live in Calgary, enter the "
                                          "latitude and longitude of your location, and the name you want to see "
                                          "for it. Propagation forecasts and the map start from here."));
    edLocation_ = new QLineEdit(page);
    edLocation_->setObjectName(QStringLiteral("edLocation"));
    // At most kLocationNameLength characters; the minimum width is the average character width
    // times that length plus 4, so a full name fits with room to spare.
    edLocation_->setMaxLength(kLocationNameLength);
    edLocation_->setMinimumWidth(edLocation_->fontMetrics().averageCharWidth() * (kLocationNameLength + 4));
    spinLat_ = new QSpinBox(page);
    spinLat_->setObjectName(QStringLiteral("spinLat"));
    // The same limits the places grid enforces: -90..90 here, -180..180 for the longitude.
    spinLat_->setRange(-90, 90);
    spinLon_ = new QSpinBox(page);
    spinLon_->setObjectName(QStringLiteral("spinLon"));
    spinLon_->setRange(-180, 180);
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">To lookup your latitude and longitude, click here.</a>")
                                .arg(QLatin1String(kAtlasAddress)),
                            page);
    link->setObjectName(QStringLiteral("lblAtlas"));
    link->setOpenExternalLinks(true);
    ckSkipLocation_ = newCheck(page, "ckSkipLocation", QStringLiteral("Skip This Page"), false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Location Name"), page), 0, 0);
    grid->addWidget(edLocation_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Latitude"), page), 1, 0);
    grid->addWidget(spinLat_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Longitude"), page), 2, 0);
    grid->addWidget(spinLon_, 2, 1);
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(text);
    layout->addLayout(grid);
    layout->addWidget(link);
    layout->addStretch();
    layout->addWidget(ckSkipLocation_);

    // Sets the suffixes for the initial values; later changes, setValues included, update them
    // through valueChanged.
    ShowLatLonSuffixes();
    const auto check = [this] { checkPage(TQSPage::tLocation); };
    connect(edLocation_, &QLineEdit::textChanged, this, check);
    connect(spinLat_, &QSpinBox::valueChanged, this, [this, check] {
        ShowLatLonSuffixes();
        check();
    });
    connect(spinLon_, &QSpinBox::valueChanged, this, [this, check] {
        ShowLatLonSuffixes();
        check();
    });
    connect(ckSkipLocation_, &QCheckBox::toggled, this, check);
    // Done as QSLocationComplete judges from the skip box and the name.
    page->complete = [this] { return QSLocationComplete(ckSkipLocation_->isChecked(), edLocation_->text()); };
    setPage(int(TQSPage::tLocation), page);
}

void TfrmQSWizard::ShowLatLonSuffixes()
{
    spinLat_->setSuffix(LatitudeSuffix(spinLat_->value()));
    spinLon_->setSuffix(LongitudeSuffix(spinLon_->value()));
}

// ---- tUpdates ----------------------------------------------------------------------------------

void TfrmQSWizard::buildUpdates()
{
    TQSPageWidget* page = newPage("tUpdates", QStringLiteral("Enter Update Preferences"));
    // Program updates start unchecked and propagation updates checked.
    ckProgramUpdate_ = newCheck(page, "ckProgramUpdate", QStringLiteral("Check for new Program Updates when I am On-Line"), false);
    ckPropUpdate_ = newCheck(page, "ckPropUpdate", QStringLiteral("Get Propagation Information Automatically when I am On-Line"), true);
    QLabel* eMailText = newText(page, "lblEMail", QStringLiteral("Use this e-mail address as my password for the Propagation FTP Server"));
    edEMail_ = new QLineEdit(page);
    edEMail_->setObjectName(QStringLiteral("edEMail"));
    ckSkipUpdate_ = newCheck(page, "ckSkipUpdate", QStringLiteral("Skip This Page"), false);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(ckProgramUpdate_);
    layout->addWidget(ckPropUpdate_);
    layout->addSpacing(12);
    layout->addWidget(eMailText);
    layout->addWidget(edEMail_);
    layout->addStretch();
    layout->addWidget(ckSkipUpdate_);

    // The program-update box is not connected, since the complete test does not read it.
    const auto check = [this] { checkPage(TQSPage::tUpdates); };
    connect(edEMail_, &QLineEdit::textChanged, this, check);
    connect(ckPropUpdate_, &QCheckBox::toggled, this, check);
    connect(ckSkipUpdate_, &QCheckBox::toggled, this, check);
    page->complete = [this] {
        return QSUpdatesComplete(ckSkipUpdate_->isChecked(), ckPropUpdate_->isChecked(), edEMail_->text());
    };
    page->validate = [this] { return leavePage(TQSPage::tUpdates); };
    setPage(int(TQSPage::tUpdates), page);
}

// ---- tReceiver ---------------------------------------------------------------------------------

void TfrmQSWizard::buildReceiver()
{
    TQSPageWidget* page = newPage("tReceiver", QStringLiteral("Set Up My First Receiver"));
    QLabel* nameText = newText(page, "lblReceiverName", QStringLiteral("1.  Enter a Unique Name for the Receiver, to up six characters long."));
    edReceiverName_ = new QLineEdit(page);
    edReceiverName_->setObjectName(QStringLiteral("edReceiverName"));
    edReceiverName_->setMaxLength(kReceiverNameLength);
    QLabel* serialText = newText(page, "lblSerial", QStringLiteral("2.  Select the Serial (COM) Port to use with the Receiver"));
    // This computer's ports and those kept in the settings; a device not listed (a USB adapter
    // not plugged in yet, a pseudo-terminal) can be typed.
    cboSerial_ = new QComboBox(page);
    cboSerial_->setObjectName(QStringLiteral("cboSerial"));
    // Editable with NoInsert: a typed device stays as edit text and reaches receiverChoice through
    // currentText without being added to the list.
    cboSerial_->setEditable(true);
    cboSerial_->setInsertPolicy(QComboBox::NoInsert);
    lblNoPorts_ = newWarning(page, "lblNoPorts", QStringLiteral("Please install COM ports on this computer before Set-up"));
    QLabel* driverText = newText(page, "lblDrivers", QStringLiteral("3.  Select the KIVO Driver to use with the Receiver"));
    cboDrivers_ = new QComboBox(page);
    cboDrivers_->setObjectName(QStringLiteral("cboDrivers"));
    lblReceiverProblem_ = newWarning(page, "lblReceiverProblem", QString());
    ckSkipReceiver_ = newCheck(page, "ckSkipReceiver", QStringLiteral("Skip This Page"), false);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(nameText);
    layout->addWidget(edReceiverName_);
    layout->addSpacing(8);
    layout->addWidget(serialText);
    layout->addWidget(cboSerial_);
    layout->addWidget(lblNoPorts_);
    layout->addSpacing(8);
    layout->addWidget(driverText);
    layout->addWidget(cboDrivers_);
    layout->addWidget(lblReceiverProblem_);
    layout->addStretch();
    layout->addWidget(ckSkipReceiver_);

    for (const rxsetup::TPortChoice& c : receiver_.portChoices())
        cboSerial_->addItem(c.text());
    // With no ports the warning shows and the skip box starts checked, so the page counts as
    // complete and can be passed.
    if (cboSerial_->count() == 0) {
        // Nothing to choose from: the page starts skipped.
        lblNoPorts_->show();
        ckSkipReceiver_->setChecked(true);
    }
    // The driver list is empty until the drivers are loaded.

    const auto check = [this] { checkPage(TQSPage::tReceiver); };
    connect(edReceiverName_, &QLineEdit::textChanged, this, check);
    connect(cboSerial_, &QComboBox::currentTextChanged, this, check);
    connect(cboDrivers_, &QComboBox::currentIndexChanged, this, check);
    connect(ckSkipReceiver_, &QCheckBox::toggled, this, check);
    // Complete when skipped, or when Problem finds nothing wrong with the current choice.
    page->complete = [this] { return ckSkipReceiver_->isChecked() || receiver_.Problem(receiverChoice()).isEmpty(); };
    // On entering, checks again, since a driver may have been preselected or loaded meanwhile, and
    // puts the focus on the name.
    page->initialize = [this] {
        checkPage(TQSPage::tReceiver);
        edReceiverName_->setFocus();
    };
    page->validate = [this] { return leavePage(TQSPage::tReceiver); };
    setPage(int(TQSPage::tReceiver), page);
}

void TfrmQSWizard::LoadDriverList()
{
    // Stopped in case it is called before the timer fires.
    loadTimer_->stop();
    driversLoaded_ = true;
    receiver_.LoadDriverList();
    // The blocker keeps clear and addItems from running checkPage for every item; one check
    // follows below when the receiver page is showing.
    const QSignalBlocker quiet(cboDrivers_);
    cboDrivers_->clear();
    cboDrivers_->addItems(receiver_.driverDescriptions());
    // Chosen when the updates page is left, or by the user.
    cboDrivers_->setCurrentIndex(-1);
    if (currentPage() == TQSPage::tReceiver)
        checkPage(TQSPage::tReceiver);
}

TQSReceiverChoice TfrmQSWizard::receiverChoice() const
{
    // The typed port text is included as it stands.
    return TQSReceiverChoice{edReceiverName_->text(), cboSerial_->currentText(), cboDrivers_->currentText()};
}

void TfrmQSWizard::SaveFirstReceiver()
{
    // May throw; the catch in leavePage keeps the page open.
    const radio::TReceiverEntry entry = receiver_.SaveFirstReceiver(receiverChoice());
    LogText(QStringLiteral("Quick Start - Radio 1 is %1 on port %2").arg(entry.Name).arg(entry.Port));
    // A typed device now has its number: the list shows it.
    const QString chosen = cboSerial_->currentText();
    const QSignalBlocker quiet(cboSerial_);
    cboSerial_->clear();
    // Example: a typed device saved as port 7 makes the rebuilt choice numbered 7 current; when no
    // choice has that number, the typed text is put back.
    for (const rxsetup::TPortChoice& c : receiver_.portChoices()) {
        cboSerial_->addItem(c.text());
        if (c.number == entry.Port)
            cboSerial_->setCurrentIndex(cboSerial_->count() - 1);
    }
    if (cboSerial_->currentIndex() < 0)
        cboSerial_->setEditText(chosen);
}

// ---- tMixer ------------------------------------------------------------------------------------

void TfrmQSWizard::buildMixer()
{
    TQSPageWidget* page = newPage("tMixer", QStringLiteral("Set Up The Audio Devices"));
    QLabel* inText = newText(page, "lblWaveIn", QStringLiteral("1.  Select the Audio Input Device you wish to use with your Receiver."));
    cbWaveIn_ = new QComboBox(page);
    cbWaveIn_->setObjectName(QStringLiteral("cbWaveIn"));
    QLabel* sourceText = newText(page, "lblAudioSources",
                                 QStringLiteral("2.  Select the Audio Input Line which you will connect to your Receiver line audio output jack."));
    cboAudioSources_ = new QComboBox(page);
    cboAudioSources_->setObjectName(QStringLiteral("cboAudioSources"));
    QLabel* outText = newText(page, "lblWaveOut", QStringLiteral("3. Select the Audio Output Device."));
    cbWaveOut_ = new QComboBox(page);
    cbWaveOut_->setObjectName(QStringLiteral("cbWaveOut"));
    lblAudioWarn_ = newWarning(page, "lblAudioWarn",
                               QStringLiteral("We cannot find at least one mixer, and at least one input line.  Check \"Skip This "
                                              "Page\" and contact us or check our FAQ."));
    ckSkipMixer_ = newCheck(page, "ckSkipMixer", QStringLiteral("Skip This Page"), false);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(inText);
    layout->addWidget(cbWaveIn_);
    layout->addSpacing(8);
    layout->addWidget(sourceText);
    layout->addWidget(cboAudioSources_);
    layout->addSpacing(8);
    layout->addWidget(outText);
    layout->addWidget(cbWaveOut_);
    layout->addWidget(lblAudioWarn_);
    layout->addStretch();
    layout->addWidget(ckSkipMixer_);

    const auto check = [this] { checkPage(TQSPage::tMixer); };
    // A new input device rebuilds the source list under RunGuarded, then checks the page.
    connect(cbWaveIn_, &QComboBox::currentIndexChanged, this, [this, check] {
        RunGuarded(QStringLiteral("cbWaveIn"), TErrorReport::Log, [this] { BuildSourceList(); });
        check();
    });
    connect(cboAudioSources_, &QComboBox::currentIndexChanged, this, check);
    connect(ckSkipMixer_, &QCheckBox::toggled, this, check);
    page->complete = [this] {
        return QSMixerComplete(ckSkipMixer_->isChecked(), cbWaveIn_->currentText(), cboAudioSources_->currentText());
    };
    // On entering, checks again so the warning matches the boxes filled as the receiver page was
    // left.
    page->initialize = [this] { checkPage(TQSPage::tMixer); };
    page->validate = [this] { return leavePage(TQSPage::tMixer); };
    setPage(int(TQSPage::tMixer), page);
}

void TfrmQSWizard::BuildDeviceLists()
{
    // true fills the capture devices, false the output devices.
    FillWaveDeviceBox(cbWaveIn_, true);
    FillWaveDeviceBox(cbWaveOut_, false);
}

void TfrmQSWizard::BuildSourceList()
{
    FillAudioSourceBox(cboAudioSources_, cbWaveIn_, cbWaveOut_);
}

void TfrmQSWizard::SaveAudio()
{
    // A box with no selection writes nothing; the item data holds the device number.
    if (cbWaveIn_->currentIndex() >= 0)
        SetWaveInID(cbWaveIn_->currentData().toInt());
    if (cbWaveOut_->currentIndex() >= 0)
        SetWaveOutID(cbWaveOut_->currentData().toInt());
    // AudioSourceNumber gives 0 for an empty or unknown text, and then no source is written.
    if (const int source = AudioSourceNumber(cboAudioSources_->currentText()); source != 0)
        SetAudioSource(source);
}

// ---- tClosing ----------------------------------------------------------------------------------

void TfrmQSWizard::buildClosing()
{
    TQSPageWidget* page = newPage("tClosing", QStringLiteral("Wizard Complete!"));
    QLabel* text = newText(page, "lblClosing",
                           QStringLiteral("KIVO 4 is set up. Radio 1 in the View menu opens the receiver you set up here, and "
                                          "View - Receiver Set-up and View - Properties change what you chose.\n\n"
                                          "We recommend keeping the activity log on while you get to know KIVO: it records "
                                          "what the program does and what went wrong, and Help - Log Program Activities "
                                          "shows it. Should you need help, it lets us see what happened."));
    // Offered when the manual is there to open.
    ckHelp_ = newCheck(page, "ckHelp", QStringLiteral("Open Help File Next"), false);
    // Shown only when help is available; a hidden box stays unchecked, so OpenHelpNext is then
    // false.
    ckHelp_->setVisible(kivo::help::HelpAvailable());
    // The activity log starts enabled.
    ckLog_ = newCheck(page, "ckLog", QStringLiteral("Enable Activity Log"), true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(text);
    layout->addStretch();
    layout->addWidget(ckHelp_);
    layout->addWidget(ckLog_);
    setPage(int(TQSPage::tClosing), page);
}

// ---- Values for the caller ---------------------------------------------------------------------

int TfrmQSWizard::Latitude() const
{
    return spinLat_->value();
}

void TfrmQSWizard::SetLatitude(int latitude)
{
    spinLat_->setValue(latitude);
}

int TfrmQSWizard::Longitude() const
{
    return spinLon_->value();
}

void TfrmQSWizard::SetLongitude(int longitude)
{
    spinLon_->setValue(longitude);
}

QString TfrmQSWizard::LocationName() const
{
    return edLocation_->text();
}

void TfrmQSWizard::SetLocationName(const QString& name)
{
    edLocation_->setText(name);
}

QString TfrmQSWizard::EMailAddress() const
{
    return edEMail_->text();
}

void TfrmQSWizard::SetEMailAddress(const QString& address)
{
    edEMail_->setText(address);
}

bool TfrmQSWizard::PropagationAutoUpdate() const
{
    return ckPropUpdate_->isChecked();
}

bool TfrmQSWizard::ProgramAutoUpdate() const
{
    return ckProgramUpdate_->isChecked();
}

bool TfrmQSWizard::ActivityLogEnabled() const
{
    return ckLog_->isChecked();
}

bool TfrmQSWizard::OpenHelpNext() const
{
    return ckHelp_->isChecked();
}

TQuickStartValues TfrmQSWizard::values() const
{
    // Read from the controls whether or not their pages were skipped.
    TQuickStartValues v;
    v.Latitude = Latitude();
    v.Longitude = Longitude();
    v.LocationName = LocationName();
    v.EMailAddress = EMailAddress();
    v.PropagationAutoUpdate = PropagationAutoUpdate();
    v.ProgramAutoUpdate = ProgramAutoUpdate();
    v.ActivityLogEnabled = ActivityLogEnabled();
    v.OpenHelpNext = OpenHelpNext();
    return v;
}

void TfrmQSWizard::setValues(const TQuickStartValues& values)
{
    // Only the four text and number fields are preset; the check boxes keep their built-in
    // defaults.
    SetLatitude(values.Latitude);
    SetLongitude(values.Longitude);
    SetLocationName(values.LocationName);
    SetEMailAddress(values.EMailAddress);
}

// ---- The first run -----------------------------------------------------------------------------

TQuickStartValues RunQuickStartWizard(const TQuickStartValues& preset)
{
    TfrmQSWizard wizard;
    wizard.setValues(preset);
    // Centred on the primary screen's available area; without a screen it keeps its default place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wizard.move(screen->availableGeometry().center() - wizard.rect().center());
    // The result of exec is not used: finishing, skipping and closing all return the controls'
    // current values.
    wizard.exec();
    return wizard.values();
}

void InstallQuickStart()
{
    // Registers RunQuickStartWizard as the function that runs the quick start.
    SetQuickStartWizard(&RunQuickStartWizard);
}

} // namespace kivo::shell

#include "moc_k4_qswiz.cpp"
