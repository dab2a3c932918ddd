// The database window and the radios: the Radio 1 / Radio 2 / None link, Find and Track, and
// the grid keys that send rows and step between stations. The rules are db_radio_link.h's.

#include "database/window/db_child.h"

#include "shell/common/k4_handler_guard.h"
#include "shell/host/main_host.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

using namespace kivo::database;
namespace kdb = kivo::kdb;

namespace {

// Hands the grid's key presses and releases to the window before the grid handles them.
class TGridKeys : public QObject {
public:
    TGridKeys(TDBChild& window, QObject* parent)
        : QObject(parent)
        , window_(window)
    {
    }

protected:
    // A press that GridKeyDown reports as taken is swallowed here, so the grid never moves for it.
    // taken starts false, so unless the guarded call runs and returns true, the key goes on to the
    // grid.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            bool taken = false;
            kivo::RunGuarded(QStringLiteral("GridKeyDown"), kivo::TErrorReport::Log,
                             [&] { taken = window_.GridKeyDown(key->key(), key->modifiers()); });
            if (taken)
                return true;
        } else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            kivo::RunGuarded(QStringLiteral("GridKeyUp"), kivo::TErrorReport::Log, [&] { window_.GridKeyUp(key); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TDBChild& window_;
};

} // namespace

// Needs tbutRadio_, tbutFind_ and grid_ to exist already. It must run before any chooseRadio call,
// because chooseRadio dereferences every action made here.
void TDBChild::buildRadioCommands()
{
    // Each action is added to the window itself, so its shortcut works while the focus is anywhere
    // inside it. Every action is checkable, so its group can mark the current choice.
    auto command = [this](const char* name, const QString& caption, const QKeySequence& key = {}) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setShortcut(key);
        // Each database window has its own: the keys go to the one that has the focus.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    // Binds an action to a member through RunGuarded with Show. The grid keys only Log.
    auto guarded = [this](QAction* a, const char* where, void (TDBChild::*run)()) {
        connect(a, &QAction::triggered, this, [this, where, run] {
            kivo::RunGuarded(QString::fromLatin1(where), kivo::TErrorReport::Show, [this, run] { (this->*run)(); });
        });
    };

    acRadio1_ = command("acRadio1", tr("Radio 1"));
    acRadio2_ = command("acRadio2", tr("Radio 2"));
    acRadioNone_ = command("acRadioNone", tr("None"));
    // A QActionGroup is exclusive by default, so checking one link unchecks the other two.
    auto* radios = new QActionGroup(this);
    for (QAction* a : {acRadio1_, acRadio2_, acRadioNone_})
        radios->addAction(a);
    guarded(acRadio1_, "acRadio1", &TDBChild::acRadio1Execute);
    guarded(acRadio2_, "acRadio2", &TDBChild::acRadio2Execute);
    guarded(acRadioNone_, "acRadioNone", &TDBChild::acRadioNoneExecute);
    auto* radioMenu = new QMenu(tbutRadio_);
    radioMenu->addActions({acRadio1_, acRadio2_, acRadioNone_});
    tbutRadio_->setMenu(radioMenu);
    // The button face runs tbutRadioClick, and its arrow opens the menu of the three links.
    tbutRadio_->setPopupMode(QToolButton::MenuButtonPopup);
    connect(tbutRadio_, &QToolButton::clicked, this, [this] {
        kivo::RunGuarded(QStringLiteral("tbutRadioClick"), kivo::TErrorReport::Show, [this] { tbutRadioClick(); });
    });

    acFind_ = command("acFind", tr("Find"), QKeySequence(Qt::Key_F9));
    acTrack_ = command("acTrack", tr("Track"), QKeySequence(Qt::SHIFT | Qt::Key_F9));
    auto* modes = new QActionGroup(this);
    modes->addAction(acFind_);
    modes->addAction(acTrack_);
    // Find starts checked, so the menu marks a mode before any command has run.
    acFind_->setChecked(true);
    guarded(acFind_, "acFind", &TDBChild::acFindExecute);
    guarded(acTrack_, "acTrack", &TDBChild::acTrackExecute);
    auto* findMenu = new QMenu(tbutFind_);
    findMenu->addActions({acFind_, acTrack_});
    tbutFind_->setMenu(findMenu);
    tbutFind_->setPopupMode(QToolButton::MenuButtonPopup);
    connect(tbutFind_, &QToolButton::clicked, this, [this] {
        kivo::RunGuarded(QStringLiteral("tbutFindClick"), kivo::TErrorReport::Show, [this] { tbutFindClick(); });
    });

    // No radio window is known to be open until the main window says so.
    acRadio1_->setVisible(false);
    acRadio2_->setVisible(false);
    // With both radios hidden this links to None, greys the Radio button and hides Find and Track.
    chooseRadio(0);
    grid_->installEventFilter(new TGridKeys(*this, this));
}

// ================================================================ the radio link

void TDBChild::chooseRadio(int slot)
{
    // Any slot other than 1 or 2 falls back to None. For example, chooseRadio(3) checks None and
    // stores 0.
    QAction* chosen = slot == 1 ? acRadio1_ : slot == 2 ? acRadio2_ : acRadioNone_;
    chosen->setChecked(true);
    tbutRadio_->setText(chosen->text());
    setRadioSlot(slot == 1 || slot == 2 ? slot : 0);
    // The Radio button is only usable when at least one radio is offered; None alone leaves
    // nothing to choose.
    tbutRadio_->setEnabled(acRadio1_->isVisible() || acRadio2_->isVisible());
    const bool linked = radioSlot_ != 0;
    tbutFind_->setEnabled(linked);
    // A resting Find says why, as its tip (shown on the greyed button too).
    tbutFind_->setToolTip(linked ? QString()
                                 : tr("Find and Track go to the frequency of the radio this window is linked to: "
                                      "open a radio window and choose it on the Radio button"));
    // Hidden and disabled while unlinked, so F9 and Shift+F9 do nothing in this window then.
    for (QAction* a : {acFind_, acTrack_}) {
        a->setVisible(linked);
        a->setEnabled(linked);
    }
}

void TDBChild::acRadio1Execute()
{
    chooseRadio(1);
}

void TDBChild::acRadio2Execute()
{
    chooseRadio(2);
}

void TDBChild::acRadioNoneExecute()
{
    chooseRadio(0);
}

void TDBChild::tbutRadioClick()
{
    // NextRadioSlot picks the next slot from the current one and from which radios are offered.
    chooseRadio(NextRadioSlot(radioSlot_, acRadio1_->isVisible(), acRadio2_->isVisible()));
}

void TDBChild::UpdateRadioActions(bool radio1Open, const QString& radio1Name, bool radio2Open, const QString& radio2Name)
{
    // None is always offered. A radio's caption falls back to "Radio 1" or "Radio 2" when it is
    // closed or has no name. The link is then chosen again by RelinkedRadioSlot against the radios
    // open now.
    acRadioNone_->setVisible(true);
    acRadio1_->setVisible(radio1Open);
    acRadio1_->setText(radio1Open && !radio1Name.isEmpty() ? radio1Name : tr("Radio 1"));
    acRadio2_->setVisible(radio2Open);
    acRadio2_->setText(radio2Open && !radio2Name.isEmpty() ? radio2Name : tr("Radio 2"));
    chooseRadio(RelinkedRadioSlot(radioSlot_, radio1Open, radio2Open));
}

// ================================================================ Find and Track

void TDBChild::runFindStep(const TFindStep& step)
{
    // A step may search at once, and it always sets the mode. The checked action and the button's
    // caption follow the mode, so the button face names it.
    if (step.find)
        findRadioFrequency();
    findMode_ = step.mode;
    (findMode_ == TFindMode::Track ? acTrack_ : acFind_)->setChecked(true);
    tbutFind_->setText(findMode_ == TFindMode::Track ? acTrack_->text() : acFind_->text());
}

void TDBChild::acFindExecute()
{
    runFindStep(FindCommand(findMode_));
}

void TDBChild::acTrackExecute()
{
    runFindStep(TrackCommand(findMode_));
}

void TDBChild::tbutFindClick()
{
    runFindStep(FindButtonClick(findMode_));
}

void TDBChild::findRadioFrequency()
{
    // Nothing happens without an open table, a field playing the frequency role, or a linked
    // radio. A missing host or a frequency of 0 Hz or below also stops here.
    if (!table_->isOpen() || roleIndex_[frFrequency] < 0 || radioSlot_ == 0)
        return;
    const kivo::shell::TMainHost* main = kivo::shell::TMainHost::current();
    const int hz = main ? int(main->GetRadioFrequency(radioSlot_)) : 0;
    if (hz <= 0)
        return;
    // RadioFrequencyInUnit gives the Hz value in the unit of the frequency field's format, or
    // nothing. When it gives nothing, no search is made.
    if (const auto value = RadioFrequencyInUnit(hz, definition_.roleFormat(frFrequency)))
        FindFrequency(*value);
}

void TDBChild::RadioTuned(int slot, int hz)
{
    // Only the linked radio's tuning counts, and only in Track mode; tuning of the other radio is
    // ignored.
    if (slot == 0 || slot != radioSlot_ || findMode_ != TFindMode::Track || hz <= 0)
        return;
    if (!table_->isOpen() || roleIndex_[frFrequency] < 0)
        return;
    if (const auto value = RadioFrequencyInUnit(hz, definition_.roleFormat(frFrequency)))
        FindFrequency(*value);
}

void TDBChild::FindFrequency(double value)
{
    const int field = roleIndex_[frFrequency];
    if (!table_->isOpen() || field < 0 || table_->isEmpty())
        return;
    const QString name = table_->fieldDefs().at(field).name;
    // The rows in frequency order.
    const bool sorted = frequencyColumn_ >= 0 ? sortedColumn_ == frequencyColumn_
                                              : table_->indexName().compare(name, Qt::CaseInsensitive) == 0;
    // Otherwise the frequency column's title click is run, as a user's click would be, before the
    // search.
    if (!sorted)
        lookupTitleClick(name);
    // The column is kept for showCurrentRow. It falls back to the frequency column, or to 0 when
    // there is none.
    const int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : std::max(0, frequencyColumn_);

    // The rows of the frequency, the first on the air among them, else the first; or
    // the nearest row above it.
    const auto frequencyHere = [this, field]() -> std::optional<double> {
        const kdb::Field f = table_->field(field);
        return f.isNull() ? std::nullopt : std::optional<double>(f.asFloat());
    };
    // A key only counts as on the air when a lookup exists and no preset is running.
    const auto onAir = [this](int key) { return lookup_ && !lookup_->presetRunning() && lookup_->onAir(key); };
    std::vector<int> keys;
    moving_ = true;
    const QStringList order = table_->indexFields();
    // With the frequency first in the index, findKey lands on the first match and next() walks the
    // equal rows. For example, with rows 9400, 9420, 9420 and 9500 and a value of 9420, keys gets
    // both 9420 rows and the loop stops at 9500. Without a match, findNearest places the cursor.
    if (!order.isEmpty() && order.first().compare(name, Qt::CaseInsensitive) == 0) {
        if (table_->findKey({QVariant(value)})) {
            do {
                keys.push_back(int(table_->bookmark()));
                table_->next();
            } while (!table_->eof() && frequencyHere() == value);
        } else {
            table_->findNearest({QVariant(value)});
        }
    } else {
        // No order on the frequency: every row is looked at, the nearest is the lowest above.
        std::optional<std::pair<double, int>> nearest;
        // Equality here is exact floating-point comparison. For example, with a value of 9410 and
        // rows 9400, 9420 and 9500, nothing is equal and the nearest becomes 9420, the lowest
        // above it.
        for (const kdb::Row& row : table_->rows(1, table_->recordCount())) {
            if (row.isNull(field))
                continue;
            const double f = row.asFloat(field);
            if (f == value)
                keys.push_back(int(row.key()));
            else if (f > value && (!nearest || f < nearest->first))
                nearest = std::make_pair(f, int(row.key()));
        }
        if (keys.empty() && nearest)
            table_->gotoBookmark(nearest->second);
    }
    // FindStopKey picks among the equal rows, using onAir.
    if (!keys.empty())
        table_->gotoBookmark(FindStopKey(keys, onAir));
    moving_ = false;

    // The frequency highlighted, the row shown and kept.
    const kdb::Bookmark key = table_->bookmark();
    // With no current row, nothing is highlighted, shown or sent.
    if (key == kdb::kNoBookmark)
        return;
    if (lookup_)
        lookup_->setHighlight(name, model_->textOf(table_->recNo() - 1, field));
    viewState_.CurrentUnique = std::int32_t(key);
    showCurrentRow(column);
    syncPages();

    // A station found is sent as if its third column had been clicked. While Track mode
    // follows the radio, the row does not tune the radio it came from and keeps Track on.
    if (keys.empty())
        return;
    const QHeaderView* header = grid_->horizontalHeader();
    // The column shown third, as logicalIndex(2) maps that position back to the model. It is -1
    // when there are fewer than three columns.
    const int third = header->count() > 2 ? header->logicalIndex(2) : -1;
    // The flag is set only for this one send and cleared right after it.
    trackSending_ = findMode_ == TFindMode::Track;
    gridCellClick(third);
    trackSending_ = false;
}

// ================================================================ keys

bool TDBChild::GridKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // In multi-select the grid keeps every key. Only StepUp and StepDown are taken, and returning
    // true stops the grid's own move. StepUp goes -1, towards the row above.
    if (multiSelect_)
        return false;
    const TGridKeyAction action = GridKeyDownAction(key, modifiers);
    if (action != TGridKeyAction::StepUp && action != TGridKeyAction::StepDown)
        return false;
    stepToStation(action == TGridKeyAction::StepUp ? -1 : 1);
    return true;
}

void TDBChild::GridKeyUp(int key)
{
    if (multiSelect_ || GridKeyUpAction(key) != TGridKeyAction::SendRow)
        return;
    // SendRow sends the current row as a click on the current column, or on column 0 when no cell
    // is current.
    gridCellClick(grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0);
}

void TDBChild::stepToStation(int direction)
{
    // Stepping needs the lookup's time index and is refused while a preset runs.
    if (!table_->isOpen() || table_->isEmpty() || !lookup_ || lookup_->presetRunning())
        return;
    const kdb::Bookmark current = table_->bookmark();
    if (current == kdb::kNoBookmark)
        return;
    TTimeIndex& index = lookup_->timeIndex();
    // StepToStation works from the current row's key and frequency in the time index. It gives
    // nothing when there is no station to step to.
    const auto step = StepToStation(index, int(current), index.FrequencyByKey(int(current)), direction);
    if (!step)
        return;
    // The station's row by its key, the grid's order kept.
    const int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0;
    const QString order = table_->indexName();
    // The order is cleared so findNearest seeks the row by its key. The order is then restored, so
    // the grid keeps its sorting.
    table_->setIndexName(QString());
    table_->findNearest({QVariant(qlonglong(step->key))});
    table_->setIndexName(order);
    showCurrentRow(column);
    syncPages();
    // The row is shown whether or not a station was found, but it is only sent when one was.
    if (step->found)
        gridCellClick(column);
}
