#pragma once

// What every FTP transfer of the suite asks of libcurl, in one place: the uploads of the
// network companion and the update channel of the updater set their handles up here.
//
// A handle set up by ApplyFtpChannel speaks only FTP, transfers in binary (TYPE I) over passive
// data connections (EPSV, then PASV), and switches to TLS when the server offers it (AUTH
// TLS), with the server's certificate checked against the system's authorities, or only
// against `CaFile` when one is given, and its name against the host; a server that offers no
// TLS is used in plain FTP. Connecting is bounded, and so is a server that stops answering or
// sending: a transfer never hangs for ever.

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

namespace kivo::ftp {

struct TFtpChannelOptions {
    // A file of certificate authorities that the server's certificate must chain to; empty:
    // the system's.
    QString CaFile;
    // Seconds to reach the server and log in.
    long ConnectSeconds = 30;
    // Seconds a server may stay silent (no answer to a command, no data) before the transfer
    // is given up.
    long StallSeconds = 60;
};

// libcurl's process-wide start, once, before the first handle on any thread.
void StartCurl();

// Sets `curl` up as the header says. `errorBuffer` (CURL_ERROR_SIZE bytes) receives libcurl's
// reason for a failure. The options' texts are copied by libcurl.
void ApplyFtpChannel(CURL* curl, const TFtpChannelOptions& options, char* errorBuffer);

// The URL of `name` in `folder` on `host` ("host" or "host:port"; `port` is used when the
// host names none, 0 for FTP's own). Every folder part and the name are percent-encoded, so a
// name stays one name; an empty name gives the folder itself with a trailing '/' (for a
// listing).
QByteArray FtpUrl(const QString& host, int port, const QString& folder, const QString& name);

// libcurl's words for a failure: the handle's error buffer when it holds any, else the code's
// general text.
QString CurlReason(CURLcode code, const char* errorBuffer);

} // namespace kivo::ftp
