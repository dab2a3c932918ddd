#pragma once

// The companion's object on the session bus, K4Net90 with its interface IK4Net90
// (platform/bus/bus_names.h): GetProp answers the three values the companion holds,
// UpdateProp runs an update and answers when it has ended (callers during one run all get
// its result), Request does nothing. A companion the user started announces each
// successful update with the signal KIVONETMessage1(700, packed) once its report is rebuilt.
//
// A companion the session bus started (its activation file passes --automation) ends once no
// caller has been waiting or calling for the idle time: the bus has no count of the objects
// its clients hold, so silence stands in for the last one being released.

#include "netcompanion/report/propagation_values.h"
#include "netcompanion/run/companion_run.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace kivo::net {

// The values the companion holds: 0 before a report was read, -999 for one the report did
// not give.
using TNetValues = TPropValues;

// The broadcast's second argument: Flux + 1000 x AverageFlux + 1000000 x KIndex.
int PackedValues(const TNetValues& values);

class TK4Net90 : public QObject, protected QDBusContext {
    Q_OBJECT
    // bus::kNetCompanionInterface (a class info takes only a literal)
    Q_CLASSINFO("D-Bus Interface", "org.kivo4.IK4Net90")
public:
    // A bus-started companion ends after this long without a caller.
    static constexpr int kIdleExitMs = 30 * 1000;

    // `values` gives the values held now; `syncClockOn` whether "Synchronize PC Clock with
    // Time Standard" is set (UpdateProp then sets the clock too).
    TK4Net90(TCompanionRun& run, std::function<TNetValues()> values, std::function<bool()> syncClockOn,
             QObject* parent = nullptr);
    ~TK4Net90() override;

    // Puts the object on `bus` and takes the companion's name there. False (with the reason
    // in `error`) when the bus cannot be reached or another companion holds the name.
    bool publish(const QDBusConnection& bus, QString* error = nullptr);

    // In a companion the session bus started: idle() once no caller has been heard of for
    // `idleMs` and no update is waited for.
    void watchIdle(int idleMs = kIdleExitMs);

    // Tells the bus that the values are new (the run's announce()).
    void Announce();

public slots:
    Q_SCRIPTABLE void Request(int Value, int iParam, const QString& sParam);
    Q_SCRIPTABLE void GetProp(int& Flux, int& AverageFlux, int& KIndex);
    Q_SCRIPTABLE bool UpdateProp();

signals:
    Q_SCRIPTABLE void KIVONETMessage1(int code, int packed);
    // Time for a bus-started companion to end.
    void idle();

private:
    void heard();
    void restartIdle();

    TCompanionRun& run_;
    std::function<TNetValues()> values_;
    std::function<bool()> syncClockOn_;
    QDBusConnection bus_;
    bool published_ = false;
    QTimer idle_;
    bool watchingIdle_ = false;
    int waiting_ = 0; // UpdateProp calls not answered yet
};

} // namespace kivo::net
