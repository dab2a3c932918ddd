/*
 * Builds the modal properties dialog of nine tabbed pages, fills it from the main window's
 * configuration record and the stored settings, and writes them back. ConfigHostOf turns the main
 * window into a TConfigHost of callbacks, snapshots and a places table pointer, which the dialog
 * keeps as host_ and reaches the main window through. The constructor builds every page first,
 * then FormShow reads all values into the controls and clears homeChanged_ and propChanged_ at its
 * end, and only after that is loading_ cleared, so the filling does not count as the user's edits.
 * Some controls take effect at once (colours kept in the record, companion values, audio devices,
 * the log switch), while done() writes the home and propagation inputs only on OK and only when
 * edited, and the remaining settings on any close. InstallPropertiesCommand adds the menu action
 * that runs the dialog, then reloads the assigned radios and tells the propagation view when flux
 * or K index changed.
 */
#include "shell/dialogs/k4_config.h"

#include "platform/help/help_commands.h"

#include "shell/common/k4_errlog.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"
#include "shell/dialogs/k4_config_places.h"
#include "shell/host/main_host.h"
#include "shell/propagation/k4_main_propagation.h"
#include "shell/config/k4_places.h"
#include "shell/bases/k4_prop_report.h"
#include "shell/bases/k4_radio_command_state.h"
#include "shell/propagation/k4_space_weather.h"
#include "core/shipped_plugins.h"
#include "shell/rxsetup/k4_rx_setup.h"
#include "platform/wave/wave_devices.h"

#include <QMainWindow>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace kivo::shell {

namespace {

// Tab captions in the order the constructor builds the pages; the index is the page number that
// WriteOnClose stores in ConfigPage and FormShow restores, so this order and the built[] array in
// the constructor must stay matched.
const char* const kPageCaptions[] = {"Setup", "Propagation", "Locations", "Colors", "Updates",
                                     "Network", "Beta", "Preferences", "Audio"};
// The item index is the NoiseClass kept in the record; FormShow clamps a stored class to 0..3 so
// it always names one of these four.
const char* const kNoiseItems[] = {"Urban", "Residential", "Rural", "Quiet"};
// The item index is DistanceUnit; FormShow clamps the stored unit to 0..2 and WriteOnClose stores
// index 0 when nothing is selected.
const char* const kDistanceItems[] = {"Miles", "Kilometers", "Nautical Miles"};
// The item index is the status-bar colour stored by SetStatusBarColor; FormShow clamps the stored
// value to this list's count.
const char* const kStatusBarItems[] = {"None", "Yellow on Black", "Bold Yellow on Black", "Yellow on Blue",
                                       "Bold Yellow on Blue", "Lime on Black", "Bold Lime on Black"};
// The three update modes; the index is both the radio button's id in updateGroup and the mode
// stored in the record.
const char* const kUpdateModes[] = {"Manual", "Automatic When On Line Only", "Automatic"};

// The home place a computer without one shows.
const char* const kFormHomeName = "Calgary";
// Shown in the home inputs when GetHome reports no stored home; whole degrees inside the ranges of
// the latitude and longitude spin boxes.
constexpr int kFormHomeLat = 51;
constexpr int kFormHomeLon = -114;
// The line edit refuses longer names, and WriteOnOk cuts the name to this length again before
// storing it.
constexpr int kHomeNameLength = 32;

const char* const kBetaText =
    "Production mode runs the released program and offers only released updates. "
    "BETA mode offers test versions as well: they bring new features sooner, and with them "
    "the faults that have not been found yet. Switch it off again to return to the released "
    "versions at the next program update.";

// Names a widget from a Latin-1 literal and hands it back, so creating and naming fit in one
// expression; the object names let code find widgets and actions with findChild.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A named spin box with its range and an optional suffix shown after the value, for example " dB"
// turns 3 into "3 dB".
QSpinBox* spin(const char* name, int min, int max, const QString& suffix = QString())
{
    auto* s = named(new QSpinBox, name);
    s->setRange(min, max);
    s->setSuffix(suffix);
    return s;
}

// The group of three update choices and "Ask Permission"; the buttons' ids are the modes.
QGroupBox* updateGroup(const QString& title, const char* prefix, QButtonGroup*& choices, QCheckBox*& ask,
                       QWidget* owner)
{
    auto* box = new QGroupBox(title);
    auto* v = new QVBoxLayout(box);
    // The button group is a QObject, not a widget, so it is owned by `owner` rather than the group
    // box; the caller receives it and the check box through the reference parameters.
    choices = new QButtonGroup(owner);
    for (int mode = 0; mode < 3; ++mode) {
        auto* b = new QRadioButton(QString::fromLatin1(kUpdateModes[mode]));
        // Buttons are named by prefix and mode, for example rbProgramUpdate0 to rbProgramUpdate2,
        // with "Ask" appended for the check box.
        b->setObjectName(QString::fromLatin1(prefix) + QString::number(mode));
        choices->addButton(b, mode);
        v->addWidget(b);
    }
    ask = new QCheckBox(QStringLiteral("Ask Permission"));
    ask->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("Ask"));
    v->addWidget(ask);
    return box;
}

// Checks the button of a stored mode; a mode outside 0..2 checks mode 0 (Manual), so a damaged
// setting still leaves one choice checked.
void checkMode(QButtonGroup* group, int mode)
{
    if (QAbstractButton* b = group->button(mode >= 0 && mode <= 2 ? mode : 0))
        b->setChecked(true);
}

} // namespace

// ================================================================ the host

TConfigHost ConfigHostOf(kivo::shell::TMainHost& main)
{
    // The callbacks capture the main window by reference, so the host and any dialog made from it
    // must not outlive `main`; the command below runs the dialog modally inside main's own action.
    TConfigHost host;
    host.userFolder = main.userFolder();
    host.config = [&main] { return main.config(); };
    host.setConfig = [&main](const TMainConfigRec& rec) { main.setConfig(rec); };
    host.places = &main.places();
    // A snapshot taken when the host is made: opening or closing the audio window later does not
    // change what FormShow locks.
    host.audioWindowOpen = main.toolWindow(kivo::shell::TToolWindows::slotAudio) != nullptr;
    // Slot 1 maps to the radio 1 tool window and slot 2 to radio 2; only a slot whose window is
    // open gets its radio's name, which FormShow tests for a direct DCOM radio.
    for (int slot = 1; slot <= 2; ++slot)
        if (main.toolWindow(slot == 1 ? kivo::shell::TToolWindows::slotRadio1 : kivo::shell::TToolWindows::slotRadio2))
            host.openRadioNames[slot - 1] = main.radio(slot).entry.Name;
    // Shows or hides the two activity-log actions together, following the log check box on the
    // Beta page.
    host.showLogCommands = [&main](bool show) {
        main.acErrorLog()->setVisible(show);
        main.acErrorLogSend()->setVisible(show);
    };
    host.setDisableOnTune = [&main](bool disable) { main.setDisableOnTune(disable); };
    return host;
}

// ================================================================ creation

TfrmConfig::TfrmConfig(TConfigHost host, QWidget* parent, audio::TFormatPicker pick)
    : QDialog(parent)
    , host_(std::move(host))
    , pick_(std::move(pick))
{
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("Kivo 4 Properties"));
    setModal(true);
    // Folder choosing goes through pickFolder_, which btnSaveRecClick calls; by default it is the
    // platform directory dialog offering folders only, and an empty result means no folder was
    // chosen.
    pickFolder_ = [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
    };

    pages_ = named(new QTabWidget, "PageControl1");
    pages_->setUsesScrollButtons(false);
    // Each build function creates its controls as members, so all nine pages must exist before
    // FormShow reads values into them.
    QWidget* built[] = {buildSetup(), buildPropagation(), buildLocations(), buildColors(), buildUpdates(),
                        buildNetwork(), buildBeta(), buildPreferences(), buildAudio()};
    // Nine matches both the caption array and built[]; adding a page means extending both.
    for (int i = 0; i < 9; ++i)
        pages_->addTab(built[i], QString::fromLatin1(kPageCaptions[i]));

    // OK and Cancel go to accept and reject, which end in done(), where the settings are written;
    // Help opens the help for this dialog.
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    buttons_->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons_->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons_->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("btnHelp"));
    connect(buttons_, &QDialogButtonBox::helpRequested, this, [this] { kivo::help::ShowHelpFor(this); });
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QVBoxLayout(this);
    top->addWidget(pages_, 1);
    top->addWidget(buttons_);
    resize(620, 440);

    // FormShow runs before loading_ is cleared on the next line, so the change signals that
    // filling the controls fires are not taken as edits by the guarded handlers.
    FormShow();
    loading_ = false;
}

TfrmConfig::~TfrmConfig() = default;

QWidget* TfrmConfig::buildSetup()
{
    auto* page = named(new QWidget, "tsSetup");
    edLocationName_ = named(new QLineEdit, "edLocationName");
    edLocationName_->setMaxLength(kHomeNameLength);
    // Whole degrees, latitude -90..90 and longitude -180..180, the same ranges the places table
    // accepts.
    spinLatitude_ = spin("spinLatitude", -90, 90);
    spinLongitude_ = spin("spinLongitude", -180, 180);
    auto* home = new QGroupBox(QStringLiteral("Your Location"));
    auto* form = new QFormLayout(home);
    form->addRow(QStringLiteral("Name of Your Location"), edLocationName_);
    form->addRow(QStringLiteral("Your Latitude"), spinLatitude_);
    form->addRow(QStringLiteral("Your Longitude"), spinLongitude_);

    auto* rx = new QGroupBox(QStringLiteral("Configure Receivers and Connections"));
    auto* rxLayout = new QGridLayout(rx);
    btnConfigRx_ = named(new QPushButton(QStringLiteral("Configure")), "btnConfigRx");
    lblShowR1_ = named(new QLabel, "lblShowR1");
    lblShowR2_ = named(new QLabel, "lblShowR2");
    rxLayout->addWidget(btnConfigRx_, 0, 0, 2, 1, Qt::AlignTop);
    rxLayout->addWidget(lblShowR1_, 0, 1);
    rxLayout->addWidget(lblShowR2_, 1, 1);
    rxLayout->setColumnStretch(1, 1);

    auto* v = new QVBoxLayout(page);
    v->addWidget(home);
    v->addWidget(rx);
    v->addStretch(1);

    // Any of the three home inputs refreshes the degree suffixes and, unless the form is being
    // filled, marks the home edited; WriteOnOk stores the home only when marked.
    const auto homeEdited = [this] {
        ShowLatLonSuffixes();
        if (!loading_)
            homeChanged_ = true;
    };
    connect(edLocationName_, &QLineEdit::textChanged, this, homeEdited);
    connect(spinLatitude_, &QSpinBox::valueChanged, this, homeEdited);
    connect(spinLongitude_, &QSpinBox::valueChanged, this, homeEdited);
    connect(btnConfigRx_, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("btnConfigRx"), TErrorReport::Show, [this] { btnConfigRxClick(); });
    });
    return page;
}

QWidget* TfrmConfig::buildPropagation()
{
    auto* page = named(new QWidget, "tsPropagation");
    // Flux 0..500 and K index 0..9; both are locked by FormShow and ckUseKivonetClick while
    // companion values are in use.
    spinConfigFlux_ = spin("spinConfigFlux", 0, 500);
    spinConfigK_ = spin("spinConfigK", 0, 9);
    spinConfigGain_ = spin("spinConfigGain", -10, 10, QStringLiteral(" dB"));
    cbConfigNoise_ = named(new QComboBox, "cbConfigNoise");
    for (const char* item : kNoiseItems)
        cbConfigNoise_->addItem(QString::fromLatin1(item));
    spinConfigTxGain_ = spin("spinConfigTxGain", -10, 20, QStringLiteral(" dB"));
    // Each arrow step changes the power by 100 watts, up to 1000000.
    spinConfigPower_ = spin("spinConfigPower", 0, 1000000, QStringLiteral(" watts"));
    spinConfigPower_->setSingleStep(100);
    ckUseKivonet_ = named(new QCheckBox(QStringLiteral("Automatic Flux and K Index Update from KIVONet")), "ckUseKivonet");
    ckUseAverageFlux_ = named(new QCheckBox(QStringLiteral("Use Average Solar Flux")), "ckUseAverageFlux");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Solar Flux"), spinConfigFlux_);
    form->addRow(QStringLiteral("K Index"), spinConfigK_);
    form->addRow(QStringLiteral("Receiver Antenna Gain"), spinConfigGain_);
    form->addRow(QStringLiteral("Location Noise Type"), cbConfigNoise_);
    form->addRow(QStringLiteral("Default Transmit Gain"), spinConfigTxGain_);
    form->addRow(QStringLiteral("Default Transmit Power"), spinConfigPower_);
    auto* v = new QVBoxLayout(page);
    v->addLayout(form);
    v->addWidget(ckUseKivonet_);
    v->addWidget(ckUseAverageFlux_);
    v->addStretch(1);

    // Marks the propagation inputs edited unless filling; WriteOnOk then writes all of them
    // together, not just the one changed.
    const auto propEdited = [this] {
        if (!loading_)
            propChanged_ = true;
    };
    for (QSpinBox* s : {spinConfigFlux_, spinConfigK_, spinConfigGain_, spinConfigTxGain_, spinConfigPower_})
        connect(s, &QSpinBox::valueChanged, this, propEdited);
    connect(cbConfigNoise_, &QComboBox::currentIndexChanged, this, propEdited);
    // Unlike the spin boxes, the two check boxes take effect at once: their handlers change
    // config_ and send it to the main window through putConfig.
    connect(ckUseKivonet_, &QCheckBox::clicked, this, [this] {
        RunGuarded(QStringLiteral("ckUseKivonet"), TErrorReport::Show, [this] { ckUseKivonetClick(); });
    });
    // The average-flux choice goes into the record and to the main window immediately, not on OK.
    connect(ckUseAverageFlux_, &QCheckBox::clicked, this, [this](bool on) {
        config_.UseAverageFlux = on;
        putConfig();
    });
    return page;
}

QWidget* TfrmConfig::buildLocations()
{
    auto* page = named(new QWidget, "tsLocations");
    auto* v = new QVBoxLayout(page);
    // Without a places table the page shows only a note and no grid is made; FormShow tests
    // gridLocations_ before sizing its columns.
    if (!host_.places) {
        v->addWidget(new QLabel(QStringLiteral("No places table is open.")));
        return page;
    }
    // The grid shows the table through a sort proxy: the model works in table rows and the view in
    // proxy rows, so every row taken from the view is mapped through placesSort_ before it reaches
    // the model.
    placesModel_ = new TConfigPlacesModel(*host_.places, this);
    placesSort_ = new QSortFilterProxyModel(this);
    placesSort_->setSourceModel(placesModel_);
    // Sorting compares the EditRole data without letter case, like the table's own order by
    // Location.
    placesSort_->setSortCaseSensitivity(Qt::CaseInsensitive);
    placesSort_->setSortRole(Qt::EditRole);
    gridLocations_ = named(new QTableView, "gridLocations");
    gridLocations_->setModel(placesSort_);
    gridLocations_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridLocations_->setSelectionMode(QAbstractItemView::SingleSelection);
    gridLocations_->verticalHeader()->setDefaultSectionSize(gridLocations_->fontMetrics().height() + 6);
    gridLocations_->verticalHeader()->hide();
    gridLocations_->horizontalHeader()->setSectionsClickable(true);
    gridLocations_->horizontalHeader()->setStretchLastSection(true);
    connect(gridLocations_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmConfig::gridTitleClick);

    // The navigator: first, prior, next, last, insert, delete.
    auto* nav = named(new QToolBar, "navLocations");
    // Moves the current cell to a proxy row clamped into 0..rows-1, keeping the current column or
    // column 0 when there is none; with no rows it does nothing. For example Prior on row 0 asks
    // for -1 and stays on row 0.
    const auto moveTo = [this](int row) {
        const int rows = placesSort_->rowCount();
        if (rows == 0)
            return;
        row = std::clamp(row, 0, rows - 1);
        gridLocations_->setCurrentIndex(placesSort_->index(row, gridLocations_->currentIndex().isValid()
                                                                    ? gridLocations_->currentIndex().column()
                                                                    : 0));
    };
    // The current proxy row, or -1 when none, so Next with no current row asks for row 0, the
    // first.
    const auto current = [this] { return gridLocations_->currentIndex().isValid() ? gridLocations_->currentIndex().row() : -1; };
    nav->addAction(QStringLiteral("|<"), this, [moveTo] { moveTo(0); })->setToolTip(QStringLiteral("First"));
    nav->addAction(QStringLiteral("<"), this, [moveTo, current] { moveTo(current() - 1); })->setToolTip(QStringLiteral("Prior"));
    nav->addAction(QStringLiteral(">"), this, [moveTo, current] { moveTo(current() + 1); })->setToolTip(QStringLiteral("Next"));
    nav->addAction(QStringLiteral(">|"), this, [this, moveTo] { moveTo(placesSort_->rowCount() - 1); })->setToolTip(QStringLiteral("Last"));
    // AppendPlace returns a model row; it is mapped into the proxy so the new row is selected and
    // opened for editing wherever the sort put it.
    QAction* insert = nav->addAction(QStringLiteral("+"), this, [this] {
        const int row = placesModel_->AppendPlace();
        const QModelIndex at = placesSort_->mapFromSource(placesModel_->index(row, 0));
        gridLocations_->setCurrentIndex(at);
        gridLocations_->edit(at);
    });
    insert->setObjectName(QStringLiteral("actInsertLocation"));
    insert->setToolTip(QStringLiteral("Insert"));
    // The current proxy index is mapped back to its model row; with no current row the mapped
    // index is invalid and nothing is removed.
    QAction* remove = nav->addAction(QStringLiteral("-"), this, [this] {
        const QModelIndex at = placesSort_->mapToSource(gridLocations_->currentIndex());
        if (at.isValid())
            placesModel_->RemoveRow(at.row());
    });
    remove->setObjectName(QStringLiteral("actDeleteLocation"));
    remove->setToolTip(QStringLiteral("Delete"));
    v->addWidget(nav);
    v->addWidget(gridLocations_, 1);
    return page;
}

QWidget* TfrmConfig::buildColors()
{
    auto* page = named(new QWidget, "tsColors");
    auto* box = named(new QGroupBox(QStringLiteral("Displays")), "rgDisplays");
    auto* grid = new QGridLayout(box);
    // Display buttons have ids 0..kColorDisplayCount-1, the TColorDisplay values, laid out in
    // columns of five: display 7 goes to row 2, column 1.
    rgDisplays_ = new QButtonGroup(this);
    for (int i = 0; i < kColorDisplayCount; ++i) {
        auto* b = new QRadioButton(ColorDisplayCaption(TColorDisplay(i)));
        b->setObjectName(QStringLiteral("rbDisplay%1").arg(i));
        rgDisplays_->addButton(b, i);
        grid->addWidget(b, i % 5, i / 5);
    }
    edColors_ = named(new QLineEdit, "edColors");
    lblColorSample_ = named(new QLabel, "lblColorSample");
    lblColorSample_->setMinimumSize(48, 22);
    lblColorSample_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Background filling is on so the Window colour that rgDisplaysClick and edColorsChange put in
    // the palette shows as the sample.
    lblColorSample_->setAutoFillBackground(true);
    auto* pickColor = named(new QPushButton(QStringLiteral("...")), "btnPickColor");
    pickColor->setToolTip(QStringLiteral("Choose the colour"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Color")));
    row->addWidget(edColors_, 1);
    row->addWidget(lblColorSample_);
    row->addWidget(pickColor);

    auto* v = new QVBoxLayout(page);
    v->addWidget(box);
    v->addLayout(row);
    v->addStretch(1);
    // textEdited fires only on typing, not on setText, so the text rgDisplaysClick puts in the
    // edit does not come back as a colour change.
    connect(rgDisplays_, &QButtonGroup::idClicked, this, [this] { rgDisplaysClick(); });
    connect(edColors_, &QLineEdit::textEdited, this, [this] { edColorsChange(); });
    connect(pickColor, &QPushButton::clicked, this, [this] { btnColorPickClick(); });
    return page;
}

QWidget* TfrmConfig::buildUpdates()
{
    auto* page = named(new QWidget, "tsUpdates");
    auto* program = updateGroup(QStringLiteral("Program Network Update "), "rbProgramUpdate", rgProgramUpdate_,
                                ckProgramUpdateAsk_, this);
    lblLastProgramUpdate_ = named(new QLabel, "lblLastProgramUpdate");
    btnProgramUpdateDetails_ = named(new QPushButton(QStringLiteral("Details")), "btnProgramUpdateDetails");
    auto* programRow = new QHBoxLayout;
    programRow->addWidget(lblLastProgramUpdate_, 1);
    programRow->addWidget(btnProgramUpdateDetails_);
    // updateGroup gives the box a QVBoxLayout, so the cast holds; the last-update label and
    // Details go below the choices and "Ask Permission".
    static_cast<QVBoxLayout*>(program->layout())->addLayout(programRow);
    auto* propagation = updateGroup(QStringLiteral("Propagation Update "), "rbPropagationUpdate", rgPropagationUpdate_,
                                    ckPropagationUpdateAsk_, this);
    lblLastPropagationUpdate_ = named(new QLabel, "lblLastPropagationUpdate");
    propagation->layout()->addWidget(lblLastPropagationUpdate_);
    auto* h = new QHBoxLayout(page);
    h->addWidget(program, 1, Qt::AlignTop);
    h->addWidget(propagation, 1, Qt::AlignTop);
    connect(btnProgramUpdateDetails_, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("btnProgramUpdateDetails"), TErrorReport::Show, [this] { btnProgramUpdateDetailsClick(); });
    });
    return page;
}

QWidget* TfrmConfig::buildNetwork()
{
    auto* page = named(new QWidget, "tsNetwork");
    edEMailAddress_ = named(new QLineEdit, "edEMailAddress");
    ckUseCallbacks_ = named(new QCheckBox(QStringLiteral("Use Callbacks with DCOM Remote Radio Server")), "ckUseCallbacks");
    lblPreferredCodec_ = named(new QLabel, "lblPreferredCodec");
    lblPreferredCodec_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    btnPreferredCodec_ = named(new QPushButton(QStringLiteral("...")), "btnPreferredCodec");
    btnPreferredCodec_->setToolTip(QStringLiteral("Choose the codec the radio server sends"));
    auto* codecRow = new QHBoxLayout;
    codecRow->addWidget(lblPreferredCodec_, 1);
    codecRow->addWidget(btnPreferredCodec_);
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("SEC FTP Propagation Server Password (E-Mail Address)")));
    v->addWidget(edEMailAddress_);
    v->addSpacing(12);
    v->addWidget(ckUseCallbacks_);
    v->addSpacing(12);
    v->addWidget(new QLabel(QStringLiteral("Preferred CODEC for DCOM")));
    v->addLayout(codecRow);
    v->addStretch(1);
    connect(btnPreferredCodec_, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("btnPreferredCodec"), TErrorReport::Show, [this] { btnPreferredCodecClick(); });
    });
    return page;
}

QWidget* TfrmConfig::buildBeta()
{
    auto* page = named(new QWidget, "tsBeta");
    btnResetRx_ = named(new QPushButton(QStringLiteral("Reset")), "btnResetRx");
    ckErrorLog_ = named(new QCheckBox(QStringLiteral("Activity Log Enabled (Control from Help Menu) ")), "ckErrorLog");
    ckEnableBeta_ = named(new QCheckBox(QStringLiteral("Check to Enable BETA Mode and BETA Updates")), "ckEnableBeta");
    auto* memo = named(new QPlainTextEdit(QString::fromLatin1(kBetaText)), "memBeta");
    memo->setReadOnly(true);
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(btnResetRx_);
    resetRow->addWidget(new QLabel(QStringLiteral("Reset All Receiver Configuration Files")), 1);
    auto* v = new QVBoxLayout(page);
    v->addLayout(resetRow);
    v->addWidget(ckErrorLog_);
    v->addWidget(ckEnableBeta_);
    v->addWidget(memo, 1);
    connect(btnResetRx_, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("btnResetRx"), TErrorReport::Show, [this] { btnResetRxClick(); });
    });
    connect(ckErrorLog_, &QCheckBox::clicked, this, [this] {
        RunGuarded(QStringLiteral("ckErrorLog"), TErrorReport::Show, [this] { ckErrorLogClick(); });
    });
    return page;
}

QWidget* TfrmConfig::buildPreferences()
{
    auto* page = named(new QWidget, "tsPreferences");
    cbDistanceIn_ = named(new QComboBox, "cbDistanceIn");
    for (const char* item : kDistanceItems)
        cbDistanceIn_->addItem(QString::fromLatin1(item));
    ckColorfulBar_ = named(new QComboBox, "ckColorfulBar");
    for (const char* item : kStatusBarItems)
        ckColorfulBar_->addItem(QString::fromLatin1(item));
    ckUseAlternateSerial_ = named(new QCheckBox(QStringLiteral("Use Alternate Serial Communications Device")), "ckUseAlternateSerial");
    ckSupportSVue_ = named(new QCheckBox(QStringLiteral("Support SpectraVue")), "ckSupportSVue");
    cboSVue_ = named(new QComboBox, "cboSVue");
    cboSVue_->setEditable(true);
    cboSVue_->setMinimumWidth(180);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Show Distance in"), cbDistanceIn_);
    form->addRow(QStringLiteral("Colorful Status Bar"), ckColorfulBar_);
    auto* svue = new QHBoxLayout;
    svue->addWidget(ckSupportSVue_);
    svue->addWidget(cboSVue_);
    svue->addStretch(1);
    auto* v = new QVBoxLayout(page);
    v->addLayout(form);
    v->addWidget(ckUseAlternateSerial_);
    v->addLayout(svue);
    v->addStretch(1);
    // Shows the port box only while SpectraVue support is checked; toggled fires only on a change,
    // so FormShow also sets the box's visibility once itself.
    connect(ckSupportSVue_, &QCheckBox::toggled, cboSVue_, &QWidget::setVisible);
    return page;
}

QWidget* TfrmConfig::buildAudio()
{
    auto* page = named(new QWidget, "tsAudio");
    lblAudioWarning_ = named(new QLabel(QStringLiteral("Please Close the Audio Window BEFORE Using this Tab.")), "lblAudioWarning");
    lblAudioWarning_->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    audioControls_ = named(new QWidget, "pnlAudio");
    lblAudioFolder_ = named(new QLabel, "lblAudioFolder");
    lblAudioFolder_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    btnSaveRec_ = named(new QPushButton(QStringLiteral("...")), "btnSaveRec");
    lblRecordFormat_ = named(new QLabel, "lblRecordFormat");
    lblRecordFormat_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    btnRecordFormat_ = named(new QPushButton(QStringLiteral("...")), "btnRecordFormat");
    ckDisableOnTune_ = named(new QCheckBox(QStringLiteral("Switch Audio to Input while tuning Radio 1 (no latency)")), "ckDisableOnTune");
    cbWaveIn_ = named(new QComboBox, "cbWaveIn");
    cbWaveOut_ = named(new QComboBox, "cbWaveOut");
    cbAudioSources_ = named(new QComboBox, "cbAudioSources");
    cbAudioSources_->setEnabled(false); // until a source list is built
    // Between 2 and 20 buffers; FormShow starts from 2 when no value is stored.
    spinBuffers_ = spin("spinBuffers", 2, 20);

    auto* grid = new QGridLayout(audioControls_);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Save Recordings in")), row, 0);
    grid->addWidget(lblAudioFolder_, row, 1);
    grid->addWidget(btnSaveRec_, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Recording Format")), row, 0);
    grid->addWidget(lblRecordFormat_, row, 1);
    grid->addWidget(btnRecordFormat_, row++, 2);
    grid->addWidget(ckDisableOnTune_, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Select Input Device")), row, 0);
    grid->addWidget(cbWaveIn_, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Select Output Device")), row, 0);
    grid->addWidget(cbWaveOut_, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Select Audio Source Line")), row, 0);
    grid->addWidget(cbAudioSources_, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Audio Buffers for remote receiver")), row, 0);
    grid->addWidget(spinBuffers_, row++, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    auto* v = new QVBoxLayout(page);
    v->addWidget(lblAudioWarning_);
    v->addWidget(audioControls_);
    v->addStretch(1);

    // Wraps a member handler so it runs only when the form is not being filled, and then under
    // RunGuarded with the control's name.
    const auto guarded = [this](const char* where, void (TfrmConfig::*handler)()) {
        return [this, where, handler] {
            if (!loading_)
                RunGuarded(QString::fromLatin1(where), TErrorReport::Show, [this, handler] { (this->*handler)(); });
        };
    };
    connect(btnSaveRec_, &QPushButton::clicked, this, guarded("btnSaveRec", &TfrmConfig::btnSaveRecClick));
    connect(btnRecordFormat_, &QPushButton::clicked, this, guarded("btnRecordFormat", &TfrmConfig::btnRecordFormatClick));
    // Stores the setting and, when the host gave a callback, tells the main window at once rather
    // than waiting for the dialog to close.
    connect(ckDisableOnTune_, &QCheckBox::clicked, this, [this](bool on) {
        RunGuarded(QStringLiteral("ckDisableOnTune"), TErrorReport::Show, [this, on] {
            SetDisableOnTune(on);
            if (host_.setDisableOnTune)
                host_.setDisableOnTune(on);
        });
    });
    // A new capture device is stored and rebuilds the source list; a new output device is only
    // stored.
    connect(cbWaveIn_, &QComboBox::currentIndexChanged, this, guarded("cbWaveIn", &TfrmConfig::cbWaveInChange));
    connect(cbWaveOut_, &QComboBox::currentIndexChanged, this, guarded("cbWaveOut", &TfrmConfig::cbWaveOutChange));
    connect(cbAudioSources_, &QComboBox::currentIndexChanged, this, guarded("cbAudioSources", &TfrmConfig::cbAudioSourcesChange));
    return page;
}

// ================================================================ opening

void TfrmConfig::FormShow()
{
    // Starts from the main window's record, or a default record when the host supplies none.
    config_ = host_.config ? host_.config() : TMainConfigRec{};

    // The audio page is locked, with its warning, while the audio window is open. An open radio
    // that talks to the radio server directly ("*Remote Direct DCOM"): callbacks and the
    // server codec cannot change under it.
    const bool audioOpen = host_.audioWindowOpen;
    audioControls_->setEnabled(!audioOpen);
    lblAudioWarning_->setVisible(audioOpen);
    const bool dcom = IsRemoteDirectDcom(host_.openRadioNames[0]) || IsRemoteDirectDcom(host_.openRadioNames[1]);
    ckUseCallbacks_->setEnabled(!dcom);
    btnPreferredCodec_->setEnabled(!dcom);

    // The home place and the propagation inputs as stored; the form's own home otherwise.
    QString homeName = QString::fromLatin1(kFormHomeName);
    int homeLat = kFormHomeLat;
    int homeLon = kFormHomeLon;
    // Only a stored home overwrites the record's home; otherwise the inputs show homeName, homeLat
    // and homeLon as they are after the call, which start as the form's own home.
    if (GetHome(homeName, homeLat, homeLon)) {
        config_.HomeName = homeName;
        config_.HomeLat = homeLat;
        config_.HomeLon = homeLon;
    }
    edLocationName_->setText(homeName);
    spinLatitude_->setValue(homeLat);
    spinLongitude_->setValue(homeLon);
    TPropagationSettings prop;
    // Stored propagation settings replace the record's; the noise class is clamped into 0..3, so a
    // stored 5 becomes Quiet (3).
    if (GetPropagationSettings(prop)) {
        config_.Flux = prop.Flux;
        config_.KIndex = prop.K;
        config_.RxGain = prop.Gain;
        config_.NoiseClass = std::uint8_t(std::clamp(prop.Noise, 0, 3));
        config_.Power = prop.Power;
        config_.TxGain = prop.TxGain;
    }
    spinConfigFlux_->setValue(config_.Flux);
    spinConfigK_->setValue(config_.KIndex);
    spinConfigGain_->setValue(config_.RxGain);
    cbConfigNoise_->setCurrentIndex(std::clamp(int(config_.NoiseClass), 0, 3));
    spinConfigTxGain_->setValue(config_.TxGain);
    spinConfigPower_->setValue(config_.Power);
    // Called explicitly because setValue emits valueChanged only when the value differs; a stored
    // home at 0, 0 would otherwise leave the suffixes unset.
    ShowLatLonSuffixes();

    // The companion's values: while they are used, flux and K index are not the user's.
    ckUseKivonet_->setChecked(config_.UseCompanionValues);
    ckUseAverageFlux_->setChecked(config_.UseAverageFlux);
    ckUseAverageFlux_->setVisible(config_.UseCompanionValues);
    spinConfigFlux_->setEnabled(!config_.UseCompanionValues);
    spinConfigK_->setEnabled(!config_.UseCompanionValues);

    // The distance unit, and the colour of the display selected first (radio 1's).
    cbDistanceIn_->setCurrentIndex(std::clamp(int(config_.DistanceUnit), 0, 2));
    // colors_ holds one colour per display; the Colors page edits it, and WriteOnClose writes all
    // of it.
    colors_ = ReadConfigColors(config_);
    // setChecked does not emit idClicked, so rgDisplaysClick is called directly to show radio 1's
    // colour and sample.
    rgDisplays_->button(int(TColorDisplay::Radio1))->setChecked(true);
    rgDisplaysClick();

    // "Location" and "Country" a third of the width each, "Lat" and "Lon" share the rest.
    if (gridLocations_) {
        // The width comes from the tab widget, at least 560, less 24. With 560: width 536,
        // Location and Country 178 each, and (536 - 356 - 36) / 2 = 72 each for Lat and Lon.
        const int width = std::max(pages_->width(), 560) - 24;
        gridLocations_->setColumnWidth(0, width / 3);
        gridLocations_->setColumnWidth(1, width / 3);
        const int rest = (width - 2 * (width / 3) - 36) / 2;
        gridLocations_->setColumnWidth(2, rest);
        gridLocations_->setColumnWidth(3, rest);
    }

    // The update modes, when each update ran last, and "Details" only when a program update
    // left its report.
    checkMode(rgProgramUpdate_, config_.ProgramUpdateMode);
    ckProgramUpdateAsk_->setChecked(config_.ProgramUpdateAsk);
    checkMode(rgPropagationUpdate_, config_.PropagationUpdateMode);
    ckPropagationUpdateAsk_->setChecked(config_.PropagationUpdateAsk);
    lblLastProgramUpdate_->setText(LastUpdateText(GetLastWebUpdateTime()));
    lblLastPropagationUpdate_->setText(LastUpdateText(GetLastPropagationUpdateTime()));
    // Details is offered only when the update report file exists in the user folder;
    // btnProgramUpdateDetailsClick opens that same file.
    btnProgramUpdateDetails_->setVisible(QFile::exists(host_.userFolder + QStringLiteral("kivo4updatelog.txt")));

    // The e-mail address (written on close only when it changed), the audio folder, the
    // formats, the page shown last, "Disable On Tune".
    storedEMail_.clear();
    GetEMailAddress(storedEMail_);
    edEMailAddress_->setText(storedEMail_);
    lblAudioFolder_->setText(GetAudioFolder());
    QByteArray format;
    QString description;
    GetRecordingFormat(format, description);
    // An empty description shows the default PCM format text, the same text the codec label uses.
    lblRecordFormat_->setText(description.isEmpty() ? QStringLiteral("PCM 11.025 kHz, 16 Bit, Mono") : description);
    // Cleared between the two reads so the codec label never takes over the recording format's
    // description.
    description.clear();
    GetPreferredServerCodec(format, description);
    lblPreferredCodec_->setText(description.isEmpty() ? QStringLiteral("PCM 11.025 kHz, 16 Bit, Mono") : description);
    // A stored page beyond the last is clamped, so a stored 12 opens the Audio page (index 8).
    pages_->setCurrentIndex(std::clamp(config_.ConfigPage, 0, pages_->count() - 1));
    ckDisableOnTune_->setChecked(GetDisableOnTune());

    // The assigned radios, the audio devices, the log and beta switches.
    ShowRadioLabels();
    FillWaveDeviceBox(cbWaveIn_, true);
    FillWaveDeviceBox(cbWaveOut_, false);
    ckErrorLog_->setChecked(GetErrorLogEnabled());
    ckEnableBeta_->setChecked(GetBetaModeEnabled());

    // How many audio devices were found goes to the activity log.
    LogText(QStringLiteral("Wave In Count: ") + QString::number(cbWaveIn_->count()));
    LogText(QStringLiteral("Wave Out Count: ") + QString::number(cbWaveOut_->count()));

    // The audio source, with a capture device only; none stored yet: the first offered is
    // chosen and stored.
    if (cbWaveIn_->count() > 0) {
        BuildAudioSourceCBox();
        int source = 0;
        // A stored source the list does not offer leaves the first item that FillAudioSourceBox
        // selected.
        if (GetAudioSource(source)) {
            const int at = cbAudioSources_->findText(AudioSourceName(source));
            if (at >= 0)
                cbAudioSources_->setCurrentIndex(at);
        } else if (cbAudioSources_->count() > 0) {
            cbAudioSources_->setCurrentIndex(0);
            // No source stored yet: the first offered one is both shown and stored.
            SetAudioSource(AudioSourceNumber(cbAudioSources_->currentText()));
        }
    }

    // The remote-receiver and status-bar options; "Use Callbacks" is stored as on when it
    // was never set.
    int buffers = 2;
    GetRemoteReceiverBuffers(buffers);
    spinBuffers_->setValue(buffers);
    bool callbacks = true;
    if (!GetUseCallbacks(callbacks)) {
        callbacks = true;
        SetUseCallbacks(true);
    }
    ckUseCallbacks_->setChecked(callbacks);
    // A stored colour outside the list is clamped to its last item.
    ckColorfulBar_->setCurrentIndex(std::clamp(int(GetStatusBarColor()), 0, ckColorfulBar_->count() - 1));
    bool altSerial = false;
    GetUseAltSerialDevice(altSerial);
    ckUseAlternateSerial_->setChecked(altSerial);

    // The serial ports for the spectrum-program output, and its option and port.
    FillSerialPorts();
    ckSupportSVue_->setChecked(GetSpectraVueSupport());
    cboSVue_->setVisible(ckSupportSVue_->isChecked());
    const QString port = GetSpectraVueSupportPort();
    if (!port.isEmpty())
        cboSVue_->setCurrentText(port);

    // What the opening read into the record (the home and the propagation inputs as stored).
    putConfig();
    // Cleared last, so nothing the filling did, including signals that got through, counts as the
    // user's edit when OK is pressed.
    homeChanged_ = false;
    propChanged_ = false;
}

void TfrmConfig::ShowRadioLabels()
{
    // Re-read from the stored assignments each time, so they follow changes made by the receiver
    // setup.
    lblShowR1_->setText(ConfigRadioLabel(1, radio::ReadAssignedRadio(1)));
    lblShowR2_->setText(ConfigRadioLabel(2, radio::ReadAssignedRadio(2)));
}

// Fills a device box from the platform's capture or playback devices; ConfigDeviceList decides the
// items, the selection and whether the box is enabled from the stored device number, if any.
// Signals are blocked so refilling never runs cbWaveInChange or cbWaveOutChange. When
// ConfigDeviceList asks for it (writeFirst), the selected device's number is stored, or -1 when
// nothing is selected.
void FillWaveDeviceBox(QComboBox* box, bool capture)
{
    int number = 0;
    const bool stored = capture ? GetWaveInID(number) : GetWaveOutID(number);
    const TConfigDeviceList devices = ConfigDeviceList(capture ? wave::waveInDevices() : wave::waveOutDevices(),
                                                       stored ? std::optional<int>(number) : std::nullopt);
    QSignalBlocker quiet(box);
    box->clear();
    for (const TConfigDevice& d : devices.items)
        box->addItem(d.text, d.number);
    box->setCurrentIndex(devices.selected);
    box->setEnabled(devices.enabled);
    if (devices.writeFirst) {
        const int first = devices.selected >= 0 ? devices.items[devices.selected].number : -1;
        capture ? SetWaveInID(first) : SetWaveOutID(first);
    }
}

// Rebuilds the source list from the devices now chosen in the two boxes, using -1 for a box with
// no selection, with signals blocked. The list is enabled only when it offers two or more sources,
// and its first item is selected, so callers with a stored source select it afterwards.
void FillAudioSourceBox(QComboBox* sources, const QComboBox* waveIn, const QComboBox* waveOut)
{
    QSignalBlocker quiet(sources);
    sources->clear();
    const int in = waveIn->currentIndex() >= 0 ? waveIn->currentData().toInt() : -1;
    const int out = waveOut->currentIndex() >= 0 ? waveOut->currentData().toInt() : -1;
    for (int source : OfferedAudioSources(in, out))
        sources->addItem(AudioSourceName(source), source);
    sources->setEnabled(sources->count() > 1);
    sources->setCurrentIndex(sources->count() > 0 ? 0 : -1);
}

void TfrmConfig::BuildAudioSourceCBox()
{
    FillAudioSourceBox(cbAudioSources_, cbWaveIn_, cbWaveOut_);
}

// Lists the ports by system location; the box is editable, so a stored port that is not present
// still shows when FormShow sets it as the current text.
void TfrmConfig::FillSerialPorts()
{
    cboSVue_->clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        cboSVue_->addItem(info.systemLocation());
}

// ================================================================ at once

void TfrmConfig::putConfig()
{
    // Sends the whole record to the main window; without a setConfig callback the changes stay in
    // config_ only.
    if (host_.setConfig)
        host_.setConfig(config_);
}

void TfrmConfig::btnConfigRxClick()
{
    // A receiver setup supplied by the host takes over; otherwise the receiver wizard runs modally
    // with the shipped plug-in folder. Either way the radio labels are read again afterwards.
    if (host_.receiverSetup) {
        host_.receiverSetup(this);
    } else {
        rxsetup::TfrmRxSetup wizard(this, rxsetup::TRxSetupKind::Receivers);
        wizard.setDriverFolder(ShippedPluginFolder());
        wizard.exec();
    }
    ShowRadioLabels();
}

void TfrmConfig::ckUseKivonetClick()
{
    // The check box's state after the click decides; the flux and K spin boxes are locked while
    // companion values are used, and WriteOnOk leaves those two values alone then.
    const bool on = ckUseKivonet_->isChecked();
    config_.UseCompanionValues = on;
    ckUseAverageFlux_->setVisible(on);
    spinConfigFlux_->setEnabled(!on);
    spinConfigK_->setEnabled(!on);
    // The main window offers "&Propagation Update" while this is set.
    putConfig();
}

void TfrmConfig::ShowLatLonSuffixes()
{
    // The suffixes follow the current degrees, refreshed by every home edit and once more at the
    // end of filling.
    spinLatitude_->setSuffix(LatitudeSuffix(spinLatitude_->value()));
    spinLongitude_->setSuffix(LongitudeSuffix(spinLongitude_->value()));
}

void TfrmConfig::cbWaveInChange()
{
    // Stores the newly chosen capture device and rebuilds the sources for it; if the stored source
    // is still offered it is selected with signals blocked, so cbAudioSourcesChange does not run.
    SetWaveInID(cbWaveIn_->currentData().toInt());
    BuildAudioSourceCBox();
    int source = 0;
    if (GetAudioSource(source)) {
        const int at = cbAudioSources_->findText(AudioSourceName(source));
        if (at >= 0) {
            QSignalBlocker quiet(cbAudioSources_);
            cbAudioSources_->setCurrentIndex(at);
        }
    }
}

void TfrmConfig::cbWaveOutChange()
{
    SetWaveOutID(cbWaveOut_->currentData().toInt());
}

void TfrmConfig::cbAudioSourcesChange()
{
    // An empty list (index -1) stores nothing.
    if (cbAudioSources_->currentIndex() >= 0)
        SetAudioSource(AudioSourceNumber(cbAudioSources_->currentText()));
}

void TfrmConfig::rgDisplaysClick()
{
    // No checked display (-1) is treated as display 0; the same rule holds in edColorsChange and
    // btnColorPickClick.
    const int display = std::max(rgDisplays_->checkedId(), 0);
    edColors_->setText(ColorToString(colors_[display]));
    QPalette p = lblColorSample_->palette();
    p.setColor(QPalette::Window, ColorToQColor(colors_[display]));
    lblColorSample_->setPalette(p);
}

void TfrmConfig::edColorsChange()
{
    const int display = std::max(rgDisplays_->checkedId(), 0);
    const std::optional<TColor> color = StringToColor(edColors_->text().trimmed());
    // A text that names no colour yet (being typed) keeps the colour as it was.
    if (!color)
        return;
    colors_[display] = *color;
    QPalette p = lblColorSample_->palette();
    p.setColor(QPalette::Window, ColorToQColor(*color));
    lblColorSample_->setPalette(p);
    // Only displays whose colour belongs in the configuration record are copied into config_ and
    // sent at once; every colour is written again by WriteRegistryColors on close.
    if (ColorInConfigRecord(TColorDisplay(display))) {
        PutRecordColors(colors_, config_);
        putConfig();
    }
}

void TfrmConfig::btnColorPickClick()
{
    const int display = std::max(rgDisplays_->checkedId(), 0);
    // An invalid colour means the dialog was cancelled, and nothing changes.
    const QColor chosen = QColorDialog::getColor(ColorToQColor(colors_[display]), this, ColorDisplayCaption(TColorDisplay(display)));
    if (!chosen.isValid())
        return;
    // setText emits no textEdited, so edColorsChange is called directly to apply the picked
    // colour.
    edColors_->setText(ColorToString(QColorToColor(chosen)));
    edColorsChange();
}

void TfrmConfig::btnResetRxClick()
{
    // Shows the text ResetReceiverFiles returns for the user folder, without blocking.
    ShowMessage(ResetReceiverFiles(host_.userFolder));
}

void TfrmConfig::ckErrorLogClick()
{
    const bool on = ckErrorLog_->isChecked();
    SetErrorLogEnabled(on);
    if (host_.showLogCommands)
        host_.showLogCommands(on);
}

void TfrmConfig::btnSaveRecClick()
{
    const QString folder = pickFolder_(this, QStringLiteral("Select or Create Audio Folder"), GetAudioFolder());
    // An empty result means the picker was cancelled; the stored folder stays as it was.
    if (folder.isEmpty())
        return;
    // Stored with a trailing '/', for example /home/x/rec becomes /home/x/rec/, and one that has
    // it is kept as is.
    const QString withSeparator = folder.endsWith(u'/') ? folder : folder + u'/';
    SetAudioFolder(withSeparator);
    lblAudioFolder_->setText(withSeparator);
}

namespace {

// Asks for a format, starting from the stored one (the default format when none is), and
// stores a confirmed choice with its description, which `shown` then shows.
void chooseStoredFormat(QWidget* owner, const audio::TFormatPicker& pick, QLabel* shown,
                        bool (*get)(QByteArray&, QString&), void (*set)(const QByteArray&, const QString&))
{
    TWaveFormatRec format = TWaveFormatRec::defaultFormat();
    QByteArray stored;
    QString description;
    // A stored value that fromBytes cannot parse falls back to the default format.
    if (get(stored, description))
        format = TWaveFormatRec::fromBytes(stored).value_or(format);
    // What the capture stage delivers, which every recording is converted from.
    const TWaveFormatRec source = TWaveFormatRec::defaultFormat();
    // A picker given to the dialog is passed on; otherwise ChooseAudioFormat's own is used.
    const bool chosen = pick ? audio::ChooseAudioFormat(format, source, owner, description, pick)
                             : audio::ChooseAudioFormat(format, source, owner, description);
    // A cancelled choice stores nothing and leaves the label as it was.
    if (!chosen)
        return;
    set(format.toBytes(), description);
    shown->setText(description);
}

} // namespace

void TfrmConfig::btnRecordFormatClick()
{
    // The recording format and the server codec share one flow, told apart only by which stored
    // setting is read and written and which label shows it.
    chooseStoredFormat(this, pick_, lblRecordFormat_, &GetRecordingFormat, &SetRecordingFormat);
}

void TfrmConfig::btnPreferredCodecClick()
{
    chooseStoredFormat(this, pick_, lblPreferredCodec_, &GetPreferredServerCodec, &SetPreferredServerCodec);
}

void TfrmConfig::btnProgramUpdateDetailsClick()
{
    QFile file(host_.userFolder + QStringLiteral("kivo4updatelog.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reads at most 1 MiB (1 << 20 bytes) of the report, decoded in the local 8-bit encoding; a
    // file that cannot be opened shows nothing.
    TfrmPropReport viewer(QString::fromLocal8Bit(file.read(1 << 20)), this, QStringLiteral("Program Update Report"));
    viewer.exec();
}

void TfrmConfig::gridTitleClick(int column)
{
    // Sorts the proxy ascending by the clicked column, tells the model which column it is, and
    // keeps the current row in view after the rows move.
    placesSort_->sort(column, Qt::AscendingOrder);
    placesModel_->setSortedColumn(column);
    if (gridLocations_->currentIndex().isValid())
        gridLocations_->scrollTo(gridLocations_->currentIndex());
}

void TfrmConfig::ShowMessage(const QString& text)
{
    // Opened without blocking; WA_DeleteOnClose lets the box free itself once dismissed, so the
    // method returns at once.
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("msgConfig"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// ================================================================ closing

void TfrmConfig::done(int result)
{
    // Every close passes here, whether by OK, Cancel or closing the window: OK first writes the
    // edited home and propagation inputs, then any close writes the rest, both before
    // QDialog::done ends the dialog.
    RunGuarded(QStringLiteral("frmConfig"), TErrorReport::Show, [this, result] {
        if (result == QDialog::Accepted)
            WriteOnOk();
        WriteOnClose();
    });
    QDialog::done(result);
}

void TfrmConfig::WriteOnOk()
{
    // The home is stored only when edited, with the name cut to 32 characters.
    if (homeChanged_) {
        config_.HomeName = edLocationName_->text().left(kHomeNameLength);
        config_.HomeLat = spinLatitude_->value();
        config_.HomeLon = spinLongitude_->value();
        SetHome(config_.HomeName, config_.HomeLat, config_.HomeLon);
    }
    if (propChanged_) {
        config_.RxGain = spinConfigGain_->value();
        // No selected noise class (-1) is stored as 0.
        config_.NoiseClass = std::uint8_t(std::max(cbConfigNoise_->currentIndex(), 0));
        config_.TxGain = spinConfigTxGain_->value();
        config_.Power = spinConfigPower_->value();
        // The companion's values are not the user's to set while it supplies them.
        if (!config_.UseCompanionValues) {
            config_.Flux = spinConfigFlux_->value();
            config_.SunspotNumber = SunspotNumberFromFlux(config_.Flux);
            config_.KIndex = spinConfigK_->value();
        }
        // WriteOnOk does not send config_ to the main window itself; WriteOnClose, which done()
        // always runs after it, does.
        SetPropagationSettings(PropagationSettingsOf(config_));
    }
}

void TfrmConfig::WriteOnClose()
{
    // The page shown, the update modes and the distance unit go into the record on every close, -1
    // selections stored as 0.
    config_.ConfigPage = pages_->currentIndex();
    config_.ProgramUpdateMode = std::max(rgProgramUpdate_->checkedId(), 0);
    config_.ProgramUpdateAsk = ckProgramUpdateAsk_->isChecked();
    config_.PropagationUpdateMode = std::max(rgPropagationUpdate_->checkedId(), 0);
    config_.PropagationUpdateAsk = ckPropagationUpdateAsk_->isChecked();
    config_.DistanceUnit = std::uint8_t(std::max(cbDistanceIn_->currentIndex(), 0));
    putConfig();
    // The address is written only when it differs from what FormShow read.
    if (edEMailAddress_->text() != storedEMail_)
        SetEMailAddress(edEMailAddress_->text());
    SetBetaModeEnabled(ckEnableBeta_->isChecked());
    SetRemoteReceiverBuffers(spinBuffers_->value());
    SetUseCallbacks(ckUseCallbacks_->isChecked());
    SetStatusBarColor(std::max(ckColorfulBar_->currentIndex(), 0));
    SetUseAltSerialDevice(ckUseAlternateSerial_->isChecked());
    const bool svue = ckSupportSVue_->isChecked();
    SetSpectraVueSupport(svue);
    // The port is stored empty while SpectraVue support is off.
    SetSpectraVueSupportPort(svue ? cboSVue_->currentText().trimmed() : QString());
    WriteRegistryColors(colors_);
}

// ================================================================ the command

namespace {
// The object name shared by InstallPropertiesCommand and PropertiesAction, which finds the action
// by it.
const char* const kConfigActionName = "acConfig";
}

void InstallPropertiesCommand(kivo::shell::TMainHost& main, TPropertiesApplied applied)
{
    // Owned by the main frame, with Ctrl+F12 as its shortcut.
    auto* action = new QAction(QStringLiteral("Properties"), &main.frame());
    action->setObjectName(QString::fromLatin1(kConfigActionName));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    // In the View menu, after the separator that comes before "Propagation".
    if (auto* view = main.frame().findChild<QMenu*>(QStringLiteral("mnuView")))
        view->insertAction(main.acPropReport(), action);
    else
        main.frame().addAction(action);
    QObject::connect(action, &QAction::triggered, &main.frame(), [&main, applied] {
        RunGuarded(QStringLiteral("acConfig"), TErrorReport::Show, [&main, &applied] {
            // The record before the dialog, compared with the one after it closes and passed to
            // `applied`.
            const TMainConfigRec before = main.config();
            {
                // The dialog lives in its own block, so it is destroyed, and everything it writes
                // on close is done, before the record is read again.
                TfrmConfig dialog(ConfigHostOf(main), &main.frame());
                dialog.exec();
            }
            main.LoadAssignedRadios();
            const TMainConfigRec& now = main.config();
            // Only a change of flux or K index tells the propagation view that its values were
            // edited.
            if (now.Flux != before.Flux || now.KIndex != before.KIndex)
                main.propagation().ValuesEdited();
            if (applied)
                applied(before);
        });
    });
}

QAction* PropertiesAction(const kivo::shell::TToolWindows& main)
{
    // Finds the action by its object name; findChild returns null when the command was never
    // installed.
    return main.frame().findChild<QAction*>(QString::fromLatin1(kConfigActionName));
}

} // namespace kivo::shell

#include "moc_k4_config.cpp"
