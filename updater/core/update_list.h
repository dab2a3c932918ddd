#pragma once

// The update list of a channel ("k4up.ini", "k4upbeta.ini"), as the server publishes it:
//
//   [Ident]         "Time Of Update"  the integer stamp of this update set
//   [Files]         file name         the new file's version "a.b.c.d", or its file date as
//                                     the integer of a DOS packed date-time
//   [Cabs]          file name         the CAB in the remote folder that holds the file
//   [Registration]  file name         "True" when the file is registered after replacement
//   [SHA256]        file name         64 hex digits: SHA-256 of the file as installed
//   [CAB SHA256]    CAB name          64 hex digits: SHA-256 of the CAB
//
// Section and key names compare without regard to case; a value missing from the list reads
// "ERROR"; when a key is written twice the first one counts. The list is trusted only after
// its signature has been checked (update_signature.h).

#include "updater/core/ini_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kivo::update {

// What a value missing from the list reads as.
inline const QString kMissingValue = QStringLiteral("ERROR");

namespace list_sections {
inline const QString kIdent = QStringLiteral("Ident");
inline const QString kFiles = QStringLiteral("Files");
inline const QString kCabs = QStringLiteral("Cabs");
inline const QString kRegistration = QStringLiteral("Registration");
inline const QString kFileHashes = QStringLiteral("SHA256");
inline const QString kCabHashes = QStringLiteral("CAB SHA256");
inline const QString kTimeOfUpdate = QStringLiteral("Time Of Update");
} // namespace list_sections

class TUpdateList {
public:
    TUpdateList() = default;
    static TUpdateList fromBytes(const QByteArray& bytes);

    // Any value of the list; "ERROR" when it is missing.
    QString Value(const QString& section, const QString& key) const;

    // [Ident] "Time Of Update" as a 32-bit integer; -1 when it is missing or not one.
    std::int32_t TimeOfUpdate() const;
    // The names of [Files] in the list's order, as written, each once.
    QStringList FileNames() const;
    // [Files], [Cabs] and [Registration] of a file name ("ERROR" when missing).
    QString FileValue(const QString& name) const;
    QString CabOf(const QString& name) const;
    QString Registration(const QString& name) const;
    // True when [Registration] of the name is "True".
    bool IsRegistered(const QString& name) const;
    // [SHA256] of a file and [CAB SHA256] of a CAB, in lower case; empty when missing or not
    // exactly 64 hex digits (such a file or CAB is refused).
    QString FileHash(const QString& name) const;
    QString CabHash(const QString& cab) const;

private:
    TIniText ini_;
};

} // namespace kivo::update
