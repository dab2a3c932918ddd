#pragma once

// The companion's one-second clock: each tick reads the connection state and shows it, takes
// the kept UTC time, clears the status message five ticks after it was shown, turns the
// overlay's desk line every three ticks and sets its time line, and at each change of the
// UTC minute asks for the update run when the clock or the report is due (and the computer
// is online, or the settings allow a run without a connection). Time and connection state
// come from injectable sources, so the rules run without waiting.

#include "netcompanion/run/companion_run_host.h"
#include "platform/online/online_state.h"
#include "platform/rtl/date_format.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace kivo::net {

class TCompanionClock : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kStatusClearTicks = 5;
    static constexpr int kTickCycle = 21; // the tick counter runs 0 to 20
    static constexpr int kDeskLineTicks = 3;

    explicit TCompanionClock(ICompanionRunHost& host, QObject* parent = nullptr);

    // The system's UTC clock and online state unless set.
    void setUtcNow(std::function<QDateTime()> now);
    void setOnlineState(std::shared_ptr<online::OnlineStateProvider> provider);
    // The long date of the overlay's time line (the user's locale unless set).
    void setDateFormat(const rtl::DateFormatSettings& settings);

    // The timer; a standalone companion starts it at creation, every update run stops it
    // while it lasts and starts it when it ends.
    void start();
    void stop();
    bool isRunning() const;

    // One second's work (the timer calls it).
    void Tick();
    // A message was shown in status panel 1: it is cleared five ticks from now.
    void StatusShown();

    // The connection as the last tick found it.
    bool Connected() const { return connected_; }
    online::Medium Medium() const { return medium_; }
    // The desk line shown now (-1 while there is none).
    int DeskLineIndex() const { return deskLine_; }

    // "LAN", "Modem" or "OffLine".
    static QString ConnectionText(bool connected, online::Medium medium);
    // The overlay's time line at `utc`: "hh:nn:ss "UTC"  dddddd " (or without the seconds) in
    // the date format set. Its date part is formatted again only when the day changes.
    QString DeskTimeLine(const QDateTime& utc, bool seconds);

signals:
    // Status panel 0, every tick.
    void connectionState(const QString& text);
    // Status panel 1 is to be emptied.
    void statusCleared();
    // The overlay's two lines, every tick while the overlay is on.
    void deskTexts(const QString& timeLine, const QString& deskLine);
    // The update run is due with these TCompanionTask flags.
    void updateDue(int flags);

private:
    ICompanionRunHost& host_;
    QTimer timer_;
    std::function<QDateTime()> utcNow_;
    std::shared_ptr<online::OnlineStateProvider> online_;
    rtl::DateFormatSettings dateFormat_;
    bool dateFormatSet_ = false;
    QDate deskDay_;       // the day of deskDatePart_; invalid when there is none
    QString deskDatePart_; // "dddddd " of deskDay_

    bool connected_ = false;
    bool previousConnected_ = false;
    online::Medium medium_ = online::Medium::Unknown;
    qint64 minute_ = -1; // minutes since the epoch of the last tick; -1 before the first
    int clearCount_ = -1;
    int tick_ = 0;
    int deskLine_ = -1;
};

} // namespace kivo::net
