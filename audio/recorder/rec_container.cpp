#include "audio/recorder/rec_container.h"

namespace kivo::recorder {

TK4RecContainer::TK4RecContainer(TRecClock* clock) : clock_(clock)
{
    if (!clock_) {
        ownClock_ = std::make_unique<TRecSystemClock>();
        clock_ = ownClock_.get();
    }
    timer_ = clock_->MakeTimer();
    timer_->SetInterval(kRecTimerMs);
    timer_->OnTimer = [this] { TimerTick(); };
}

TK4RecContainer::~TK4RecContainer() = default;

void TK4RecContainer::Connect(kivo::shell::TRecorderRequests& answers) { answers_ = &answers; }
void TK4RecContainer::SetOpenRadios(int bits) { openRadios_ = bits; }
void TK4RecContainer::SetAssignedRadios(int bits) { assignedRadios_ = bits; }
void TK4RecContainer::SetSchedulerEnabled(bool on) { schedulerEnabled_ = on; }
bool TK4RecContainer::StartUp(const QString& userFolder) { folder_ = userFolder; return true; }
void TK4RecContainer::SaveIfModified() {}
int TK4RecContainer::EnabledCount() const { return 0; }
void TK4RecContainer::SetEnabled(int, bool) {}
void TK4RecContainer::SetStart(int, const QDateTime&) {}
void TK4RecContainer::SetPreStart(int, const QDateTime&) {}
void TK4RecContainer::SetLastRun(int, const QString&) {}
int TK4RecContainer::AddEvent(const TRecEventValues&) { return kRecNone; }
void TK4RecContainer::EditEvent(int, bool, const TRecEventValues&) {}
void TK4RecContainer::DeleteEvent(int) {}
bool TK4RecContainer::LoadFromFile(QString*) { return false; }
bool TK4RecContainer::SaveToFile(QString*) { return false; }
QString TK4RecContainer::FilePath() const { return {}; }
bool TK4RecContainer::PreStartEvent(int) { return false; }
bool TK4RecContainer::StartEvent(int) { return false; }
void TK4RecContainer::StopEvent(int) {}
void TK4RecContainer::Tick(const QDateTime&) {}
void TK4RecContainer::TimerTick() {}
QString TK4RecContainer::CheckOverlaps(const QDateTime&) const { return {}; }
QString TK4RecContainer::CheckOverlaps() { return {}; }
void TK4RecContainer::Tune(int, TRecMode, std::int32_t) {}
int TK4RecContainer::ReadLevel(int, int) { return 0; }
void TK4RecContainer::Log(const QString&) {}
void TK4RecContainer::Status(int, int, const QString&) {}
QDateTime TK4RecContainer::UtcNow() { return {}; }
QDateTime TK4RecContainer::LocalNow() { return clock_->LocalNow(); }
bool TK4RecContainer::Solar(std::int32_t&, std::int32_t&) { return false; }
void TK4RecContainer::SetRecOn(bool on) { recOn_ = on; }
std::unique_ptr<TRecTimer> TK4RecContainer::MakeTimer() { return clock_->MakeTimer(); }

} // namespace kivo::recorder
