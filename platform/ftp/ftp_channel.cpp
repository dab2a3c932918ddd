/*
 * Sets up libcurl handles for the suite's FTP transfers, and builds the URLs and failure texts
 * around them. StartCurl has to run once before any handle is created. ApplyFtpChannel is then
 * applied to each handle, together with an error buffer that libcurl fills during the transfer, so
 * the buffer must live as long as the handle. FtpUrl gives the address the handle fetches or
 * stores. CurlReason turns a failed transfer's code and that same buffer into words.
 */
#include "platform/ftp/ftp_channel.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <mutex>

namespace kivo::ftp {

void StartCurl()
{
    // std::call_once runs curl_global_init only once, even when several threads start their first
    // transfer at the same moment.
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplyFtpChannel(CURL* curl, const TFtpChannelOptions& options, char* errorBuffer)
{
    // Limits the handle to FTP, so the URL cannot make it speak any other protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L); // binary: the bytes arrive as written
    // CURLUSESSL_TRY uses TLS when the server offers it and plain FTP when it does not.
    // CURLFTPAUTH_TLS sends AUTH TLS, rather than AUTH SSL, first.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // A value of 2 makes libcurl check that the certificate's name matches the host in the URL.
    // Peer checking alone does not do that.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.CaFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(options.CaFile).constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.ConnectSeconds);
    // A server that stops answering or sending ends the transfer instead of holding it for ever.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // With a limit of 1 byte per second, a data connection that moves less than that for
    // StallSeconds in a row is aborted. The next line bounds the wait for a reply to a command in
    // the same way.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.StallSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, options.StallSeconds);
    // Keeps libcurl from using signals for its timeouts, which is needed when handles run on
    // threads other than the main one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // libcurl writes into this buffer for as long as the handle is used, so the buffer must not go
    // before the handle does.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
}

QByteArray FtpUrl(const QString& host, int port, const QString& folder, const QString& name)
{
    // "host:port" names its own port; a bracketed IPv6 address only after its ']'.
    const qsizetype bracket = host.lastIndexOf(u']');
    // For "host:2121" there is one colon, so the host names its port. For "[::1]:2121" there is a
    // colon after ']', so it names one too. Plain "[::1]" has none after ']', so ":port" is added.
    // An unbracketed "::1" has three colons and no bracket, so it counts as naming no port.
    const bool hasPort = host.indexOf(u':', bracket + 1) >= 0 && (bracket >= 0 || host.count(u':') == 1);
    QByteArray url = "ftp://" + host.toUtf8();
    if (!hasPort && port > 0)
        url += ':' + QByteArray::number(port);
    url += '/';
    // Empty parts are skipped, so "/a//b/" gives "a/b/". Percent-encoding each part keeps
    // characters such as '#' or '?' in a name from being read as URL syntax.
    for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts))
        url += QUrl::toPercentEncoding(part) + '/';
    return url + QUrl::toPercentEncoding(name);
}

QString CurlReason(CURLcode code, const char* errorBuffer)
{
    // A null buffer, or one whose first byte is zero, falls back to the code's general text.
    return QString::fromUtf8(errorBuffer && errorBuffer[0] ? errorBuffer : curl_easy_strerror(code)).trimmed();
}

} // namespace kivo::ftp
