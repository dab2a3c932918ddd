// The definition editors' rules: the field page (checks, details, width, order), the index
// page (cleaning, candidates), the role page (one field per role, location lookup) and the
// mode page (20 entries), and the problems that stop a definition from becoming a table.

#include "datawizard/core/definition_editor.h"

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::database;

namespace {

constexpr int kFreq = 0, kMode = 1, kStation = 2, kLocation = 4, kLat = 5, kLon = 6, kStart = 7, kGroup = 10,
              kRemarks = 16, kExtra2 = 17;

TDefinitionEditor standardEditor()
{
    TDefinitionEditor editor;
    editor.startFromStandard();
    return editor;
}

int entriesWithRole(const TDBDefinition& d, int role)
{
    int count = 0;
    for (const TDBFieldDef& e : d.Fields)
        count += e.Role == role ? 1 : 0;
    return count;
}

} // namespace

TEST(FieldPage, UncheckingARoleFieldEmptiesItsRoleRow)
{
    // Each test takes a fresh editor, so changes made in one test never carry into another.
    TDefinitionEditor editor = standardEditor();
    EXPECT_EQ(editor.roleRows()[frLocation].text(), "LOCATION");
    EXPECT_EQ(editor.roleRows()[frFrequency].text(), "FREQ Freq in kHz");
    ASSERT_TRUE(editor.setFieldChecked(kLocation, false));
    const TDBDefinition& d = editor.definition();
    EXPECT_EQ(d.Fields[kLocation].Selected, 0);
    EXPECT_EQ(d.Fields[kLocation].Displayed, 0);
    EXPECT_EQ(d.Fields[kLocation].Role, -1);
    EXPECT_EQ(d.RoleField[frLocation], -1);
    // The Standard definition starts with 11 selected entries, so unchecking Location leaves 10.
    EXPECT_EQ(d.SelectedCount, 10);
    EXPECT_EQ(editor.roleRows()[frLocation].text(), "None");
    EXPECT_FALSE(editor.roleFieldChoices().contains("LOCATION"));

    // A role with a stored form loses the form with the field.
    ASSERT_TRUE(editor.setFieldChecked(kStart, false));
    // The role's stored form is cleared along with its field, so RoleFormat drops to -1 rather
    // than keeping a unit for a role with no field.
    EXPECT_EQ(d.RoleFormat[frStart], -1);

    // Checking again shows the field; its role stays to be given on the role page.
    ASSERT_TRUE(editor.setFieldChecked(kLocation, true));
    // Re-checking restores Displayed but not the role. The RoleField slot stays -1 until a field
    // is chosen again on the role page.
    EXPECT_EQ(d.Fields[kLocation].Displayed, 1);
    EXPECT_EQ(d.RoleField[frLocation], -1);
}

TEST(FieldPage, RequiredFieldsCannotBeUnchecked)
{
    TDefinitionEditor editor = standardEditor();
    // FREQ is Required in the Standard definition, so it is locked: the uncheck is refused and the
    // entry stays checked.
    EXPECT_TRUE(editor.isFieldLocked(kFreq));
    EXPECT_FALSE(editor.setFieldChecked(kFreq, false));
    EXPECT_TRUE(editor.isFieldChecked(kFreq));
    // Clearing Required lifts the lock, after which the same uncheck succeeds.
    editor.setRequired(kFreq, false);
    EXPECT_TRUE(editor.setFieldChecked(kFreq, false));
}

TEST(FieldPage, DetailsFollowSelectionFixedNameAndType)
{
    TDefinitionEditor editor = standardEditor();
    // The entry after Extra2 is checked here, so the table below can cover a blank entry that is
    // selected.
    editor.setFieldChecked(kExtra2 + 1, true);
    struct Case {
        int entry;
        bool nameEditable, displayEditable, widthEditable, widthVisible, flagsVisible, lookupVisible;
    };
    // Each row gives the entry followed by the expected name, display-name, width-editable,
    // width-visible, flags-visible and lookup-visible states, in that order.
    const Case cases[] = {
        {kFreq, false, true, false, false, true, false},        // fixed number field
        {kStation, false, true, false, true, true, false},      // fixed text field
        {kLocation, false, true, false, true, true, true},      // plays Location
        {kGroup, false, false, false, false, false, false},     // fixed, not selected
        {kExtra2, false, false, true, false, false, false},     // blank, not selected
        {kExtra2 + 1, true, true, true, true, true, false},     // blank, selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const TFieldDetails d = editor.fieldDetails(c.entry);
        EXPECT_EQ(d.nameEditable, c.nameEditable);
        // Type editability is expected to equal name editability in every row, so one column
        // serves both.
        EXPECT_EQ(d.typeEditable, c.nameEditable);
        EXPECT_EQ(d.displayNameEditable, c.displayEditable);
        EXPECT_EQ(d.widthEditable, c.widthEditable);
        EXPECT_EQ(d.widthVisible, c.widthVisible);
        EXPECT_EQ(d.flagsVisible, c.flagsVisible);
        EXPECT_EQ(d.lookupVisible, c.lookupVisible);
    }
    // A fixed numeric field still reports its name and its Number type, even though neither can be
    // edited.
    EXPECT_EQ(editor.fieldDetails(kFreq).type, TFieldTypeChoice::Number);
    EXPECT_EQ(editor.fieldDetails(kFreq).name, "FREQ");
}

TEST(FieldPage, WidthEditorAcceptsOneTo128)
{
    TDefinitionEditor editor = standardEditor();
    struct Case {
        const char* text;
        bool accepted;
        int width;
    };
    // A value is accepted only if it lies within 1 to 128 before rounding, and is then rounded to
    // the nearest whole number. For example, "12.6" gives 13 and "1.4" gives 1. "0.4" and "128.4"
    // are refused even though they would round into range. Surrounding blanks are ignored, as " 40
    // " shows.
    const Case cases[] = {
        {"0", false, 36},  {"129", false, 36}, {"abc", false, 36}, {"", false, 36},  {"-5", false, 36},
        {"1e9", false, 36}, {"nan", false, 36}, {"0.4", false, 36}, {"1", true, 1}, {"128", true, 128},
        {"12.6", true, 13}, {" 40 ", true, 40}, {"128.4", false, 36}, {"1.4", true, 1}, {"128.6", false, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The width is reset to 36 before each case, so a refused text shows the width left
        // exactly as it was.
        editor.definition().Fields[kExtra2].Width = 36;
        EXPECT_EQ(editor.setFieldWidthText(kExtra2, QString::fromUtf8(c.text)), c.accepted);
        EXPECT_EQ(editor.fieldWidth(kExtra2), c.width);
    }
    // A fixed field keeps its width.
    EXPECT_FALSE(editor.setFieldWidthText(kStation, "20"));
    EXPECT_EQ(editor.fieldWidth(kStation), 36);
}

TEST(FieldPage, NamesTypesAndFlagsWriteThrough)
{
    TDefinitionEditor editor = standardEditor();
    // A fixed field refuses a new name and keeps FREQ.
    EXPECT_FALSE(editor.setFieldName(kFreq, "FREQUENCY"));
    EXPECT_EQ(editor.definition().Fields[kFreq].Name, "FREQ");
    EXPECT_TRUE(editor.setFieldName(kExtra2, QString(40, u'N')));
    EXPECT_EQ(editor.definition().Fields[kExtra2].Name, QString(32, u'N'));
    editor.setDisplayName(kFreq, QString(40, u'D'));
    EXPECT_EQ(editor.definition().Fields[kFreq].DisplayName.size(), 32);

    // A fixed field's type cannot change. A blank field set to Number stores kFieldTypeFloat.
    EXPECT_FALSE(editor.setFieldType(kFreq, TFieldTypeChoice::Text));
    EXPECT_TRUE(editor.setFieldType(kExtra2, TFieldTypeChoice::Number));
    EXPECT_EQ(editor.definition().Fields[kExtra2].FieldType, kFieldTypeFloat);
    // The width is zeroed directly to show that choosing Text puts back a width of 36.
    editor.definition().Fields[kExtra2].Width = 0;
    EXPECT_TRUE(editor.setFieldType(kExtra2, TFieldTypeChoice::Text));
    EXPECT_EQ(editor.definition().Fields[kExtra2].Width, 36);  // a text field always has a width

    editor.setDisplayed(kLat, true);
    editor.setPickList(kLat, true);
    editor.setRequired(kLat, true);
    const TDBFieldDef& lat = editor.definition().Fields[kLat];
    // Each of the three flag setters stores 1, so their sum is 3 only if all three wrote through.
    EXPECT_EQ(lat.Displayed + lat.PickList + lat.Required, 3);
}

TEST(FieldPage, StandardOrderIsFixedOtherFieldsMoveWithTheirRoles)
{
    TDefinitionEditor standard = standardEditor();
    // The Standard definition's field order is fixed, so every move is refused.
    EXPECT_FALSE(standard.canReorderFields());
    EXPECT_FALSE(standard.moveFieldUp(kMode));

    TDefinitionEditor log;
    log.startFromLog();
    // In the log definition, COUNTRY is entry 9 and LOCATION entry 10.
    const int location = 10, country = 9;
    // The first entry cannot move up and the last cannot move down.
    EXPECT_FALSE(log.canMoveFieldUp(0));
    EXPECT_FALSE(log.canMoveFieldDown(kDefinitionFieldCount - 1));
    // Moving LOCATION up swaps it with COUNTRY. The Location role slot follows the field to entry
    // 9, and the role row still shows LOCATION.
    ASSERT_TRUE(log.moveFieldUp(location));
    const TDBDefinition& d = log.definition();
    EXPECT_EQ(d.Fields[country].Name, "LOCATION");
    EXPECT_EQ(d.Fields[location].Name, "COUNTRY");
    EXPECT_EQ(d.RoleField[frLocation], country);
    EXPECT_EQ(log.roleRows()[frLocation].fieldName, "LOCATION");
    // Moving it back down returns the Location slot to entry 10.
    ASSERT_TRUE(log.moveFieldDown(country));
    EXPECT_EQ(d.RoleField[frLocation], location);
}

TEST(IndexPage, CleaningDropsUnselectedFields)
{
    struct Case {
        const char* index;
        const char* owner;         // the entry's own name
        QStringList unselected;
        const char* cleaned;
    };
    // Names of unselected fields, and names matching no field, are removed from the list. If the
    // owner's own field is unselected, the whole list becomes empty.
    const Case cases[] = {
        {"LOCATION;STATION;START;FREQ", "LOCATION", {"START"}, "LOCATION;STATION;FREQ"},
        {"STATION;START;LOCATION", "STATION", {"STATION"}, ""},      // lost its own field: dropped
        {"START;STOP", "START", {"START", "STOP"}, ""},               // all removed
        {"FREQ;START", "FREQ", {}, "FREQ;START"},                     // nothing removed
        {"FREQ;GONE;START", "FREQ", {}, "FREQ;START"},                // a name of no field goes too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Each case builds its own definition of five named blank entries, all selected except
        // those listed in the case.
        TDBDefinition d;
        const QStringList names{"FREQ", "STATION", "START", "STOP", "LOCATION"};
        for (int i = 0; i < names.size(); ++i) {
            d.Fields[i] = BlankEntry(names[i]);
            d.Fields[i].Selected = c.unselected.contains(names[i]) ? 0 : 1;
        }
        // The owning entry is found by name, so its index does not depend on the order of the name
        // list.
        const int owner = FindFieldByName(c.owner, d);
        d.Fields[owner].IndexFields = c.index;
        TDefinitionEditor editor;
        editor.setDefinition(d);
        editor.cleanIndexFields();
        EXPECT_EQ(editor.indexFields(owner), c.cleaned);
    }
}

TEST(IndexPage, CandidatesShowTheIndexFirstAndRewriteIt)
{
    TDefinitionEditor editor = standardEditor();
    // FREQ carries an index list in the Standard definition, so its item starts checked.
    EXPECT_TRUE(editor.isIndexItemChecked(kFreq));
    EXPECT_FALSE(editor.isIndexItemEnabled(kLat));     // selected but not shown
    EXPECT_FALSE(editor.isIndexItemEnabled(kGroup));   // not selected
    EXPECT_FALSE(editor.isIndexItemChecked(kGroup));   // has an index list, but not in the table

    editor.selectIndexItem(kFreq);
    QStringList names;
    QStringList checked;
    // Candidates are the selected fields. Those in the index come first, in index order and
    // checked; the rest follow unchecked in entry order, from MODE at entry 1 to REMARKS at entry
    // 16.
    for (const TIndexCandidate& c : editor.indexCandidates()) {
        names << c.name;
        if (c.checked)
            checked << c.name;
    }
    EXPECT_EQ(names, (QStringList{"FREQ", "START", "STATION", "COUNTRY", "MODE", "LOCATION", "LAT", "LON", "STOP",
                                  "DAYSOFWEEK", "REMARKS"}));
    EXPECT_EQ(checked, (QStringList{"FREQ", "START", "STATION", "COUNTRY"}));

    // Row 0 is the field itself, so row 1 cannot move above it. Row 2 (START) can swap with row 1
    // (STATION), and the index list is rewritten in the new order.
    EXPECT_FALSE(editor.moveCandidateUp(1));           // the second stays below the field itself
    EXPECT_TRUE(editor.moveCandidateUp(2));
    EXPECT_EQ(editor.indexFields(kFreq), "FREQ;STATION;START;COUNTRY");
    // Row 10 is the last of 11 candidates, so it cannot move down.
    EXPECT_FALSE(editor.moveCandidateDown(10));
    // After the swap, LOCATION is row 5. Checking it appends its name to the end of the index
    // list.
    editor.setCandidateChecked(5, true);               // LOCATION
    EXPECT_EQ(editor.indexFields(kFreq), "FREQ;STATION;START;COUNTRY;LOCATION");
    // Row 3 is COUNTRY. Unchecking it removes just that name from the list.
    editor.setCandidateChecked(3, false);              // COUNTRY
    EXPECT_EQ(editor.indexFields(kFreq), "FREQ;STATION;START;LOCATION");

    // Turning indexing off empties the list, but all 11 candidates stay listed, with the first one
    // unchecked.
    editor.setIndexed(kFreq, false);
    EXPECT_EQ(editor.indexFields(kFreq), "");
    EXPECT_TRUE(editor.indexCandidates().size() == 11 && !editor.indexCandidates()[0].checked);
    // Turning indexing on for REMARKS starts its list with its own name, makes it the selected
    // item, and shows it first and checked.
    editor.setIndexed(kRemarks, true);
    EXPECT_EQ(editor.indexFields(kRemarks), "REMARKS");
    EXPECT_EQ(editor.selectedIndexItem(), kRemarks);
    EXPECT_TRUE(editor.indexCandidates()[0] == (TIndexCandidate{"REMARKS", true}));

    // GROUP is not selected, so selecting it yields an empty candidate list.
    editor.selectIndexItem(kGroup);                    // not selected: no candidates
    EXPECT_TRUE(editor.indexCandidates().isEmpty());
}

TEST(RolePage, ReassigningKeepsOneFieldPerRole)
{
    TDefinitionEditor editor = standardEditor();
    editor.setFieldChecked(kExtra2, true);
    ASSERT_TRUE(editor.assignRole(frFrequency, "Extra2"));
    const TDBDefinition& d = editor.definition();
    // Counting over all entries shows that FREQ gave up the role, so the role is held by exactly
    // one entry and not merely by the slot.
    EXPECT_EQ(entriesWithRole(d, frFrequency), 1);
    EXPECT_EQ(d.Fields[kExtra2].Role, frFrequency);
    EXPECT_EQ(d.Fields[kFreq].Role, -1);
    EXPECT_EQ(d.RoleField[frFrequency], kExtra2);
    // The form is kept with the role: 1 is the kHz form shown for FREQ earlier.
    EXPECT_EQ(d.RoleFormat[frFrequency], 1);           // the stored form stays with the role

    // A field that takes a second role leaves its first one.
    ASSERT_TRUE(editor.assignRole(frMode, "Extra2"));
    EXPECT_EQ(d.RoleField[frFrequency], -1);
    EXPECT_EQ(d.RoleField[frMode], kExtra2);
    EXPECT_EQ(entriesWithRole(d, frMode), 1);
    EXPECT_FALSE(editor.rolesComplete());

    EXPECT_FALSE(editor.assignRole(frFrequency, "GROUP"));   // not in the table
    EXPECT_FALSE(editor.assignRole(frFrequency, "NOSUCH"));
    // Giving Frequency back to FREQ makes the roles complete again.
    EXPECT_TRUE(editor.assignRole(frFrequency, "FREQ"));
    EXPECT_TRUE(editor.rolesComplete());

    // Assigning "None" clears the slot, the form and the entry's own role together.
    ASSERT_TRUE(editor.assignRole(frStart, "None"));
    EXPECT_EQ(d.RoleField[frStart], -1);
    EXPECT_EQ(d.RoleFormat[frStart], -1);
    EXPECT_EQ(d.Fields[kStart].Role, -1);
}

TEST(RolePage, ARoleGivenAFieldGetsItsUsualFormAndAFormLeftUnchosenIsNamed)
{
    TDefinitionEditor editor = standardEditor();
    const TDBDefinition& d = editor.definition();
    // A role taken away loses its form; given a field again it gets its usual form, so that no
    // unit is left blank by accident.
    struct Case {
        int role;
        const char* field;
        int usual;
    };
    // Each role in turn is cleared and then given its field again. Its form returns to
    // UsualRoleFormat: 1 for Frequency and 0 for the others listed.
    for (const Case& c : {Case{frFrequency, "FREQ", 1}, Case{frStart, "START", 0}, Case{frStop, "STOP", 0},
                          Case{frLatitude, "LAT", 0}, Case{frLongitude, "LON", 0}}) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(editor.assignRole(c.role, "None"));
        EXPECT_EQ(d.RoleFormat[c.role], -1);
        ASSERT_TRUE(editor.assignRole(c.role, c.field));
        EXPECT_EQ(d.RoleFormat[c.role], c.usual);
        EXPECT_EQ(UsualRoleFormat(c.role), c.usual);
    }
    // A form the listener chose stays when the role moves to another field.
    editor.setRoleFormat(frFrequency, 2);
    editor.setFieldChecked(kExtra2, true);
    ASSERT_TRUE(editor.assignRole(frFrequency, "Extra2"));
    EXPECT_EQ(d.RoleFormat[frFrequency], 2);
    // Frequency goes back to FREQ so that the checks below start from the Standard fields.
    ASSERT_TRUE(editor.assignRole(frFrequency, "FREQ"));
    // Roles without forms get none.
    ASSERT_TRUE(editor.assignRole(frLocation, "None"));
    ASSERT_TRUE(editor.assignRole(frLocation, "LOCATION"));
    // Location has no forms, so reassigning it still leaves the form at -1.
    EXPECT_EQ(d.RoleFormat[frLocation], -1);
    EXPECT_TRUE(editor.rolesComplete());
    EXPECT_EQ(editor.rolesMissing(), "");

    // A form that is missing all the same (a template or a definition made elsewhere) keeps the
    // page from being left, and the page names the roles.
    editor.setRoleFormat(frStart, -1);
    EXPECT_FALSE(editor.rolesComplete());
    EXPECT_EQ(editor.rolesMissing(), "Choose the unit or form in which the table holds Start: select its row and pick one.");
    // The out-of-range form makes Frequency count as missing too. Two roles are listed with a
    // comma and the message says "each row".
    editor.setRoleFormat(frFrequency, 7); // no such unit
    EXPECT_EQ(editor.rolesMissing(),
              "Choose the unit or form in which the table holds Frequency, Start: select each row and pick one.");
    editor.setRoleFormat(frFrequency, 1);
    editor.setRoleFormat(frStart, 1);
    EXPECT_TRUE(editor.rolesComplete());
    ASSERT_TRUE(editor.assignRole(frMode, "None"));
    // A role with no field gives the field message instead of the form message.
    EXPECT_EQ(editor.rolesMissing(), "Choose a database field for Mode.");
    ASSERT_TRUE(editor.assignRole(frFrequency, "None"));
    // Frequency and Mode are joined with "and" in role order, even though Mode was cleared first.
    EXPECT_EQ(editor.rolesMissing(), "Choose a database field for Frequency and Mode.");
}

TEST(RolePage, LeavingNeedsFrequencyAndMode)
{
    struct Case {
        QStringList assigned; // roles left with a field, by role name
        bool complete;
    };
    const Case cases[] = {
        {{"Frequency", "Mode"}, true},
        {{"Frequency"}, false},
        {{"Mode", "Location"}, false},
        {{"Location"}, false},
    };
    for (const Case& c : cases) {
        // Each case clears every role not listed, so only Frequency and Mode decide the outcome;
        // Location alone never makes the roles complete.
        SCOPED_TRACE(c.assigned.join(',').toStdString());
        TDefinitionEditor editor = standardEditor();
        const QStringList names = RoleNames();
        for (int r = 0; r < kRoleCount; ++r)
            if (!c.assigned.contains(names[r]))
                editor.assignRole(r, "None");
        EXPECT_EQ(editor.rolesComplete(), c.complete);
    }
}

TEST(RolePage, ArrivalAndSelection)
{
    TDefinitionEditor editor = standardEditor();
    editor.prepareRolePage();
    // Both Lat and Lon are in the Standard table, so arriving at the page leaves location lookup
    // off.
    EXPECT_EQ(editor.definition().LookupLocation, 0);
    EXPECT_EQ(editor.roleFieldChoices().last(), "None");
    // The choices are the 11 selected field names with "None" added last, making 12.
    EXPECT_EQ(editor.roleFieldChoices().size(), 12);

    // Power, Azimuth and TxGain were given by name to fields that are not in the table.
    EXPECT_EQ(editor.definition().RoleField[frPower], -1);
    // Entry 13 carries no role either, and Power shows no field and no form.
    EXPECT_EQ(editor.definition().Fields[13].Role, -1);
    EXPECT_EQ(editor.roleRows()[frPower].text(), "None");
    EXPECT_EQ(editor.definition().RoleFormat[frPower], -1);

    // A slot whose entry no longer plays a role is cleared on arrival.
    editor.definition().Fields[kMode].Role = -1;
    // Unchecking LON leaves Location without Longitude, so lookup is switched on when the page is
    // prepared.
    editor.setFieldChecked(kLon, false);
    editor.prepareRolePage();
    EXPECT_EQ(editor.definition().RoleField[frMode], -1);
    EXPECT_EQ(editor.definition().LookupLocation, 1);  // Location without Longitude

    // The lookup option shows only for Location, and the form picker only for roles that have
    // forms.
    const TRoleSelection location = editor.roleSelection(frLocation);
    EXPECT_TRUE(location.lookupVisible);
    EXPECT_FALSE(location.formatVisible);
    const TRoleSelection frequency = editor.roleSelection(frFrequency);
    EXPECT_FALSE(frequency.lookupVisible);
    EXPECT_EQ(frequency.fieldName, "FREQ");
    EXPECT_TRUE(frequency.formatVisible);
    EXPECT_EQ(frequency.format.caption, "Frequency in");
    EXPECT_EQ(frequency.formatIndex, 1);
    // The row text joins the field name with the form's caption: form 1 reads kHz and form 2 reads
    // MHz.
    editor.setRoleFormat(frFrequency, 2);
    EXPECT_EQ(editor.roleRows()[frFrequency].text(), "FREQ Freq in MHz");
    const TRoleSelection longitude = editor.roleSelection(frLongitude);
    // LON was unchecked above, so Longitude has no field and no form picker.
    EXPECT_EQ(longitude.fieldName, "None");
    EXPECT_FALSE(longitude.formatVisible);
}

TEST(RolePage, LocationLookupActsOnLatAndLonFoundByName)
{
    TDefinitionEditor editor = standardEditor();
    editor.setLookupLocation(true);
    const TDBDefinition& d = editor.definition();
    EXPECT_EQ(d.LookupLocation, 1);
    for (int entry : {kLat, kLon}) {
        SCOPED_TRACE(entry);
        // Turning lookup on drops LAT and LON from the table, clears their Required flags, and
        // removes their roles.
        EXPECT_EQ(d.Fields[entry].Selected, 0);
        EXPECT_EQ(d.Fields[entry].Required, 0);
        EXPECT_EQ(d.Fields[entry].Role, -1);
    }
    EXPECT_EQ(d.RoleField[frLatitude], -1);
    EXPECT_EQ(d.RoleField[frLongitude], -1);
    // The place name the lookup needs stays in the table.
    EXPECT_EQ(d.Fields[kLocation].Selected, 1);
    EXPECT_EQ(d.RoleField[frLocation], kLocation);
    // Two entries fewer than the Standard's 11 leaves 9.
    EXPECT_EQ(d.SelectedCount, 9);

    editor.setLookupLocation(false);
    EXPECT_EQ(d.LookupLocation, 0);
    for (int entry : {kLat, kLon}) {
        // Turning lookup off brings both back as selected and required, with their roles and with
        // Latitude's usual form 0.
        EXPECT_EQ(d.Fields[entry].Selected, 1);
        EXPECT_EQ(d.Fields[entry].Required, 1);
    }
    EXPECT_EQ(d.RoleField[frLatitude], kLat);
    EXPECT_EQ(d.RoleField[frLongitude], kLon);
    EXPECT_EQ(d.RoleFormat[frLatitude], 0);
    editor.prepareRolePage();
    EXPECT_EQ(d.LookupLocation, 0);  // the coordinates are there: lookup stays off

    // Found by name wherever they are; a log only records the choice.
    TDefinitionEditor log;
    log.startFromLog();
    log.setLookupLocation(false);
    EXPECT_EQ(log.definition().LookupLocation, 0);
    // The log definition has all 20 entries selected, and turning lookup off leaves that count
    // unchanged.
    EXPECT_EQ(log.definition().SelectedCount, 20);
}

TEST(ModePage, NamesGetGenericModesUntilTheListIsFull)
{
    TDefinitionEditor editor = standardEditor();
    QList<TModeRow> rows = editor.modeRows();
    // The Standard definition shows 12 mode rows. Row 4 is USB with code 5, and its generic name
    // is USB.
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows[4].name, "USB");
    EXPECT_EQ(rows[4].code, 5);
    EXPECT_EQ(rows[4].genericName, "USB");
    EXPECT_EQ(TDefinitionEditor::modeSelectionLabel("USB"), "Select Generic Mode for USB");

    // A name in the table: the last entry of that name changes.
    TDBDefinition& d = editor.definition();
    // A second USB entry is placed at 12. setGenericMode changes this last entry, while the row
    // still shows entry 4's code.
    d.Modes[12] = {"USB", 6};
    EXPECT_EQ(editor.setGenericMode("USB", 7), TDefinitionEditor::ModeResult::Set);
    EXPECT_EQ(d.Modes[12].ModeCode, 7);
    EXPECT_EQ(d.Modes[4].ModeCode, 5);
    EXPECT_EQ(editor.modeRows()[4].code, 5);  // the row shows the first entry's code

    // New names fill the free entries, cut to 20 characters.
    EXPECT_EQ(editor.setGenericMode("A very long mode name indeed", 1), TDefinitionEditor::ModeResult::Set);
    EXPECT_EQ(d.Modes[13].Name, "A very long mode nam");
    // Entries 14 up to kDBModeCount - 1 are filled, so the list is full afterwards.
    for (int i = 14; i < kDBModeCount; ++i)
        EXPECT_EQ(editor.setGenericMode(QStringLiteral("M%1").arg(i), 10), TDefinitionEditor::ModeResult::Set);
    // A copy is taken to prove that the refused name changed no entry.
    const TDBModeList full = d.Modes;
    EXPECT_EQ(editor.setGenericMode("ONE MORE", 10), TDefinitionEditor::ModeResult::ListFull);
    EXPECT_EQ(TDefinitionEditor::modesListFullMessage(), "Modes List is Full");
    for (int i = 0; i < kDBModeCount; ++i)
        EXPECT_EQ(d.Modes[i].Name, full[i].Name);

    // A name the mode list shows but the table lacks is None.
    editor.modeList().assignUnsorted({"DRM"});
    // With DRM as the only mode listed and no table entry for it, the row's generic name is None.
    EXPECT_EQ(editor.modeRows()[0].genericName, "None");
}

TEST(DefinitionProblems, NamesWidthsAndIndexFields)
{
    struct Case {
        const char* what;
        std::function<void(TDBDefinition&)> change;
        const char* problem; // a part of the one problem expected, or null for none
    };
    // Each case makes one change to the Standard definition and expects either no problems or
    // exactly one problem containing the given text. Selected is set wherever Extra2 is changed,
    // because Extra2 is unselected in the Standard definition.
    const Case cases[] = {
        {"the Standard definition", [](TDBDefinition&) {}, nullptr},
        {"a quote and a keyword", [](TDBDefinition& d) { d.Fields[kExtra2].Name = "O\"Brien's"; d.Fields[kExtra2].Selected = 1; }, nullptr},
        {"a separator", [](TDBDefinition& d) { d.Fields[kExtra2].Name = "A;B"; d.Fields[kExtra2].Selected = 1; }, "\";\""},
        {"no name", [](TDBDefinition& d) { d.Fields[kExtra2].Name = " "; d.Fields[kExtra2].Selected = 1; }, "has no name"},
        {"a blank around", [](TDBDefinition& d) { d.Fields[kExtra2].Name = "X "; d.Fields[kExtra2].Selected = 1; }, "blank"},
        {"a control character", [](TDBDefinition& d) { d.Fields[kExtra2].Name = "X\nY"; d.Fields[kExtra2].Selected = 1; }, "control"},
        {"a name twice", [](TDBDefinition& d) { d.Fields[kExtra2].Name = "freq"; d.Fields[kExtra2].Selected = 1; }, "used twice"},
        {"the row number's name", [](TDBDefinition& d) { d.Fields[kExtra2].Name = "Unique"; d.Fields[kExtra2].Selected = 1; }, "UNIQUE"},
        {"a name beyond Latin-1", [](TDBDefinition& d) { d.Fields[kExtra2].Name = QString::fromUtf8("\u9891\u7387"); d.Fields[kExtra2].Selected = 1; }, "Western European"},
        {"a display name beyond Latin-1", [](TDBDefinition& d) { d.Fields[kFreq].DisplayName = QString::fromUtf8("\u0427"); }, "Western European"},
        {"accented Latin-1 letters", [](TDBDefinition& d) { d.Fields[kExtra2].Name = QString::fromUtf8("Fr\u00e9quence"); d.Fields[kExtra2].Selected = 1; }, nullptr},
        {"a text without width", [](TDBDefinition& d) { d.Fields[kExtra2].Width = 0; d.Fields[kExtra2].Selected = 1; }, "width"},
        {"a counter", [](TDBDefinition& d) { d.Fields[kExtra2].FieldType = kFieldTypeCounter; d.Fields[kExtra2].Selected = 1; }, "type 14"},
        {"an index on a dropped field", [](TDBDefinition& d) { d.Fields[kLat].Selected = 0; d.Fields[kFreq].IndexFields = "FREQ;LAT"; }, "\"LAT\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own Standard copy, so changes never accumulate.
        TDBDefinition d = StandardDefinition();
        c.change(d);
        const QStringList problems = DefinitionProblems(d);
        if (!c.problem) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        } else {
            // The assertion stops the case before problems[0] is read, unless there is exactly one
            // problem.
            ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
            EXPECT_TRUE(problems[0].contains(QString::fromUtf8(c.problem))) << problems[0].toStdString();
        }
    }
}
