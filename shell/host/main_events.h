#pragma once

// What the main window tells the windows that follow it. Each subscription lasts while
// `context` lives and runs `handler` on the GUI thread.

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace kivo::shell {

struct TPlaceRec;

class TMainEvents {
public:
    // The one-second clock ticked (the clock's values hold the new time).
    virtual QMetaObject::Connection whenClockTicked(QObject* context, std::function<void()> handler) = 0;
    // The UTC minute changed (the clock's values hold the new time).
    virtual QMetaObject::Connection whenUtcMinuteChanged(QObject* context, std::function<void()> handler) = 0;
    // A radio window opened or closed.
    virtual QMetaObject::Connection whenRadioWindowsChanged(QObject* context, std::function<void()> handler) = 0;
    // The online check answered.
    virtual QMetaObject::Connection whenOnlineChecked(QObject* context, std::function<void(bool online)> handler) = 0;
    // Radio `slot` reported `hz`.
    virtual QMetaObject::Connection whenRadioFrequencyChanged(QObject* context,
                                                              std::function<void(int slot, int hz)> handler) = 0;
    // The audio window opened (on) or is about to close (off).
    virtual QMetaObject::Connection whenDatabaseAudioChanged(QObject* context, std::function<void(bool on)> handler) = 0;
    // A place was picked on the map with `modifiers` held.
    virtual QMetaObject::Connection whenMapPlacePicked(
        QObject* context, std::function<void(const TPlaceRec& place, Qt::KeyboardModifiers modifiers)> handler) = 0;

protected:
    ~TMainEvents() = default;
};

} // namespace kivo::shell
