#pragma once

// The update list's signature and the hashes of what it lists.
//
// Beside the list lies its detached signature, the list's name + ".sig" ("k4up.ini.sig"):
// one line of base64 of the 64-byte Ed25519 signature over the list file's exact bytes (what
// `openssl pkeyutl -sign -rawin -inkey key.pem -in k4up.ini | base64 -w0` writes). The public
// key is the setting "Update Public Key" (base64 of the 32 raw key bytes); when that is empty
// the suite's shipped "kivo4update.pub" holds it. No key is ever built in.

#include "platform/app/program_folders.h"

#include <QByteArray>
#include <QString>

namespace kivo::update {

// The shipped public key's file in the shipped data folder.
inline constexpr char kShippedPublicKeyFile[] = "kivo4update.pub";
// What the signature's file name adds to the list's.
inline constexpr char kSignatureSuffix[] = ".sig";

enum class TSignatureCheck {
    Valid,
    NotSigned,   // no signature text
    NotValid,    // the signature is not one, or does not verify with the key
    NoKey,       // no public key set or shipped
    KeyNotValid, // the key text is not base64 of 32 bytes, or not an Ed25519 key
};

struct TSignatureResult {
    TSignatureCheck check = TSignatureCheck::NotSigned;
    bool ok() const { return check == TSignatureCheck::Valid; }
    // The log's reason: empty for Valid, else "Update List Not Signed", "Update List
    // Signature Not Valid", "No Update Signing Key" or "Update Signing Key Not Valid".
    QString reason() const;
};

// Checks `sigText` (the content of the ".sig" file; empty or blank when there is none)
// against `listBytes` with `publicKeyText`. The key is checked first: without a usable key
// nothing verifies.
TSignatureResult VerifyListSignature(const QByteArray& listBytes, const QString& sigText,
                                     const QString& publicKeyText);

// The public key's text: `settingText` ("Update Public Key") when it is not blank, else the
// content of "kivo4update.pub" in `shippedFolder`; empty when neither gives one.
QString UpdatePublicKeyText(const QString& settingText, const QString& shippedFolder = shippedDataFolder());

// SHA-256 of bytes, as 64 lower-case hex digits.
QString Sha256Hex(const QByteArray& bytes);
// SHA-256 of a file's content, read in pieces (a CAB can be large); empty when the file
// cannot be read (`error` then says why). Only a regular file is read.
QString Sha256HexOfFile(const QString& path, QString* error = nullptr);

} // namespace kivo::update
