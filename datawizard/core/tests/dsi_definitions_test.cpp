// The built-in Standard and Log definitions, the association of roles by field name, the
// default mode table and the text splitting the role, format and index lists go through.

#include "datawizard/core/dsi_definitions.h"

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::database;

namespace {

// One row of the split table: the input text, the set of characters any of which ends a piece, and
// the pieces expected back.
struct SplitCase {
    const char* text;
    const char* delimiters;
    QStringList pieces;
};

// Roles as association leaves them: role -> entry (every role not listed: -1).
struct RoleExpectation {
    // The role indexes the RoleField and RoleFormat slots; entry is the Fields index expected in
    // RoleField and format the value expected in RoleFormat.
    int role;
    int entry;
    int format;
};

// Builds the full expected picture for all kRoleSlots, with -1 everywhere, and then overlays the
// listed roles. It checks each slot in both directions: the definition's field and format for the
// role, and, for an associated role, that the entry points back at the role. An empty list
// therefore asserts that no role is associated at all.
void expectRoles(const TDBDefinition& d, std::initializer_list<RoleExpectation> expected)
{
    std::array<int, kRoleSlots> entries;
    std::array<int, kRoleSlots> formats;
    entries.fill(-1);
    formats.fill(-1);
    for (const RoleExpectation& e : expected) {
        entries[e.role] = e.entry;
        formats[e.role] = e.format;
    }
    for (int r = 0; r < kRoleSlots; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(d.RoleField[r], entries[r]);
        EXPECT_EQ(d.RoleFormat[r], formats[r]);
        // Only an associated role has an entry to check the back link on; indexing Fields with -1
        // would be out of range.
        if (entries[r] >= 0)
            EXPECT_EQ(d.Fields[entries[r]].Role, r);
    }
}

} // namespace

// The cases show the splitting rules. Two delimiters in a row give an empty piece, and empty text
// gives no pieces at all. A delimiter as the first character is kept inside the first piece, a
// trailing delimiter adds no empty piece, and spaces after a delimiter stay in the next piece
// untrimmed.
TEST(SplitAtDelimiters, PiecesFromTableOfTexts)
{
    const SplitCase cases[] = {
        {"Freq in Hz;Freq in kHz;Freq in MHz", ";", {"Freq in Hz", "Freq in kHz", "Freq in MHz"}},
        {"FREQ;;START", ";", {"FREQ", "", "START"}},                // two in a row: an empty piece
        {"", ";", {}},
        {"x", ";", {"x"}},
        {";LEAD", ";", {";LEAD"}},                                  // the first character always belongs
        {"A;", ";", {"A"}},                                         // a trailing delimiter ends the last piece
        {"A;B,C", ";,", {"A", "B", "C"}},                           // any of several delimiters
        {"Number E/N Positive; Number W/S Positive", ";", {"Number E/N Positive", " Number W/S Positive"}},
    };
    for (const SplitCase& c : cases) {
        // Labels any failure with the input text, so the failing row of the table is known.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitAtDelimiters(QString::fromUtf8(c.text), QString::fromUtf8(c.delimiters)), c.pieces);
    }
}

// Standard has 17 fixed-name entries, 11 of them selected in this order. Every entry from 17 up is
// a blank Extra text entry of width 36 with no flags, no role and no index list.
TEST(BuiltInDefinitions, StandardHasTheFrequencyListFieldsAndExtraBlanks)
{
    const TDBDefinition d = StandardDefinition();
    EXPECT_EQ(d.KindFlag, 1);
    EXPECT_EQ(d.LookupLocation, 0);
    EXPECT_EQ(d.ReadOnly, 0);
    EXPECT_EQ(d.SelectedCount, 11);
    // The stored SelectedCount and the count recomputed from the Selected flags must agree.
    EXPECT_EQ(CountSelectedFields(d), 11);
    const QStringList selected{"FREQ", "MODE", "STATION", "COUNTRY", "LOCATION", "LAT", "LON", "START", "STOP",
                               "DAYSOFWEEK", "REMARKS"};
    QStringList names;
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(d.Fields[i].FixedName, 1) << i;
        if (d.Fields[i].Selected)
            names << d.Fields[i].Name;
    }
    EXPECT_EQ(names, selected);
    EXPECT_EQ(d.Fields[7].Width, 5);  // START
    EXPECT_EQ(d.Fields[8].Width, 6);  // STOP
    // Entry 0's index list is a semicolon text, the form SplitAtDelimiters splits.
    EXPECT_EQ(d.Fields[0].IndexFields, "FREQ;START;STATION;COUNTRY");
    EXPECT_EQ(d.Fields[16].Width, 128);
    for (int i = 17; i < kDefinitionFieldCount; ++i) {
        SCOPED_TRACE(i);
        const TDBFieldDef& e = d.Fields[i];
        // The Extra number is i - 15, so entry 17 is Extra2 and entry 48 is Extra33, as checked
        // below.
        EXPECT_EQ(e.Name, QStringLiteral("Extra%1").arg(i - 15));
        EXPECT_EQ(e.DisplayName, e.Name);
        EXPECT_EQ(e.FixedName, 0);
        EXPECT_EQ(e.FieldType, kFieldTypeText);
        EXPECT_EQ(e.Width, 36);
        // The four flags are summed so that one check covers them together.
        EXPECT_EQ(e.Selected + e.Required + e.Displayed + e.PickList, 0);
        EXPECT_EQ(e.Role, -1);
        EXPECT_TRUE(e.IndexFields.isEmpty());
    }
    EXPECT_EQ(d.Fields[48].Name, "Extra33");
    // Before AssociateRolesByName runs, the built-in definition has no role associated.
    expectRoles(d, {});
}

// Log has its first 20 entries selected, displayed and fixed. The blanks after them are named
// Custom with the 1-based entry number, so entry 20 is Custom21, and they are not selected.
TEST(BuiltInDefinitions, LogHasTwentySelectedFieldsAndCustomBlanks)
{
    const TDBDefinition d = LogDefinition();
    EXPECT_EQ(d.KindFlag, 0);
    EXPECT_EQ(d.LookupLocation, 1);
    EXPECT_EQ(d.SelectedCount, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(d.Fields[i].Selected, 1) << i;
        EXPECT_EQ(d.Fields[i].Displayed, 1) << i;
        EXPECT_EQ(d.Fields[i].FixedName, 1) << i;
    }
    EXPECT_EQ(d.Fields[11].Name, "NOTES");
    EXPECT_EQ(d.Fields[11].Width, 1024);
    EXPECT_EQ(d.Fields[1].FieldType, kFieldTypeDate);
    EXPECT_EQ(d.Fields[18].DisplayName, "K");
    EXPECT_EQ(d.Fields[20].Name, "Custom21");
    EXPECT_EQ(d.Fields[48].Name, "Custom49");
    EXPECT_EQ(d.Fields[48].Selected, 0);
}

TEST(AssociateRolesByName, StandardAndLogRoles)
{
    TDBDefinition standard = StandardDefinition();
    AssociateRolesByName(standard);
    // Frequency gets format 1, which the format list checked below names "Freq in kHz". Roles
    // listed with -1 end up with no format.
    expectRoles(standard, {{frFrequency, 0, 1}, {frMode, 1, -1}, {frStart, 7, 0}, {frStop, 8, 0},
                           {frLocation, 4, -1}, {frLatitude, 5, 0}, {frLongitude, 6, 0}, {frPower, 13, 0},
                           {frAzimuth, 14, -1}, {frDaysOfWeek, 9, -1}, {frTxGain, 12, -1}});

    TDBDefinition log = LogDefinition();
    AssociateRolesByName(log);
    expectRoles(log, {{frFrequency, 2, 1}, {frMode, 3, -1}, {frLocation, 10, -1}, {frDate, 1, -1},
                      {frLogOn, 6, -1}, {frReceiver, 15, -1}, {frAntenna, 16, -1}, {frFlux, 17, -1},
                      {frKIndex, 18, -1}, {frAudio, 19, -1}});
    // Association leaves LookupLocation as the Log definition set it.
    EXPECT_EQ(log.LookupLocation, 1);
}

// A default definition with three named entries: matching is case-sensitive, and only the first
// exact match takes the role, so the duplicate at entry 2 stays without one.
TEST(AssociateRolesByName, NamesMatchExactlyAndTheFirstEntryWins)
{
    TDBDefinition d;
    d.Fields[0] = BlankEntry("freq");  // not FREQ: letter case counts
    d.Fields[1] = BlankEntry("FREQ");
    d.Fields[2] = BlankEntry("FREQ");
    AssociateRolesByName(d);
    EXPECT_EQ(d.RoleField[frFrequency], 1);
    EXPECT_EQ(d.Fields[0].Role, -1);
    EXPECT_EQ(d.Fields[2].Role, -1);
    EXPECT_EQ(FindFieldByName("FREQ", d), 1);
    EXPECT_EQ(FindFieldByName("Freq", d), -1);
    // Entries 0 to 2 carry names, so the first entry with an empty name is entry 3.
    EXPECT_EQ(FindFieldByName("", d), 3);  // the first empty entry
}

// BuildDefaultModes empties both the list (ZZZ is gone) and the definition's modes (OLD at slot 15
// is cleared). It fills slots 0 to 11 with the generic names after the first, with codes 1 to 12,
// and leaves the list unsorted so code order is kept.
TEST(BuildDefaultModes, TwelveGenericModesInCodeOrder)
{
    TDBDefinition d;
    d.Modes[15].Name = "OLD";
    TModeList modes;
    modes.add("ZZZ");
    BuildDefaultModes(modes, d);
    const QStringList generic = GenericModeNames();
    // 13 generic names: index 0 is not used as a mode, and the other 12 become codes 1 to 12.
    ASSERT_EQ(generic.size(), 13);
    EXPECT_EQ(generic[2], "AMS Sync");
    EXPECT_EQ(modes.names(), generic.mid(1));
    EXPECT_FALSE(modes.isSorted());
    for (int i = 0; i < kDBModeCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.Modes[i].Name, i < 12 ? generic[i + 1] : QString());
        EXPECT_EQ(d.Modes[i].ModeCode, i < 12 ? i + 1 : 0);
    }
}

// While sorted, add drops duplicates without regard to letter case, so "usb" after "USB" and the
// second "AM" are both dropped. After assignUnsorted, add appends even a duplicate, and clear
// returns the list to sorted mode.
TEST(ModeList, SortedWithoutDuplicatesUntilMadeUnsorted)
{
    TModeList modes;
    for (const char* name : {"USB", "AM", "usb", "CW", "AM"})
        modes.add(name);
    EXPECT_EQ(modes.names(), (QStringList{"AM", "CW", "USB"}));
    modes.assignUnsorted({"USB", "AM"});
    modes.add("AM");
    EXPECT_EQ(modes.names(), (QStringList{"USB", "AM", "AM"}));
    modes.clear();
    EXPECT_TRUE(modes.isSorted());
}

TEST(RoleTexts, NamesAndFormats)
{
    const QStringList roles = RoleNames();
    ASSERT_EQ(roles.size(), kRoleCount);
    EXPECT_EQ(roles.first(), "Frequency");
    EXPECT_EQ(roles.last(), "Audio");
    EXPECT_EQ(RoleFormatNames(frFrequency).value(1), "Freq in kHz");
    // Longitude offers 4 formats; a role without formats, such as Mode, gets an empty list.
    EXPECT_EQ(RoleFormatNames(frLongitude).size(), 4);
    EXPECT_TRUE(RoleFormatNames(frMode).isEmpty());
    EXPECT_EQ(RoleFormatChoice(frStop).caption, "Time Separator");
    EXPECT_EQ(RoleFormatChoice(frPower).items.size(), 3);
    EXPECT_TRUE(RoleFormatChoice(frAudio).caption.isEmpty());
}

// Integer and Float both map to Number, but Number maps back to Float, so an Integer field
// round-tripped through the choice becomes Float.
TEST(FieldTypeChoice, CodesAndNames)
{
    EXPECT_EQ(TypeChoiceOf(kFieldTypeInteger), TFieldTypeChoice::Number);
    EXPECT_EQ(TypeChoiceOf(kFieldTypeFloat), TFieldTypeChoice::Number);
    EXPECT_EQ(TypeChoiceOf(kFieldTypeDate), TFieldTypeChoice::Date);
    EXPECT_EQ(TypeChoiceOf(kFieldTypeText), TFieldTypeChoice::Text);
    EXPECT_EQ(FieldTypeOf(TFieldTypeChoice::Number), kFieldTypeFloat);
    EXPECT_EQ(FieldTypeOf(TFieldTypeChoice::Date), kFieldTypeDate);
    EXPECT_EQ(FieldTypeChoiceNames().value(int(TFieldTypeChoice::Number)), "Number");
}
