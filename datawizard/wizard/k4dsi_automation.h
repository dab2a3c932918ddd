#pragma once

// The wizard's object on the session bus, K4DSI90 with its interface IK4DSI90: the main
// program's New command calls Request(800, ...) and so becomes the caller, the one program
// told (DatabaseCreated() on its main-window object) when the user closes the wizard; its
// Release() then ends the wizard, as does the caller leaving the bus. Calls of any other peer
// change nothing: Request 800 while a caller is attached and Release are refused.

#include "datawizard/wizard/dsi_hand_back.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace kivo::dsi {

class TK4DSI90 : public QObject, protected QDBusContext {
    Q_OBJECT
    // bus::kDataWizardInterface (a class info takes only a literal)
    Q_CLASSINFO("D-Bus Interface", "org.kivo4.IK4DSI90")
public:
    TK4DSI90(TDsiHandBack& handBack, QObject* parent = nullptr);
    ~TK4DSI90() override;

    // Puts the object on `bus` and takes the wizard's name there. False (with the reason in
    // `error`) when the bus cannot be reached or another wizard holds the name.
    bool publish(const QDBusConnection& bus, QString* error = nullptr);
    // Tells the caller that the wizard closed (nothing without a caller).
    void tellCaller();

public slots:
    Q_SCRIPTABLE void Request(int Code, int iValue, const QString& sValue);
    Q_SCRIPTABLE void Release();

signals:
    // A caller attached: the answer of an earlier run is void.
    void attached();
    // The caller let the wizard go, or left the bus.
    void released();

private:
    TDsiHandBack& handBack_;
    QDBusConnection bus_;
    bool published_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
};

} // namespace kivo::dsi
