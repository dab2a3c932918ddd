#pragma once

// The FTP login of the uploads, kept in a file that only its owner can read:
// "kivonet-ftp.cfg" in the user's configuration folder (~/.config/Halvex/). One "name=value"
// per line, names "host", "user" and "password" (any case); blank lines and lines starting
// with '#' are notes. A file that others may read or write, that is not a plain file or that
// is not the user's own is refused as a whole, with a message that says how to mend it.

#include <QString>

namespace kivo::net {

inline constexpr char kFtpCredentialsFileName[] = "kivonet-ftp.cfg";

struct TFtpCredentialsFile {
    bool Exists = false; // the file is there
    bool Usable = false; // read and accepted
    QString Host;
    QString User;
    QString Password;
    QString Error; // why the file was refused; never holds the password
};

// The user's credentials file: ~/.config/Halvex/kivonet-ftp.cfg.
QString DefaultFtpCredentialsPath();

// Reads the file at `path`. A missing file is not an error (Exists false, Error empty).
TFtpCredentialsFile ReadFtpCredentials(const QString& path);

} // namespace kivo::net
