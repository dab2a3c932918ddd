#pragma once

// Setting the computer's clock.
//
// The companion never holds the right to set the clock itself: systemd-timedated does it on
// its behalf, after polkit has asked the user where the system's rules say so. A refusal
// (automatic time synchronisation switched on, the user not authorised, no timedated) is a
// failure with its reason.

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QString>

namespace kivo::net {

class TClockSetter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sets the clock to `utc`; ends with exactly one done(), never before this returns.
    virtual void SetTime(const QDateTime& utc) = 0;

signals:
    void done(bool ok, const QString& reason);
};

// org.freedesktop.timedate1 SetTime(usec_utc, relative = false, interactive = true) on the
// system bus (DBUS_SYSTEM_BUS_ADDRESS names another one).
class TTimedatedClockSetter : public TClockSetter {
    Q_OBJECT
public:
    static constexpr char kService[] = "org.freedesktop.timedate1";
    static constexpr char kPath[] = "/org/freedesktop/timedate1";
    static constexpr char kInterface[] = "org.freedesktop.timedate1";
    // polkit may ask the user for a password before timedated answers.
    static constexpr int kCallTimeoutMs = 2 * 60 * 1000;

    explicit TTimedatedClockSetter(QObject* parent = nullptr);
    TTimedatedClockSetter(const QDBusConnection& bus, QObject* parent = nullptr);

    void SetTime(const QDateTime& utc) override;

private:
    void fail(const QString& reason);

    QDBusConnection bus_;
};

} // namespace kivo::net
