#pragma once

// The peers of the time-server tests: chronyd serving time on 127.0.0.1, a time server of
// the test's own that answers as each case says (a hostile one), a private "system" bus with
// a stand-in timedated, and a clock setter that only records.

#include "netcompanion/sntp/clock_setter.h"
#include "netcompanion/sntp/sntp_packet.h"

#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <functional>
#include <optional>
#include <vector>

namespace kivo::net::test {

// A free UDP port on 127.0.0.1 (free when asked).
quint16 freeUdpPort();

// chronyd on 127.0.0.1 at a high port, its own clock (stratum 8), never touching the
// computer's clock.
class ChronyServer {
public:
    ~ChronyServer();
    // Starts it and waits until it answers; false (with the reason in `error`) when it cannot.
    bool start(QString* error);
    quint16 port() const { return port_; }
    QString name() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

// A time server of the test's own on 127.0.0.1. `answer` makes the datagrams sent back to
// each request (none: silence); they go from the server's own port, or from another socket
// when `fromOtherPort` is set.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<std::vector<QByteArray>(const TSntpPacket& request)>;

    ScriptedServer();
    quint16 port() const { return socket_.localPort(); }
    QString name() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    Answer answer;
    bool fromOtherPort = false;
    std::vector<QByteArray> requests;

    // A good answer to `request` that gives `serverTime` (receive and transmit), stratum 2.
    static TSntpPacket goodAnswer(const TSntpPacket& request, TUtcTime serverTime);
    // Answers every request with one good answer `ahead` of our clock.
    void answerAhead(std::chrono::nanoseconds ahead);

private:
    void read();

    QUdpSocket socket_;
    QUdpSocket other_;
};

// org.freedesktop.timedate1 on a private bus: records SetTime, or refuses it as timedated does
// while automatic time synchronisation is on.
class StandInTimedated : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
public:
    struct Call {
        qlonglong usecUtc;
        bool relative;
        bool interactive;
    };

    bool refuse = false;
    std::vector<Call> calls;

public slots:
    void SetTime(qlonglong usecUtc, bool relative, bool interactive);
};

// A dbus-daemon of the test's own, made the process's "system" bus (DBUS_SYSTEM_BUS_ADDRESS),
// before the code under test first asks for it.
class PrivateSystemBus {
public:
    ~PrivateSystemBus();
    bool start(QString* error);
    QString address() const { return address_; }
    // Puts a stand-in timedated on the bus, on a connection of its own.
    bool serve(StandInTimedated& timedated, QString* error);

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// Records the times it is asked to set and answers as told, later, as timedated does.
class RecordingClockSetter : public TClockSetter {
    Q_OBJECT
public:
    void SetTime(const QDateTime& utc) override;

    bool ok = true;
    QString reason = QStringLiteral("not authorised");
    std::vector<QDateTime> times;
};

// What a TTimeSync said: its status texts with their log flag, and its results.
struct StatusLine {
    QString text;
    bool logged;
};

} // namespace kivo::net::test
