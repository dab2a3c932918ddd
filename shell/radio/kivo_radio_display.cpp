// The radio window's two displays, its menus and buttons built from the control model, and what
// the user's keys, clicks and menu choices do. Which control goes where and the large
// display's geometry come from radio_panel_layout.h, the keys and the entry from radio_keys.h.

#include "shell/radio/kivo_radio.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/rtl/kivo_exceptions.h"
#include "core/drag_drop_record.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_common.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/KivoMeter.h"
#include "shell/radio/item_menu_columns.h"
#include "shell/radio/k4_memchild_model.h"
#include "shell/radio/radio_panel_layout.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <cstdlib>

using namespace kivo;
using namespace kivo::radio;

namespace {

constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;
constexpr int kEntryMessageMs = 4000;

QToolButton* makeButton(QWidget* parent, const QString& name, const QString& accessibleName)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(accessibleName);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QToolButton* arrowButton(QWidget* parent, const QString& name, Qt::ArrowType arrow, const QString& accessibleName)
{
    QToolButton* b = makeButton(parent, name, accessibleName);
    b->setArrowType(arrow);
    b->setToolTip(accessibleName);
    return b;
}

} // namespace

template <class F>
void TRadio::handle(const char* label, F&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        LogError(e, QLatin1String(label));
    } catch (...) {
        LogError(OperationError(QStringLiteral("Unknown error")), QLatin1String(label));
    }
}

// ---- Building -------------------------------------------------------------------------------

void TRadio::buildDisplay()
{
    setFocusPolicy(Qt::StrongFocus);
    buildSmallDisplay();
    buildLargeDisplay();
    Label1->hide();
    lblCaption->installEventFilter(this);
    setStatus(tr("Not connected"));
    SetLed(false);
    SetTextColor(textColor_);
    showStep();
    showLock(false, false);
}

void TRadio::buildSmallDisplay()
{
    const bool local = connection_->kind() == TConnectionKind::Local;
    auto* grid = new QGridLayout(pnlSmall);
    grid->setContentsMargins(3, 1, 3, 1);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(1);

    spinSmallFreqUp_ = arrowButton(pnlSmall, QStringLiteral("spinSmallFreqUp"), Qt::UpArrow, tr("Frequency up"));
    spinSmallFreqDown_ = arrowButton(pnlSmall, QStringLiteral("spinSmallFreqDown"), Qt::DownArrow, tr("Frequency down"));
    spinSmallAuxUp_ = arrowButton(pnlSmall, QStringLiteral("spinSmallAuxUp"), Qt::UpArrow, tr("Control up"));
    spinSmallAuxDown_ = arrowButton(pnlSmall, QStringLiteral("spinSmallAuxDown"), Qt::DownArrow, tr("Control down"));
    for (QToolButton* b : {spinSmallFreqUp_, spinSmallFreqDown_, spinSmallAuxUp_, spinSmallAuxDown_}) {
        b->setFixedSize(18, 14);
        b->setAutoRepeat(local);
        b->setAutoRepeatDelay(kRepeatDelayMs);
        b->setAutoRepeatInterval(kRepeatIntervalMs);
    }
    connect(spinSmallFreqUp_, &QToolButton::clicked, this, [this] { handle("RADIO-012", [this] { stepFrequency(1); }); });
    connect(spinSmallFreqDown_, &QToolButton::clicked, this, [this] { handle("RADIO-013", [this] { stepFrequency(-1); }); });
    connect(spinSmallAuxUp_, &QToolButton::clicked, this, [this] { handle("RADIO-007", [this] { stepAnalog(1); }); });
    connect(spinSmallAuxDown_, &QToolButton::clicked, this, [this] { handle("RADIO-008", [this] { stepAnalog(-1); }); });

    lblFreq_ = new QLabel(pnlSmall);
    lblFreq_->setObjectName(QStringLiteral("lblFreq"));
    lblFreq_->setAccessibleName(tr("Frequency, kHz"));
    QFont freqFont = lblFreq_->font();
    freqFont.setPointSize(14);
    freqFont.setBold(true);
    lblFreq_->setFont(freqFont);
    lblFreq_->setMinimumWidth(QFontMetrics(freqFont).horizontalAdvance(QStringLiteral("30,000.000")) + 8);
    lblFreq_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblFreq_->installEventFilter(this); // Shift+click pastes a published list entry
    lblFrequencyEnter_ = new QLabel(pnlSmall);
    lblFrequencyEnter_->setObjectName(QStringLiteral("lblFrequencyEnter"));
    lblFrequencyEnter_->setAccessibleName(tr("Frequency typed"));
    lblFrequencyEnter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblS_ = new QLabel(pnlSmall);
    lblS_->setObjectName(QStringLiteral("lblS"));
    lblS_->setAccessibleName(tr("Signal"));
    lblS_->setMinimumWidth(QFontMetrics(lblS_->font()).horizontalAdvance(QStringLiteral("S9+60")) + 4);
    bar_ = new QProgressBar(pnlSmall);
    bar_->setObjectName(QStringLiteral("bar"));
    bar_->setAccessibleName(tr("Signal level"));
    bar_->setRange(0, 149);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(10);

    btnStep_ = makeButton(pnlSmall, QStringLiteral("btnStep"), tr("Step"));
    btnStep_->setPopupMode(QToolButton::InstantPopup);
    btnStep_->setMenu(buildStepMenu(btnStep_));
    btnControls_ = makeButton(pnlSmall, QStringLiteral("btnControls"), tr("Controls"));
    btnControls_->setPopupMode(QToolButton::InstantPopup);
    controlsMenu_ = new QMenu(btnControls_);
    controlsMenu_->setObjectName(QStringLiteral("mnuControls"));
    btnControls_->setMenu(controlsMenu_);
    btnControlsAnalog_ = makeButton(pnlSmall, QStringLiteral("btnControlsAnalog"), tr("Level controls"));
    btnControlsAnalog_->setPopupMode(QToolButton::InstantPopup);
    analogMenu_ = new QMenu(btnControlsAnalog_);
    analogMenu_->setObjectName(QStringLiteral("mnuControlsAnalog"));
    btnControlsAnalog_->setMenu(analogMenu_);
    btnControlsAnalog_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(btnControlsAnalog_, &QWidget::customContextMenuRequested, this, [this] {
        handle("RADIO-011", [this] { presetControl(SelectedMember(connection_->model(), connection_->model().SelectedAnalogControl())); });
    });
    for (QToolButton* b : {btnStep_, btnControls_, btnControlsAnalog_})
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // A front panel strip: the frequency spin, the frequency over the entry, the step over the S
    // text, then the controls button, the aux spin and the analog control over the signal bar.
    auto pair = [](QToolButton* up, QToolButton* down) {
        auto* box = new QVBoxLayout;
        box->setSpacing(0);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(up);
        box->addWidget(down);
        return box;
    };
    grid->addLayout(pair(spinSmallFreqUp_, spinSmallFreqDown_), 0, 0, 2, 1, Qt::AlignVCenter);
    grid->addWidget(lblFreq_, 0, 1);
    grid->addWidget(lblFrequencyEnter_, 1, 1);
    grid->addWidget(btnStep_, 0, 2);
    grid->addWidget(lblS_, 1, 2, Qt::AlignCenter);
    grid->addWidget(btnControls_, 0, 3);
    grid->addLayout(pair(spinSmallAuxUp_, spinSmallAuxDown_), 0, 4, Qt::AlignVCenter);
    grid->addWidget(btnControlsAnalog_, 0, 5);
    grid->addWidget(bar_, 1, 3, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
}

void TRadio::buildLargeDisplay()
{
    const bool local = connection_->kind() == TConnectionKind::Local;
    // The large display places its parts itself, from its size.
    delete pnlLarge->layout();
    pnlLarge->installEventFilter(this);

    ledLarge_ = new QFrame(pnlLarge);
    ledLarge_->setObjectName(QStringLiteral("led"));
    ledLarge_->setAccessibleName(tr("Current radio"));
    ledLarge_->setToolTip(tr("Make this the current radio"));
    ledLarge_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ledLarge_->setAutoFillBackground(true);
    ledLarge_->installEventFilter(this);

    // Large glyphs rather than the style's arrows, which stay small on tall buttons.
    btnUp_ = makeButton(pnlLarge, QStringLiteral("btnUp"), tr("Frequency up"));
    btnUp_->setText(QStringLiteral("\u25B2"));
    btnUp_->setToolTip(btnUp_->accessibleName());
    btnDown_ = makeButton(pnlLarge, QStringLiteral("btnDown"), tr("Frequency down"));
    btnDown_->setText(QStringLiteral("\u25BC"));
    btnDown_->setToolTip(btnDown_->accessibleName());
    btnMinus_ = makeButton(pnlLarge, QStringLiteral("btnMinus"), tr("Control down"));
    btnMinus_->setText(QStringLiteral("\u2212"));
    btnPlus_ = makeButton(pnlLarge, QStringLiteral("btnPlus"), tr("Control up"));
    btnPlus_->setText(QStringLiteral("+"));
    for (QToolButton* b : {btnUp_, btnDown_, btnMinus_, btnPlus_}) {
        b->setAutoRepeat(local);
        b->setAutoRepeatDelay(kRepeatDelayMs);
        b->setAutoRepeatInterval(kRepeatIntervalMs);
    }
    connect(btnUp_, &QToolButton::clicked, this, [this] { handle("RADIO-014", [this] { stepFrequency(1); }); });
    connect(btnDown_, &QToolButton::clicked, this, [this] { handle("RADIO-015", [this] { stepFrequency(-1); }); });
    connect(btnMinus_, &QToolButton::clicked, this, [this] { handle("RADIO-018", [this] { stepAnalog(-1); }); });
    connect(btnPlus_, &QToolButton::clicked, this, [this] { handle("RADIO-019", [this] { stepAnalog(1); }); });
    btnLargeStep_ = makeButton(pnlLarge, QStringLiteral("btnLargeStep"), tr("Step"));
    btnLargeStep_->setPopupMode(QToolButton::InstantPopup);
    btnLargeStep_->setMenu(buildStepMenu(btnLargeStep_));
    QFont stepFont = btnLargeStep_->font();
    stepFont.setPointSize(7);
    btnLargeStep_->setFont(stepFont);

    meter_ = new ThvKivoMeter(pnlLarge);
    meter_->setObjectName(QStringLiteral("meter"));
    meter_->setAccessibleName(tr("Signal meter"));
    meter_->SetMinPos(0);
    meter_->SetMaxPos(149);
    meter_->SetShift(2);
    meter_->SetInterval(0);
    meter_->SetColor(Qt::black);
    meter_->SetColorLine(Qt::gray);
    meter_->SetColorText(Qt::yellow);
    meter_->installEventFilter(this); // Shift+click pastes a published list entry
    lblStatus_ = new QLabel(pnlLarge);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setAccessibleName(tr("Connection"));
    QFont statusFont = lblStatus_->font();
    statusFont.setPointSize(8);
    lblStatus_->setFont(statusFont);

    rangeGroup_ = new QButtonGroup(this);
    rangeGroup_->setExclusive(true);
    placeLarge();
}

QMenu* TRadio::buildStepMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(stepMenus_.isEmpty() ? QStringLiteral("mnuStep") : QStringLiteral("mnuLargeStep"));
    auto* steps = new QActionGroup(menu);
    for (int i = 0; i < kStepCount; ++i) {
        QAction* a = menu->addAction(QLatin1String(kFrequencySteps[i].caption));
        a->setCheckable(true);
        a->setData(i);
        steps->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { handle("RADIO-001", [this, i] { SelectStep(i); }); });
    }
    menu->addSeparator();
    QAction* autoMode = menu->addAction(tr("Auto Mode"));
    autoMode->setCheckable(true);
    connect(autoMode, &QAction::triggered, this, [this] { handle("RADIO-002", [this] { ToggleAutoMode(); }); });
    autoModeActions_ << autoMode;
    QAction* properties = menu->addAction(tr("Properties"));
    properties->setVisible(false);
    connect(properties, &QAction::triggered, this, [this] { handle("RADIO-003", [this] { showProperties(); }); });
    propertiesActions_ << properties;
    // The driver reads its memory channels and says when it is done; the main window then
    // opens the memory-channel window.
    QAction* readMemories = menu->addAction(tr("Read Memories"));
    readMemories->setObjectName(QStringLiteral("acReadMemories"));
    readMemories->setVisible(false);
    connect(readMemories, &QAction::triggered, this, [this] { handle("RADIO-005", [this] { ReadMemories(); }); });
    readMemoriesActions_ << readMemories;
    connect(menu->addAction(tr("About")), &QAction::triggered, this, [this] { handle("RADIO-004", [this] { showAbout(); }); });
    stepMenus_ << menu;
    return menu;
}

void TRadio::clearControls()
{
    // A new table may come while one of these menus is handling a choice: they go once it is
    // done.
    for (QMenu* menu : {controlsMenu_, analogMenu_})
        for (QAction* a : menu->actions()) {
            menu->removeAction(a);
            if (a->parent() == menu)
                a->deleteLater();
        }
    for (QMenu* m : std::as_const(itemSubmenus_))
        m->deleteLater();
    for (QMenu* m : std::as_const(groupSubmenus_))
        m->deleteLater();
    itemSubmenus_.clear();
    groupSubmenus_.clear();
    analogActions_.clear();
    memberActions_.clear();
    for (QToolButton* b : std::as_const(rangeButtons_)) {
        rangeGroup_->removeButton(b);
        b->hide();
        b->deleteLater();
    }
    for (QToolButton* b : std::as_const(itemButtons_)) {
        b->hide();
        b->deleteLater();
    }
    rangeButtons_.clear();
    itemButtons_.clear();
    itemMenusLarge_.clear();
    memberActionsLarge_.clear();
}

QMenu* TRadio::buildItemMenu(int control, QWidget* parent)
{
    const TK4ControlsContainer& model = connection_->model();
    const TK4BaseControl& c = model.Control(control);
    auto* menu = new QMenu(c.Name, parent);
    menu->setObjectName(QStringLiteral("mnuControl%1").arg(control));
    auto* items = new QActionGroup(menu);
    for (int k = c.Min; k <= c.Max; ++k) {
        QAction* a = menu->addAction(ItemCaption(model, control, k));
        a->setCheckable(true);
        a->setData(k);
        items->addAction(a);
    }
    // Items 11, 21, 31 ... begin a new column.
    LayOutItemMenuInColumns(menu);
    return menu;
}

QMenu* TRadio::buildGroupMenu(int group, QWidget* parent, const char* label, QHash<int, QAction*>& actions)
{
    const TK4ControlsContainer& model = connection_->model();
    auto* menu = new QMenu(parent);
    auto* members = new QActionGroup(menu);
    const TK4RangeControl* range = model.RangeControl(group);
    for (int s = 1; s <= TControlBlock::kLinkCount; ++s) {
        const int m = range->Link(s);
        if (!model.HasControl(m))
            continue;
        QAction* a = menu->addAction(model.Control(m).Name);
        a->setCheckable(true);
        a->setChecked(s == range->ActiveLink);
        members->addAction(a);
        connect(a, &QAction::triggered, this, [this, group, m, label] { handle(label, [&] { chooseMember(group, m); }); });
        actions.insert(m, a);
    }
    return menu;
}

void TRadio::buildControls()
{
    clearControls();
    const TK4ControlsContainer& model = connection_->model();

    // The small display's menus.
    for (int c : ShownItemControls(model)) {
        QMenu* sub = buildItemMenu(c, controlsMenu_);
        controlsMenu_->addMenu(sub);
        sub->menuAction()->setVisible(model.IsVisible(c));
        connect(sub, &QMenu::triggered, this,
                [this, c](QAction* a) { handle("RADIO-005", [&] { chooseItem(c, a->data().toInt()); }); });
        itemSubmenus_.insert(c, sub);
    }
    const std::vector<int> ranges = ShownRangeControls(model);
    for (int c : ranges) {
        if (model.IsGroup(c)) {
            QMenu* sub = buildGroupMenu(c, analogMenu_, "RADIO-010", memberActions_);
            sub->setTitle(model.Control(c).Name);
            sub->setObjectName(QStringLiteral("mnuGroup%1").arg(c));
            analogMenu_->addMenu(sub);
            groupSubmenus_.insert(c, sub);
        } else {
            QAction* a = analogMenu_->addAction(model.Control(c).Name);
            connect(a, &QAction::triggered, this, [this, c] { handle("RADIO-009", [&] { chooseAnalog(c); }); });
            analogActions_.insert(c, a);
        }
    }
    // One range control is always the selected one (its button down).
    if (!ranges.empty() && !model.HasControl(model.SelectedAnalogControl()))
        connection_->model().SetSelectedAnalogControl(SelectedMember(model, ranges.front()));
    const bool aux = !ranges.empty();
    spinSmallAuxUp_->setVisible(aux);
    spinSmallAuxDown_->setVisible(aux);
    btnControlsAnalog_->setVisible(aux);
    btnControls_->setVisible(!itemSubmenus_.isEmpty());
    const bool properties = HasPropertyControls(model);
    for (QAction* a : std::as_const(propertiesActions_))
        a->setVisible(properties);
    const bool memories = TMemoryLayout::from(connection_->table()).count > 0;
    for (QAction* a : std::as_const(readMemoriesActions_))
        a->setVisible(memories);

    // The large display's buttons.
    QFont rangeFont = font();
    rangeFont.setPointSize(7);
    for (int c : ranges) {
        QToolButton* b = makeButton(pnlLarge, QStringLiteral("btnRange%1").arg(c), model.Control(c).Name);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFont(rangeFont);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        rangeGroup_->addButton(b);
        connect(b, &QToolButton::clicked, this, [this, c] { handle("RADIO-020", [&] { chooseAnalog(c); }); });
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this, [this, c] {
            handle("RADIO-022", [&] { presetControl(SelectedMember(connection_->model(), c)); });
        });
        if (model.IsGroup(c)) {
            QMenu* menu = buildGroupMenu(c, b, "RADIO-023", memberActionsLarge_[c]);
            menu->setObjectName(QStringLiteral("mnuLargeGroup%1").arg(c));
            b->setMenu(menu);
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
        b->installEventFilter(this);
        b->show();
        rangeButtons_.insert(c, b);
    }
    for (int c : ShownItemControls(model)) {
        QToolButton* b = makeButton(pnlLarge, QStringLiteral("btnItem%1").arg(c), model.Control(c).Name);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        QMenu* menu = buildItemMenu(c, b);
        connect(menu, &QMenu::triggered, this,
                [this, c](QAction* a) { handle("RADIO-006", [&] { chooseItem(c, a->data().toInt()); }); });
        b->setMenu(menu);
        b->installEventFilter(this);
        b->show();
        itemButtons_.insert(c, b);
        itemMenusLarge_.insert(c, menu);
    }
    for (QToolButton* b : {spinSmallFreqUp_, spinSmallFreqDown_, spinSmallAuxUp_, spinSmallAuxDown_, btnStep_, btnControls_,
                           btnControlsAnalog_, btnUp_, btnDown_, btnLargeStep_, btnMinus_, btnPlus_})
        b->installEventFilter(this);
    btnMinus_->setVisible(!ranges.empty());
    btnPlus_->setVisible(!ranges.empty());

    auto item = [this](TK4ControlsContainer&, int c) {
        updateSmallItem(c);
        updateLargeItem(c);
    };
    auto range = [this](TK4ControlsContainer&, int c) {
        updateSmallRange(c);
        updateLargeRange(c);
    };
    connection_->model().SetUpdateCallbacks(range, item, range, item);
    placeLarge();
    showLock(locked_, false);
}

void TRadio::placeLarge()
{
    const std::vector<int> ranges = ShownRangeControls(connection_->model());
    const std::vector<int> items = ShownItemControls(connection_->model());
    const TLargeLayout l = LargeLayout(pnlLarge->width(), pnlLarge->height(), int(items.size()), int(ranges.size()));
    ledLarge_->setGeometry(l.led);
    btnUp_->setGeometry(l.up);
    btnDown_->setGeometry(l.down);
    btnLargeStep_->setGeometry(l.step);
    QFont arrowFont = btnUp_->font();
    arrowFont.setPixelSize(std::clamp(std::min(l.up.width(), l.up.height()) / 3, 8, 20));
    btnUp_->setFont(arrowFont);
    btnDown_->setFont(arrowFont);
    meter_->setGeometry(l.meter);
    lblStatus_->setGeometry(l.status);
    btnMinus_->setGeometry(l.minus);
    btnPlus_->setGeometry(l.plus);
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (QToolButton* b = rangeButtons_.value(ranges[i]))
            b->setGeometry(l.rangeButtons[i]);
    QFont itemFont(l.itemFont.isEmpty() ? font().family() : l.itemFont);
    itemFont.setPointSize(l.itemFontPoints > 0 ? l.itemFontPoints : 8);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (QToolButton* b = itemButtons_.value(items[i])) {
            b->setGeometry(l.itemButtons[i]);
            b->setFont(itemFont);
        }
}

// ---- The model's update callbacks -------------------------------------------------------------

bool TRadio::usable(int control) const
{
    const TK4ControlsContainer& model = connection_->model();
    return model.IsVisible(control) && !model.IsLocked(control);
}

void TRadio::updateSmallItem(int control)
{
    const TK4ControlsContainer& model = connection_->model();
    if (control == model.SelectedItemControl())
        btnControls_->setText(model.GetDisplayText(control));
    QMenu* sub = itemSubmenus_.value(control);
    if (!sub)
        return;
    for (QAction* a : sub->actions())
        a->setChecked(a->data().toInt() == model.Control(control).Value);
    sub->menuAction()->setVisible(usable(control));
    bool any = false;
    for (QMenu* m : std::as_const(itemSubmenus_))
        any = any || m->menuAction()->isVisible();
    btnControls_->setEnabled(any);
}

void TRadio::updateSmallRange(int control)
{
    const TK4ControlsContainer& model = connection_->model();
    if (control == model.SelectedAnalogControl())
        btnControlsAnalog_->setText(model.GetDisplayText(control));
    const int group = ButtonControlOf(model, control);
    if (group != control) {
        if (QAction* a = memberActions_.value(control)) {
            a->setVisible(usable(control));
            a->setChecked(MemberSlot(model, group, control) == model.RangeControl(group)->ActiveLink);
        }
        if (QMenu* sub = groupSubmenus_.value(group)) {
            bool any = false;
            for (QAction* a : sub->actions())
                any = any || a->isVisible();
            sub->menuAction()->setVisible(any);
        }
    } else if (QAction* a = analogActions_.value(control)) {
        a->setVisible(usable(control));
    }
    bool any = false;
    for (QAction* a : analogMenu_->actions())
        any = any || a->isVisible();
    btnControlsAnalog_->setEnabled(any);
}

void TRadio::updateLargeItem(int control)
{
    const TK4ControlsContainer& model = connection_->model();
    QToolButton* b = itemButtons_.value(control);
    if (!b)
        return;
    b->setText(model.GetDisplayText(control));
    b->setEnabled(usable(control));
    for (QAction* a : itemMenusLarge_.value(control)->actions())
        a->setChecked(a->data().toInt() == model.Control(control).Value);
}

void TRadio::updateLargeRange(int control)
{
    const TK4ControlsContainer& model = connection_->model();
    const int owner = ButtonControlOf(model, control);
    QToolButton* b = rangeButtons_.value(owner);
    if (b && owner != control) {
        // A group member: the group's button shows it while it is the member selected.
        const int shown = SelectedMember(model, owner);
        if (shown == control) {
            b->setText(model.GetDisplayText(control));
            QPalette pal = b->palette();
            pal.setColor(QPalette::ButtonText,
                         usable(control) ? QApplication::palette().color(QPalette::ButtonText)
                                         : QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText));
            b->setPalette(pal);
        }
        bool any = false;
        const QHash<int, QAction*> members = memberActionsLarge_.value(owner);
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            it.value()->setVisible(usable(it.key()));
            it.value()->setChecked(MemberSlot(model, owner, it.key()) == model.RangeControl(owner)->ActiveLink);
            any = any || usable(it.key());
        }
        b->setPopupMode(any ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
        b->setEnabled(any);
    } else if (b && model.IsGroup(control)) {
        // The group itself: its selected member decides.
        if (const int shown = SelectedMember(model, control); model.HasControl(shown)) {
            updateLargeRange(shown);
            return;
        }
    } else if (b) {
        b->setText(model.GetDisplayText(control));
        b->setEnabled(usable(control));
    }
    const int selected = ButtonControlOf(model, model.SelectedAnalogControl());
    if (QToolButton* s = rangeButtons_.value(selected))
        s->setChecked(true);
}

// ---- Steps, entry, keys ---------------------------------------------------------------------------

void TRadio::showStep()
{
    const int index = connection_->model().StepIndex();
    const QString caption = QLatin1String(FrequencyStep(index).caption);
    btnStep_->setText(caption);
    btnLargeStep_->setText(caption);
    for (QMenu* menu : std::as_const(stepMenus_))
        for (QAction* a : menu->actions())
            if (a->isCheckable() && a->data().isValid())
                a->setChecked(a->data().toInt() == index);
    if (connection_->model().Frequency() > 0)
        ShowFrequency(connection_->model().Frequency());
}

void TRadio::SelectStep(int index)
{
    if (index < 0 || index >= kStepCount)
        return;
    connection_->SelectStep(index);
}

void TRadio::stepFrequency(int direction)
{
    TK4ControlsContainer& model = connection_->model();
    const std::int32_t hz = SteppedFrequency(model.Frequency(), model.StepIndex(), direction);
    model.SetFrequency(hz);
    com::check(connection_->SetFrequency(hz), QStringLiteral("SetFrequency(%1)").arg(hz));
    ShowFrequency(hz);
}

void TRadio::StepUp()
{
    handle("RADIO-024", [this] { stepFrequency(1); });
}

void TRadio::StepDown()
{
    handle("RADIO-025", [this] { stepFrequency(-1); });
}

void TRadio::SetDecimalSeparator(QChar separator)
{
    entry_.setSeparator(separator);
}

void TRadio::SetEntryText(const QString& text)
{
    lblFrequencyEnter_->setText(text);
    meter_->SetEnterString(text);
}

void TRadio::enterFrequency()
{
    const TFrequencyEntry::Result r = entry_.read();
    if (r.kind == TFrequencyEntry::Result::Tune) {
        entryMessage_.clear();
        entry_.clear();
        SetEntryText(QString());
        Tune(r.hz, 0, true);
        return;
    }
    if (r.kind == TFrequencyEntry::Result::OutOfRange) {
        LogError(RangeError(r.message), QStringLiteral("Frequency Entry Range Error"));
        entry_.clear();
        SetEntryText(QString());
    }
    refuseEntry(r.message);
}

void TRadio::refuseEntry(const QString& message)
{
    entryMessage_ = message;
    const QString before = statusText();
    setStatus(message);
    QTimer::singleShot(kEntryMessageMs, this, [this, message, before] {
        if (statusText() == message)
            setStatus(before);
    });
    lblFrequencyEnter_->setToolTip(message);
    if (!DisplayLarge() && lblFrequencyEnter_->isVisible())
        QToolTip::showText(lblFrequencyEnter_->mapToGlobal(QPoint(0, lblFrequencyEnter_->height())), message,
                           lblFrequencyEnter_);
}

void TRadio::KeyCommand(QChar ch, int key, bool keypad)
{
    handle("RADIO-017", [&] {
        if (!connection_->connected())
            return;
        const TKeyCommand command = KeyCommandFor(ch, key, keypad, entry_.separator());
        switch (command.action) {
        case TKeyAction::None:
            return;
        case TKeyAction::AppendDigit:
            entry_.append(QChar(command.value));
            SetEntryText(entry_.text());
            return;
        case TKeyAction::AppendSeparator:
            entry_.appendSeparator();
            SetEntryText(entry_.text());
            return;
        case TKeyAction::Backspace:
            entry_.backspace();
            SetEntryText(entry_.text());
            return;
        case TKeyAction::Enter:
            enterFrequency();
            return;
        case TKeyAction::ClearEntry:
            if (entry_.clear())
                SetEntryText(QString());
            return;
        case TKeyAction::AnalogStep:
            stepAnalog(command.value);
            return;
        case TKeyAction::FrequencyStep:
            stepFrequency(command.value);
            return;
        case TKeyAction::Mode:
            Tune(0, command.value, false);
            return;
        case TKeyAction::RecallFirst:
            if (messages_)
                messages_->PostRadioNotify(TRadioMessages::RN_RECALLFIRST, slot_);
            return;
        case TKeyAction::ChooseStep: {
            const int index = connection_->model().StepIndex();
            if (const int next = NeighbourStep(index, command.value); next != index)
                SelectStep(next);
            return;
        }
        }
    });
}

bool TRadio::keyForTheRadio(QKeyEvent* event)
{
    if (event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
    const QString text = event->text();
    QChar ch;
    if (text.size() == 1 && ((text[0] >= u'0' && text[0] <= u'9') || text[0] == entry_.separator()))
        ch = text[0];
    if (KeyCommandFor(ch, event->key(), keypad, entry_.separator()).action == TKeyAction::None)
        return false;
    KeyCommand(ch, event->key(), keypad);
    return true;
}

void TRadio::wheelEvent(QWheelEvent* event)
{
    // Towards the listener a step down, away a step up: one step per notch.
    const int notches = wheel_.Add(event->angleDelta().y());
    for (int i = 0; i < std::abs(notches); ++i)
        KeyCommand(QChar(), notches < 0 ? Qt::Key_Left : Qt::Key_Right);
    event->accept();
}

void TRadio::keyPressEvent(QKeyEvent* event)
{
    if (keyForTheRadio(event))
        event->accept();
    else
        TDockableForm::keyPressEvent(event);
}

bool TRadio::PasteStationText(const QString& text)
{
    if (!text.contains(QLatin1String("Klingenfuss")))
        return false;
    TDragDropRecord entry;
    ParseStationText(text, entry);
    return Tune(entry.Frequency, entry.Mode, true);
}

bool TRadio::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // The buttons would take the arrows and the digits: the radio's keys stay the radio's.
        if (watched != this && keyForTheRadio(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::Resize:
        if (watched == pnlLarge)
            placeLarge();
        break;
    case QEvent::MouseButtonPress:
        if ((watched == lblFreq_ || watched == meter_) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier)) {
            handle("RADIO-026", [this] { PasteStationText(QGuiApplication::clipboard()->text()); });
            return true;
        }
        if ((watched == lblCaption || watched == ledLarge_) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && !led_) {
            handle("RADIO-016", [this] { SetLed(true); });
            return watched == ledLarge_;
        }
        break;
    default:
        break;
    }
    return TDockableForm::eventFilter(watched, event);
}

// ---- The user's control changes ---------------------------------------------------------------

void TRadio::chooseItem(int control, int item)
{
    TK4ControlsContainer& model = connection_->model();
    model.SetSelectedItemControl(control);
    if (model.Control(control).Value == item)
        model.RefreshControl(control);
    else
        model.SetControlValue(control, item);
    com::check(connection_->Command(drivers::ckControl, control, item),
               QStringLiteral("Command(1, %1, %2)").arg(control).arg(item));
}

void TRadio::stepAnalog(int direction)
{
    TK4ControlsContainer& model = connection_->model();
    const int control = SelectedMember(model, model.SelectedAnalogControl());
    if (!model.HasControl(control) || !model.RangeControl(control))
        return;
    model.StepControl(control, direction);
    const std::int32_t value = model.Control(control).Value;
    com::check(connection_->Command(drivers::ckControl, control, value),
               QStringLiteral("Command(1, %1, %2)").arg(control).arg(value));
}

void TRadio::chooseAnalog(int control)
{
    TK4ControlsContainer& model = connection_->model();
    const int chosen = SelectedMember(model, control);
    model.SetSelectedAnalogControl(chosen);
    model.RefreshControl(chosen);
}

void TRadio::chooseMember(int group, int member)
{
    TK4ControlsContainer& model = connection_->model();
    model.SetActiveLink(group, MemberSlot(model, group, member));
    model.SetSelectedAnalogControl(member);
    model.RefreshControl(member);
}

void TRadio::presetControl(int control)
{
    if (!connection_->model().HasControl(control))
        return;
    com::check(connection_->Command(drivers::ckSystem, drivers::scControlPreset, control),
               QStringLiteral("Command(0, 13, %1)").arg(control));
}

// ---- Menus of the step buttons --------------------------------------------------------------------

void TRadio::ToggleAutoMode()
{
    connection_->SetAutoMode(!connection_->autoMode());
}

void TRadio::ReadMemories()
{
    const com::HRESULT hr = connection_->Command(drivers::ckSystem, drivers::scReadMemories, 0);
    if (!com::succeeded(hr))
        throw OperationError(QStringLiteral("The receiver cannot read its memories (Command(0, 3) failed)"));
}

void TRadio::showAbout()
{
    QMessageBox::information(this, windowTitle(), connection_->GetAboutText());
}

// ---- Current radio, lock, colours -----------------------------------------------------------------

void TRadio::SetLed(bool on)
{
    led_ = on;
    QPalette pal = ledLarge_->palette();
    pal.setColor(QPalette::Window, on ? QColor(Qt::red) : QColor(0x40, 0x10, 0x10));
    ledLarge_->setPalette(pal);
    QPalette caption = lblCaption->palette();
    caption.setColor(QPalette::WindowText, on ? QColor(Qt::red) : QColor(Qt::gray));
    lblCaption->setPalette(caption);
    lblCaption->setFrameStyle(on ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    ledLarge_->setAccessibleDescription(on ? tr("This is the current radio") : tr("Another radio is current"));
    if (on && messages_)
        messages_->PostRadioNotify(TRadioMessages::RN_RADIOACTIVE, slot_);
}

void TRadio::showLock(bool locked, bool hideMeter)
{
    locked_ = locked;
    for (QWidget* w : std::initializer_list<QWidget*>{spinSmallFreqUp_, spinSmallFreqDown_, spinSmallAuxUp_, spinSmallAuxDown_,
                                                      btnStep_, btnLargeStep_, btnUp_, btnDown_, btnMinus_, btnPlus_})
        w->setEnabled(!locked);
    if (!hideMeter)
        return;
    bar_->setVisible(!locked);
    lblS_->setVisible(!locked);
    meter_->ClearScope();
    meter_->SetScopeOn(!locked);
    meter_->SetMeterOn(!locked);
}

void TRadio::showLevel(int level)
{
    // A level like the last one changes nothing shown (the bar and the meter tell that
    // themselves; the S text is written only when its number changes).
    bar_->setValue(std::clamp(level, 0, 149));
    if (const int sNumber = level / 10; sNumber != shownSNumber_) {
        shownSNumber_ = sNumber;
        lblS_->setText(SNumberText(sNumber));
    }
    meter_->SetPosition(level);
}

void TRadio::SetTextColor(const QColor& color)
{
    textColor_ = color;
    meter_->SetColorText(color);
    // The frequency's shadow.
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(lblFreq_->graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(lblFreq_);
        shadow->setOffset(1, 1);
        shadow->setBlurRadius(0);
        lblFreq_->setGraphicsEffect(shadow);
    }
    shadow->setColor(color);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid gray; background: black; }"
                                       "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                       "stop:0 black, stop:1 %1); }")
                            .arg(color.name()));
}

void TRadio::SetLineColor(const QColor& color)
{
    meter_->SetColorLine(color);
}
