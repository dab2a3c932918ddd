/*
 * Runs a database window's lookup state: a background preset scan fills the pick lists and time
 * index, and the GUI thread then serves highlights, on-air tests and value lookups from them.
 * start builds the layout and launches the scan. timesRead may take the time index early, while
 * scanEnded takes the pick lists (and the index if it was not taken yet), applies the rows posted
 * meanwhile and builds the Lookup menu. Rows posted while the scan runs wait in pendingRows_.
 * Every lookup goes through locate, which asks the host to sort, move, send the row and repaint.
 */
#include "database/window/db_lookup.h"

#include "database/window/pick_list_dialog.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_common.h"

#include <QMenu>
#include <QToolButton>

namespace kivo::database {

namespace {

const QString kCountryField = QStringLiteral("COUNTRY");
const QString kHintLookup = QStringLiteral("Lookup Fields by Value");
const QString kHintRemove = QStringLiteral("Click to Remove Lookup");

// Whether a country text is spelt in capitals: more upper-case than lower-case letters among
// its first 10 characters.
bool spelledInCapitals(const QString& text)
{
    int upper = 0;
    int lower = 0;
    for (const QChar c : QStringView(text).left(10)) {
        if (c.isUpper())
            ++upper;
        else if (c.isLower())
            ++lower;
    }
    // For example, "USA" counts 3 to 0 and is capitals, while "Usa" counts 1 to 2 and is not;
    // digits and spaces count for neither side, so a text without letters gives false.
    return upper > lower;
}

} // namespace

bool LocateNearest(kdb::Table& table, const QString& fieldName, const QString& value)
{
    const int field = table.fieldIndex(fieldName);
    // With no such field or no rows, the table does not move.
    if (field < 0 || table.isEmpty())
        return false;
    const QStringList order = table.indexFields();
    // findNearest is used only when an index is active and its first field is this field, compared
    // with letter case ignored against the table's own spelling of the name.
    if (!table.indexName().isEmpty() && !order.isEmpty()
        && order.first().compare(table.field(field).name(), Qt::CaseInsensitive) == 0) {
        table.findNearest({value});
        return true;
    }
    // No index of the field in use: the first row in the present order that holds the value.
    const kdb::Bookmark before = table.bookmark();
    bool found = false;
    // The walk runs between disableControls and enableControls, and every path past this point
    // reaches enableControls.
    table.disableControls();
    table.first();
    while (!table.eof()) {
        if (table.field(field).asString().compare(value, Qt::CaseInsensitive) == 0) {
            found = true;
            break;
        }
        table.next();
    }
    if (!found && before != kdb::kNoBookmark)
        table.gotoBookmark(before);
    table.enableControls();
    return found;
}

TDBLookup::TDBLookup(const QString& tablePath, const TDBDefinition& definition, TDBLookupHost& host,
                     QObject* parent)
    : QObject(parent)
    , tablePath_(tablePath)
    , definition_(definition)
    , host_(host)
    , pickLists_(std::make_unique<TPickLists>())
    , timeIndex_(std::make_unique<TTimeIndex>())
    , menu_(std::make_unique<QMenu>())
{
    menu_->setTitle(tr("Lookup"));
    makeLayout();
}

void TDBLookup::makeLayout()
{
    // The field names are asked of the host on each call, so the layout follows the table's
    // present fields; start calls this again before it scans.
    const QStringList fieldNames = host_.lookupFieldNames();
    layout_ = ScanLayoutOf(definition_, fieldNames, TTimeConversions{&ParseTimeHHMM, &FreqToHz});
    const QString location = definition_.roleFieldName(frLocation);
    locationField_.clear();
    // The host's spelling of the Location role's field is kept, matched with letter case ignored;
    // if several names match, the last one wins.
    for (const QString& name : fieldNames) {
        if (!location.isEmpty() && name.compare(location, Qt::CaseInsensitive) == 0)
            locationField_ = name;
    }
}

TDBLookup::~TDBLookup()
{
    // The scan goes before the other members. The button is held through QPointer, so a deleted
    // button is skipped, and the menu is detached only when it is still this object's menu.
    scan_.reset();
    if (button_ && button_->menu() == menu_.get())
        button_->setMenu(nullptr);
}

void TDBLookup::start(int rowCount)
{
    // scan_ is reset only in the destructor, so start does its work at most once per object; any
    // later call returns at once.
    if (scan_)
        return;
    makeLayout();
    *pickLists_ = PickListsOf(definition_);
    scan_ = std::make_unique<TDBPresetScan>(tablePath_, layout_, pickLists_->EmptyCopy());
    scan_->setRowCount(rowCount);
    connect(scan_.get(), &TDBPresetScan::progress, this, &TDBLookup::progress);
    connect(scan_.get(), &TDBPresetScan::timesRead, this, &TDBLookup::timesRead);
    connect(scan_.get(), &TDBPresetScan::finished, this, &TDBLookup::scanEnded);
    // This is set before the scan starts, so rows posted from now on wait in pendingRows_ and the
    // button is disabled.
    presetRunning_ = true;
    timesKnown_ = false;
    updateButton();
    scan_->start();
}

void TDBLookup::waitForScan()
{
    if (presetRunning_)
        scan_->wait(); // sends the scan's end, handled at once
}

void TDBLookup::stopScan()
{
    if (!presetRunning_)
        return;
    // stopping_ makes timesRead ignore the scan's times and makes scanEnded drop its result and
    // the waiting rows.
    stopping_ = true;
    scan_->cancel();
    scan_->wait(); // sends the scan's end, handled at once
}

void TDBLookup::timesRead()
{
    // This is ignored once the end has been handled or while stopping. When takeTimes gives
    // nothing, timesKnown_ stays false until the scan's end supplies the index.
    if (!presetRunning_ || stopping_)
        return;
    std::optional<TDBScanTimes> times = scan_->takeTimes();
    if (!times)
        return;
    *timeIndex_ = std::move(times->timeIndex);
    scannedKeys_ = std::move(times->keys);
    timesKnown_ = true;
    // Rows the window posted meanwhile: the scan may or may not have read them. Their pick-list
    // values wait for the lists.
    for (const kdb::Row& row : pendingRows_)
        putInTimeIndex(row);
    // The flags are refreshed before timesReady goes out, so receivers see flags for the host's
    // time.
    refreshOnAir(host_.lookupUtcNow());
    emit timesReady();
}

void TDBLookup::scanEnded()
{
    if (!presetRunning_)
        return;
    TDBScanResult result = scan_->takeResult();
    // This is cleared first, so a row posted from here on goes straight into the lists and index
    // instead of waiting.
    presetRunning_ = false;
    if (stopping_) {
        // For a stopped scan, its result and the waiting rows are dropped and the menu is never
        // built.
        pendingRows_.clear();
        updateButton();
        return;
    }
    // timesTaken tells whether timesRead already installed the index, the keys and the waiting
    // rows' air times; if so, none of them is replaced here.
    const bool timesTaken = timesKnown_;
    *pickLists_ = std::move(result.pickLists);
    if (!timesTaken)
        *timeIndex_ = std::move(result.timeIndex);
    timesKnown_ = true;
    rowsScanned_ = result.rowsRead;
    scanError_ = result.error;
    // Keys are taken only from a scan without an error. After an error, scannedKeys_ stays as it
    // was: empty, unless the times came early.
    if (scanError_.isEmpty() && !timesTaken)
        scannedKeys_ = std::move(result.keys);
    if (!scanError_.isEmpty())
        LogError(std::runtime_error(scanError_.toStdString()), QStringLiteral("DBPreset Scan"));
    // Rows the window posted while the scan ran: the scan may or may not have read them (their
    // air times are in already when the index came early).
    const std::vector<kdb::Row> pending = std::move(pendingRows_);
    // Clearing after the move leaves pendingRows_ empty, whatever state the move left it in.
    pendingRows_.clear();
    for (const kdb::Row& row : pending) {
        AddRowToPickLists(*pickLists_, layout_, row);
        if (!timesTaken)
            putInTimeIndex(row);
    }

    rebuildMenu();
    updateButton();
    refreshOnAir(host_.lookupUtcNow());
    emit scanFinished();
}

QStringList TDBLookup::pickListValues(const QString& fieldName) const
{
    const int list = pickLists_->IndexOfField(fieldName);
    // A negative list index means the field has no pick list, so the result is an empty list.
    return list < 0 ? QStringList() : pickLists_->Values(list);
}

std::vector<kdb::Bookmark> TDBLookup::onAirKeysOf(kdb::Table& table, const records::SystemTime& utc) const
{
    return ReadOnAirKeys(table, layout_, OnAirMomentOf(utc));
}

bool TDBLookup::onAir(int key)
{
    return timesKnown_ && timeIndex_->OnAirByKey(key) != 0;
}

bool TDBLookup::onAirByPosition(int position) const
{
    return timesKnown_ && timeIndex_->OnAirByPosition(position) != 0;
}

bool TDBLookup::highlights(const QString& fieldName, const QString& text) const
{
    // There is no highlight while the scan runs. The text must equal the value exactly, letter
    // case included, while the field name is compared with case ignored.
    return hasHighlight() && !presetRunning() && text == highlightValue_
        && fieldName.compare(highlightField_, Qt::CaseInsensitive) == 0;
}

void TDBLookup::clearHighlight()
{
    highlightField_.clear();
    highlightValue_.clear();
    updateButton();
    emit highlightChanged();
    host_.lookupRepaint();
}

void TDBLookup::setHighlight(const QString& fieldName, const QString& value)
{
    highlightField_ = fieldName;
    highlightValue_ = value;
    updateButton();
    emit highlightChanged();
    host_.lookupRepaint();
}

void TDBLookup::rowPosted(const kdb::Row& row)
{
    if (presetRunning()) {
        // The lists wait for the scan's; the air times too, until they are known.
        pendingRows_.push_back(row);
        if (timesKnown_) {
            putInTimeIndex(row);
            refreshOnAir(host_.lookupUtcNow());
        }
        return;
    }
    AddRowToPickLists(*pickLists_, layout_, row);
    putInTimeIndex(row);
    emit pickListsChanged();
    refreshOnAir(host_.lookupUtcNow());
}

void TDBLookup::putInTimeIndex(const kdb::Row& row)
{
    try {
        // A failure to index a row is logged here and goes no further, so the post and the scan's
        // handover carry on.
        PutRowInTimeIndex(*timeIndex_, layout_, row, false);
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("DBChild AfterPost"));
    }
}

void TDBLookup::refreshOnAir(const records::SystemTime& utc)
{
    if (!timesKnown_ || !layout_.timeIndexEnabled())
        return;
    // onAirRunning_ is true only inside this synchronous call.
    onAirRunning_ = true;
    timeIndex_->RefreshOnAirFlags(utc);
    onAirRunning_ = false;
    host_.lookupRepaint();
}

void TDBLookup::rebuildMenu()
{
    menu_->clear();
    for (int i = 0; i < pickLists_->Count(); ++i) {
        const QString caption = pickLists_->DisplayName(i);
        QAction* item = menu_->addAction(caption);
        // The caption is captured by value and looked up again by display name on click, so each
        // item finds its list in whatever lists are current then.
        connect(item, &QAction::triggered, this, [this, caption] { lookupMenuClick(caption); });
    }
}

void TDBLookup::attachLookupButton(QToolButton* button)
{
    button_ = button;
    if (!button)
        return;
    button->setMenu(menu_.get());
    // In MenuButtonPopup mode the arrow opens the menu, while a click on the main part goes to
    // lookupButtonClick.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(button, &QToolButton::clicked, this, &TDBLookup::lookupButtonClick);
    updateButton();
}

QString TDBLookup::lookupHint() const
{
    return hasHighlight() ? kHintRemove : kHintLookup;
}

void TDBLookup::updateButton()
{
    if (!button_)
        return;
    button_->setToolTip(lookupHint());
    // The button is enabled only after a scan has been started and its end handled.
    button_->setEnabled(scan_ && !presetRunning_);
}

void TDBLookup::lookupMenuClick(const QString& caption)
{
    const int list = pickLists_->IndexOfDisplayName(caption);
    // Nothing happens while the scan runs or when the caption names no list; a cancelled dialog or
    // an empty choice also changes nothing.
    if (list < 0 || presetRunning())
        return;
    const QString fieldName = pickLists_->FieldName(list);
    const std::optional<QString> value
        = TfrmPickList::choose(tr("Look Up ") + caption, pickLists_->Values(list), host_.lookupDialogParent());
    if (!value || value->isEmpty())
        return;
    locate(fieldName, *value);
}

void TDBLookup::lookupButtonClick()
{
    if (hasHighlight()) {
        clearHighlight();
        return;
    }
    if (button_ && button_->isEnabled())
        button_->showMenu();
}

void TDBLookup::locate(const QString& fieldName, const QString& value)
{
    // The title click comes first so that the field's index is the order before the move and the
    // nearest row is found on it; the row is sent only once the table stands on it.
    host_.lookupTitleClick(fieldName);
    setHighlight(fieldName, value);
    host_.lookupMoveToNearest(fieldName, value);
    host_.lookupSendCurrentRow();
    host_.lookupRepaint();
}

void TDBLookup::LocateLocation(const QString& name)
{
    if (locationField_.isEmpty() || name.isEmpty())
        return;
    locate(locationField_, name);
}

void TDBLookup::LocateCountry(const QString& name)
{
    QString countryField;
    // The last field named COUNTRY, in any letter case, gives the host's spelling of the field.
    for (const QString& field : host_.lookupFieldNames()) {
        if (field.compare(kCountryField, Qt::CaseInsensitive) == 0)
            countryField = field;
    }
    if (countryField.isEmpty())
        return;
    // The spelling is decided once, from the current row's country text, even when name is empty.
    // While that text is empty it stays undecided, and names are used as given.
    if (countryCapitals_ < 0) {
        const QString current = host_.lookupCurrentText(countryField);
        if (!current.isEmpty())
            countryCapitals_ = spelledInCapitals(current) ? 1 : 0;
    }
    if (name.isEmpty())
        return;
    locate(countryField, countryCapitals_ == 1 ? name.toUpper() : name);
}

} // namespace kivo::database

#include "moc_db_lookup.cpp"
