#pragma once

// The program-wide values the windows read: the user folder, the decimal separator, the
// settings record, the places table, the connection and the clock.

#include <QChar>
#include <QString>

namespace kivo {
struct TTimeRec;
}

namespace kivo::shell {

struct TMainConfigRec;
class TPlacesTable;

class TProgramValues {
public:
    virtual QString userFolder() const = 0; // ends with a separator
    virtual QChar decimalSeparator() const = 0;
    // The settings record; the windows change it through setConfig(), and it is written at
    // shutdown.
    virtual const TMainConfigRec& config() const = 0;
    virtual void setConfig(const TMainConfigRec& config) = 0;
    // "Disable On Tune", as read at start and changed by the Properties dialog.
    virtual void setDisableOnTune(bool disable) = 0;
    // The places table: the windows read it, the Properties dialog edits it.
    virtual TPlacesTable& places() = 0;
    virtual const TPlacesTable& places() const = 0;
    // What the online check found last.
    virtual bool isOnline() const = 0;
    // The time as the one-second clock filled it last, and the time zone's abbreviation in
    // force now ("CET", "CEST").
    virtual const TTimeRec& currentTime() const = 0;
    virtual QString timeZoneAbbreviation() const = 0;
    // The text of status panel `panel` (0 .. 3).
    virtual void SetStatusText(int panel, const QString& text) = 0;

protected:
    ~TProgramValues() = default;
};

} // namespace kivo::shell
