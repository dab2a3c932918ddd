#pragma once

// The main program's side of the network companion kivo4net on the session bus
// (platform/bus/bus_names.h): an update run with the values it leaves, the values alone, and
// the companion's announcements of new values. The calls are asynchronous, so the window
// never waits for a download: an update can take minutes, and the bus starts the companion
// on the first call when it is installed (elsewhere this program starts it from its own
// folder first). Each call ends in exactly one of its two callbacks.

#include "shell/propagation/k4_space_weather.h"

#include <QDBusMessage>
#include <QObject>

#include <exception>
#include <functional>

namespace kivo::bus {
class CompanionStart;
}

namespace kivo::shell {

// The companion's answers; both raise kivo::OperationError for an error reply or an answer
// of other types or count than the interface's.
TCompanionValues GetPropReply(const QDBusMessage& reply);
bool UpdatePropReply(const QDBusMessage& reply);

class TK4Net90 : public QObject {
    Q_OBJECT
public:
    // An update with its downloads and waits ends well within this (the bus's default of 25 s
    // is too short for it).
    static constexpr int kUpdateTimeoutMs = 10 * 60 * 1000;
    static constexpr int kGetPropTimeoutMs = 25 * 1000;

    using Failed = std::function<void(const std::exception& error)>;

    explicit TK4Net90(QObject* parent = nullptr);

    // The values the companion holds.
    void GetProp(std::function<void(const TCompanionValues&)> done, Failed failed);
    // Runs an update now; `done` tells whether every bulletin was fetched.
    void UpdateProp(std::function<void(bool success)> done, Failed failed);

    // Hears the announcements of the companion that owns the companion's name (and of no one
    // else); false when the session bus cannot be reached.
    bool Listen();
    // Where the companion's program is looked for when the bus cannot start it.
    kivo::bus::CompanionStart& companionStart() { return *start_; }

signals:
    // The companion announced new values (the code was 700).
    void announced();

private slots:
    void KIVONETMessage1(int code, int packed);

private:
    void call(const QString& method, int timeoutMs, std::function<void(const QDBusMessage&)> answered);
    void sendCall(const QString& method, int timeoutMs, std::function<void(const QDBusMessage&)> answered);
    bool listening_ = false;
    kivo::bus::CompanionStart* start_;
};

} // namespace kivo::shell
