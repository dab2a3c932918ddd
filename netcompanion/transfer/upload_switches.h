#pragma once

// The companion's upload switches on its command line, and the FTP login they are joined with.
//
// "/Upload" and "/Links" (each the whole parameter, case as written) make every propagation
// update of this process upload the report file and the links file; "/T=" + host and
// "/U=" + user name the server and the login. The password never comes from the command line,
// where every local user can read it: a "/P=" parameter is ignored with a warning for the
// log, and the password comes from the credentials file (ftp_credentials.h), which may also
// give the host and the user. The uploads stay off unless host, user and password are all
// known.

#include <QString>
#include <QStringList>

namespace kivo::net {

struct TFtpCredentialsFile;

// What the command line asked for.
struct TUploadSwitches {
    bool Upload = false; // "/Upload": the report after each propagation update
    bool Links = false;  // "/Links": the links file after each propagation update
    QString Host;        // "/T=" + host (a port may follow as "host:port")
    QString User;        // "/U=" + user
    bool PasswordIgnored = false; // a "/P=" parameter was given and not used
};

// `args` are the parameters after the program's own name (QCoreApplication::arguments()
// without its first entry). A parameter that contains "/T=" anywhere gives the host (the
// parameter with its first "/T=" removed); otherwise one containing "/U=" gives the user;
// otherwise one containing "/P=" is noted as ignored. A later parameter of a kind replaces an
// earlier one.
TUploadSwitches ParseUploadSwitches(const QStringList& args);

// The login of the FTP server that receives the uploads.
struct TFtpLogin {
    QString Host;     // name or address, optionally ":port"
    QString User;
    QString Password; // never logged, never shown
    bool complete() const { return !Host.isEmpty() && !User.isEmpty() && !Password.isEmpty(); }
};

// What the uploads of this process do: the two flags are on only when the switch asked for
// them and the login is complete. `Messages` are texts for the log, in order: the ignored
// "/P=", a credentials file that was refused, uploads asked for but left off for want of a
// host, user or password. None of them holds the password.
struct TUploadSetup {
    bool UploadReport = false;
    bool UploadLinks = false;
    TFtpLogin Login;
    QStringList Messages;
};

// Joins the switches with the credentials file: host and user from the command line where it
// gives them, else from the file; the password from the file only.
TUploadSetup ResolveUploadSetup(const TUploadSwitches& switches, const TFtpCredentialsFile& file);

// ParseUploadSwitches(args) joined with the user's credentials file (DefaultFtpCredentialsPath);
// the file is read only when "/Upload" or "/Links" was given.
TUploadSetup LoadUploadSetup(const QStringList& args);

} // namespace kivo::net
