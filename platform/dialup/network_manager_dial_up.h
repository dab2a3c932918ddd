#pragma once

// Dial-up through NetworkManager on the system bus (DBUS_SYSTEM_BUS_ADDRESS names another
// one). The dial-up connections are the connections of the kinds "pppoe", "gsm" and "cdma"
// and those a modem device can carry; of several, the one used last is opened. Opening asks
// NetworkManager to activate the connection and waits, without blocking, until the active
// connection is up, has gone down again, or the dial deadline has passed (then the attempt is
// given up and the activation withdrawn). Every call is asynchronous.

#include "platform/dialup/dial_up.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

namespace kivo::dialup {

// One connection NetworkManager keeps, as far as dialling is concerned.
struct TNmConnection {
    QString Path;
    QString Id;
    QString Type;         // connection.type: "pppoe", "gsm", "802-3-ethernet" ...
    quint64 Timestamp = 0; // when it was last up (seconds since 1970; 0 never)
    QString ModemDevice;  // the modem device that can carry it, when there is one
};

// The connection to dial of `connections` (none when the result's Path is empty): a dial-up
// one, the one used last first, the first listed of equals.
TNmConnection ChooseDialUpConnection(const std::vector<TNmConnection>& connections);
// Whether a connection of this kind is a dial-up one by itself.
bool IsDialUpType(const QString& connectionType);
// The words for NetworkManager's reason why an active connection went down.
QString ActiveConnectionReasonText(uint reason);

class TNetworkManagerDialUp : public QObject, public IDialUp {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.NetworkManager";
    static constexpr const char* kPath = "/org/freedesktop/NetworkManager";
    static constexpr const char* kInterface = "org.freedesktop.NetworkManager";
    // A modem takes its time to dial, log in and get an address.
    static constexpr int kDialDeadlineMs = 90 * 1000;
    // One call to NetworkManager.
    static constexpr int kCallTimeoutMs = 25 * 1000;
    // How often the active connection's state is asked while it comes up (its signals are
    // heard as well).
    static constexpr int kStatePollMs = 500;

    // The system bus, reached the first time a dial asks for it.
    explicit TNetworkManagerDialUp(QObject* parent = nullptr);
    TNetworkManagerDialUp(const QDBusConnection& bus, QObject* parent = nullptr);
    ~TNetworkManagerDialUp() override;

    void setDialDeadline(int ms) { dialDeadlineMs_ = ms; }

    void Dial(std::function<void(const TDialResult& result)> done) override;
    void HangUp(const TDialResult& dialled, std::function<void(const QString& error)> done) override;

private slots:
    void activeStateChanged(uint state, uint reason);

private:
    using Reply = std::function<void(const QDBusMessage& reply)>;
    // Calls NetworkManager; `then` hears the reply (or the error) unless the dial it belongs
    // to has ended meanwhile.
    void call(const QString& path, const QString& interface, const QString& method, const QList<QVariant>& args,
              Reply then);
    void property(const QString& path, const QString& interface, const QString& name, Reply then);

    void devicesListed(const QDBusMessage& reply);
    void nextDevice();
    void connectionsListed(const QDBusMessage& reply);
    void nextConnection();
    void activeConnectionsListed(const QDBusMessage& reply);
    void nextActiveConnection();
    void activate();
    void activated(const QDBusMessage& reply);
    void askState();
    void stateKnown(uint state, uint reason);
    void finish(TDialResult result);
    void stopWatching();
    // The reply is an error of a missing NetworkManager.
    static bool isNoService(const QDBusMessage& reply);
    static QString errorText(const QDBusMessage& reply);

    // The bus, reached on the first call when it is the system bus.
    QDBusConnection& bus();

    QDBusConnection bus_;
    bool systemBus_ = false;
    int dialDeadlineMs_ = kDialDeadlineMs;
    bool dialling_ = false;
    quint64 dialId_ = 0;
    std::vector<std::function<void(const TDialResult&)>> waiting_;

    QStringList devices_;
    QStringList modemConnections_; // pairs: connection path, device path
    QStringList connectionPaths_;
    std::vector<TNmConnection> connections_;
    QStringList activePaths_;
    bool alreadyUp_ = false;
    TNmConnection chosen_;
    QString activePath_;
    QTimer poll_;
    QTimer deadline_;
};

} // namespace kivo::dialup
