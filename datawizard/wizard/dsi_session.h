#pragma once

// One run of the wizard: its window, and for a wizard the bus started its object on the bus,
// joined by the hand-back rules. The run ends when the window closes, or, once the caller was
// told, when the caller lets the wizard go (or leaves the bus), never while a database is
// being made.

#include "datawizard/wizard/dsi_hand_back.h"
#include "datawizard/wizard/k4dsi_1.h"
#include "datawizard/wizard/k4dsi_automation.h"

#include <QDBusConnection>
#include <QObject>

namespace kivo::dsi {

// The bus a wizard the bus started answers on: the one that started it (it may not be the
// session bus the environment names), else the session bus.
QDBusConnection StartingBus();

class TDsiSession : public QObject {
    Q_OBJECT
public:
    explicit TDsiSession(const TDsiStart& start, QObject* parent = nullptr);
    ~TDsiSession() override;

    // Puts the wizard's object on `bus` (a wizard the bus started); see TK4DSI90::publish.
    bool publish(const QDBusConnection& bus, QString* error = nullptr);

    TfrmDSI& form() { return *form_; }
    TK4DSI90& automation() { return automation_; }
    const TDsiHandBack& handBack() const { return handBack_; }

signals:
    // The program may end.
    void ended();

private:
    void endWhenIdle();

    TDsiHandBack handBack_;
    TK4DSI90 automation_;
    TfrmDSI* form_;
    bool ending_ = false;
};

} // namespace kivo::dsi
