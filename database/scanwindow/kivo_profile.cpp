/*
 * A dockable scan window that shows a profile or scan list as a checkable list page and, while
 * scanning, as a bar graph page, both in one stacked widget. A TK4ScanContainer holds the channels
 * and runs the scan. It calls back through this window's ScanEvents methods to tune a radio, read
 * a level, set a bar and report list changes, and gate_ pairs the radios' frequency and level
 * reports with the channel just tuned. Every menu command is a QAction built from a tag-indexed
 * table and run under RunGuarded, after which UpdateCommands recomputes from uiState_ which
 * actions are offered. The Hooks members, when set, replace the file, text, confirmation and
 * message dialogs and the scan timing.
 */
#include "database/scanwindow/kivo_profile.h"

#include "database/scanwindow/edit_profile_dialog.h"
#include "database/scanwindow/profile_params_dialog.h"
#include "database/scanwindow/scan_edit_record_dialog.h"
#include "database/scanwindow/scan_graph_face.h"
#include "database/scanwindow/scan_window_model.h"
#include "core/drag_drop_record.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_settings.h"
#include "shell/common/station_rows_mime.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo::scanwindow {

using kivo::scan::TK4ScanContainer;

namespace {

// Both spellings of each extension are listed so the filter matches either case of a file's
// suffix.
const QString kProfileFilter = QStringLiteral("Profiles (*.K60 *.k60)");
const QString kScanListFilter = QStringLiteral("ScanLists (*.K61 *.k61)");

// What the media buttons show.
const QString kPlay = QStringLiteral("play");
// kStop and kStep also record state: the click handlers read a button's "look" property to tell
// whether a click stops or resumes.
const QString kStop = QStringLiteral("stop");
const QString kPause = QStringLiteral("pause");
const QString kStep = QStringLiteral("step");

// Any look that is not stop, pause or step, kPlay included, gives the play icon.
QStyle::StandardPixmap iconOf(const QString& look)
{
    if (look == kStop)
        return QStyle::SP_MediaStop;
    if (look == kPause)
        return QStyle::SP_MediaPause;
    if (look == kStep)
        return QStyle::SP_MediaSkipForward;
    return QStyle::SP_MediaPlay;
}

} // namespace

// The widgets and actions are built before container_ exists, and container_ is made before the
// radio signals are connected, because those handlers and RadiosChanged use it.
TProfile::TProfile(QMainWindow* owner, TScanRadios& radios, const QString& userFolder, Hooks hooks)
    : TDockableForm(owner)
    , radios_(radios)
    , userFolder_(userFolder)
    , hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("frmProfile"));
    setWindowTitle(QStringLiteral("Scan"));
    if (lblCaption)
        lblCaption->setText(QStringLiteral("Profile"));
    DisplayType = dfdLarge;
    buildWindow();
    buildCommands();

    useBackgroundScan_ = kivo::GetUseBackgroundScan();
    useFastAgcScan_ = kivo::GetUseFastAGCScan();
    // A timing object from the hook lets a caller drive the scan's timer; without the hook a
    // Qt-timer one is used.
    timing_ = hooks_.makeTiming ? hooks_.makeTiming() : std::make_unique<kivo::scan::QtScanTiming>();
    container_ = std::make_unique<TK4ScanContainer>(*timing_, static_cast<kivo::scan::ScanEvents*>(this));

    // The receiver's reports only say which level is the channel's: the scan's timer steps it.
    connect(&radios_, &TScanRadios::frequencyReported, this,
            [this](int slot, int hz) { gate_.FrequencyReported(slot, hz); });
    // Levels reported outside a scan are ignored, so gate_ only collects levels while the
    // container is scanning.
    connect(&radios_, &TScanRadios::signalReported, this, [this](int slot, int) {
        if (container_->Scanning())
            gate_.TakeLevel(slot);
    });
    connect(&radios_, &TScanRadios::radiosChanged, this, &TProfile::RadiosChanged);
    // Run once here so openRadios_ and radioChoice_ describe the current radios before any command
    // is offered.
    RadiosChanged();

    const QString recent = kivo::GetMostRecentProfile();
    // Only a remembered path that still names a regular file is loaded.
    if (!recent.isEmpty() && QFileInfo(recent).isFile()) {
        // A load failure is reported by RunGuarded instead of leaving the constructor, and the
        // window then opens with whatever the container holds.
        RunGuarded(QStringLiteral("Scan FormCreate"), TErrorReport::Show, [&] {
            container_->Clear();
            container_->SetFileName(recent);
            container_->LoadFromFile(recent);
        });
    }
    showIdleState();
    showListPage();
}

// The container's events are detached before Stop, so nothing it reports while stopping calls back
// into a window being destroyed.
TProfile::~TProfile()
{
    container_->setEvents(nullptr);
    container_->Stop();
}

// ---- Building ---------------------------------------------------------------------------------

void TProfile::buildWindow()
{
    auto* body = new QWidget(this);
    auto* bar = new QHBoxLayout;
    btnMenu = new QToolButton(body);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    btnMenu->setText(QStringLiteral("Menu"));
    btnMenu->setPopupMode(QToolButton::InstantPopup);
    btnLargeStart = new QToolButton(body);
    btnLargeStart->setObjectName(QStringLiteral("btnLargeStart"));
    btnLargePause = new QToolButton(body);
    btnLargePause->setObjectName(QStringLiteral("btnLargePause"));
    setMediaButton(btnLargeStart, kPlay, QStringLiteral("Start / Stop"));
    setMediaButton(btnLargePause, kPause, QStringLiteral("Pause / Resume"));
    // Both large buttons start hidden; UpdateCommands shows each one when either of its two
    // actions is enabled.
    btnLargeStart->hide();
    btnLargePause->hide();
    lblDescription = new QLabel(body);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    bar->addWidget(btnMenu);
    bar->addWidget(btnLargeStart);
    bar->addWidget(btnLargePause);
    bar->addWidget(lblDescription, 1);

    pages = new QStackedWidget(body);
    pages->setObjectName(QStringLiteral("pages"));
    ckListLarge = new QListWidget(pages);
    ckListLarge->setObjectName(QStringLiteral("ckListLarge"));
    ckListLarge->setFont(QFont(QStringLiteral("Monospace")));
    ckListLarge->setContextMenuPolicy(Qt::CustomContextMenu);
    ckListLarge->setAcceptDrops(true);
    // Mouse and drag events on the list's viewport go to eventFilter, which handles row swaps and
    // dropped station rows.
    ckListLarge->viewport()->setAcceptDrops(true);
    ckListLarge->viewport()->installEventFilter(this);
    // The graph comes from its module; a window without it is not made.
    const TScanGraphParts made = MakeScanGraph(pages);
    chart = made.graph;
    graph_ = made.face;
    graphView_ = made.widget;
    graphView_->setContextMenuPolicy(Qt::CustomContextMenu);
    graph_->SetOnBarClicked([this](int index) {
        // A click on a bar tunes the default radio to its channel.
        if (radioChoice_.defaultRadio > 0)
            selectStation(radioChoice_.defaultRadio, container_->Frequency(index), container_->Mode(index));
    });
    // The list is added first and the graph second; graphShown tells the pages apart by comparing
    // the current widget with graphView_.
    pages->addWidget(ckListLarge);
    pages->addWidget(graphView_);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(bar);
    layout->addWidget(pages, 1);
    setWidget(body);
    resize(420, 360);

    // filling_ is set while the window writes rows itself, so the selection and check changes it
    // causes are not sent back to the container.
    connect(ckListLarge, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_)
            container_->SetSelected(row);
    });
    // Ticking or clearing a row's box enables or disables that channel in the container.
    connect(ckListLarge, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_)
            return;
        const int row = ckListLarge->row(item);
        RunGuarded(QStringLiteral("cklistLargeClickCheck"), TErrorReport::Show,
                   [&] { container_->SetEnabled(row, item->checkState() == Qt::Checked); });
    });
    connect(btnLargeStart, &QToolButton::clicked, this, &TProfile::btnLargeStartClick);
    connect(btnLargePause, &QToolButton::clicked, this, &TProfile::btnLargePauseClick);
}

void TProfile::buildCommands()
{
    using Handler = void (TProfile::*)();
    // The handler at position n serves the command with tag n, and slot 0 is empty because tags
    // start at 1. The order here must follow the tag numbering.
    static const std::array<Handler, kScanCommandCount + 1> handlers{
        nullptr, &TProfile::acStartExecute, &TProfile::acStopExecute, &TProfile::acPauseExecute,
        &TProfile::acResumeExecute, &TProfile::acNewProfileExecute, &TProfile::acNewScanlistExecute,
        &TProfile::acOpenExecute, &TProfile::acSaveExecute, &TProfile::acSaveAsExecute, &TProfile::acCloseExecute,
        &TProfile::acAddExecute, &TProfile::acAddRadioExecute, &TProfile::acDeleteExecute, &TProfile::acEditExecute,
        &TProfile::acParametersExecute, &TProfile::acEditProfileExecute, &TProfile::acEditDescriptionExecute,
        &TProfile::acNextPageExecute, &TProfile::acPriorPageExecute, &TProfile::acCloseGraphExecute,
        &TProfile::acPasteExecute};
    for (int tag = 1; tag <= kScanCommandCount; ++tag) {
        auto* a = new QAction(ScanCommandCaption(tag), this);
        // The action's name is "ac" plus its caption without spaces, so a caption such as "Save
        // As" gives "acSaveAs". RunGuarded reports errors under that name.
        a->setObjectName(QStringLiteral("ac") + ScanCommandCaption(tag).remove(u' '));
        a->setData(tag);
        const Handler handler = handlers[static_cast<std::size_t>(tag)];
        connect(a, &QAction::triggered, this, [this, handler, a] {
            RunGuarded(a->objectName(), TErrorReport::Show, [this, handler] { (this->*handler)(); });
            // A command can change the state or what the clipboard offers, so the actions are
            // recomputed after every command.
            UpdateCommands();
        });
        actions_[static_cast<std::size_t>(tag)] = a;
    }
    // A 0 among the tags adds a separator instead of an action.
    auto add = [this](QMenu* menu, std::initializer_list<int> tags) {
        for (int tag : tags) {
            if (tag == 0)
                menu->addSeparator();
            else
                menu->addAction(action(tag));
        }
    };
    popMain = new QMenu(this);
    popMain->setObjectName(QStringLiteral("popMain"));
    add(popMain, {scStart, scStop, scPause, scResume, 0, scNewProfile, scNewScanlist, scOpen, scSave, scSaveAs, scClose, 0,
                  scEditProfile, scParameters, scEditDescription, 0, scAdd, scAddFromRadio, scPaste, scEdit, scDelete, 0,
                  scPriorPage, scNextPage, scCloseGraph});
    btnMenu->setMenu(popMain);
    // Each menu recomputes the actions just before it opens, so the paste offer follows the
    // clipboard at that moment.
    connect(popMain, &QMenu::aboutToShow, this, &TProfile::UpdateCommands);
    popList = new QMenu(this);
    popList->setObjectName(QStringLiteral("popList"));
    add(popList, {scAdd, scAddFromRadio, scPaste, scEdit, scDelete});
    popGraph = new QMenu(this);
    popGraph->setObjectName(QStringLiteral("popGraph"));
    add(popGraph, {scPriorPage, scNextPage, scCloseGraph});
    for (QMenu* menu : {popList, popGraph})
        connect(menu, &QMenu::aboutToShow, this, &TProfile::UpdateCommands);
    connect(ckListLarge, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popList->popup(ckListLarge->viewport()->mapToGlobal(p)); });
    connect(graphView_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popGraph->popup(graphView_->mapToGlobal(p)); });
}

// Tags outside 1..kScanCommandCount give nullptr.
QAction* TProfile::action(int tag) const
{
    return tag >= 1 && tag <= kScanCommandCount ? actions_[static_cast<std::size_t>(tag)] : nullptr;
}

bool TProfile::graphShown() const
{
    return pages->currentWidget() == graphView_;
}

// The look is kept as a property so the click handlers can read back what the button currently
// shows.
void TProfile::setMediaButton(QToolButton* button, const QString& look, const QString& hint)
{
    button->setProperty("look", look);
    button->setIcon(style()->standardIcon(iconOf(look)));
    button->setToolTip(hint);
}

// ---- UI states --------------------------------------------------------------------------------

void TProfile::setUiState(int state)
{
    uiState_ = state;
    UpdateCommands();
}

// A running scan maps to paused or scanning; with no scan running, IdleUiState picks the state
// from the container's kind.
void TProfile::showIdleState()
{
    setUiState(container_->Scanning() ? (container_->Paused() ? usPaused : usScanning) : IdleUiState(container_->Kind()));
}

// Text from the clipboard hook, or from the system clipboard when no hook is set, counts as a
// station only when it holds the same marker word that acPasteExecute requires.
bool TProfile::clipboardStation() const
{
    const QString text = hooks_.clipboardText ? hooks_.clipboardText() : QApplication::clipboard()->text();
    return text.contains(QLatin1String("Klingenfuss"));
}

// Each action is both enabled and shown only when ScanCommandOffered allows it for uiState_ and
// the conditions gathered here.
void TProfile::UpdateCommands()
{
    TScanConditions c;
    c.openRadios = openRadios_;
    c.graphShown = graphShown();
    // The clipboard is read only in the scan-list state; in any other state the paste condition is
    // false.
    c.clipboardStation = uiState_ == usScanList && clipboardStation();
    c.page = graph_->Page();
    c.pageCount = graph_->PageCount();
    for (int tag = 1; tag <= kScanCommandCount; ++tag) {
        QAction* a = action(tag);
        const bool offered = ScanCommandOffered(tag, uiState_, c);
        a->setEnabled(offered);
        a->setVisible(offered);
    }
    btnLargeStart->setVisible(action(scStart)->isEnabled() || action(scStop)->isEnabled());
    btnLargePause->setVisible(action(scPause)->isEnabled() || action(scResume)->isEnabled());
}

// ---- Radios -----------------------------------------------------------------------------------

void TProfile::RadiosChanged()
{
    // A running scan is stopped first, since the open radios it was started with may have changed.
    if (container_ && container_->Scanning())
        acStopExecute();
    const bool one = radios_.IsOpen(1);
    const bool two = radios_.IsOpen(2);
    // Only slots 1 and 2 are counted, so openRadios_ ranges from 0 to 2.
    openRadios_ = int(one) + int(two);
    const TScanRadioChoice choice = ChooseScanRadios(one, two, useBackgroundScan_);
    radioChoice_ = {choice.defaultRadio, choice.radioOverride};
    if (container_)
        showIdleState();
}

// newMode is 0 when no mode change is wanted. With mode 3 asked and the radio already in mode 3,
// Tune gets 0; a requested mode of 0 also gives 0.
void TProfile::tune(TK4ScanContainer&, int radio, int mode, int frequency)
{
    // The receiver's mode is set only when it changes: a profile's channels share one.
    const int newMode = mode != 0 && mode != radios_.Mode(radio) ? mode : 0;
    // gate_ learns the new frequency before the radio is tuned, so reports that follow the tune
    // can be matched to this channel.
    gate_.Tuned(radio, frequency);
    radios_.Tune(radio, frequency, newMode);
}

// Returning false tells the container this channel has no level yet; level is then left untouched.
bool TProfile::readSignal(TK4ScanContainer&, int radio, int& level)
{
    // Until the receiver reports a level of the new channel, the one it holds is the last
    // channel's: this channel has none yet.
    if (!gate_.HasLevel(radio))
        return false;
    level = radios_.SignalLevel(radio, radio);
    return true;
}

// A bar is set only when the graph was built for the container's current kind, so a level never
// lands on the graph of another kind of list.
void TProfile::signal(TK4ScanContainer&, int index, int level)
{
    if (graph_->Kind() == container_->Kind())
        graph_->SetLevel(index, level);
}

void TProfile::stopped(TK4ScanContainer&, const QString&)
{
    // The scan ended by itself (the end of a list that does not repeat).
    finishStop();
}

void TProfile::selectStation(int radio, std::int32_t hz, std::int32_t mode)
{
    // A tuning and nothing else: no place, times, power or bearing.
    kivo::shell::TTuneRec rec;
    rec.Tune = true;
    rec.Radio = radio;
    rec.Frequency = hz;
    rec.Mode = mode;
    rec.Lat = rec.Lon = rec.Start = rec.Stop = rec.Power = rec.Azimuth = 0;
    radios_.Select(rec);
}

// ---- Start, Stop, Pause, Resume ---------------------------------------------------------------

void TProfile::acStartExecute()
{
    // The scan radio's frequency and mode are saved so finishStop can put them back. The button
    // shows stop and the state becomes scanning before Start; if Start refuses, both revert and
    // its reason is shown.
    if (container_->Scanning())
        return;
    container_->SetDefaultRadio(radioChoice_.defaultRadio);
    container_->SetRadioOverride(radioChoice_.radioOverride);
    scanRadio_ = container_->ScanRadio();
    savedFrequency_ = radios_.Frequency(scanRadio_);
    savedMode_ = radios_.Mode(scanRadio_);
    buildGraph();
    showGraphPage();
    // Each scan starts at the container's default interval, whatever interval was left from
    // before.
    if (container_->Interval() != TK4ScanContainer::kDefaultInterval)
        container_->SetInterval(TK4ScanContainer::kDefaultInterval);
    gate_.Reset(scanRadio_);
    QString why;
    setMediaButton(btnLargeStart, kStop, QStringLiteral("Press to Stop | Stop"));
    setUiState(usScanning);
    if (!container_->Start(0, &why)) {
        setMediaButton(btnLargeStart, kPlay, QStringLiteral("Press to Start | Start"));
        showIdleState();
        showMessage(why);
    }
}

// Used by the Stop command, by the large button and by RadiosChanged when the radios change during
// a scan.
void TProfile::acStopExecute()
{
    container_->Stop();
    finishStop();
}

// Shared by an explicit stop and by a scan that ends by itself. Both media buttons return to their
// idle looks, and the state follows the container's kind.
void TProfile::finishStop()
{
    setMediaButton(btnLargeStart, kPlay, QStringLiteral("Press to Start | Start"));
    setMediaButton(btnLargePause, kPause, QStringLiteral("Press to Pause | Pause"));
    gate_.Reset(scanRadio_);
    // The scan radio goes back to where the user had it.
    if (scanRadio_ > 0 && radios_.IsOpen(scanRadio_) && savedFrequency_ > 0)
        selectStation(scanRadio_, savedFrequency_, savedMode_);
    setUiState(IdleUiState(container_->Kind()));
}

void TProfile::acPauseExecute()
{
    container_->Pause();
    // The step look marks the pause button as Resume, which btnLargePauseClick reads on the next
    // click.
    setMediaButton(btnLargePause, kStep, QStringLiteral("Press to Resume| Resume"));
    setUiState(usPaused);
}

void TProfile::acResumeExecute()
{
    container_->Resume();
    setMediaButton(btnLargePause, kPause, QStringLiteral("Press to Pause | Pause"));
    setUiState(usScanning);
}

// The stop look decides the click. Without it, the scan starts only if the Start action is
// currently enabled, so the button cannot reach a command that is not offered.
void TProfile::btnLargeStartClick()
{
    RunGuarded(QStringLiteral("btnLargeStartClick"), TErrorReport::Show, [this] {
        if (btnLargeStart->property("look").toString() == kStop)
            acStopExecute();
        else if (action(scStart)->isEnabled())
            acStartExecute();
    });
}

// The step look means resume. Without it, the scan pauses only if the Pause action is currently
// enabled.
void TProfile::btnLargePauseClick()
{
    RunGuarded(QStringLiteral("btnLargePauseClick"), TErrorReport::Show, [this] {
        if (btnLargePause->property("look").toString() == kStep)
            acResumeExecute();
        else if (action(scPause)->isEnabled())
            acPauseExecute();
    });
}

// ---- The graph --------------------------------------------------------------------------------

void TProfile::buildGraph()
{
    // One bar per channel in container order, so bar index i is channel i, which the bar-click
    // handler relies on.
    std::vector<TScanGraphBar> bars;
    bars.reserve(static_cast<std::size_t>(container_->Count()));
    for (int i = 0; i < container_->Count(); ++i)
        bars.push_back({container_->Frequency(i), container_->Name(i)});
    graph_->Build(container_->Kind(), bars);
}

void TProfile::showListPage()
{
    pages->setCurrentWidget(ckListLarge);
    UpdateCommands();
}

void TProfile::showGraphPage()
{
    pages->setCurrentWidget(graphView_);
    UpdateCommands();
}

// The Next and Prior actions are offered by UpdateCommands from the graph's Page and PageCount.
void TProfile::acNextPageExecute()
{
    graph_->ShowPage(graph_->Page() + 1);
}

void TProfile::acPriorPageExecute()
{
    graph_->ShowPage(graph_->Page() - 1);
}

void TProfile::acCloseGraphExecute()
{
    showListPage();
}

// ---- The list ---------------------------------------------------------------------------------

void TProfile::listChange(TK4ScanContainer&, int kind, int index)
{
    // Keeps the list page in step with the container's change reports. A whole-list change
    // rebuilds every row, and an added channel gets a new row appended at the end and written from
    // index. A deleted channel's row at index is removed.
    switch (kind) {
    case TK4ScanContainer::lcAll:
        updateCaption();
        rebuildList();
        break;
    case TK4ScanContainer::lcAdded: {
        // The row is created with filling_ set, so making it checkable does not reach the
        // itemChanged handler.
        filling_ = true;
        auto* item = new QListWidgetItem(ckListLarge);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        filling_ = false;
        writeLine(index);
        break;
    }
    case TK4ScanContainer::lcDeleted:
        filling_ = true;
        delete ckListLarge->takeItem(index);
        filling_ = false;
        break;
    case TK4ScanContainer::lcChanged:
        writeLine(index);
        break;
    case TK4ScanContainer::lcNameOrDescription:
        updateCaption();
        break;
    case TK4ScanContainer::lcActive:
        // Outside a scan, a change of the active flag can change which commands are offered, so
        // the idle state is recomputed; during a scan the state is left as it is.
        if (uiState_ != usScanning && uiState_ != usPaused)
            setUiState(IdleUiState(container_->Kind()));
        break;
    default:
        break;
    }
}

void TProfile::updateCaption()
{
    setWindowTitle(ScanCaption(container_->Kind(), container_->ScanName()));
    lblDescription->setText(container_->Description());
}

// Rows are created under filling_ and then written by writeLine, which sets filling_ itself, so
// neither stage is sent back to the container.
void TProfile::rebuildList()
{
    filling_ = true;
    ckListLarge->clear();
    for (int i = 0; i < container_->Count(); ++i) {
        auto* item = new QListWidgetItem(ckListLarge);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    filling_ = false;
    for (int i = 0; i < container_->Count(); ++i)
        writeLine(i);
}

void TProfile::writeLine(int index)
{
    QListWidgetItem* item = ckListLarge->item(index);
    // A row missing on either side is skipped instead of being read out of range.
    if (!item || index >= container_->Count())
        return;
    filling_ = true;
    item->setText(ChannelLine(container_->Kind(), container_->Frequency(index), container_->Name(index)));
    item->setCheckState(container_->Enabled(index) ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
}

// A press and a release on different rows swap two channels, and dropped station rows add
// channels; both happen only in the scan-list state.
bool TProfile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ckListLarge->viewport())
        return TDockableForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        QListWidgetItem* item = ckListLarge->itemAt(e->position().toPoint());
        pressedRow_ = item ? ckListLarge->row(item) : -1;
        break;
    }
    case QEvent::MouseButtonRelease: {
        // In a scan list, a line pressed and released on another one changes places with it.
        const auto* e = static_cast<QMouseEvent*>(event);
        QListWidgetItem* item = ckListLarge->itemAt(e->position().toPoint());
        const int row = item ? ckListLarge->row(item) : -1;
        // std::exchange clears the pressed row, so a release without a matching press on the list
        // never swaps.
        const int pressed = std::exchange(pressedRow_, -1);
        if (uiState_ == usScanList && pressed >= 0 && row >= 0 && row != pressed)
            RunGuarded(QStringLiteral("cklistLargeMouseUp"), TErrorReport::Show,
                       [&] { container_->SwapChannels(pressed, row); });
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        if (uiState_ == usScanList && e->mimeData()->hasFormat(QLatin1String(kStationRowsMimeType))) {
            e->acceptProposedAction();
            return true;
        }
        // The event is consumed either way: a drag the scan list cannot take is ignored here, not
        // passed on to the list's own drag handling.
        e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const std::optional<QList<QByteArray>> rows = TakeStationRows(e->mimeData());
        if (uiState_ == usScanList && rows) {
            e->acceptProposedAction();
            RunGuarded(QStringLiteral("cklistLargeDragDrop"), TErrorReport::Show, [&] { dropRows(*rows); });
        }
        // The drop is consumed even when refused, so the list's default drop handling never runs.
        return true;
    }
    default:
        break;
    }
    return TDockableForm::eventFilter(watched, event);
}

// The additions are bracketed by BeginUpdate and EndUpdate. A row that ChannelOfDroppedRow cannot
// read is skipped, and each added channel is enabled.
void TProfile::dropRows(const QList<QByteArray>& rows)
{
    container_->BeginUpdate();
    for (const QByteArray& row : rows)
        if (const std::optional<TDroppedChannel> c = ChannelOfDroppedRow(row))
            container_->AddChannel(c->Frequency, c->Name, true, c->Mode);
    container_->EndUpdate();
}

void TProfile::showEvent(QShowEvent* event)
{
    TDockableForm::showEvent(event);
    // The caption and the offered commands are refreshed each time the window is shown.
    updateCaption();
    UpdateCommands();
}

// Nothing changes unless both sizes are stored and inside the accepted range.
void TProfile::RestoreSize()
{
    int width = 0;
    int height = 0;
    if (!kivo::GetScanWindowWidth(width) || !kivo::GetScanWindowHeight(height))
        return;
    // A size from a damaged or foreign settings store is not applied.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return;
    // The size is never smaller than the minimum size hint: a stored 100 by 80 under a hint of 200
    // by 150 gives 200 by 150.
    resize(QSize(width, height).expandedTo(minimumSizeHint()));
}

// The size is saved on every close; only when Closing is set does the close also stop the scan and
// save a modified list.
void TProfile::closeEvent(QCloseEvent* event)
{
    // Docked, the window keeps the size it had on its own.
    const QSize own = isFloating() ? size() : undockedSize();
    if (own.isValid()) {
        kivo::SetScanWindowWidth(own.width());
        kivo::SetScanWindowHeight(own.height());
    }
    if (Closing) {
        container_->Stop();
        FormCloseQuery();
    }
    TDockableForm::closeEvent(event);
}

// ---- Channel commands -------------------------------------------------------------------------

template <class Dialog>
void TProfile::prepare(Dialog& dialog)
{
    // Every edit dialog gets the window's decimal separator. It gets the error hook only when one
    // is set, so the dialog's own default stays otherwise.
    dialog.setDecimalSeparator(decimal_);
    if (hooks_.showError)
        dialog.setShowError(hooks_.showError);
}

// The channel is added, enabled, only when the dialog is accepted, with the dialog's frequency,
// name and mode.
void TProfile::addChannelFromDialog(std::int32_t hz, const QString& name, int mode)
{
    TfrmScanEditRecord dialog(this);
    prepare(dialog);
    dialog.SetValues(hz, name, mode);
    // A frequency of 0 or less leaves the field empty instead of showing a number.
    if (hz <= 0)
        dialog.edFrequency->clear();
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    container_->AddChannel(dialog.Frequency(), dialog.StationName(), true, dialog.Mode());
}

void TProfile::acAddExecute()
{
    addChannelFromDialog(0, QString(), 1);
}

void TProfile::acAddRadioExecute()
{
    // Only radio 1 or 2 can be read; with no default radio the command does nothing.
    const int radio = radioChoice_.defaultRadio;
    if (radio != 1 && radio != 2)
        return;
    addChannelFromDialog(radios_.Frequency(radio), QString(), radios_.Mode(radio));
}

void TProfile::acPasteExecute()
{
    const QString text = hooks_.clipboardText ? hooks_.clipboardText() : QApplication::clipboard()->text();
    if (!text.contains(QLatin1String("Klingenfuss")))
        return;
    // The record starts as Missing so fields the text lacks stay missing. A negative frequency is
    // passed as 0, which leaves the dialog's frequency empty.
    kivo::TDragDropRecord record = kivo::TDragDropRecord::Missing();
    kivo::ParseStationText(text, record);
    addChannelFromDialog(std::max(0, record.Frequency), record.Fields[0].Text, record.Mode);
}

void TProfile::acEditExecute()
{
    // Edit and delete both act on the selected channel and do nothing without a valid selection.
    const int index = container_->Selected();
    if (index < 0 || index >= container_->Count())
        return;
    TfrmScanEditRecord dialog(this);
    prepare(dialog);
    dialog.SetValues(container_->Frequency(index), container_->Name(index), container_->Mode(index));
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    container_->ChangeChannel(index, dialog.Frequency(), true, dialog.Mode(), dialog.StationName());
}

void TProfile::acDeleteExecute()
{
    const int index = container_->Selected();
    if (index < 0 || index >= container_->Count())
        return;
    // The channel is deleted only after the user confirms, or when the confirm hook returns true.
    if (confirm(DeleteQuestion(container_->Frequency(index), container_->Name(index))))
        container_->DeleteChannel(index);
}

// ---- Scan commands ----------------------------------------------------------------------------

void TProfile::acNewProfileExecute()
{
    // saveIfModified returns false only when a needed Save As is cancelled; the new profile is
    // then abandoned and the old list left untouched.
    if (!saveIfModified())
        return;
    TfrmEditProfile dialog(this);
    prepare(dialog);
    dialog.SetValues(TProfileValues{});
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    // SetModified before BuildProfile marks the new, unsaved profile, so a later Open, New or
    // Close saves it first.
    container_->Clear();
    setProfile(dialog.Values());
    container_->SetModified();
    container_->BuildProfile();
    showListPage();
}

void TProfile::setProfile(const TProfileValues& v)
{
    container_->SetDescription(v.Description);
    container_->SetKind(TK4ScanContainer::skProfile);
    container_->SetStartFrequency(v.StartFrequency);
    container_->SetStep(v.Step);
    container_->SetProfileCount(v.Count);
    container_->SetProfileMode(v.Mode);
    container_->SetRadar(v.Radar);
}

void TProfile::acEditProfileExecute()
{
    TfrmEditProfile dialog(this);
    prepare(dialog);
    TProfileValues values;
    values.StartFrequency = container_->StartFrequency();
    values.Step = container_->Step();
    values.Count = container_->ProfileCount();
    values.Mode = container_->ProfileMode();
    values.Description = container_->Description();
    values.Radar = container_->Radar();
    dialog.SetValues(values);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    // Clear drops the file name, so it is kept and set again, and the edited profile replaces the
    // old one under the same file.
    const QString file = container_->FileName();
    container_->Clear();
    container_->SetFileName(file);
    setProfile(dialog.Values());
    // Built first, then saved: the named file gets the new channels.
    container_->BuildProfile();
}

void TProfile::acNewScanlistExecute()
{
    if (!saveIfModified())
        return;
    // Cancelling the description prompt ends the command before the list is cleared.
    const std::optional<QString> description
        = askText(QStringLiteral("New Scanlist"), QStringLiteral("Enter Scanlist Description"), QString());
    if (!description)
        return;
    container_->Clear();
    // The description is cut to kDescriptionChars, the same limit as the profile dialog's field.
    // The new list is marked modified and active.
    container_->SetDescription(description->left(kDescriptionChars));
    container_->SetKind(TK4ScanContainer::skScanList);
    container_->SetModified();
    container_->SetActive(true);
    showListPage();
}

void TProfile::acParametersExecute()
{
    TfrmProfileParams dialog(this);
    TScanParameters values;
    // With no list open, the dialog shows the TScanParameters defaults for the four timing values.
    // Fast AGC and background scan come from the window's settings either way.
    if (container_->Kind() != TK4ScanContainer::skNone) {
        values.DeadTime = container_->DeadTime();
        values.DwellTime = container_->DwellTime();
        values.GazeTime = container_->GazeTime();
        values.Threshold = container_->Threshold();
    }
    values.FastAgc = useFastAgcScan_;
    values.BackgroundScan = useBackgroundScan_;
    dialog.SetValues(values);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    const TScanParameters v = dialog.Values();
    container_->BeginUpdate();
    container_->SetDeadTime(v.DeadTime);
    container_->SetDwellTime(v.DwellTime);
    container_->SetGazeTime(v.GazeTime);
    container_->SetThreshold(v.Threshold);
    container_->SetModified();
    container_->EndUpdate();
    // These two switches are stored in the settings, not in the list, and written only when they
    // change. A background-scan change re-chooses the scan radios through RadiosChanged, which
    // also stops a running scan.
    if (v.FastAgc != useFastAgcScan_) {
        useFastAgcScan_ = v.FastAgc;
        kivo::SetUseFastAGCScan(v.FastAgc);
    }
    if (v.BackgroundScan != useBackgroundScan_) {
        useBackgroundScan_ = v.BackgroundScan;
        kivo::SetUseBackgroundScan(v.BackgroundScan);
        RadiosChanged();
    }
}

void TProfile::acEditDescriptionExecute()
{
    const QString old = container_->Description();
    const std::optional<QString> text = askText(QStringLiteral("Edit"), QStringLiteral("Edit Scanlist Description"), old);
    // A cancelled prompt or an unchanged text writes nothing, so the list is not touched.
    if (text && *text != old)
        container_->SetDescription(text->left(kDescriptionChars));
}

// ---- Files ------------------------------------------------------------------------------------

void TProfile::rememberFile(const QString& path)
{
    kivo::SetMostRecentProfile(path);
}

void TProfile::OpenFile(const QString& path)
{
    container_->Clear();
    container_->SetFileName(path);
    // A damaged file leaves the scan inactive with what was read: it is closed rather than
    // shown half.
    try {
        container_->LoadFromFile(path);
    } catch (...) {
        container_->Clear();
        showIdleState();
        // The error is passed on after clearing, for the caller's guard to report.
        throw;
    }
    // Reached only after a successful load, so a failed file is never remembered as the most
    // recent one.
    rememberFile(path);
    showListPage();
}

void TProfile::acOpenExecute()
{
    if (!saveIfModified())
        return;
    const QString filter = kProfileFilter + QStringLiteral(";;") + kScanListFilter;
    // The current kind picks the preselected filter; with no list or a scan list open, the
    // scan-list filter is preselected.
    const QString selected = container_->Kind() == TK4ScanContainer::skProfile ? kProfileFilter : kScanListFilter;
    const QString title = QStringLiteral("Open Existing Profile or Scan File");
    const QString path = hooks_.openFile ? hooks_.openFile(title, userFolder_, filter, selected) : [&] {
        QString chosen = selected;
        return QFileDialog::getOpenFileName(this, title, userFolder_, filter, &chosen);
    }();
    if (path.isEmpty())
        return;
    OpenFile(path);
}

void TProfile::acSaveExecute()
{
    // A list that was never saved has no name and goes through Save As.
    if (container_->FileName().isEmpty()) {
        saveAs();
        return;
    }
    container_->SaveToFile(container_->FileName());
    rememberFile(container_->FileName());
}

void TProfile::acSaveAsExecute()
{
    saveAs();
}

// Returns false when the user cancels, which makes saveIfModified, and so New, Open and Close,
// give up. A name without a suffix gets the kind's: "weekend" saved as a profile becomes
// "weekend.K60".
bool TProfile::saveAs()
{
    const bool profile = container_->Kind() == TK4ScanContainer::skProfile;
    const QString title = profile ? QStringLiteral("Save Profile As") : QStringLiteral("Save Scanlist As");
    const QString filter = profile ? kProfileFilter : kScanListFilter;
    const QString suffix = profile ? QStringLiteral("K60") : QStringLiteral("K61");
    QString path = hooks_.saveFile ? hooks_.saveFile(title, userFolder_, filter, suffix) : [&] {
        QFileDialog dialog(this, title, userFolder_, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        // The path is empty unless the dialog is accepted with a file chosen.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    }();
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    container_->SetFileName(path);
    container_->SaveToFile(path);
    container_->SetActive(true);
    rememberFile(path);
    return true;
}

bool TProfile::saveIfModified()
{
    // Nothing is saved for an unmodified list or when no list is open; a cancelled Save As is the
    // only false result.
    if (!container_->Modified() || container_->Kind() == TK4ScanContainer::skNone)
        return true;
    if (container_->FileName().isEmpty())
        return saveAs();
    container_->SaveToFile(container_->FileName());
    return true;
}

// Called while the window closes; the result is false only when a needed Save As was cancelled.
bool TProfile::FormCloseQuery()
{
    bool ok = true;
    RunGuarded(QStringLiteral("FormCloseQuery"), TErrorReport::Show, [&] { ok = saveIfModified(); });
    return ok;
}

void TProfile::acCloseExecute()
{
    if (!saveIfModified())
        return;
    setUiState(usNothing);
    container_->Clear();
    ckListLarge->clear();
    // Rebuilding the graph with no bars removes the closed list's bars.
    graph_->Build(TK4ScanContainer::skNone, {});
    if (OnCloseCommand)
        OnCloseCommand();
}

// ---- Talking to the user ----------------------------------------------------------------------

int TProfile::runDialog(QDialog& dialog)
{
    // Each of these helpers uses its hook when one is set, so a caller can answer dialogs without
    // showing them; with no hook the Qt dialog runs.
    return hooks_.runDialog ? hooks_.runDialog(dialog) : dialog.exec();
}

std::optional<QString> TProfile::askText(const QString& caption, const QString& prompt, const QString& value)
{
    if (hooks_.inputText)
        return hooks_.inputText(caption, prompt, value);
    bool ok = false;
    const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
    // A cancelled prompt gives nullopt, which callers treat as stop; an accepted empty text is
    // still a value.
    return ok ? std::optional<QString>(text) : std::nullopt;
}

bool TProfile::confirm(const QString& text)
{
    // True only when Ok is chosen, or when the hook returns true.
    return hooks_.confirm ? hooks_.confirm(text)
                          : QMessageBox::warning(this, QStringLiteral("KIVO 4"), text, QMessageBox::Ok | QMessageBox::Cancel)
            == QMessageBox::Ok;
}

void TProfile::showError(const QString& text)
{
    if (hooks_.showError)
        hooks_.showError(text);
    else
        QMessageBox::critical(this, QStringLiteral("KIVO 4"), text);
}

void TProfile::showMessage(const QString& text)
{
    if (hooks_.showMessage)
        hooks_.showMessage(text);
    else
        QMessageBox::information(this, QStringLiteral("KIVO 4"), text);
}

} // namespace kivo::scanwindow

#include "moc_kivo_profile.cpp"
