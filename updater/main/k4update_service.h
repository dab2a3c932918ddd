#pragma once

// The updater on the session bus: while it runs it owns its name (the main program asks for
// it before it starts or swaps the updater; a second updater finds it taken and ends), and its
// object K4Update answers Request, which does nothing: no program of the suite uses it.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace kivo::update {

class TK4Update : public QObject {
    Q_OBJECT
    // bus::kUpdaterInterface (a class info takes only a literal)
    Q_CLASSINFO("D-Bus Interface", "org.kivo4.IK4Update90")
public:
    using QObject::QObject;

public slots:
    Q_SCRIPTABLE void Request(int Code, int iValue, const QString& sValue);
};

enum class TUpdaterClaim {
    Owned, // the name is ours and the object is on the bus
    Taken, // another updater runs
    NoBus, // the session bus cannot be reached
};

// Takes the updater's name on `bus` (never queued) and puts `object` on it.
TUpdaterClaim ClaimUpdaterName(QDBusConnection& bus, TK4Update& object, QString* error = nullptr);

} // namespace kivo::update
