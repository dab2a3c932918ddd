/*
 * Holds the data wizard's working definition and answers the field, index, role and mode pages
 * about it. Each setter checks the entry number and the entry's fixed or required flags, changes
 * definition_, and keeps its derived parts in step: SelectedCount through recount, the RoleField
 * and RoleFormat slots through dropRolesOf and assignRole, and the index being edited (indexItem_
 * with its candidates_ list) through selectIndexItem and rewriteSelectedIndex. setDefinition
 * clears the index selection, so the index page must select an item again after any new start.
 * DefinitionProblems is a standalone check that database creation also runs.
 */
#include "datawizard/core/definition_editor.h"

#include "datawizard/core/definition_templates.h"
#include "platform/kdb/kdb_schema.h"

#include <QLocale>
#include <QSet>

#include <cmath>

namespace kivo::dsi {

using namespace kivo::database;

namespace {

// kNone is the choice text for "no field" and the field name shown for an empty role; assignRole
// reads it like an empty name, so a field named None is taken as no field there.
const QString kNone = QStringLiteral("None");
const QString kIndexSeparator = QStringLiteral(";");

bool isFixed(const TDBFieldDef& e)
{
    return e.FixedName == 1;
}

// Each character must fit in one byte (code point up to 0xFF), the form the definition file
// stores.
bool isLatin1(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

// The field names of an index text, in order.
QStringList indexNames(const QString& text)
{
    return SplitAtDelimiters(text, kIndexSeparator);
}

} // namespace

QString TRoleRow::text() const
{
    // Field FREQ with format kHz reads "FREQ kHz"; without a format, it reads just the field name.
    return formatName.isEmpty() ? fieldName : fieldName + u' ' + formatName;
}

TDefinitionEditor::TDefinitionEditor() = default;

void TDefinitionEditor::setDefinition(const TDBDefinition& definition)
{
    // Replacing the definition clears the index selection, since the old entry numbers mean
    // nothing for the new one.
    definition_ = definition;
    indexItem_ = -1;
    candidates_.clear();
    recount();
}

void TDefinitionEditor::startFromStandard()
{
    TDBDefinition d = StandardDefinition();
    // Roles are associated by name and modes_ is rebuilt from d before d is installed; modes_
    // stays apart from definition_.
    AssociateRolesByName(d);
    BuildDefaultModes(modes_, d);
    setDefinition(d);
}

void TDefinitionEditor::startFromLog()
{
    TDBDefinition d = LogDefinition();
    AssociateRolesByName(d);
    BuildDefaultModes(modes_, d);
    setDefinition(d);
}

bool TDefinitionEditor::validEntry(int entry) const
{
    // Every accessor checks this, so an out-of-range entry reads as unchecked, empty or 0, and the
    // setters ignore it.
    return entry >= 0 && entry < kDefinitionFieldCount;
}

void TDefinitionEditor::recount()
{
    definition_.SelectedCount = CountSelectedFields(definition_);
}

// Clears the entry's own role and every slot that points at it, along with that slot's format, so
// no slot is left referring to this entry.
void TDefinitionEditor::dropRolesOf(int entry)
{
    definition_.Fields[entry].Role = frNone;
    for (int r = 0; r < kRoleSlots; ++r) {
        if (definition_.RoleField[r] == entry) {
            definition_.RoleField[r] = -1;
            definition_.RoleFormat[r] = -1;
        }
    }
}

bool TDefinitionEditor::startFromTemplate(const QString& path, QString* error)
{
    TDBDefinition loaded;
    try {
        // A missing template returns false with its own message, and a kivo::Error thrown while
        // loading gives its message instead; either way the current definition stays.
        if (!LoadTemplate(path, loaded)) {
            if (error)
                *error = QStringLiteral("The template \"%1\" does not exist").arg(path);
            return false;
        }
    } catch (const kivo::Error& e) {
        if (error)
            *error = e.message();
        return false;
    }
    setDefinition(loaded);
    return true;
}

QString TDefinitionEditor::failedToLoadTemplateMessage()
{
    return QStringLiteral("Failed to Load Template");
}

// ---- Field page -------------------------------------------------------------------------

QStringList TDefinitionEditor::fieldNames() const
{
    QStringList names;
    for (const TDBFieldDef& e : definition_.Fields)
        names << e.Name;
    return names;
}

bool TDefinitionEditor::isFieldChecked(int entry) const
{
    return validEntry(entry) && definition_.Fields[entry].Selected == 1;
}

bool TDefinitionEditor::isFieldLocked(int entry) const
{
    return validEntry(entry) && definition_.Fields[entry].Required == 1;
}

bool TDefinitionEditor::canReorderFields() const
{
    // A definition with KindFlag 1 keeps its field order, so both move checks fail for it.
    return definition_.KindFlag != 1;
}

bool TDefinitionEditor::canMoveFieldUp(int entry) const
{
    return canReorderFields() && validEntry(entry) && entry > 0;
}

bool TDefinitionEditor::canMoveFieldDown(int entry) const
{
    return canReorderFields() && validEntry(entry) && entry < kDefinitionFieldCount - 1;
}

TFieldDetails TDefinitionEditor::fieldDetails(int entry) const
{
    TFieldDetails d;
    if (!validEntry(entry))
        return d;
    const TDBFieldDef& e = definition_.Fields[entry];
    const bool selected = e.Selected == 1;
    d.name = e.Name;
    // A fixed entry keeps its name and type. Width editing depends on the fixed flag alone, while
    // name and type also need the entry selected.
    d.nameEditable = !isFixed(e) && selected;
    d.displayName = e.DisplayName;
    d.displayNameEditable = selected;
    d.type = TypeChoiceOf(e.FieldType);
    d.typeEditable = d.nameEditable;
    d.width = e.Width;
    d.widthEditable = !isFixed(e);
    // Width is shown only for a selected text field.
    d.widthVisible = selected && e.FieldType == kFieldTypeText;
    d.flagsVisible = selected;
    d.displayed = e.Displayed == 1;
    d.pickList = e.PickList == 1;
    d.required = e.Required == 1;
    d.lookupVisible = e.Role == frLocation;
    return d;
}

bool TDefinitionEditor::setFieldChecked(int entry, bool checked)
{
    if (!validEntry(entry))
        return false;
    TDBFieldDef& e = definition_.Fields[entry];
    // A required field cannot be unchecked: the call returns false and nothing changes.
    if (!checked && e.Required == 1)
        return false;
    // Checking a field also displays it; unchecking hides it and frees any role it played.
    e.Selected = checked ? 1 : 0;
    e.Displayed = checked ? 1 : 0;
    if (!checked)
        dropRolesOf(entry);
    recount();
    return true;
}

bool TDefinitionEditor::setFieldName(int entry, const QString& name)
{
    if (!validEntry(entry) || isFixed(definition_.Fields[entry]))
        return false;
    definition_.Fields[entry].Name = name.left(TDBFieldDef::kNameCapacity);
    return true;
}

void TDefinitionEditor::setDisplayName(int entry, const QString& displayName)
{
    if (validEntry(entry))
        definition_.Fields[entry].DisplayName = displayName.left(TDBFieldDef::kNameCapacity);
}

bool TDefinitionEditor::setFieldType(int entry, TFieldTypeChoice type)
{
    if (!validEntry(entry) || isFixed(definition_.Fields[entry]))
        return false;
    TDBFieldDef& e = definition_.Fields[entry];
    e.FieldType = FieldTypeOf(type);
    // Switching to text gives kTextWidthDefault when the width was below 1; other types leave the
    // width as it was.
    if (e.FieldType == kFieldTypeText && e.Width < 1)
        e.Width = kTextWidthDefault;
    return true;
}

bool TDefinitionEditor::setFieldWidthText(int entry, const QString& text)
{
    if (!validEntry(entry) || isFixed(definition_.Fields[entry]))
        return false;
    bool ok = false;
    // The text is read in the C locale, so "12.6" is accepted and rounds to 13, while "12,6" is
    // rejected. Both the value and its rounding must lie in 1..kMaxEditedWidth: "0.6" rounds to 1
    // but fails the value < 1 test.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return false;
    const long width = std::lround(value);
    if (value < 1 || value > kMaxEditedWidth || width < 1 || width > kMaxEditedWidth)
        return false;
    definition_.Fields[entry].Width = std::int32_t(width);
    return true;
}

int TDefinitionEditor::fieldWidth(int entry) const
{
    return validEntry(entry) ? definition_.Fields[entry].Width : 0;
}

void TDefinitionEditor::setDisplayed(int entry, bool on)
{
    if (validEntry(entry))
        definition_.Fields[entry].Displayed = on ? 1 : 0;
}

void TDefinitionEditor::setPickList(int entry, bool on)
{
    if (validEntry(entry))
        definition_.Fields[entry].PickList = on ? 1 : 0;
}

void TDefinitionEditor::setRequired(int entry, bool on)
{
    if (validEntry(entry))
        definition_.Fields[entry].Required = on ? 1 : 0;
}

void TDefinitionEditor::swapEntries(int a, int b)
{
    // Role slots and the selected index item follow the entries they pointed at: with entries 2
    // and 3 swapped, a slot holding 2 becomes 3 and the other way round. candidates_ is left as it
    // is, since names do not change.
    std::swap(definition_.Fields[a], definition_.Fields[b]);
    for (std::int32_t& slot : definition_.RoleField) {
        if (slot == a)
            slot = b;
        else if (slot == b)
            slot = a;
    }
    if (indexItem_ == a)
        indexItem_ = b;
    else if (indexItem_ == b)
        indexItem_ = a;
}

bool TDefinitionEditor::moveFieldUp(int entry)
{
    if (!canMoveFieldUp(entry))
        return false;
    swapEntries(entry, entry - 1);
    return true;
}

bool TDefinitionEditor::moveFieldDown(int entry)
{
    if (!canMoveFieldDown(entry))
        return false;
    swapEntries(entry, entry + 1);
    return true;
}

// ---- Index page -------------------------------------------------------------------------

void TDefinitionEditor::cleanIndexFields()
{
    // Every index list loses the names of fields that are no longer selected.
    QSet<QString> selected;
    for (const TDBFieldDef& e : definition_.Fields)
        if (e.Selected == 1)
            selected.insert(e.Name);
    for (TDBFieldDef& e : definition_.Fields) {
        if (e.IndexFields.isEmpty())
            continue;
        const QStringList names = indexNames(e.IndexFields);
        QStringList kept;
        for (const QString& name : names)
            if (selected.contains(name))
                kept << name;
        // When names were dropped and the list no longer starts with its own field, the whole
        // index is cleared; otherwise it keeps the remaining names. For entry FREQ, "FREQ;MODE"
        // with MODE unselected becomes "FREQ", while "MODE;FREQ" with FREQ unselected is cleared.
        if (kept.size() != names.size() && !kept.isEmpty() && kept.first() != e.Name)
            e.IndexFields.clear();
        else
            e.IndexFields = kept.join(kIndexSeparator);
    }
    // The open index item is selected again so that its candidate list matches the cleaned text.
    if (indexItem_ >= 0)
        selectIndexItem(indexItem_);
}

bool TDefinitionEditor::isIndexItemEnabled(int entry) const
{
    // Only selected, displayed fields can carry an index on the index page.
    return validEntry(entry) && definition_.Fields[entry].Selected == 1 && definition_.Fields[entry].Displayed == 1;
}

bool TDefinitionEditor::isIndexItemChecked(int entry) const
{
    return isIndexItemEnabled(entry) && !definition_.Fields[entry].IndexFields.isEmpty();
}

void TDefinitionEditor::selectIndexItem(int entry)
{
    indexItem_ = validEntry(entry) ? entry : -1;
    candidates_.clear();
    // An invalid or unselected entry leaves the candidate list empty; indexItem_ still keeps a
    // valid but unselected entry.
    if (indexItem_ < 0 || definition_.Fields[entry].Selected != 1)
        return;
    for (const TDBFieldDef& e : definition_.Fields)
        if (e.Selected == 1)
            candidates_ << TIndexCandidate{e.Name, false};
    // The entry's index fields are pulled to the front in their listed order and checked; the rest
    // keep entry order, unchecked. Each search starts at position, so a name listed twice moves
    // once and an unknown name is skipped. Candidates A, B, C with index "C;A" become C and A
    // checked, then B.
    int position = 0;
    for (const QString& name : indexNames(definition_.Fields[entry].IndexFields)) {
        qsizetype at = -1;
        for (qsizetype i = position; i < candidates_.size(); ++i) {
            if (candidates_[i].name == name) {
                at = i;
                break;
            }
        }
        if (at < 0)
            continue;
        TIndexCandidate candidate = candidates_.takeAt(at);
        candidate.checked = true;
        candidates_.insert(position++, candidate);
    }
}

void TDefinitionEditor::setIndexed(int entry, bool on)
{
    if (!validEntry(entry))
        return;
    TDBFieldDef& e = definition_.Fields[entry];
    if (!on)
        e.IndexFields.clear();
    else if (e.IndexFields.isEmpty())
        e.IndexFields = e.Name.left(TDBFieldDef::kIndexFieldsCapacity);
    selectIndexItem(entry);
}

void TDefinitionEditor::rewriteSelectedIndex()
{
    if (indexItem_ < 0)
        return;
    QStringList names;
    for (const TIndexCandidate& c : candidates_)
        if (c.checked)
            names << c.name;
    // The index text is rebuilt from the checked candidates in list order and cut to
    // kIndexFieldsCapacity characters.
    definition_.Fields[indexItem_].IndexFields = names.join(kIndexSeparator).left(TDBFieldDef::kIndexFieldsCapacity);
}

void TDefinitionEditor::setCandidateChecked(int position, bool checked)
{
    if (position < 0 || position >= candidates_.size())
        return;
    candidates_[position].checked = checked;
    rewriteSelectedIndex();
}

bool TDefinitionEditor::canMoveCandidateUp(int position) const
{
    // Moving up needs position 2 or later, so the candidate at position 1 cannot move up into
    // place 0.
    return position >= 2 && position < candidates_.size();
}

bool TDefinitionEditor::canMoveCandidateDown(int position) const
{
    return position >= 0 && position < candidates_.size() - 1;
}

bool TDefinitionEditor::moveCandidateUp(int position)
{
    if (!canMoveCandidateUp(position))
        return false;
    candidates_.swapItemsAt(position, position - 1);
    rewriteSelectedIndex();
    return true;
}

bool TDefinitionEditor::moveCandidateDown(int position)
{
    if (!canMoveCandidateDown(position))
        return false;
    candidates_.swapItemsAt(position, position + 1);
    rewriteSelectedIndex();
    return true;
}

QString TDefinitionEditor::indexFields(int entry) const
{
    return validEntry(entry) ? definition_.Fields[entry].IndexFields : QString();
}

// ---- Role page --------------------------------------------------------------------------

void TDefinitionEditor::prepareRolePage()
{
    // Cleans the role slots before the page shows. A slot pointing outside the entries, or at an
    // entry whose Role is frNone, is emptied; one pointing at an unselected entry loses the role
    // entirely.
    for (int r = 0; r < kRoleSlots; ++r) {
        const int slot = definition_.RoleField[r];
        if (slot == -1)
            continue;
        if (!validEntry(slot) || definition_.Fields[slot].Role == frNone) {
            definition_.RoleField[r] = -1;
        } else if (definition_.Fields[slot].Selected != 1) {
            // A field that is not in the table plays no role there (the built-in association
            // also names fields the user has not chosen).
            dropRolesOf(slot);
        }
    }
    // A location field without both a latitude and a longitude field switches LookupLocation on;
    // this step never switches it off.
    if (definition_.RoleField[frLocation] != -1
        && (definition_.RoleField[frLatitude] == -1 || definition_.RoleField[frLongitude] == -1))
        definition_.LookupLocation = 1;
}

QList<TRoleRow> TDefinitionEditor::roleRows() const
{
    QList<TRoleRow> rows;
    const QStringList names = RoleNames();
    for (int r = 0; r < kRoleCount; ++r) {
        TRoleRow row;
        row.roleName = names.value(r);
        const int slot = definition_.RoleField[r];
        if (validEntry(slot)) {
            row.entry = slot;
            row.fieldName = definition_.Fields[slot].Name;
            const QStringList formats = RoleFormatNames(r);
            const int format = definition_.RoleFormat[r];
            // A format of -1, or a role without formats, shows no format name; a format past the
            // list gives an empty name through value().
            if (!formats.isEmpty() && format != -1)
                row.formatName = formats.value(format);
        } else {
            row.fieldName = kNone;
        }
        rows << row;
    }
    return rows;
}

QStringList TDefinitionEditor::roleFieldChoices() const
{
    QStringList names;
    for (const TDBFieldDef& e : definition_.Fields)
        if (e.Selected == 1)
            names << e.Name;
    // None is always the last choice, after the selected fields in entry order.
    names << kNone;
    return names;
}

TRoleSelection TDefinitionEditor::roleSelection(int role) const
{
    TRoleSelection s;
    if (role < 0 || role >= kRoleCount)
        return s;
    s.lookupVisible = role == frLocation;
    const int slot = definition_.RoleField[role];
    s.fieldName = validEntry(slot) ? definition_.Fields[slot].Name : kNone;
    s.format = RoleFormatChoice(role);
    // The format picker appears only when the role has a field and its format choice has a
    // caption.
    s.formatVisible = validEntry(slot) && !s.format.caption.isEmpty();
    s.formatIndex = definition_.RoleFormat[role];
    return s;
}

bool TDefinitionEditor::assignRole(int role, const QString& fieldName)
{
    if (role < 0 || role >= kRoleCount)
        return false;
    std::int32_t& slot = definition_.RoleField[role];
    // An empty name or None frees the role: the field loses its Role only when that Role was this
    // role, and the slot and format both go to -1.
    if (fieldName.isEmpty() || fieldName == kNone) {
        if (validEntry(slot) && definition_.Fields[slot].Role == role)
            definition_.Fields[slot].Role = frNone;
        slot = -1;
        definition_.RoleFormat[role] = -1;
        return true;
    }
    int entry = -1;
    for (int i = 0; i < kDefinitionFieldCount; ++i) {
        // Only a selected field can take a role, and the first selected entry with that exact name
        // wins; an unknown name returns false with nothing changed.
        if (definition_.Fields[i].Selected == 1 && definition_.Fields[i].Name == fieldName) {
            entry = i;
            break;
        }
    }
    if (entry < 0)
        return false;
    // The field that held this role gives it up first.
    if (validEntry(slot) && definition_.Fields[slot].Role == role)
        definition_.Fields[slot].Role = frNone;
    // A field plays one role: the role it had before is left without a field.
    const int previous = definition_.Fields[entry].Role;
    if (previous >= 0 && previous < kRoleSlots && previous != role && definition_.RoleField[previous] == entry) {
        definition_.RoleField[previous] = -1;
        definition_.RoleFormat[previous] = -1;
    }
    slot = entry;
    definition_.Fields[entry].Role = role;
    // A role with formats gets its usual format when the stored one is -1 or past the list; a
    // valid format chosen before is kept.
    if (!RoleFormatChoice(role).items.isEmpty() && formatMissing(role))
        definition_.RoleFormat[role] = UsualRoleFormat(role);
    return true;
}

void TDefinitionEditor::setRoleFormat(int role, int format)
{
    // Any format number is stored as given; formatMissing later treats one outside the list as not
    // chosen.
    if (role >= 0 && role < kRoleCount)
        definition_.RoleFormat[role] = format;
}

bool TDefinitionEditor::formatMissing(int role) const
{
    const int format = definition_.RoleFormat[role];
    return format < 0 || format >= RoleFormatChoice(role).items.size();
}

bool TDefinitionEditor::rolesComplete() const
{
    return rolesMissing().isEmpty();
}

QString TDefinitionEditor::rolesMissing() const
{
    const QStringList names = RoleNames();
    QStringList fields;
    // Only the frequency and mode roles must have a field. Any other role may stay empty, but one
    // that has a field and offers formats also needs a valid format. With both fields missing, the
    // text reads "Choose a database field for <frequency> and <mode>." using the names from
    // RoleNames.
    for (const int role : {int(frFrequency), int(frMode)})
        if (definition_.RoleField[role] == -1)
            fields << names.value(role);
    QStringList forms;
    for (int r = 0; r < kRoleCount; ++r)
        if (definition_.RoleField[r] != -1 && !RoleFormatChoice(r).items.isEmpty() && formatMissing(r))
            forms << names.value(r);
    QStringList parts;
    if (!fields.isEmpty())
        parts << QStringLiteral("Choose a database field for %1.").arg(fields.join(QStringLiteral(" and ")));
    if (!forms.isEmpty())
        parts << QStringLiteral("Choose the unit or form in which the table holds %1: select %2 and pick one.")
                     .arg(forms.join(QStringLiteral(", ")),
                          forms.size() == 1 ? QStringLiteral("its row") : QStringLiteral("each row"));
    return parts.join(u' ');
}

void TDefinitionEditor::setLookupLocation(bool on)
{
    definition_.LookupLocation = on ? 1 : 0;
    // Only a KindFlag 1 definition ties lookup to its LAT and LON fields. Lookup on takes them out
    // of the table (unselected, not required, roles dropped); lookup off puts them back as
    // selected and required.
    if (definition_.KindFlag != 1)
        return;
    const std::pair<const char*, TFieldRole> coordinates[] = {{"LAT", frLatitude}, {"LON", frLongitude}};
    for (const auto& [name, role] : coordinates) {
        const int entry = FindFieldByName(QLatin1String(name), definition_);
        if (entry < 0)
            continue;
        TDBFieldDef& e = definition_.Fields[entry];
        e.Required = on ? 0 : 1;
        e.Selected = on ? 0 : 1;
        if (on) {
            dropRolesOf(entry);
        } else if (definition_.RoleField[role] == -1 && e.Role == frNone) {
            // Back in the table: the field gives its coordinate again, as signed degrees.
            e.Role = role;
            definition_.RoleField[role] = entry;
            // Format 0 is set only when no format was stored; a format chosen before stays.
            if (definition_.RoleFormat[role] == -1)
                definition_.RoleFormat[role] = 0;
        }
    }
    recount();
}

// ---- Mode page --------------------------------------------------------------------------

QList<TModeRow> TDefinitionEditor::modeRows() const
{
    QList<TModeRow> rows;
    const QStringList generic = GenericModeNames();
    for (const QString& name : modes_.names()) {
        TModeRow row{name, 0, {}};
        for (const TDBModeEntry& m : definition_.Modes) {
            if (m.Name == name) {
                // A mode missing from the definition, or stored with a code above kMaxModeCode,
                // shows code 0 and code 0's generic name.
                row.code = m.ModeCode <= kMaxModeCode ? m.ModeCode : 0;
                break;
            }
        }
        row.genericName = generic.value(row.code);
        rows << row;
    }
    return rows;
}

QString TDefinitionEditor::modeSelectionLabel(const QString& name)
{
    return QStringLiteral("Select Generic Mode for ") + name;
}

TDefinitionEditor::ModeResult TDefinitionEditor::setGenericMode(const QString& name, int code)
{
    // Out-of-range codes are stored as 0. The search runs from the last slot, so when a name
    // appears twice, the later slot changes. A new name takes the first empty slot, and ListFull
    // comes only when every slot has a name.
    const std::uint8_t value = code >= 0 && code <= kMaxModeCode ? std::uint8_t(code) : 0;
    for (int i = kDBModeCount - 1; i >= 0; --i) {
        if (definition_.Modes[i].Name == name) {
            definition_.Modes[i].ModeCode = value;
            return ModeResult::Set;
        }
    }
    for (TDBModeEntry& m : definition_.Modes) {
        if (m.Name.isEmpty()) {
            m.Name = name.left(TDBModeEntry::kNameCapacity);
            m.ModeCode = value;
            return ModeResult::Set;
        }
    }
    return ModeResult::ListFull;
}

QString TDefinitionEditor::modesListFullMessage()
{
    return QStringLiteral("Modes List is Full");
}

// ---- Before creating --------------------------------------------------------------------

QStringList TDefinitionEditor::problems() const
{
    return DefinitionProblems(definition_);
}

QStringList DefinitionProblems(const TDBDefinition& definition)
{
    QStringList problems;
    QHash<QString, QString> selected; // case-folded name -> name
    for (int i = 0; i < kDefinitionFieldCount; ++i) {
        const TDBFieldDef& e = definition.Fields[i];
        if (e.Selected != 1)
            continue;
        // Problems name fields by 1-based entry number: entry 0 named FREQ is Field 1 "FREQ". An
        // empty name ends the checks for that entry.
        const QString label = QStringLiteral("Field %1 \"%2\"").arg(i + 1).arg(e.Name);
        if (e.Name.trimmed().isEmpty()) {
            problems << QStringLiteral("Field %1 has no name.").arg(i + 1);
            continue;
        }
        // A name is plain when trimming leaves it unchanged and it holds no control character, no
        // DEL and no ";", the index separator.
        bool plain = e.Name.trimmed() == e.Name;
        for (QChar c : e.Name)
            plain = plain && c.unicode() >= 0x20 && c.unicode() != 0x7f && c != u';';
        if (!plain)
            problems << label + QStringLiteral(": a name cannot start or end with a blank or hold \";\" or control characters.");
        if (!isLatin1(e.Name) || !isLatin1(e.DisplayName))
            problems << label + QStringLiteral(": names can hold only the letters of Western European alphabets"
                                               " (the definition file keeps one byte per character).");
        if (e.Name.size() > TDBFieldDef::kNameCapacity)
            problems << label + QStringLiteral(": a name has at most %1 characters.").arg(TDBFieldDef::kNameCapacity);
        // Names are compared case-folded, so "Freq" and "FREQ" are the same name and "unique"
        // clashes with the counter field; a clash with UNIQUE is reported instead of a duplicate.
        const QString key = e.Name.toCaseFolded();
        if (key == kdb::kUniqueField.toCaseFolded())
            problems << label + QStringLiteral(": \"UNIQUE\" is the name of the table's own row number.");
        else if (selected.contains(key))
            problems << label + QStringLiteral(": the name is used twice.");
        selected.insert(key, e.Name);
        // Unknown type codes and the counter type are refused for entries; text widths must lie in
        // 1..65535.
        if (!kdb::isFieldTypeCode(e.FieldType) || e.FieldType == kFieldTypeCounter)
            problems << label + QStringLiteral(": the type %1 cannot be used.").arg(e.FieldType);
        else if (e.FieldType == kFieldTypeText && (e.Width < 1 || e.Width > 65535))
            problems << label + QStringLiteral(": a text field needs a width from 1 to 65535, not %1.").arg(e.Width);
    }
    // Index lists are checked in a second pass, once every selected name is known, so an index may
    // name a field of a later entry.
    for (int i = 0; i < kDefinitionFieldCount; ++i) {
        const TDBFieldDef& e = definition.Fields[i];
        if (e.Selected != 1)
            continue;
        for (const QString& name : kdb::splitIndexFields(e.IndexFields))
            if (!selected.contains(name.toCaseFolded()))
                problems << QStringLiteral("The index of \"%1\" names \"%2\", which is no field of the table.").arg(e.Name, name);
    }
    return problems;
}

} // namespace kivo::dsi
