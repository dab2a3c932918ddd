/*
 * Reads the companion's upload switches from its command line and joins them with the FTP
 * credentials file into the setup the uploads run on. LoadUploadSetup parses the arguments and
 * reads the credentials file only when "/Upload" or "/Links" asks for uploads. It then passes both
 * to ResolveUploadSetup, which takes host and user from the command line before the file and the
 * password from the file alone. The two upload flags come on only once host, user and password are
 * all non-empty and the host passes isHostText; log messages collect in order along the way.
 */
#include "netcompanion/transfer/upload_switches.h"

#include "netcompanion/transfer/ftp_credentials.h"

#include <QRegularExpression>

namespace kivo::net {

namespace {

// A host name, an IPv4 address or an IPv6 address in brackets, optionally with ":port": the
// host goes into the server's address, so nothing else may ride along (a path, a login).
bool isHostText(const QString& host)
{
    // Built once and reused by every call. For example, "server1:21" matches with port "21",
    // "[::1]:2121" matches with port 2121, and "user@server1" or "server1/dir" fail because '@'
    // and '/' are outside both alternatives.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch match = pattern.match(host);
    if (!match.hasMatch())
        return false;
    const QString port = match.captured(1);
    // The pattern lets up to five digits through, so the range is checked here: "server1:99999"
    // and "server1:0" are refused, while a host without a port passes.
    return port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
}

} // namespace

TUploadSwitches ParseUploadSwitches(const QStringList& args)
{
    TUploadSwitches switches;
    for (const QString& arg : args) {
        if (arg == QLatin1String("/Upload"))
            switches.Upload = true;
        else if (arg == QLatin1String("/Links"))
            switches.Links = true;

        // This chain is independent of the flag test above. Only the first "/T=" is cut out and
        // any text before it stays, so "-/T=srv" gives the host "-srv". A parameter holding both
        // "/T=" and "/U=" gives only the host, with "/U=" left inside it.
        if (arg.contains(QLatin1String("/T=")))
            switches.Host = QString(arg).remove(arg.indexOf(QLatin1String("/T=")), 3);
        else if (arg.contains(QLatin1String("/U=")))
            switches.User = QString(arg).remove(arg.indexOf(QLatin1String("/U=")), 3);
        else if (arg.contains(QLatin1String("/P=")))
            switches.PasswordIgnored = true;
    }
    return switches;
}

TUploadSetup ResolveUploadSetup(const TUploadSwitches& switches, const TFtpCredentialsFile& file)
{
    TUploadSetup setup;
    // Logged whether or not uploads were asked for, so the user hears that the password was
    // dropped even when nothing is uploaded.
    if (switches.PasswordIgnored)
        setup.Messages << QStringLiteral("FTP password given with /P= ignored: others can read a command line; "
                                         "put it in %1, readable by you alone")
                              .arg(DefaultFtpCredentialsPath());
    // No upload asked for: both flags stay off and the credentials are neither joined nor checked.
    if (!switches.Upload && !switches.Links)
        return setup;

    // A refused file adds its error and is then treated like a missing one.
    if (file.Exists && !file.Usable)
        setup.Messages << file.Error;
    const bool fromFile = file.Exists && file.Usable;
    // With "/T=srv" given and a usable file naming "other", the host is "srv". With no "/T=" and
    // no usable file, it is empty and is reported as missing below.
    setup.Login.Host = !switches.Host.isEmpty() ? switches.Host : fromFile ? file.Host : QString();
    setup.Login.User = !switches.User.isEmpty() ? switches.User : fromFile ? file.User : QString();
    setup.Login.Password = fromFile ? file.Password : QString();

    QStringList missing;
    if (setup.Login.Host.isEmpty())
        missing << QStringLiteral("host");
    if (setup.Login.User.isEmpty())
        missing << QStringLiteral("user");
    if (setup.Login.Password.isEmpty())
        missing << QStringLiteral("password");
    if (!missing.isEmpty()) {
        // All missing parts are named in one message. For example, with no host and no password
        // the message reads "no host, password".
        setup.Messages << QStringLiteral("FTP uploads stay off: no %1 known").arg(missing.join(QStringLiteral(", ")));
        return setup;
    }
    // Checked only after completeness, so an empty host is reported as missing rather than as a
    // bad host name.
    if (!isHostText(setup.Login.Host)) {
        setup.Messages << QStringLiteral("FTP uploads stay off: \"%1\" is not a host name").arg(setup.Login.Host);
        return setup;
    }
    setup.UploadReport = switches.Upload;
    setup.UploadLinks = switches.Links;
    return setup;
}

TUploadSetup LoadUploadSetup(const QStringList& args)
{
    const TUploadSwitches switches = ParseUploadSwitches(args);
    TFtpCredentialsFile file;
    // Without an upload switch the file stays default-constructed; ResolveUploadSetup returns
    // before looking at it in that case.
    if (switches.Upload || switches.Links)
        file = ReadFtpCredentials(DefaultFtpCredentialsPath());
    return ResolveUploadSetup(switches, file);
}

} // namespace kivo::net
