#include "netcompanion/run/companion_clock.h"

#include "netcompanion/run/due_rules.h"

#include <QFileInfo>

namespace kivo::net {

TCompanionClock::TCompanionClock(ICompanionRunHost& host, QObject* parent)
    : QObject(parent)
    , host_(host)
    , utcNow_([] { return QDateTime::currentDateTimeUtc(); })
{
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &TCompanionClock::Tick);
}

void TCompanionClock::setUtcNow(std::function<QDateTime()> now)
{
    utcNow_ = std::move(now);
}

void TCompanionClock::setOnlineState(std::shared_ptr<online::OnlineStateProvider> provider)
{
    online_ = std::move(provider);
}

void TCompanionClock::setDateFormat(const rtl::DateFormatSettings& settings)
{
    dateFormat_ = settings;
    dateFormatSet_ = true;
    deskDay_ = QDate();
}

void TCompanionClock::start()
{
    timer_.start();
}

void TCompanionClock::stop()
{
    timer_.stop();
}

bool TCompanionClock::isRunning() const
{
    return timer_.isActive();
}

void TCompanionClock::StatusShown()
{
    clearCount_ = kStatusClearTicks;
}

QString TCompanionClock::ConnectionText(bool connected, online::Medium medium)
{
    if (!connected)
        return QStringLiteral("OffLine");
    return medium == online::Medium::Modem ? QStringLiteral("Modem") : QStringLiteral("LAN");
}

QString TCompanionClock::DeskTimeLine(const QDateTime& utc, bool seconds)
{
    if (!dateFormatSet_)
        setDateFormat(rtl::DateFormatSettings::system());
    // The pattern's time and date parts format alike apart and together (the date part starts
    // after a literal), so the date part is kept for the day.
    if (utc.date() != deskDay_) {
        deskDatePart_ = rtl::formatDateTime(QStringLiteral("dddddd "), utc, dateFormat_);
        deskDay_ = utc.date();
    }
    const QString time = seconds ? QStringLiteral("hh:nn:ss \"UTC\"  ") : QStringLiteral("hh:nn \"UTC\"  ");
    return rtl::formatDateTime(time, utc, dateFormat_) + deskDatePart_;
}

void TCompanionClock::Tick()
{
    // The connection.
    previousConnected_ = connected_;
    const std::shared_ptr<online::OnlineStateProvider> provider = online_ ? online_ : online::onlineStateProvider();
    const online::OnlineState state = provider->state();
    connected_ = state.connected;
    medium_ = state.medium;
    emit connectionState(ConnectionText(connected_, medium_));

    // The kept UTC time and its minute.
    const QDateTime now = utcNow_().toUTC();
    host_.SetKeptUtc(now);
    const qint64 previousMinute = minute_;
    minute_ = now.toSecsSinceEpoch() / 60;

    // The status message: cleared five ticks after it was shown.
    if (clearCount_ > 0)
        --clearCount_;
    if (clearCount_ == 0) {
        clearCount_ = -1;
        emit statusCleared();
    }

    // The desk line turns every three ticks.
    const QStringList lines = host_.DeskLines();
    tick_ = (tick_ + 1) % kTickCycle;
    if (tick_ % kDeskLineTicks == 0)
        deskLine_ = deskLine_ + 1 < lines.size() ? deskLine_ + 1 : 0;
    if (lines.isEmpty())
        deskLine_ = -1;
    else if (deskLine_ < 0 || deskLine_ >= lines.size())
        deskLine_ = 0;

    const TDeskSettings desk = host_.DeskSettings();
    if (desk.ShowOnDesktop)
        emit deskTexts(DeskTimeLine(now, desk.ShowSeconds), deskLine_ >= 0 ? lines.at(deskLine_) : QString());

    // At each new UTC minute (the first tick counts as one): what is due.
    if (minute_ == previousMinute)
        return;
    const TRunSettings settings = host_.RunSettings();
    if (!(connected_ || !settings.UpdateOnlyIfConnected))
        return;
    const bool reportExists = QFileInfo::exists(host_.UserFolder() + QStringLiteral("propagation.txt"));
    if (const int flags = DueTasks(settings, now, reportExists))
        emit updateDue(flags);
}

} // namespace kivo::net

#include "moc_companion_clock.cpp"
