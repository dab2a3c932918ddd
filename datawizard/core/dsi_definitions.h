#pragma once

// The definitions the data support wizard starts from and the small routines its editors and
// importers share.
//
// Standard is the wizard's frequency list (17 named fields, 11 of them selected, the rest
// blank entries "Extra2" .. "Extra33"); Log is its log (20 named fields, all selected, blank
// entries "Custom21" .. "Custom49"). A blank entry is a selectable text field of 36 characters
// that the user may rename.

#include "database/definition/db_definition.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace kivo::dsi {

using database::TDBDefinition;
using database::TDBFieldDef;

// The names the editors offer for a field's type, and the codes they stand for.
enum class TFieldTypeChoice : int { Text = 0, Date = 1, Number = 2 };
constexpr std::uint8_t kTextWidthDefault = 36;  // the width of a blank entry
constexpr int kMaxEditedWidth = 128;            // the width editor accepts 1 .. 128

// The type choice that shows `fieldType` ("Number" also for integers); Text for a code the
// editor does not offer.
TFieldTypeChoice TypeChoiceOf(std::uint8_t fieldType);
// The code written for a choice: Text 1, Date 9, Number 6.
std::uint8_t FieldTypeOf(TFieldTypeChoice choice);
// "Text", "Date", "Number" in choice order.
QStringList FieldTypeChoiceNames();

// A blank entry named `name`.
TDBFieldDef BlankEntry(const QString& name);

// The built-in definitions, before roles are associated (every role slot -1).
TDBDefinition StandardDefinition();
TDBDefinition LogDefinition();

// The role names of the role page, roles 0 .. 17 ("Frequency", "Mode", ...).
QStringList RoleNames();
// The names of the stored forms shown behind a role's field (index = RoleFormat); empty for a
// role without forms.
QStringList RoleFormatNames(int role);

// The format choice of the role page for a role with forms: its caption ("Frequency in") and
// its items ("Hz  Hertz", ...); an empty caption for a role without forms.
struct TRoleFormatChoice {
    QString caption;
    QStringList items;
};
TRoleFormatChoice RoleFormatChoice(int role);
// The form a role with forms usually takes, as the association by name gives it (Frequency
// kHz, times with the separator, signed degrees north and east, watts); -1 for a role without
// forms.
int UsualRoleFormat(int role);

// The generic mode names 0 .. 12 ("None", "AM", "AMS Sync", ... "WFM").
QStringList GenericModeNames();

// Splits `text` into pieces: the first character always belongs to the first piece; from the
// second character on, each character of `delimiters` ends the current piece (which may be
// empty) and starts the next. A delimiter as the last character ends the last piece without
// starting an empty one. An empty text gives an empty list.
QStringList SplitAtDelimiters(const QString& text, const QString& delimiters);

// The index (0 .. 48) of the first entry whose Name is exactly `name`, or -1.
int FindFieldByName(const QString& name, const TDBDefinition& definition);

// The number of entries with Selected = 1.
int CountSelectedFields(const TDBDefinition& definition);

// For each role that has a field name of its own (FREQ, MODE, START ... AUDIO), the first
// entry of exactly that name plays the role (selected or not); Frequency is given in kHz,
// Start and Stop with a separator, Latitude and Longitude signed, Power in watts.
void AssociateRolesByName(TDBDefinition& definition);

// The mode list the mode page shows: sorted without duplicates until the default modes replace
// it with the twelve generic names in code order.
class TModeList {
public:
    // Adds `name` (a sorted list keeps its order and ignores a name it holds already).
    void add(const QString& name);
    void clear();
    const QStringList& names() const { return names_; }
    bool isSorted() const { return sorted_; }
    bool isEmpty() const { return names_.isEmpty(); }
    // Fills the list, unsorted, with `names` as given.
    void assignUnsorted(const QStringList& names);

private:
    QStringList names_;
    bool sorted_ = true;
};

// The default mode table: the mode list holds "AM" .. "WFM" unsorted; the definition's 20
// mode entries are cleared and entries 1 .. 12 get those names with the codes 1 .. 12.
void BuildDefaultModes(TModeList& modes, TDBDefinition& definition);

} // namespace kivo::dsi
