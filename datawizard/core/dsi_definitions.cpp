/*
 * Builds the two built-in field definitions from constant tables, converts between stored
 * field-type codes and the editor's three type choices, supplies the role, format and mode name
 * lists, and ties roles to fields by name. builtIn copies each table row into the leading entries
 * of a TDBDefinition, fills every remaining entry with a renamable blank entry numbered from a
 * given start, then counts the selected entries; StandardDefinition and LogDefinition each add one
 * flag. AssociateRolesByName walks kRolesByName and uses FindFieldByName to set each found entry's
 * Role and the definition's RoleField and RoleFormat slots. The name lists are semicolon-joined
 * strings cut apart by SplitAtDelimiters. TModeList stays sorted case-insensitively without
 * duplicates until assignUnsorted replaces it, which BuildDefaultModes does before writing codes 1
 * onward into the definition's mode entries.
 */
#include "datawizard/core/dsi_definitions.h"

namespace kivo::dsi {

using namespace kivo::database;

namespace {

// One row of a built-in table; builtIn copies each member into the TDBFieldDef member of the same
// meaning, and the four trailing flags hold only 0 or 1.
struct BuiltInEntry {
    const char* name;
    const char* display;
    std::uint8_t type;
    int width;
    // Copied unchanged into IndexFields: a semicolon-joined list of field names that starts with
    // the field's own name, or empty for a field without an index.
    const char* index;
    std::uint8_t required;
    std::uint8_t shown;
    std::uint8_t selected;
    std::uint8_t pick;
};

// The frequency list; its order is fixed (the field page offers no moves on it).
constexpr BuiltInEntry kStandard[] = {
    {"FREQ", "Frequency", kFieldTypeFloat, 0, "FREQ;START;STATION;COUNTRY", 1, 1, 1, 0},
    {"MODE", "Mode", kFieldTypeText, 16, "MODE;STATION;FREQ", 1, 1, 1, 1},
    {"STATION", "Station", kFieldTypeText, 36, "STATION;START;LOCATION", 1, 1, 1, 1},
    {"COUNTRY", "Country", kFieldTypeText, 36, "COUNTRY;STATION;START;LOCATION", 0, 1, 1, 1},
    {"LOCATION", "Location", kFieldTypeText, 36, "LOCATION;STATION;START;FREQ", 0, 1, 1, 1},
    {"LAT", "Lat", kFieldTypeFloat, 0, "", 0, 0, 1, 0},
    {"LON", "Lon", kFieldTypeFloat, 0, "", 0, 0, 1, 0},
    {"START", "Start", kFieldTypeText, 5, "START;STOP;STATION;FREQ", 0, 1, 1, 0},
    {"STOP", "Stop", kFieldTypeText, 6, "STOP;START;STATION;FREQ", 0, 1, 1, 0},
    {"DAYSOFWEEK", "Days of Week", kFieldTypeText, 7, "", 0, 1, 1, 0},
    {"GROUP", "Group", kFieldTypeText, 16, "GROUP;STATION", 0, 0, 0, 1},
    {"LANGUAGE", "Language", kFieldTypeText, 32, "LANGUAGE;STATION;FREQ", 0, 0, 0, 1},
    {"TXGAIN", "Tx Gain", kFieldTypeFloat, 0, "", 0, 0, 0, 0},
    {"POWER", "Power", kFieldTypeFloat, 0, "", 0, 0, 0, 0},
    {"AZIMUTH", "Azimuth", kFieldTypeFloat, 0, "", 0, 0, 0, 0},
    {"TARGET", "Target", kFieldTypeText, 32, "TARGET;STATION;START", 0, 0, 0, 1},
    {"REMARKS", "Remarks", kFieldTypeText, 128, "", 0, 0, 1, 0},
};

// The log: every field shown and selected.
constexpr BuiltInEntry kLog[] = {
    {"GROUP", "Group", kFieldTypeText, 10, "GROUP;DATE;LOGON;STATION", 1, 1, 1, 1},
    {"DATE", "Date", kFieldTypeDate, 0, "DATE;STATION;FREQ", 1, 1, 1, 0},
    {"FREQ", "Frequency", kFieldTypeFloat, 0, "FREQ;DATE;STATION;LOGON", 1, 1, 1, 0},
    {"MODE", "Mode", kFieldTypeText, 16, "MODE;FREQ;STATION", 1, 1, 1, 1},
    {"MODE2", "Mode 2", kFieldTypeText, 20, "MODE2;MODE", 0, 1, 1, 1},
    {"STATION", "Station", kFieldTypeText, 36, "STATION;DATE;FREQ;LOGON", 1, 1, 1, 1},
    {"LOGON", "Log On", kFieldTypeText, 5, "LOGON;STATION;DATE;FREQ", 1, 1, 1, 0},
    {"LOGOFF", "Log Off", kFieldTypeText, 5, "LOGOFF;LOGON;STATION;DATE;FREQ", 0, 1, 1, 0},
    {"IDENT", "IDENT", kFieldTypeText, 80, "IDENT;STATION;DATE;FREQ", 0, 1, 1, 0},
    {"COUNTRY", "Country", kFieldTypeText, 36, "COUNTRY;STATION;DATE;FREQ", 0, 1, 1, 1},
    {"LOCATION", "Location", kFieldTypeText, 36, "LOCATION;STATION;FREQ", 0, 1, 1, 1},
    {"NOTES", "Notes", kFieldTypeText, 1024, "", 0, 1, 1, 0},
    {"SIGNAL", "Signal", kFieldTypeText, 10, "", 0, 1, 1, 0},
    {"QSLSENT", "QSL Sent", kFieldTypeDate, 0, "QSLSENT;QSLRECD", 0, 1, 1, 0},
    {"QSLRECD", "QSL Recd", kFieldTypeDate, 0, "QSLRECD;QSLSENT", 0, 1, 1, 0},
    {"RECEIVER", "Receiver", kFieldTypeText, 32, "", 0, 1, 1, 1},
    {"ANTENNA", "Antenna", kFieldTypeText, 32, "", 0, 1, 1, 1},
    {"FLUX", "Flux", kFieldTypeFloat, 0, "", 0, 1, 1, 0},
    {"KINDEX", "K", kFieldTypeFloat, 0, "", 0, 1, 1, 0},
    {"AUDIO", "Audio", kFieldTypeText, 64, "", 0, 1, 1, 0},
};

// N comes from the array's type, so the first loop writes entries 0 .. N-1, and N must not exceed
// kDefinitionFieldCount. The second loop continues from where the first stopped and names each
// blank entry with the prefix and a running number: with Standard's 17 rows and firstBlankNumber
// 2, entry 17 becomes "Extra2", entry 18 "Extra3", and so on up to the last entry.
template <std::size_t N>
TDBDefinition builtIn(const BuiltInEntry (&entries)[N], const char* blankPrefix, int firstBlankNumber)
{
    TDBDefinition d;
    int i = 0;
    for (const BuiltInEntry& s : entries) {
        TDBFieldDef& e = d.Fields[i++];
        e.Name = QLatin1String(s.name);
        // Built-in names are marked fixed, while BlankEntry marks its entries 0 so the user may
        // rename them.
        e.FixedName = 1;
        e.DisplayName = QLatin1String(s.display);
        e.FieldType = s.type;
        e.Width = s.width;
        e.IndexFields = QLatin1String(s.index);
        e.Required = s.required;
        e.Displayed = s.shown;
        e.Selected = s.selected;
        e.PickList = s.pick;
        // No role is tied here; AssociateRolesByName sets roles later, matching fields by their
        // names.
        e.Role = frNone;
    }
    for (int number = firstBlankNumber; i < kDefinitionFieldCount; ++i, ++number)
        d.Fields[i] = BlankEntry(QLatin1String(blankPrefix) + QString::number(number));
    // Counted from the finished entries rather than from the table, so the count also covers any
    // blank entry whose Selected is 1.
    d.SelectedCount = CountSelectedFields(d);
    return d;
}

// The role each field name stands for, with the stored form the association sets.
struct RoleByName {
    // Matched exactly against entry names by FindFieldByName.
    const char* name;
    TFieldRole role;
    // The stored form to set for the role, or -1 to leave the definition's RoleFormat as it is;
    // for Frequency, 1 is "Freq in kHz" in RoleFormatNames.
    int format;
};
// Each role appears here only once, so UsualRoleFormat's first match is its only match, and
// AssociateRolesByName sets each role slot at most once per call.
constexpr RoleByName kRolesByName[] = {
    {"FREQ", frFrequency, 1},   {"MODE", frMode, -1},         {"START", frStart, 0},
    {"STOP", frStop, 0},        {"LOCATION", frLocation, -1}, {"LAT", frLatitude, 0},
    {"LON", frLongitude, 0},    {"POWER", frPower, 0},        {"AZIMUTH", frAzimuth, -1},
    {"DAYSOFWEEK", frDaysOfWeek, -1}, {"TXGAIN", frTxGain, -1}, {"DATE", frDate, -1},
    {"LOGON", frLogOn, -1},     {"RECEIVER", frReceiver, -1}, {"ANTENNA", frAntenna, -1},
    {"FLUX", frFlux, -1},       {"KINDEX", frKIndex, -1},     {"AUDIO", frAudio, -1},
};

// A name's position in this list is its role's number, since RoleNames is indexed by role (Power,
// eighth, is 7).
const QString kRoleNames = QStringLiteral(
    "Frequency;Mode;Start;Stop;Location;Latitude;Longitude;Power;Azimuth;DaysOfWeek;TxGain;Date;LogOn;"
    "Receiver;Antenna;Flux;KIndex;Audio");
// Position 0, "None", is skipped by BuildDefaultModes, so "AM" gets code 1 and "WFM" code 12.
const QString kGenericModes = QStringLiteral("None;AM;AMS Sync;AMS Upper;AMS Lower;USB;LSB;ISB;Data;Fax;CW;FM;WFM");

} // namespace

// Float and Integer both show as Number; any other code, known or not, shows as Text.
TFieldTypeChoice TypeChoiceOf(std::uint8_t fieldType)
{
    switch (fieldType) {
    case kFieldTypeDate: return TFieldTypeChoice::Date;
    case kFieldTypeFloat:
    case kFieldTypeInteger: return TFieldTypeChoice::Number;
    default: return TFieldTypeChoice::Text;
    }
}

// Number is always written as Float, so an integer field that passes through the editor comes back
// as Float: kFieldTypeInteger -> Number -> kFieldTypeFloat.
std::uint8_t FieldTypeOf(TFieldTypeChoice choice)
{
    switch (choice) {
    case TFieldTypeChoice::Date: return kFieldTypeDate;
    case TFieldTypeChoice::Number: return kFieldTypeFloat;
    // Breaking out instead of returning lets the return after the switch also cover a value
    // outside the enum.
    case TFieldTypeChoice::Text: break;
    }
    return kFieldTypeText;
}

// Listed in the enum's value order (Text 0, Date 1, Number 2), so a list index converts to
// TFieldTypeChoice with a plain cast.
QStringList FieldTypeChoiceNames()
{
    return {QStringLiteral("Text"), QStringLiteral("Date"), QStringLiteral("Number")};
}

// The display name starts out equal to the name; every member not set here keeps TDBFieldDef's
// default.
TDBFieldDef BlankEntry(const QString& name)
{
    TDBFieldDef e;
    e.Name = name;
    e.FixedName = 0;
    e.DisplayName = name;
    e.FieldType = kFieldTypeText;
    e.Width = kTextWidthDefault;
    e.Role = frNone;
    return e;
}

TDBDefinition StandardDefinition()
{
    // Standard's 17 rows take entries 0 .. 16, so the blanks start at entry 17 as "Extra2".
    TDBDefinition d = builtIn(kStandard, "Extra", 2);
    // Set only on the Standard definition; the definition file stores it in its first byte.
    d.KindFlag = 1;
    return d;
}

TDBDefinition LogDefinition()
{
    // Log's 20 rows take entries 0 .. 19, so entry 20 is "Custom21" and each blank's number is its
    // index plus one.
    TDBDefinition d = builtIn(kLog, "Custom", 21);
    // Set only on the log definition.
    d.LookupLocation = 1;
    return d;
}

QStringList RoleNames()
{
    return SplitAtDelimiters(kRoleNames, QStringLiteral(";"));
}

// A name's index in the returned list is the RoleFormat value it stands for; for example,
// Frequency format 1 gives "Freq in kHz". Any other role leaves names empty, and SplitAtDelimiters
// turns that into an empty list.
QStringList RoleFormatNames(int role)
{
    QString names;
    switch (role) {
    case frFrequency: names = QStringLiteral("Freq in Hz;Freq in kHz;Freq in MHz"); break;
    case frStart:
    case frStop: names = QStringLiteral("Uses HH:MM Separator;Uses No HH:MM Separator"); break;
    case frLatitude:
    case frLongitude:
        names = QStringLiteral("Number E/N Positive; Number W/S Positive;ddXmm EWNS Separator;ddmmX X: EWNS Suffix");
        break;
    case frPower: names = QStringLiteral("Watts;Kilowatts;Megawatts"); break;
    default: break;
    }
    return SplitAtDelimiters(names, QStringLiteral(";"));
}

// Items come in the same order as RoleFormatNames, so an item's index is its RoleFormat value; a
// role without forms gets a default-constructed choice with an empty caption and no items.
TRoleFormatChoice RoleFormatChoice(int role)
{
    switch (role) {
    case frFrequency:
        return {QStringLiteral("Frequency in"),
                {QStringLiteral("Hz  Hertz"), QStringLiteral("kHz Kilohertz"), QStringLiteral("MHz Megahertz")}};
    case frStart:
    case frStop:
        return {QStringLiteral("Time Separator"), {QStringLiteral("Yes  HH:MM"), QStringLiteral("No   HHMM")}};
    case frLatitude:
    case frLongitude:
        return {QStringLiteral("Latitude and Longitude Format"),
                {QStringLiteral("Signed Number  N,E +"), QStringLiteral("Signed Number  S,W +"),
                 QStringLiteral("Separator      dddWmm"), QStringLiteral("Suffix         dddmmW")}};
    case frPower:
        return {QStringLiteral("Power Format"),
                {QStringLiteral("Watts"), QStringLiteral("Kilowatts"), QStringLiteral("Megawatts")}};
    default: return {};
    }
}

// Example: frFrequency gives 1 and frStart gives 0; frMode is in the table with -1 and gives -1,
// the same as a role missing from the table.
int UsualRoleFormat(int role)
{
    for (const RoleByName& r : kRolesByName)
        if (r.role == role)
            return r.format;
    return -1;
}

QStringList GenericModeNames()
{
    // Thirteen names, with "None" at 0.
    return SplitAtDelimiters(kGenericModes, QStringLiteral(";"));
}

// Works character by character instead of using QString::split, which keeps the header's rules.
// Traces: "A;B" gives "A","B"; "A;;B" gives "A","","B"; "A;" gives only "A"; ";A" gives the single
// piece ";A" because the first character is never tested as a delimiter.
QStringList SplitAtDelimiters(const QString& text, const QString& delimiters)
{
    QStringList pieces;
    if (text.isEmpty())
        return pieces;
    // The first character always starts the first piece, even when it is a delimiter.
    QString piece(text[0]);
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (delimiters.contains(text[i])) {
            pieces << piece;
            piece.clear();
            // A trailing delimiter returns here, before the final append below, so no empty last
            // piece is added.
            if (i == text.size() - 1)
                return pieces;
        } else {
            piece += text[i];
        }
    }
    // Reached only when the text does not end in a delimiter; this adds the piece that was still
    // open.
    pieces << piece;
    return pieces;
}

int FindFieldByName(const QString& name, const TDBDefinition& definition)
{
    // The comparison is exact and case-sensitive, and the first match wins when names repeat.
    for (int i = 0; i < kDefinitionFieldCount; ++i)
        if (definition.Fields[i].Name == name)
            return i;
    return -1;
}

int CountSelectedFields(const TDBDefinition& definition)
{
    int count = 0;
    for (const TDBFieldDef& e : definition.Fields)
        count += e.Selected == 1 ? 1 : 0;
    return count;
}

// Nothing is cleared first: a role whose name is missing from the definition keeps whatever
// RoleField and RoleFormat it already had, and a field not named in kRolesByName keeps its Role.
// Example with Standard: FREQ at entry 0 gets frFrequency, RoleField[frFrequency] becomes 0 and
// RoleFormat[frFrequency] becomes 1.
void AssociateRolesByName(TDBDefinition& definition)
{
    for (const RoleByName& r : kRolesByName) {
        const int at = FindFieldByName(QLatin1String(r.name), definition);
        // A name absent from this definition (START in a log, for example) leaves that role
        // untouched.
        if (at < 0)
            continue;
        definition.Fields[at].Role = r.role;
        definition.RoleField[r.role] = at;
        // A negative format means the association leaves the stored form alone.
        if (r.format >= 0)
            definition.RoleFormat[r.role] = r.format;
    }
}

void TModeList::add(const QString& name)
{
    // An unsorted list simply appends, duplicates included.
    if (!sorted_) {
        names_ << name;
        return;
    }
    // lower_bound needs names_ already ordered case-insensitively; that holds because, while
    // sorted_ is true, only this insert adds names and clear empties the list.
    const auto at = std::lower_bound(names_.begin(), names_.end(), name,
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // A duplicate that differs only in case is dropped: adding "am" to a list holding "AM" changes
    // nothing.
    if (at != names_.end() && at->compare(name, Qt::CaseInsensitive) == 0)
        return;
    names_.insert(at, name);
}

void TModeList::clear()
{
    names_.clear();
    // Clearing also puts the list back into sorted mode, so later adds sort again.
    sorted_ = true;
}

void TModeList::assignUnsorted(const QStringList& names)
{
    names_ = names;
    // From now on add appends in arrival order until clear is called.
    sorted_ = false;
}

void BuildDefaultModes(TModeList& modes, TDBDefinition& definition)
{
    // Dropping "None" leaves the twelve names "AM" .. "WFM".
    const QStringList generic = GenericModeNames().mid(1);
    modes.assignUnsorted(generic);
    // Resetting every mode entry first ensures that entries beyond the twelve hold no leftovers
    // from an earlier table.
    definition.Modes = TDBModeList{};
    // The code is the name's position counted from 1, so entry 0 is "AM" with code 1 and entry 11
    // is "WFM" with code 12.
    for (int code = 1; code <= generic.size(); ++code) {
        definition.Modes[code - 1].Name = generic[code - 1];
        definition.Modes[code - 1].ModeCode = std::uint8_t(code);
    }
}

} // namespace kivo::dsi
