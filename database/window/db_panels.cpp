/*
 * Builds the detail and edit pages of the database window from a table's fields. PanelFields turns
 * each field except the unique key into a TPanelField, and both panels are built from that list.
 * TDBDetailPanel shows one row as bold value labels over purple captions, laid out again by
 * DetailPositions whenever its height changes. TDBEditPanel gives each field a line edit or an
 * editable combo, plus role buttons, placed by EditPositions. Its load remembers each editor's
 * shown text, so store writes back only what changed and throws ConvertError on a bad date or
 * coordinate. Outside data arrives through TEditPanelServices callbacks, each tested for presence
 * before it is called.
 */
#include "database/window/db_panels.h"

#include "database/window/db_edit_rules.h"
#include "database/window/db_panel_layout.h"
#include "database/window/text_viewer.h"
#include "core/kivo4_common.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QValidator>

#include <algorithm>

namespace kivo::database {

namespace {

// Purple captions of the detail page, blue for required fields on the edit page.
const QColor kCaptionPurple(0x80, 0x00, 0x80);
const QColor kRequiredBlue(0x00, 0x00, 0xFF);

// A number mask's check as a line edit validator. With `keepFraction` (whole degrees) a
// decimal separator and the digits after it stay in the edit, as typed, for the post to refuse
// with its reason: dropping the separator would turn "52.3" into 523.
class TMaskValidator : public QValidator {
public:
    // loose_ is the same mask with at least nine fraction digits, so a typed fraction passes the
    // loose check. When the mask already allows nine or more, loose_ equals mask_ and nothing is
    // loosened.
    TMaskValidator(const TEditMask& mask, bool keepFraction, QObject* parent)
        : QValidator(parent), mask_(mask), loose_(mask)
    {
        if (keepFraction)
            loose_.fractionDigits = std::max(loose_.fractionDigits, 9);
    }
    // The strict mask decides first. Text it refuses but the loose mask takes is reported as
    // Intermediate, so it stays in the edit without counting as finished.
    State validate(QString& input, int&) const override
    {
        switch (CheckMaskedText(mask_, input)) {
        case TMaskCheck::Acceptable:
            return Acceptable;
        case TMaskCheck::Intermediate:
            return Intermediate;
        case TMaskCheck::Invalid:
            break;
        }
        if (loose_.fractionDigits != mask_.fractionDigits && CheckMaskedText(loose_, input) != TMaskCheck::Invalid)
            return Intermediate;
        return Invalid;
    }

private:
    TEditMask mask_;
    TEditMask loose_;
};

// A line edit that selects its whole text when it gets the focus.
class TSelectAllEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        // Deferred to the event loop, so a mouse click that brought the focus does not replace the
        // selection with a cursor position.
        QTimer::singleShot(0, this, &QLineEdit::selectAll);
    }
};

// Tries the locale's short-date format first, then ISO as a fallback. An empty QDate means neither
// parsed, and store refuses it.
QDate parseShortDate(const QString& text, const QString& format)
{
    QDate date = QLocale().toDate(text, format);
    if (!date.isValid())
        date = QDate::fromString(text, Qt::ISODate);
    // Two-digit years: the century that puts the date nearest to today.
    if (date.isValid() && !format.contains(QStringLiteral("yyyy")) && format.contains(QStringLiteral("yy"))) {
        const int today = QDate::currentDate().year();
        // Only moves forward. If a "yy" year parses as the current year minus 80, it becomes the
        // current year plus 20, while dates in the future stay as parsed.
        while (date.year() < today - 50)
            date = date.addYears(100);
    }
    return date;
}

} // namespace

// f.field keeps the table's column index even though the unique field is skipped, so rows and
// tables are read by their real column. A field is required if either the table or the definition
// says so. Its width falls back to 10 when the size is 0 or less. The caption is the display name
// or the field name, followed by the unit suffix.
QList<TPanelField> PanelFields(const kdb::Table& table, const TDBDefinition& definition, const TRoleLocale& locale)
{
    QList<TPanelField> out;
    const QList<kdb::FieldDef>& defs = table.fieldDefs();
    for (int i = 0; i < defs.size(); ++i) {
        if (defs[i].name.compare(kdb::kUniqueField, Qt::CaseInsensitive) == 0)
            continue;
        TPanelField f;
        f.field = i;
        f.name = defs[i].name;
        f.type = int(defs[i].type);
        f.required = defs[i].required;
        f.role = RoleOfField(definition, f.name);
        const TDBFieldDef* entry = definition.entryFor(f.name);
        f.pickList = entry && entry->PickList == 1;
        f.required = f.required || (entry && entry->Required == 1);
        f.displayWidth = defs[i].size > 0 ? defs[i].size : 10;
        f.format = FieldFormatFor(definition, f.name, f.type, locale);
        f.caption = (entry && !entry->DisplayName.isEmpty() ? entry->DisplayName : f.name) + f.format.suffix;
        out << f;
    }
    return out;
}

// Null values show as empty. Floats and valid dates use the field's display format when it has
// one; everything else shows the row's plain string.
QString ShownText(const kdb::Row& row, const TPanelField& field, const TRoleLocale& locale)
{
    if (row.isNull(field.field))
        return {};
    if (field.type == kFieldTypeFloat && !field.format.displayFormat.isEmpty())
        return FormatFieldFloat(field.format.displayFormat, row.asFloat(field.field), locale);
    if (field.type == kFieldTypeDate && !field.format.displayFormat.isEmpty()) {
        const QVariant v = row.value(field.field);
        if (v.toDate().isValid())
            return QLocale().toString(v.toDate(), field.format.displayFormat);
    }
    return row.asString(field.field);
}

// ============================================================== detail page

TDBDetailPanel::TDBDetailPanel(const QList<TPanelField>& fields, const TRoleLocale& locale, QWidget* parent)
    : QWidget(parent)
    , locale_(locale)
{
    setObjectName(QStringLiteral("pnlDetail"));
    setAutoFillBackground(true);
    // Every value label gets the fixed width of 32 'A' characters, whatever the field's size.
    const int letterWidth = fontMetrics().horizontalAdvance(QString(32, u'A'));
    for (const TPanelField& f : fields) {
        Item item;
        item.field = f;
        item.value = new QLabel(this);
        item.value->setObjectName(QStringLiteral("dt_") + f.name);
        // Uses the same 64-character limit as DetailValueHeight, so exactly the multi-line labels
        // wrap.
        const bool wide = f.displayWidth > 64;
        item.value->setWordWrap(wide);
        item.value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The line height is the label's own hint height plus 4. A hint of 16 gives 20-pixel
        // lines, so a 100-character field is 80 pixels tall.
        item.value->setFixedSize(letterWidth, DetailValueHeight(f.displayWidth, item.value->sizeHint().height() + 4));
        QFont bold = item.value->font();
        bold.setBold(true);
        item.value->setFont(bold);
        item.caption = new QLabel(f.caption, this);
        item.caption->setObjectName(QStringLiteral("dc_") + f.name);
        QPalette pal = item.caption->palette();
        pal.setColor(QPalette::WindowText, kCaptionPurple);
        item.caption->setPalette(pal);
        item.caption->adjustSize();
        auto* bevel = new QFrame(this);
        bevel->setFrameShape(QFrame::HLine);
        bevel->setFrameShadow(QFrame::Sunken);
        item.bevel = bevel;
        if (f.role == frAudio) {
            // Plays the row's recording; shown while the audio window is open.
            item.play = new QToolButton(this);
            item.play->setObjectName(QStringLiteral("btnPlayAudio"));
            item.play->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
            item.play->setToolTip(tr("Play Audio File"));
            item.play->setAutoRaise(true);
            item.play->hide();
        }
        items_ << item;
    }
}

// Stores the height it laid out for, so resizeEvent reflows only when the height changes. The
// caption height comes from the first caption, or 14 when there are no items.
void TDBDetailPanel::relayout()
{
    laidOutHeight_ = height();
    QList<TDetailItem> sizes;
    for (const Item& i : items_)
        sizes << TDetailItem{i.value->height(), std::max(i.value->width(), i.caption->width())};
    TDetailMetrics m;
    m.pageHeight = height();
    m.captionHeight = items_.isEmpty() ? 14 : items_[0].caption->height();
    const QList<QPoint> at = DetailPositions(sizes, m);
    int right = 0;
    // The bevels run as wide as the widest item of their column.
    QHash<int, int> columnWidth;
    // Columns are keyed by their x, which is distinct per column because each new column starts at
    // least 20 pixels further right.
    for (int i = 0; i < items_.size(); ++i)
        columnWidth[at[i].x()] = std::max(columnWidth.value(at[i].x()), sizes[i].width);
    for (int i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        it.value->move(at[i]);
        it.caption->move(at[i].x(), at[i].y() + it.value->height());
        it.bevel->setGeometry(at[i].x(), at[i].y() + it.value->height() + it.caption->height(), columnWidth[at[i].x()], 2);
        if (it.play)
            it.play->move(at[i].x() + it.value->width() + 2, at[i].y());
        // The minimum width covers the rightmost column's full width plus an 8-pixel margin. It is
        // set only when it changes.
        right = std::max(right, at[i].x() + columnWidth[at[i].x()] + 8);
    }
    if (minimumWidth() != right)
        setMinimumWidth(right);
}

void TDBDetailPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Columns wrap on height alone, so a change of width alone does not reflow.
    if (height() != laidOutHeight_)
        relayout();
}

// A play button shows only while the audio window is open and the row has a recording name in that
// field.
void TDBDetailPanel::load(const kdb::Row& row)
{
    for (Item& it : items_) {
        it.value->setText(ShownText(row, it.field, locale_));
        if (it.play)
            it.play->setVisible(audioWindowOpen_ && !it.value->text().isEmpty());
    }
}

void TDBDetailPanel::clear()
{
    for (Item& it : items_) {
        it.value->clear();
        if (it.play)
            it.play->hide();
    }
}

// Returns the first audio field's button, or null when no field has the audio role.
QToolButton* TDBDetailPanel::playButton() const
{
    for (const Item& it : items_)
        if (it.play)
            return it.play;
    return nullptr;
}

void TDBDetailPanel::setAudioWindowOpen(bool open)
{
    audioWindowOpen_ = open;
    for (Item& it : items_)
        if (it.play)
            it.play->setVisible(open && !it.value->text().isEmpty());
}

// Lookups by field name ignore case, as in PanelFields.
QLabel* TDBDetailPanel::valueLabel(const QString& fieldName) const
{
    for (const Item& it : items_)
        if (it.field.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return it.value;
    return nullptr;
}

QLabel* TDBDetailPanel::captionLabel(const QString& fieldName) const
{
    for (const Item& it : items_)
        if (it.field.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return it.caption;
    return nullptr;
}

// ============================================================== edit page

TDBEditPanel::TDBEditPanel(const QList<TPanelField>& fields, const TDBDefinition& definition,
                           const TRoleLocale& locale, const TMaskSeparators& separators,
                           TEditPanelServices services, QWidget* parent)
    : QWidget(parent)
    , definition_(definition)
    , locale_(locale)
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("pnlEdit"));
    // Editors are 20 'A' characters wide, or twice that for fields wider than 40.
    const int editWidth = fontMetrics().horizontalAdvance(QString(20, u'A'));
    for (const TPanelField& f : fields) {
        Item item;
        item.field = f;
        item.mask = TranslateEditMask(f.format.editMask, separators);
        // NoInsert keeps typed text out of the pick list; the list itself comes only from
        // setPickItems.
        if (f.pickList) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setMaxVisibleItems(16);
            item.editor = combo;
        } else {
            auto* edit = new TSelectAllEdit(this);
            // Fixed masks become a Qt input mask and number masks a validator. Only latitude and
            // longitude keep a typed fraction, so store can refuse it with a reason.
            if (item.mask.kind == TEditMask::Kind::Fixed)
                edit->setInputMask(item.mask.inputMask);
            else if (item.mask.kind == TEditMask::Kind::Number)
                edit->setValidator(new TMaskValidator(item.mask, f.role == frLatitude || f.role == frLongitude, edit));
            // Text fields cannot take more characters than their width.
            if (f.type == kFieldTypeText && f.displayWidth > 0)
                edit->setMaxLength(f.displayWidth);
            item.editor = edit;
        }
        item.editor->setObjectName(QStringLiteral("ed_") + f.name);
        item.editor->setFixedWidth(f.displayWidth > 40 ? editWidth * 2 : editWidth);
        item.caption = new QLabel(f.caption, this);
        item.caption->setObjectName(QStringLiteral("ec_") + f.name);
        if (f.required) {
            QPalette pal = item.caption->palette();
            pal.setColor(QPalette::WindowText, kRequiredBlue);
            item.caption->setPalette(pal);
            QFont bold = item.caption->font();
            bold.setBold(true);
            item.caption->setFont(bold);
        }
        item.caption->adjustSize();
        items_ << item;
    }

    // The role buttons, right of their editors.
    for (Item& item : items_) {
        const TPanelField& f = item.field;
        // Long plain-text fields get an editor button. A field can have this button as well as one
        // role button from the chain below.
        if (f.type == kFieldTypeText && f.displayWidth > 64 && !f.pickList) {
            QToolButton* b = addButton(item, QStringLiteral("btnEditText"), QStringLiteral("..."),
                                       tr("Press to Edit Text"));
            connect(b, &QToolButton::clicked, this, [this, name = f.name] { EditLongText(name); });
        }
        if (f.role == frLocation) {
            QToolButton* b = addButton(item, QStringLiteral("btnLocationLookup"), QStringLiteral("\u2315"),
                                       tr("Select Location from Lookup Table"));
            connect(b, &QToolButton::clicked, this, &TDBEditPanel::showPlaceLookup);
        } else if (f.role == frDaysOfWeek) {
            QToolButton* b = addButton(item, QStringLiteral("btnDaysOfWeek"), QStringLiteral("\u2315"),
                                       tr("Edit Days of Week in List Box"));
            connect(b, &QToolButton::clicked, this, &TDBEditPanel::showDaysList);
        } else if (f.role == frFrequency) {
            // Kept so updateRadioButton can show it only while a radio is linked.
            radioButton_ = addButton(item, QStringLiteral("btnReadRadio"), QStringLiteral("R"),
                                     tr("Read Frequency and Mode from Radio"));
            connect(radioButton_, &QToolButton::clicked, this, &TDBEditPanel::readFrequencyFromRadio);
        } else if (f.role == frFlux) {
            QToolButton* b = addButton(item, QStringLiteral("btnReadFlux"), QStringLiteral("K"),
                                       tr("Read Flux and K Index from Kivo"));
            connect(b, &QToolButton::clicked, this, &TDBEditPanel::readFluxFromKivo);
        } else if (f.role == frDate) {
            QToolButton* b = addButton(item, QStringLiteral("btnReadDate"), QStringLiteral("D"),
                                       tr("Read Date and Time On from Computer"));
            connect(b, &QToolButton::clicked, this, &TDBEditPanel::readDateFromComputer);
        } else if (f.role == frAudio) {
            // The recording commands (the window connects them, db_record_audio.h).
            QToolButton* b = addButton(item, QStringLiteral("btnAudio"), QString(), tr("Record or Play Audio File"));
            b->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
            auto* menu = new QMenu(b);
            const std::pair<const char*, QString> commands[] = {{"acPlayAudio", tr("Play File")},
                {"acRecordAudio", tr("Add Recording")}, {"acReplaceAudio", tr("Replace Recording")},
                {"acDeleteAudio", tr("Delete File")}};
            // The actions start disabled and are found by object name.
            for (const auto& [name, caption] : commands) {
                QAction* a = menu->addAction(caption);
                a->setObjectName(QLatin1String(name));
                a->setEnabled(false);
            }
            b->setMenu(menu);
            b->setPopupMode(QToolButton::InstantPopup);
        }
    }

    // The place lookup: yellow, under the Location caption, hidden until its button is pressed.
    if (itemOfRole(frLocation)) {
        placeLookup_ = new QComboBox(this);
        placeLookup_->setObjectName(QStringLiteral("cbLocationLookup"));
        QPalette pal = placeLookup_->palette();
        pal.setColor(QPalette::Base, Qt::yellow);
        pal.setColor(QPalette::Button, Qt::yellow);
        placeLookup_->setPalette(pal);
        placeLookup_->view()->setMinimumWidth(400);
        placeLookup_->hide();
        connect(placeLookup_, QOverload<int>::of(&QComboBox::activated), this, &TDBEditPanel::placeChosen);
    }
    // The days list: the locale's day names Monday to Sunday, checked by the field's digits.
    if (itemOfRole(frDaysOfWeek)) {
        daysList_ = new QListWidget(this);
        daysList_->setObjectName(QStringLiteral("lbDaysOfWeek"));
        // As a popup it is a top-level window that closes on a click outside it. That is why
        // showDaysList places it in global coordinates.
        daysList_->setWindowFlags(Qt::Popup);
        for (int d = 1; d <= 7; ++d) {
            auto* line = new QListWidgetItem(QLocale().dayName(d, QLocale::LongFormat), daysList_);
            line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            line->setCheckState(Qt::Unchecked);
        }
        // Seven rows plus 6 pixels for the frame.
        daysList_->setFixedSize(160, daysList_->sizeHintForRow(0) * 7 + 6);
        // Any check change rewrites the field from all seven states. showDaysList blocks this
        // signal while it sets the checks from the field.
        connect(daysList_, &QListWidget::itemChanged, this, [this] {
            std::array<bool, 7> checked{};
            for (int d = 0; d < 7; ++d)
                checked[d] = daysList_->item(d)->checkState() == Qt::Checked;
            if (Item* it = const_cast<Item*>(itemOfRole(frDaysOfWeek)))
                setTextOf(*it, DaysText(checked));
        });
    }
    // Layout reserves room for the radio button even while it is hidden, because it counts buttons
    // and not visible ones.
    updateRadioButton();
    layoutItems();
}

QToolButton* TDBEditPanel::addButton(Item& item, const QString& name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    // 22 pixels plus the 2-pixel gap gives the 24 per button that layoutItems counts.
    b->setFixedSize(22, 22);
    item.buttons << b;
    return b;
}

void TDBEditPanel::layoutItems()
{
    QList<TEditItem> sizes;
    for (const Item& it : items_) {
        TEditItem s;
        s.controlHeight = it.editor->sizeHint().height();
        s.captionHeight = it.caption->height();
        // An editor 140 pixels wide with one button and a 90-pixel caption needs max(164, 90) =
        // 164.
        s.controlWidth = std::max(it.editor->width() + int(it.buttons.size()) * 24, it.caption->width());
        sizes << s;
    }
    const QList<QPoint> at = EditPositions(sizes, TEditMetrics{});
    QRect bounds;
    for (int i = 0; i < items_.size(); ++i) {
        Item& it = items_[i];
        // Each editor's height is fixed at its size hint, so rows match the heights passed to
        // EditPositions.
        it.editor->setFixedHeight(sizes[i].controlHeight);
        it.editor->move(at[i]);
        int x = at[i].x() + it.editor->width() + 2;
        for (QWidget* b : it.buttons) {
            // Buttons are centred vertically on their editor.
            b->move(x, at[i].y() + (sizes[i].controlHeight - b->height()) / 2);
            x += b->width() + 2;
        }
        it.caption->move(at[i].x(), at[i].y() + sizes[i].controlHeight + 1);
        bounds |= QRect(at[i], QSize(std::max(x - at[i].x(), it.caption->width()),
                                     sizes[i].controlHeight + 1 + sizes[i].captionHeight));
        if (placeLookup_ && it.field.role == frLocation)
            placeLookup_->setGeometry(at[i].x(), it.caption->y(), it.editor->width(), sizes[i].controlHeight);
    }
    // The panel sizes itself to the union of all items plus a 16-pixel margin.
    setMinimumSize(bounds.right() + 16, bounds.bottom() + 16);
    resize(minimumSize());
}

// Returns the first item with the role, or null. Callers cast the constness away to edit that
// item.
const TDBEditPanel::Item* TDBEditPanel::itemOfRole(int role) const
{
    for (const Item& it : items_)
        if (it.field.role == role)
            return &it;
    return nullptr;
}

TDBEditPanel::Item* TDBEditPanel::itemOf(const QString& fieldName)
{
    for (Item& it : items_)
        if (it.field.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &it;
    return nullptr;
}

const TDBEditPanel::Item* TDBEditPanel::itemOf(const QString& fieldName) const
{
    return const_cast<TDBEditPanel*>(this)->itemOf(fieldName);
}

QString TDBEditPanel::textOf(const Item& item) const
{
    if (auto* combo = qobject_cast<QComboBox*>(item.editor))
        return combo->currentText();
    // displayText includes an input mask's blank characters. load stores the same form in loaded,
    // so store's comparison matches like with like.
    return static_cast<QLineEdit*>(item.editor)->displayText();
}

void TDBEditPanel::setTextOf(Item& item, const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(item.editor))
        combo->setEditText(text);
    else
        static_cast<QLineEdit*>(item.editor)->setText(text);
}

// Null values show as empty. Floats use the edit format and valid dates the short date format.
// loaded is read back from the editor after setting, so any reformatting by a mask counts as
// unchanged.
void TDBEditPanel::load(kdb::Table& table)
{
    for (Item& it : items_) {
        const kdb::Field f = table.field(it.field.field);
        QString text;
        if (!f.isNull()) {
            if (it.field.type == kFieldTypeFloat && !it.field.format.editFormat.isEmpty())
                text = FormatFieldFloat(it.field.format.editFormat, f.asFloat(), locale_);
            else if (it.field.type == kFieldTypeDate && f.asDate().isValid())
                text = QLocale().toString(f.asDate(), locale_.shortDateFormat);
            else
                text = f.asString();
        }
        setTextOf(it, text);
        it.loaded = textOf(it);
    }
    if (placeLookup_)
        placeLookup_->hide();
    updateRadioButton();
}

// Only editors whose shown text differs from what load put there are written. A throw stops the
// loop, and the fields before it have already been set in the table.
void TDBEditPanel::store(kdb::Table& table)
{
    for (Item& it : items_) {
        const QString shown = textOf(it);
        if (shown == it.loaded)
            continue;
        kdb::Field f = table.field(it.field.field);
        const QString text = StoredText(it.mask, shown).trimmed();
        // Coordinates are whole degrees within their range; what is not is refused with the
        // reason, before the mask's text (which leaves a fraction's separator out) is stored.
        if (it.field.role == frLatitude || it.field.role == frLongitude) {
            const int form = definition_.roleFormat(it.field.role);
            QString name = it.field.caption; // the field's label without its unit
            if (name.endsWith(it.field.format.suffix))
                name.chop(it.field.format.suffix.size());
            // Forms 0 and 1 are checked on the text as shown, so a typed separator is seen. Other
            // forms are checked on the mask's stored text.
            const QString error = CoordinateTextError(it.field.role, form, form == 0 || form == 1 ? shown : text,
                                                      name, locale_.decimal);
            if (!error.isEmpty())
                throw kivo::ConvertError(error);
        }
        // An empty text clears the field to null rather than storing an empty string.
        if (text.isEmpty()) {
            f.clear();
        } else if (it.field.type == kFieldTypeDate) {
            const QDate date = parseShortDate(text, locale_.shortDateFormat);
            if (!date.isValid())
                throw kivo::ConvertError(tr("'%1' is not a valid date for %2").arg(text, it.field.caption));
            f.setDate(date);
        } else if (it.field.type == kFieldTypeFloat && it.mask.kind != TEditMask::Kind::Number) {
            bool ok = false;
            const double v = QLocale().toDouble(text, &ok);
            if (ok)
                f.setFloat(v);
            else
                f.setString(text);
        } else {
            f.setString(text);
        }
    }
}

// Unknown fields and non-combo editors are ignored. The current text is saved and put back,
// because clearing the items would lose it.
void TDBEditPanel::setPickItems(const QString& fieldName, const QStringList& items)
{
    Item* it = itemOf(fieldName);
    auto* combo = it ? qobject_cast<QComboBox*>(it->editor) : nullptr;
    if (!combo)
        return;
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(items);
    combo->setEditText(text);
}

QStringList TDBEditPanel::pickListFields() const
{
    QStringList out;
    for (const Item& it : items_)
        if (qobject_cast<QComboBox*>(it.editor))
            out << it.field.name;
    return out;
}

void TDBEditPanel::updateRadioButton()
{
    // Shown only when a linkedRadio callback exists and returns a slot other than 0.
    if (radioButton_)
        radioButton_->setVisible(services_.linkedRadio && services_.linkedRadio() != 0);
}

QWidget* TDBEditPanel::editor(const QString& fieldName) const
{
    const Item* it = itemOf(fieldName);
    return it ? it->editor : nullptr;
}

QString TDBEditPanel::editorText(const QString& fieldName) const
{
    const Item* it = itemOf(fieldName);
    // Returns the mask's stored form, untrimmed, or an empty string for an unknown field.
    return it ? StoredText(it->mask, textOf(*it)) : QString();
}

void TDBEditPanel::setEditorText(const QString& fieldName, const QString& text)
{
    if (Item* it = itemOf(fieldName))
        setTextOf(*it, text);
}

QLabel* TDBEditPanel::captionLabel(const QString& fieldName) const
{
    const Item* it = itemOf(fieldName);
    return it ? it->caption : nullptr;
}

QToolButton* TDBEditPanel::button(const QString& objectName) const
{
    // Searches all child tool buttons by object name, the role buttons included.
    return findChild<QToolButton*>(objectName);
}

void TDBEditPanel::readFrequencyFromRadio()
{
    // Slot 0 means no radio is linked, and a frequency of 0 means there is no reading; either
    // leaves the editors as they are.
    const int slot = services_.linkedRadio ? services_.linkedRadio() : 0;
    if (slot == 0 || !services_.radioFrequency)
        return;
    const int hz = services_.radioFrequency(slot);
    if (hz == 0)
        return;
    if (Item* it = const_cast<Item*>(itemOfRole(frFrequency))) {
        const int unit = definition_.roleFormat(frFrequency);
        const double value = FrequencyInUnit(hz, unit);
        // The frequency is converted into the unit set by the role's format. Without an edit
        // format it shows up to six decimals.
        const QString pattern = it->field.format.editFormat.isEmpty() ? QStringLiteral("0.######") : it->field.format.editFormat;
        setTextOf(*it, FormatFieldFloat(pattern, value, locale_));
    }
    if (Item* it = const_cast<Item*>(itemOfRole(frMode))) {
        const int mode = services_.radioMode ? services_.radioMode(slot) : 0;
        // A mode with no name in the definition's list writes an empty text.
        setTextOf(*it, kivo::ModeNameOf(std::uint8_t(mode), definition_.Modes).value_or(QString()));
    }
}

void TDBEditPanel::readFluxFromKivo()
{
    kivo::TPropagationSettings p;
    // A flux of 0 counts as no reading, and nothing is changed.
    if (!services_.propagation || !services_.propagation(p) || p.Flux == 0)
        return;
    if (Item* it = const_cast<Item*>(itemOfRole(frFlux)))
        setTextOf(*it, QString::number(p.Flux));
    if (Item* it = const_cast<Item*>(itemOfRole(frKIndex)))
        setTextOf(*it, QString::number(p.K));
}

void TDBEditPanel::readDateFromComputer()
{
    // Uses the service's clock when one is given, otherwise the current UTC time. The date is
    // written in the short date format and the time as HHmm.
    const QDateTime now = services_.utcNow ? services_.utcNow() : QDateTime::currentDateTimeUtc();
    if (Item* it = const_cast<Item*>(itemOfRole(frDate)))
        setTextOf(*it, QLocale().toString(now.date(), locale_.shortDateFormat));
    if (Item* it = const_cast<Item*>(itemOfRole(frLogOn)))
        setTextOf(*it, now.time().toString(QStringLiteral("HHmm")));
}

void TDBEditPanel::showDaysList()
{
    Item* it = const_cast<Item*>(itemOfRole(frDaysOfWeek));
    if (!it || !daysList_)
        return;
    // An empty field is first filled with "1234567", and the checks are then read from that text.
    if (StoredText(it->mask, textOf(*it)).trimmed().isEmpty())
        setTextOf(*it, QStringLiteral("1234567"));
    const std::array<bool, 7> checked = DaysChecked(StoredText(it->mask, textOf(*it)));
    const QSignalBlocker block(daysList_);
    for (int d = 0; d < 7; ++d)
        daysList_->item(d)->setCheckState(checked[d] ? Qt::Checked : Qt::Unchecked);
    daysList_->move(it->editor->mapToGlobal(QPoint(0, it->editor->height())));
    daysList_->show();
}

// places_ keeps the list in the order of the combo entries, so placeChosen can map an index back
// to its record. No entry is preselected.
void TDBEditPanel::showPlaceLookup()
{
    if (!placeLookup_)
        return;
    places_ = services_.places ? services_.places() : QList<kivo::shell::TPlaceRec>{};
    placeLookup_->clear();
    for (const kivo::shell::TPlaceRec& p : places_)
        placeLookup_->addItem(p.Location + QStringLiteral("; ") + p.Country);
    placeLookup_->setCurrentIndex(-1);
    placeLookup_->show();
    placeLookup_->raise();
    placeLookup_->setFocus();
}

void TDBEditPanel::placeChosen(int index)
{
    // An index outside the loaded places is ignored.
    if (index < 0 || index >= places_.size())
        return;
    const kivo::shell::TPlaceRec& p = places_[index];
    if (Item* it = const_cast<Item*>(itemOfRole(frLocation)))
        setTextOf(*it, p.Location);
    if (Item* it = const_cast<Item*>(itemOfRole(frLatitude)))
        setTextOf(*it, QString::number(p.Lat));
    if (Item* it = const_cast<Item*>(itemOfRole(frLongitude)))
        setTextOf(*it, QString::number(p.Lon));
    placeLookup_->hide();
}

// The viewer is window-modal but shown without blocking. Its text is written back only when it is
// accepted, through setEditorText, and the viewer is returned to the caller.
QWidget* TDBEditPanel::EditLongText(const QString& fieldName)
{
    auto* viewer = new TfrmShowText(window());
    viewer->setWindowTitle(tr("Edit ") + fieldName);
    viewer->memo()->setPlainText(editorText(fieldName));
    viewer->memo()->setReadOnly(false);
    viewer->btnPrint()->hide();
    connect(viewer, &QDialog::accepted, this, [this, viewer, fieldName] {
        setEditorText(fieldName, viewer->memo()->toPlainText());
    });
    viewer->setWindowModality(Qt::WindowModal);
    viewer->show();
    return viewer;
}

} // namespace kivo::database

#include "moc_db_panels.cpp"
