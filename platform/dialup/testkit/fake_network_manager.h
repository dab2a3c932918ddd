#pragma once

// A NetworkManager for the dial-up tests: a dbus-daemon of the test's own as the "system" bus,
// and python-dbusmock's NetworkManager template on it (network_manager_dialup.py adds modem
// devices and an activation that comes up, fails or hangs as the case says). The code under
// test reaches it through bus(); what it asked NetworkManager to do is read back from the
// mock's record of calls.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kivo::dialup::test {

class FakeNetworkManager {
public:
    // What ActivateConnection does (the template's "Activation").
    enum class Activation { Connects, Fails, Refused, Hangs };

    FakeNetworkManager();
    ~FakeNetworkManager();
    FakeNetworkManager(const FakeNetworkManager&) = delete;
    FakeNetworkManager& operator=(const FakeNetworkManager&) = delete;

    // Starts the private bus alone: a system without NetworkManager.
    bool startBus(QString* error);
    // Starts the bus and NetworkManager on it.
    bool start(Activation activation, QString* error);

    // Ends NetworkManager (the bus stays): it has gone away.
    void stopNetworkManager();

    // A connection of the code under test to the private bus.
    QDBusConnection bus() const;
    QString address() const { return address_; }

    // Adds a connection of the kind `type` ("pppoe", "gsm", "802-3-ethernet" ...) named `id`,
    // last used at `timestamp`; its object path, or the empty text (with `error`).
    QString addConnection(const QString& type, const QString& id, quint64 timestamp, QString* error);
    // Adds a modem device that can carry `connectionPath`; its object path.
    QString addModem(const QString& name, const QString& connectionPath, QString* error);
    // Activates `connectionPath` as if the user had (it connects as the activation says).
    QString activateNow(const QString& connectionPath, QString* error);

    // The arguments of each call of the NetworkManager method `method` so far, as text
    // (object paths as their path), one entry a call, arguments joined by " ".
    QStringList calls(const QString& method) const;

private:
    QDBusConnection control() const;

    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess mock_;
    QString address_;
    QString connectionName_;
};

} // namespace kivo::dialup::test
