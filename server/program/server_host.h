#pragma once

// The radio server without its window: the process's one server state, the receiver it lends
// (read from Servers\DCOM Radio 1), its settings, the remote layer that logs clients in and
// gives each one a server object, and the audio capture. One client is served at a time; a
// client that comes meanwhile gets Inquire answered and nothing else. A client that goes
// (or vanishes) has what it left running stopped.

#include "platform/remote/remote_settings.h"
#include "server/object/server_state.h"
#include "server/settings/server_settings.h"

#include <QObject>
#include <QString>

#include <memory>

namespace kivo::remote {
class RemoteServer;
}

namespace kivo::server {

class TServerAudioCapture;

// Where the server listens: "Listen Address" (text, loopback when missing) and "Listen Port"
// (number, 47801 when missing) under Software\Halvex\Kivo4\Servers, with TLS as set there
// (server/settings/server_settings.h: TListenSettings); a TLS certificate or key that cannot be
// read raises kivo::OperationError.
remote::RemoteServerSettings ReadListenSettings();
void WriteListenSettings(const QString& address, quint16 port);
// "host", "host:port", "[v6]:port" or ":port" over `settings`; false when it is none of them.
bool ParseListenAddress(const QString& text, remote::RemoteServerSettings& settings);

class TServerHost : public QObject {
    Q_OBJECT
public:
    // `log` and `logError` take what the server reports (the activity log and the program's
    // standard error, in the program).
    TServerHost(std::function<void(const QString&)> log,
                std::function<void(const std::exception&, const QString&)> logError, QObject* parent = nullptr);
    ~TServerHost() override;

    TServerState& State() { return *state_; }

    // Reads the served receiver; true when one is assigned.
    bool ReadServedReceiver();
    // Reads the server's settings and hands them to the state, the login and the capture.
    // A setting that cannot be read is logged and its default kept.
    void ReadServerSettings();
    const TServerSettings& Settings() const { return *settings_; }

    // Starts listening; false with ErrorString().
    bool Listen(const remote::RemoteServerSettings& settings);
    // Listens as the settings now say, when they say other than where it listens (after the
    // configuration dialog). What cannot be used (a port taken, a TLS file that cannot be
    // read) is logged and the server goes on listening as before; false then.
    bool ListenAsSet();
    QString ErrorString() const;
    quint16 Port() const;
    QString Address() const;
    // Ends every session (each one's client is stopped as it would stop itself) and stops
    // listening.
    void Close();

    // Whether a client is served now, and its user name.
    bool Serving() const { return serving_; }
    QString User() const { return user_; }
    // Whether the capture runs (audio is streamed to a client).
    bool Streaming() const;

signals:
    // A client started (true, its user name) or stopped (false) being served.
    void servingChanged(bool serving, const QString& user);
    // The capture started or stopped.
    void streamingChanged(bool streaming);

private:
    std::function<void(const QString&)> log_;
    std::function<void(const std::exception&, const QString&)> logError_;
    std::unique_ptr<TServerSettings> settings_;
    std::unique_ptr<TServerState> state_;
    std::unique_ptr<TServerAudioCapture> audio_;
    std::unique_ptr<remote::RemoteServer> server_;
    remote::RemoteServerSettings listening_;
    // The stored values as they were when the host was made or last listened as set.
    TListenSettings listenValues_;
    bool serving_ = false;
    QString user_;
};

} // namespace kivo::server
