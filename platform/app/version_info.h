#pragma once

// The program's own version record: ten items, most of them the same for every program of
// the suite (taken from the build), three of them each program's own.

#include <QString>

namespace kivo {

enum class VersionItem {
    CompanyName = 1,
    FileDescription = 2,
    FileVersion = 3,
    InternalName = 4,
    LegalCopyright = 5,
    LegalTradeMarks = 6,
    OriginalFilename = 7,
    ProductName = 8,
    ProductVersion = 9,
    Comments = 10,
};

// The items that differ from program to program.
struct ProgramVersionItems {
    QString fileDescription;  // "KIVO 4 radio server"
    QString internalName;     // "kivo4server"
    QString originalFilename; // the executable's file name
};

// Each program registers its own items once at start; from then on it has a version record.
void registerProgramVersion(const ProgramVersionItems& items);
// Drops the record again: the program then reports no version items.
void clearProgramVersion();
bool hasVersionRecord();

// One item of the record (index 1 .. 10 as VersionItem counts them); empty when there is no
// record, the index is outside 1 .. 10 or the item is empty.
QString versionInfoItem(int index);
inline QString versionInfoItem(VersionItem item) { return versionInfoItem(static_cast<int>(item)); }

} // namespace kivo
