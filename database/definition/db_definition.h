#pragma once

// The database definition (".K00"): the one record beside every frequency table that says what
// the table's fields mean: which field holds the frequency, the mode, the times ..., in which
// unit or text form, how each field is labelled and shown, which fields get pick lists, and how
// the database's own mode names map to the generic modes.
//
// The file holds exactly one TDBDefinition of 17080 bytes. Files of the older 17000-byte layout
// (eleven role slots) are brought to the current layout in place before they are read
// (UpgradeDefinitionFile). A definition read from a file is checked (CheckDefinition): a length
// byte, a role index or a field name that cannot be right is reported and made harmless, so
// nothing that uses the record can read outside it.

#include "platform/records/record_fields.h"
#include "core/db_mode_entry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::database {

// What a field of the table stands for: the index into RoleField and RoleFormat.
enum TFieldRole : int {
    frNone = -1,
    frFrequency = 0,
    frMode = 1,
    frStart = 2,
    frStop = 3,
    frLocation = 4,
    frLatitude = 5,
    frLongitude = 6,
    frPower = 7,
    frAzimuth = 8,
    frDaysOfWeek = 9,
    frTxGain = 10,
    frDate = 11,
    frLogOn = 12,
    frReceiver = 13,
    frAntenna = 14,
    frFlux = 15,
    frKIndex = 16,
    frAudio = 17,
};
constexpr int kRoleCount = 18;     // roles in use
constexpr int kRoleSlots = 21;     // slots in the record (18 .. 20 hold -1)
constexpr int kOldRoleSlots = 11;  // slots of the older layout (roles 0 .. 10)
constexpr int kDefinitionFieldCount = 49;

// The table layer's type codes as the definition stores them.
constexpr std::uint8_t kFieldTypeText = 1;
constexpr std::uint8_t kFieldTypeSmallInt = 2;
constexpr std::uint8_t kFieldTypeInteger = 3;
constexpr std::uint8_t kFieldTypeBoolean = 5;
constexpr std::uint8_t kFieldTypeFloat = 6;
constexpr std::uint8_t kFieldTypeCurrency = 7;
constexpr std::uint8_t kFieldTypeDate = 9;
constexpr std::uint8_t kFieldTypeTime = 10;
constexpr std::uint8_t kFieldTypeDateTime = 11;
constexpr std::uint8_t kFieldTypeCounter = 14;
constexpr std::uint8_t kFieldTypeMemo = 16;

// The highest generic mode code (12 wide FM).
constexpr std::uint8_t kMaxModeCode = 12;

// One field entry (336 bytes).
struct TDBFieldDef {
    static constexpr int kSize = 336;
    static constexpr int kNameCapacity = 32;
    static constexpr int kIndexFieldsCapacity = 255;

    QString Name;                 // the table field's name ("FREQ")
    std::uint8_t FixedName = 0;   // the wizard's built-in field: its name stays
    QString DisplayName;          // the label shown for the field
    std::uint8_t FieldType = 0;   // the table layer's type code (1 text ...)
    std::int32_t Width = 0;       // text width in characters, 0 for other fields
    QString IndexFields;          // ";"-separated fields of the index named after the field
    std::uint8_t Required = 0;
    std::uint8_t Displayed = 0;
    std::uint8_t Selected = 0;    // the entry describes a field of the table
    std::uint8_t PickList = 0;
    std::int32_t Role = frNone;

    // The entry's bytes as read from a file (empty for an entry made in memory). An entry that
    // is written back unchanged is written with these bytes, so the undefined bytes behind its
    // short strings stay as they were.
    QByteArray Raw;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f.shortString(r.Name, kNameCapacity);
        f(r.FixedName);
        f.shortString(r.DisplayName, kNameCapacity);
        f(r.FieldType);
        f(r.Width);
        f.shortString(r.IndexFields, kIndexFieldsCapacity);
        f(r.Required);
        f(r.Displayed);
        f(r.Selected);
        f(r.PickList);
        f(r.Role);
    }

    // The entry's values (Raw aside) are the same.
    bool sameValues(const TDBFieldDef& other) const;
    bool isText() const { return FieldType == kFieldTypeText; }
};

struct TDBDefinition {
    static constexpr int kSize = 17080;
    static constexpr int kOldSize = 17000;
    // Offsets of the current layout.
    static constexpr int kFieldsOffset = 8;
    static constexpr int kRoleFieldOffset = 16472;
    static constexpr int kRoleFormatOffset = 16556;
    static constexpr int kModesOffset = 16640;
    // Offsets of the older layout (the same up to the end of the field entries).
    static constexpr int kOldRoleFieldOffset = 16472;
    static constexpr int kOldRoleFormatOffset = 16516;
    static constexpr int kOldModesOffset = 16560;

    std::uint8_t KindFlag = 0;        // 1: a frequency list of the wizard's Standard definition
    std::uint8_t LookupLocation = 0;  // 1: stations carry a place name to look up, no coordinates
    std::uint8_t ReadOnly = 0;        // 1: the table opens read-only
    std::uint8_t Reserved = 0;        // 0 from the wizard, 255 after an upgrade
    std::int32_t SelectedCount = 0;   // entries with Selected = 1
    std::array<TDBFieldDef, kDefinitionFieldCount> Fields{};
    std::array<std::int32_t, kRoleSlots> RoleField{};   // entry index per role, or -1
    std::array<std::int32_t, kRoleSlots> RoleFormat{};  // stored form per role, or -1
    TDBModeList Modes{};

    // An empty definition: no field entries, every role slot -1.
    TDBDefinition();

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.KindFlag);
        f(r.LookupLocation);
        f(r.ReadOnly);
        f(r.Reserved);
        f(r.SelectedCount);
        for (auto& entry : r.Fields)
            fieldEntry(f, entry);
        f(r.RoleField);
        f(r.RoleFormat);
        for (auto& mode : r.Modes) {
            f.shortString(mode.Name, TDBModeEntry::kNameCapacity);
            f(mode.ModeCode);
        }
    }

    // The entry that plays `role`, or null when none does (or the slot does not name one).
    const TDBFieldDef* roleEntry(int role) const;
    // The table field name of `role`, or an empty text.
    QString roleFieldName(int role) const;
    // The stored form of `role` (-1 when the definition gives none).
    int roleFormat(int role) const;
    // The entry describing the table field `name` (compared without case), or null.
    const TDBFieldDef* entryFor(const QString& name) const;
    int entryIndexFor(const QString& name) const;

private:
    template <class F, class E>
    static void fieldEntry(F& f, E& entry)
    {
        if constexpr (F::reading) {
            QByteArray raw;
            f.bytes(raw, TDBFieldDef::kSize);
            entry = decodeEntry(raw);
        } else {
            f.bytes(encodeEntry(entry), TDBFieldDef::kSize);
        }
    }
    static TDBFieldDef decodeEntry(const QByteArray& raw);
    static QByteArray encodeEntry(const TDBFieldDef& entry);
};

// The record's bytes, and back (nothing unless `bytes` holds exactly 17080 bytes).
QByteArray EncodeDefinition(const TDBDefinition& definition);
std::optional<TDBDefinition> DecodeDefinition(const QByteArray& bytes);

// Reads record 0 of the file at `path` into `definition` (a file shorter than one record, or
// one that cannot be opened, gives false). What the check of the record found is added to
// `problems` (see CheckDefinition); the record given back has been made safe.
bool ReadDefinition(const QString& path, TDBDefinition& definition, QStringList* problems = nullptr);
// Writes the one record to `path` (replacing the file at once); a file that held other bytes
// is first copied to its backup (BackupDefinitionFile), and a file that holds these bytes
// already is not written. Raises InOutError on failure, and for a file that may not be
// changed here (DefinitionMayBeChanged), which is left as it is.
void WriteDefinition(const QString& path, const TDBDefinition& definition);

// Copies the definition file `path` to the first free name of "<path>.bak", "<path>.bak.1",
// "<path>.bak.2" ..., so that every earlier copy is kept; gives the copy's name. Raises
// InOutError when no copy could be made (the file is then not to be changed).
QString BackupDefinitionFile(const QString& path);

// Brings a definition file of the older layout to the current one in place: a file of exactly
// 17080 bytes is left as it is, and so is a longer file whose first 17080 bytes read as a
// current record at least as soundly as its first 17000 read as an older one (a note in
// `notes` says how many bytes follow the record). Any other file is read as the older layout
// (its first 17000 bytes), copied to its backup (BackupDefinitionFile) and rewritten as one
// current record, with roles 11 .. 20 set to -1 and the reserved byte 255. Returns true;
// raises InOutError when the file cannot be read (a file shorter than 17000 bytes among them,
// which stays unchanged), backed up or rewritten.
//
// A file that may not be written here is never changed: one that no one may write (its mode
// says so, whoever asks) or this user may not, or one in a folder this user may not write.
// Its readers read it converted in memory (ReadDefinitionUpgraded).
bool UpgradeDefinitionFile(const QString& path, QStringList* notes = nullptr);
// Whether the definition file at `path` may be changed here (see UpgradeDefinitionFile).
bool DefinitionMayBeChanged(const QString& path);
// Reads the definition file at `path` as UpgradeDefinitionFile and then ReadDefinition would,
// an older layout converted in memory only: nothing is written. Raises InOutError saying why
// the file cannot be read.
void ReadDefinitionUpgraded(const QString& path, TDBDefinition& definition, QStringList* problems = nullptr);
// The conversion itself: the current record's bytes for the older record `old` (17000 bytes).
QByteArray UpgradeDefinitionBytes(const QByteArray& old);

// Checks a definition as a file gave it and repairs what could make a user of it go wrong,
// returning one line per problem (empty when the record is sound):
//   - a short string whose length byte exceeds its room (as found in `bytes`, the record's
//     bytes as read; the decoded text is already cut to the room);
//   - a selected entry without a usable field name (empty, with control characters, or a
//     second entry of the same name): the entry is no longer selected;
//   - an entry role outside the roles, a role slot naming no selected entry, or naming an
//     entry outside 0 .. 48, and the unused slots 18 .. 20: set to -1;
//   - a mode code above 12: set to 0 (none); a negative text width: set to 0;
//   - a SelectedCount that does not match the entries: recounted.
// A role slot and its entry's Role that disagree are reported and left as they are.
QStringList CheckDefinition(TDBDefinition& definition, const QByteArray& bytes = {});

} // namespace kivo::database
