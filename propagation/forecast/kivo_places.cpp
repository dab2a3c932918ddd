/*
 * Shows the places forecast window, its settings list and the places it can forecast for. Every
 * edit copies the main settings record, applies the change and writes it back through change(),
 * which then rewrites all eight list lines. Clicking a line loads one of three hidden editors and
 * remembers the line in editedLine_, and the editor's change signals store into that line.
 * settingUp_ marks changes made by code rather than by the user, so the handlers ignore them.
 * Choosing a country refills the locations from TPlacesLists. Forecast sets the chosen place as
 * the away place and asks the main window to forecast.
 */
#include "propagation/forecast/kivo_places.h"

#include "shell/common/k4_handler_guard.h"
#include "shell/host/main_host.h"
#include "shell/config/k4_mainconfig.h"
#include "shell/config/k4_places.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo::propagation {

using kivo::shell::TMainConfigRec;

namespace {

// The index a location item carries: its place in TPlacesLists, so that of two places of one
// name the one chosen is the one forecast.
constexpr int kLocationIndexRole = Qt::UserRole;

} // namespace

void TPlacesSpin::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // setValue clamps to the spin box's range. At 95 with a maximum of 100 and a large step of
        // 10, Page Up gives 100.
        setValue(value() + (event->key() == Qt::Key_PageUp ? largeStep_ : -largeStep_));
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

TKivoPlaces::TKivoPlaces(kivo::shell::TMainHost* main)
    : TDockableForm(&main->frame())
    , main_(main)
{
    setObjectName(QStringLiteral("frmPlaces"));
    setWindowTitle(QStringLiteral("Forecast"));
    lblCaption->setText(QStringLiteral("Fcast"));
    DisplayType = dfdLarge;
    SetDisplayLarge(true);

    // The form's original large-panel layout is removed before a new one is installed on pnlLarge.
    // Label1 is not used by this window.
    delete pnlLarge->layout();
    Label1->hide();
    auto* layout = new QVBoxLayout(pnlLarge);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    // The settings list with its editors to the right.
    auto* top = new QHBoxLayout;
    top->setSpacing(5);
    lbxPlaces = new QListWidget(pnlLarge);
    lbxPlaces->setObjectName(QStringLiteral("lbxPlaces"));
    lbxPlaces->addItems(PlacesInitialLines());
    lbxPlaces->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbxPlaces->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // All eight lines, never a scroll bar.
    lbxPlaces->setUniformItemSizes(true);
    // The list sizes itself to its rows, so with scroll bars off every line stays in view.
    lbxPlaces->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    lbxPlaces->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lbxPlaces->setMinimumWidth(150);
    top->addWidget(lbxPlaces, 1);
    auto* editors = new QVBoxLayout;
    spinPlaces = new TPlacesSpin(pnlLarge);
    spinPlaces->setObjectName(QStringLiteral("spinPlaces"));
    spinPlaces->setGroupSeparatorShown(true);
    cbPlaces = new QComboBox(pnlLarge);
    cbPlaces->setObjectName(QStringLiteral("cbPlaces"));
    cbPlaces->addItems(PlacesNoiseNames());
    dtPlaces = new QDateEdit(pnlLarge);
    dtPlaces->setObjectName(QStringLiteral("dtPlaces"));
    dtPlaces->setCalendarPopup(true);
    for (QWidget* w : {static_cast<QWidget*>(spinPlaces), static_cast<QWidget*>(cbPlaces), static_cast<QWidget*>(dtPlaces)}) {
        w->setMinimumWidth(110);
        // The editors stay hidden until a setting line is clicked.
        w->hide();
        editors->addWidget(w);
    }
    editors->addStretch(1);
    top->addLayout(editors);
    layout->addLayout(top);

    // The place.
    auto* place = new QGridLayout;
    lblPlaceCountry = new QLabel(QStringLiteral("Country"), pnlLarge);
    lblPlaceCountry->setObjectName(QStringLiteral("lblPlaceCountry"));
    lblPlaceLocation = new QLabel(QStringLiteral("Location"), pnlLarge);
    lblPlaceLocation->setObjectName(QStringLiteral("lblPlaceLocation"));
    cbCountry = new QComboBox(pnlLarge);
    cbCountry->setObjectName(QStringLiteral("cbCountry"));
    cbLocation = new QComboBox(pnlLarge);
    cbLocation->setObjectName(QStringLiteral("cbLocation"));
    for (QComboBox* c : {cbCountry, cbLocation}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(16);
    }
    place->addWidget(lblPlaceCountry, 0, 0);
    place->addWidget(cbCountry, 0, 1);
    place->addWidget(lblPlaceLocation, 1, 0);
    place->addWidget(cbLocation, 1, 1);
    place->setColumnStretch(1, 1);
    layout->addLayout(place);

    btnForecastLarge = new QPushButton(QStringLiteral("Forecast"), pnlLarge);
    btnForecastLarge->setObjectName(QStringLiteral("btnForecastLarge"));
    layout->addWidget(btnForecastLarge, 0, Qt::AlignRight);
    layout->addStretch(1);

    // The countries of the main window's places table and the locations of the one selected,
    // the saved place selected. Filling the lists is no choice of the user's: it stores nothing.
    lists_ = std::make_unique<TPlacesLists>(main->places());
    settingUp_ = true;
    cbCountry->addItems(lists_->countryItems());
    cbCountry->setCurrentText(lists_->countryToSelect(main->config().PlacesCountry));
    fillLocations();
    settingUp_ = false;
    // A saved power or frequency the editors cannot offer is brought within their ranges and
    // stored; then every setting line shows its value.
    change([](TMainConfigRec& c) { NormalisePlacesSettings(c); });

    connect(lbxPlaces, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        RunGuarded(QStringLiteral("lbxPlacesClick"), TErrorReport::Show, [&] { lbxPlacesClick(lbxPlaces->row(item)); });
    });
    connect(cbCountry, &QComboBox::currentIndexChanged, this, [this] {
        RunGuarded(QStringLiteral("cbCountryChange"), TErrorReport::Show, [this] { cbCountryChange(); });
    });
    connect(cbLocation, &QComboBox::currentIndexChanged, this, [this] {
        RunGuarded(QStringLiteral("cbLocationChange"), TErrorReport::Show, [this] { cbLocationChange(); });
    });
    connect(spinPlaces, &QSpinBox::valueChanged, this, [this](int value) {
        RunGuarded(QStringLiteral("spinPlacesChange"), TErrorReport::Show, [&] { spinPlacesChange(value); });
    });
    connect(cbPlaces, &QComboBox::currentIndexChanged, this, [this](int index) {
        RunGuarded(QStringLiteral("cbPlacesChange"), TErrorReport::Show, [&] { cbPlacesChange(index); });
    });
    connect(dtPlaces, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        RunGuarded(QStringLiteral("dtPlacesChange"), TErrorReport::Show, [&] { dtPlacesChange(date); });
    });
    connect(btnForecastLarge, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("btnForecastLargeClick"), TErrorReport::Show, [this] { btnForecastLargeClick(); });
    });
}

TKivoPlaces::~TKivoPlaces() = default;

template <class Change>
void TKivoPlaces::change(Change&& c)
{
    TMainConfigRec config = main_->config();
    c(config);
    main_->setConfig(config);
    // All lines are rewritten, not just the edited one, because one change can alter several
    // fields, as NormalisePlacesSettings may.
    for (int line = 0; line < kPlacesLineCount; ++line)
        showLine(line);
}

void TKivoPlaces::showLine(int line)
{
    // A line index past the list's items is skipped.
    if (QListWidgetItem* item = lbxPlaces->item(line))
        item->setText(PlacesLineText(line, main_->config(), rtl::DateFormatSettings::system()));
}

void TKivoPlaces::hideEditors()
{
    spinPlaces->hide();
    cbPlaces->hide();
    dtPlaces->hide();
    // With no edited line, change signals from the editors are ignored.
    editedLine_ = -1;
}

void TKivoPlaces::fillLocations()
{
    // The previous flag is restored instead of being cleared, so a call made during setup does not
    // end the setup early. Clearing and refilling the combo box emits currentIndexChanged, and
    // cbLocationChange ignores it here.
    const bool wasSettingUp = settingUp_;
    settingUp_ = true;
    cbLocation->clear();
    const QList<int> shown = lists_->locationsOf(cbCountry->currentText());
    for (int index : shown)
        cbLocation->addItem(lists_->location(index).Location, index);
    cbLocation->setCurrentIndex(lists_->locationToSelect(shown, main_->config().PlacesLocation));
    settingUp_ = wasSettingUp;
}

void TKivoPlaces::cbCountryChange()
{
    if (settingUp_)
        return;
    change([this](TMainConfigRec& c) { StorePlacesCountry(cbCountry->currentText(), c); });
    fillLocations();
    // The first place of the country is the one chosen now.
    cbLocation->setCurrentIndex(cbLocation->count() > 0 ? 0 : -1);
    cbLocationChange();
}

void TKivoPlaces::cbLocationChange()
{
    if (settingUp_ || cbLocation->currentIndex() < 0)
        return;
    // The location is stored by its text, while chosenPlace uses the index held in the item.
    change([this](TMainConfigRec& c) { StorePlacesLocation(cbLocation->currentText(), c); });
}

void TKivoPlaces::lbxPlacesClick(int line)
{
    if (line < 0 || line >= kPlacesLineCount)
        return;
    hideEditors();
    const TPlacesEditorSpec spec = PlacesEditorSpec(line);
    const TMainConfigRec& config = main_->config();
    // Loading the editor with the current value fires its change signal, and the settingUp_ guard
    // keeps that from being stored back. editedLine_ is set only after loading, so later user
    // changes go to this line.
    settingUp_ = true;
    QWidget* editor = nullptr;
    switch (spec.Editor) {
    case TPlacesEditor::Spin:
        spinPlaces->setRange(spec.Min, spec.Max);
        spinPlaces->setSingleStep(spec.Step);
        spinPlaces->setLargeStep(spec.LargeStep);
        spinPlaces->setValue(PlacesSpinValue(line, config));
        editor = spinPlaces;
        break;
    case TPlacesEditor::Date:
        dtPlaces->setDate(PlacesDate(config));
        editor = dtPlaces;
        break;
    case TPlacesEditor::Noise:
        // The noise editor is a combo box whose index is the line's stored number.
        cbPlaces->setCurrentIndex(PlacesSpinValue(line, config));
        editor = cbPlaces;
        break;
    }
    settingUp_ = false;
    editedLine_ = line;
    editor->show();
    editor->setFocus();
}

void TKivoPlaces::spinPlacesChange(int value)
{
    if (settingUp_ || editedLine_ < 0)
        return;
    // The line is copied before the lambda so the value stored is the one being edited now.
    const int line = editedLine_;
    change([&](TMainConfigRec& c) { StorePlacesSpinValue(line, value, c); });
}

void TKivoPlaces::cbPlacesChange(int index)
{
    // Only the noise line takes combo box changes. Index -1, from a cleared combo box, is ignored.
    if (settingUp_ || editedLine_ != plNoise || index < 0)
        return;
    change([&](TMainConfigRec& c) { StorePlacesSpinValue(plNoise, index, c); });
}

void TKivoPlaces::dtPlacesChange(const QDate& date)
{
    if (settingUp_ || editedLine_ != plDate)
        return;
    change([&](TMainConfigRec& c) { StorePlacesDate(date, c); });
}

std::optional<kivo::shell::TLocations> TKivoPlaces::chosenPlace() const
{
    const QVariant index = cbLocation->currentData(kLocationIndexRole);
    // The data is invalid when no location is selected, for example when the country has no
    // places.
    if (!index.isValid())
        return std::nullopt;
    return lists_->location(index.toInt());
}

void TKivoPlaces::btnForecastLargeClick()
{
    hideEditors();
    const std::optional<kivo::shell::TLocations> chosen = chosenPlace();
    if (!chosen)
        return; // an empty places table: nothing to forecast for
    kivo::shell::TPlaceRec place;
    // Names are cut to the lengths the place record allows.
    place.Location = chosen->Location.left(kivo::shell::kTargetNameChars);
    place.Lat = chosen->Lat;
    place.Lon = chosen->Lon;
    place.Country = chosen->Country.left(kivo::shell::TPlaceRec::kCountryFill);
    main_->SetAway(place, kivo::shell::kUnknownValue, false);
    // The away place is set before the forecast is requested, so the forecast is made for it.
    main_->ForecastFromPlaces();
}

} // namespace kivo::propagation

#include "moc_kivo_places.cpp"
