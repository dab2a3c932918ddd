#pragma once

// The wizard's working definition and the editors' operations on it, without any window: the
// field page (select, rename, type, width, flags, order), the index page (which fields each
// index covers, in which order), the role page (which field plays which role, in which stored
// form, location lookup) and the mode page (the database's mode names and their generic
// modes). The pages show what the accessors give and call the operations; every rule of the
// editors lives here.
//
// Field entries are addressed by their index 0 .. 48, roles by TFieldRole 0 .. 17.

#include "datawizard/core/dsi_definitions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kivo::dsi {

// What the field page shows for one entry.
struct TFieldDetails {
    QString name;
    bool nameEditable = false;        // FixedName 0 and selected
    QString displayName;
    bool displayNameEditable = false; // selected
    TFieldTypeChoice type = TFieldTypeChoice::Text;
    bool typeEditable = false;        // as the name
    int width = 0;
    bool widthEditable = false;       // FixedName 0
    bool widthVisible = false;        // a selected text field
    bool flagsVisible = false;        // "Displayed", "Use Picklist", "Required Field": selected
    bool displayed = false;
    bool pickList = false;
    bool required = false;
    bool lookupVisible = false;       // the entry plays the Location role
};

// One candidate of the index page's right list.
struct TIndexCandidate {
    QString name;
    bool checked = false;
    bool operator==(const TIndexCandidate&) const = default;
};

// One row of the role page.
struct TRoleRow {
    QString roleName;   // "Frequency" ...
    int entry = -1;     // the entry that plays the role, or -1
    QString fieldName;  // its Name, or "None"
    QString formatName; // the stored form's name, empty when the role has none or none is set
    // "FREQ Freq in kHz", "None": the text the list shows in its second column.
    QString text() const;
};

// What the role page shows for the selected row.
struct TRoleSelection {
    bool lookupVisible = false;   // "Use Location Lookup": the Location row only
    QString fieldName;            // selected in the field choice ("None" when the role has none)
    bool formatVisible = false;   // the role has forms and a field
    TRoleFormatChoice format;     // caption and items
    int formatIndex = -1;         // RoleFormat of the role
};

// One row of the mode page.
struct TModeRow {
    QString name;        // the database's mode name
    int code = 0;        // the generic mode it is tuned with (0 None)
    QString genericName; // "None", "AM" ...
};

class TDefinitionEditor {
public:
    TDefinitionEditor();

    TDBDefinition& definition() { return definition_; }
    const TDBDefinition& definition() const { return definition_; }
    void setDefinition(const TDBDefinition& definition);
    TModeList& modeList() { return modes_; }
    const TModeList& modeList() const { return modes_; }

    // The Standard or Log definition with its roles associated by name and the default modes.
    void startFromStandard();
    void startFromLog();
    // The template at `path` as the working definition (the mode list stays as it is): false
    // when it is missing or cannot be read, with the reason in `error` and the working
    // definition left as it was; the wizard then says failedToLoadTemplateMessage() and starts
    // from a built-in definition.
    bool startFromTemplate(const QString& path, QString* error = nullptr);
    static QString failedToLoadTemplateMessage();

    // ---- Field page ---------------------------------------------------------------------
    // All 49 names, in entry order.
    QStringList fieldNames() const;
    bool isFieldChecked(int entry) const;  // Selected 1
    bool isFieldLocked(int entry) const;   // Required 1: the check cannot be taken away
    bool canReorderFields() const;         // not on the Standard definition
    bool canMoveFieldUp(int entry) const;
    bool canMoveFieldDown(int entry) const;
    TFieldDetails fieldDetails(int entry) const;

    // Checks or unchecks an entry (false, changing nothing, for unchecking a required entry).
    // Unchecking takes the entry's role away; Displayed follows the check.
    bool setFieldChecked(int entry, bool checked);
    // The name and the display name are cut to 32 characters; a fixed name is not changed
    // (false).
    bool setFieldName(int entry, const QString& name);
    void setDisplayName(int entry, const QString& displayName);
    // A fixed entry keeps its type (false). A field that becomes text with no width gets 36.
    bool setFieldType(int entry, TFieldTypeChoice type);
    // The width editor's text: a number from 1 to 128, stored rounded to the nearest whole
    // number (true); any other text changes nothing (false) and the page shows fieldWidth
    // again.
    bool setFieldWidthText(int entry, const QString& text);
    int fieldWidth(int entry) const;
    void setDisplayed(int entry, bool on);
    void setPickList(int entry, bool on);
    void setRequired(int entry, bool on);
    // Swaps the entry with its neighbour (false when that is not allowed); the role slots
    // follow the entries.
    bool moveFieldUp(int entry);
    bool moveFieldDown(int entry);

    // ---- Index page ---------------------------------------------------------------------
    // On arrival: each index list keeps only names of selected fields; an index that lost a
    // name and no longer starts with its own field is dropped.
    void cleanIndexFields();
    bool isIndexItemEnabled(int entry) const; // selected and displayed
    bool isIndexItemChecked(int entry) const; // enabled with an index
    // Selects the left item: the candidates become the selected fields with the index's
    // fields first, in their order, checked (none for an entry that is not selected).
    void selectIndexItem(int entry);
    int selectedIndexItem() const { return indexItem_; }
    const QList<TIndexCandidate>& indexCandidates() const { return candidates_; }
    // Unchecking empties the entry's index; checking an entry without one makes the index on
    // the field alone. The candidates are shown again.
    void setIndexed(int entry, bool on);
    // The candidates of the selected item: each change rewrites its index as the checked
    // candidates in list order.
    void setCandidateChecked(int position, bool checked);
    bool canMoveCandidateUp(int position) const;   // from the third position on
    bool canMoveCandidateDown(int position) const; // any but the last
    bool moveCandidateUp(int position);
    bool moveCandidateDown(int position);
    // The index text of `entry` ("FREQ;START;STATION").
    QString indexFields(int entry) const;

    // ---- Role page ----------------------------------------------------------------------
    // On arrival: role slots whose entry plays no role, or is not in the table, are cleared;
    // Location without Latitude or Longitude switches location lookup on.
    void prepareRolePage();
    QList<TRoleRow> roleRows() const;
    // The names of the selected fields, then "None".
    QStringList roleFieldChoices() const;
    TRoleSelection roleSelection(int role) const;
    // Gives `role` to the selected field `fieldName`, taking it from the field that had it;
    // "None" (or an empty text) takes the role away with its format. A role with forms that
    // had none gets its usual form (UsualRoleFormat), so that no unit is left unchosen by
    // accident. False for a name that is no selected field.
    bool assignRole(int role, const QString& fieldName);
    void setRoleFormat(int role, int format);
    // Frequency and Mode both have a field, and every role with a field whose values need a
    // form (unit, time form, coordinate form) has one: the role page may be left.
    bool rolesComplete() const;
    // What keeps the role page from being left, for the page to say ("" when nothing does):
    // the roles that need a field, then the roles whose form is not chosen, by name.
    QString rolesMissing() const;
    bool lookupLocation() const { return definition_.LookupLocation == 1; }
    // "Use Location Lookup": on the Standard definition the LAT and LON fields are dropped
    // while lookup is on (their roles with them) and taken back, required, with their roles
    // when it is switched off.
    void setLookupLocation(bool on);

    // ---- Mode page ----------------------------------------------------------------------
    QList<TModeRow> modeRows() const;
    // "Select Generic Mode for " + name.
    static QString modeSelectionLabel(const QString& name);
    enum class ModeResult { Set, ListFull };
    // Gives `name` the generic `code`: the last mode entry of that name, else the first free
    // entry (the name cut to 20 characters). ListFull ("Modes List is Full") when all 20 are
    // in use; nothing changes then.
    ModeResult setGenericMode(const QString& name, int code);
    static QString modesListFullMessage();

    // ---- Before creating ---------------------------------------------------------------
    // What stops the definition from becoming a table, one line each (empty when it can):
    // field names (empty, blanks around, ";" or control characters, over 32 characters, used
    // twice, "UNIQUE"), names and display names the definition file cannot keep (beyond
    // Latin-1), text widths outside 1 .. 65535, index fields that are no selected field.
    QStringList problems() const;

private:
    bool validEntry(int entry) const;
    // The role has no form, or one its choice does not offer.
    bool formatMissing(int role) const;
    void dropRolesOf(int entry);
    void recount();
    void rewriteSelectedIndex();
    void swapEntries(int a, int b);

    TDBDefinition definition_;
    TModeList modes_;
    int indexItem_ = -1;
    QList<TIndexCandidate> candidates_;
};

// The problems of TDefinitionEditor::problems for any definition.
QStringList DefinitionProblems(const TDBDefinition& definition);

} // namespace kivo::dsi
