/*
 * Holds one recorder event's stored settings and derives its frequency slots, first frequency,
 * step and end time from them through the setters. Setting FrequencyText parses the kHz list under
 * the event type in force at that moment, and setting Start or Duration recomputes End, so the
 * order of setter calls matters, as Apply shows. TFreqList is a separate ring of ten 1-based slots
 * that Advance steps through, skipping empty ones. Running behaviour is delegated to an optional
 * owned TRecSampling.
 */
#include "audio/recorder/rec_object.h"

#include "audio/recorder/rec_frequency_text.h"

#include "platform/rtl/date_format.h"

#include <QStringList>

#include <cmath>

namespace kivo::recorder {

// ---- TFreqList

void TFreqList::Clear()
{
    slots_.fill(kRecNoFrequency);
    count_ = 0;
}

void TFreqList::Add(std::int32_t hz)
{
    // Once ten values are held, nothing more is taken. Otherwise the value goes into the lowest
    // slot that is still -1.
    if (count_ >= kRecFrequencySlots)
        return;
    for (auto& slot : slots_) {
        if (slot < 0) {
            slot = hz;
            ++count_;
            return;
        }
    }
}

std::int32_t TFreqList::Slot(int index) const
{
    return index >= 1 && index <= kRecFrequencySlots ? slots_[static_cast<std::size_t>(index - 1)] : kRecNoFrequency;
}

std::int32_t TFreqList::CurrentFrequency() const
{
    return Slot(current_);
}

void TFreqList::Advance()
{
    if (count_ <= 0)
        return;
    // A count above zero means some slot holds a frequency, so this ends within ten steps.
    do
        current_ = current_ >= kRecFrequencySlots ? 1 : current_ + 1;
    while (Slot(current_) < 0);
}

void TFreqList::SetCurrent(int index)
{
    // Slot() returns -1 for an index outside 1..10, so CurrentFrequency then gives -1.
    current_ = index;
}

// ---- TK4RecObject

TK4RecObject::TK4RecObject()
{
    frequencies_.fill(kRecNoFrequency);
}

TK4RecObject::~TK4RecObject() = default;

void TK4RecObject::SetWeekdays(std::uint8_t bits)
{
    // Bit 0 is cleared because days are numbered 1..7; for example, 0xFF is kept as 0xFE.
    weekdays_ = bits & 0xFE; // bits 1 .. 7
}

void TK4RecObject::SetFileName(const QString& name)
{
    fileName_ = name.isEmpty() ? rtl::formatDateTime(QStringLiteral("yyyymmddhhnnss"), QDateTime::currentDateTime()) : name;
}

void TK4RecObject::SetFrequencyText(const QString& text)
{
    frequencyText_ = text;
    frequencies_.fill(kRecNoFrequency);
    std::size_t next = 0;
    // Empty pieces, unparsable pieces and values beyond ±2.0e6 kHz take no slot, and pieces after
    // the tenth filled slot are ignored.
    for (const QString& piece : text.split(u';')) {
        if (next >= frequencies_.size())
            break;
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        const std::optional<double> khz = ParseKhz(trimmed);
        if (!khz || std::fabs(*khz) > 2.0e6)
            continue;
        // Converts kHz to Hz, rounded to the nearest integer, so 14.25 becomes 14250.
        frequencies_[next++] = static_cast<std::int32_t>(std::llround(*khz * 1000.0));
    }
    // Uses the event type at this moment. For "7000;7100;5", a Spectrum event gets FirstFrequency
    // 7000000 and Step 5000 from the third slot; Channel and Audio take only the first;
    // MultiChannel and None keep their former FirstFrequency and Step.
    switch (eventType_) {
    case TRecEventType::Spectrum:
        firstFrequency_ = frequencies_[0];
        step_ = frequencies_[2];
        break;
    case TRecEventType::Channel:
    case TRecEventType::Audio:
        firstFrequency_ = frequencies_[0];
        break;
    default:
        break;
    }
}

std::int32_t TK4RecObject::Frequency(int slot) const
{
    return slot >= 1 && slot <= kRecFrequencySlots ? frequencies_[static_cast<std::size_t>(slot - 1)] : kRecNoFrequency;
}

void TK4RecObject::SetStart(const QDateTime& utc)
{
    start_ = utc;
    updateEnd();
}

void TK4RecObject::SetDuration(std::int32_t minutes)
{
    duration_ = minutes;
    updateEnd();
}

void TK4RecObject::updateEnd()
{
    // Minutes are added as such, so a duration of a day or more still ends where it should.
    end_ = duration_ > 0 ? start_.addSecs(static_cast<qint64>(duration_) * 60) : start_.addDays(365);
}

QDateTime TK4RecObject::PreStartTime() const
{
    // For example, both radios on an Audio event give 20 + 10 = 30 s before Start.
    int seconds = radios_ == kRecBothRadios ? 20 : 10;
    if (eventType_ == TRecEventType::Audio)
        seconds += 10;
    return start_.addSecs(-seconds);
}

QString TK4RecObject::WeekdayText() const
{
    QString text;
    for (int d = 1; d <= 7; ++d)
        if (RunsOn(d))
            text += QChar(u'0' + d);
    return text;
}

void TK4RecObject::SetWeekdayText(const QString& digits)
{
    std::uint8_t bits = 0;
    // Only digits 1..7 count, and digit d sets bit d, so "246" gives 0x54, matching the bit layout
    // RunsOn reads.
    for (QChar c : digits)
        if (c >= u'1' && c <= u'7')
            bits |= static_cast<std::uint8_t>(1u << (c.unicode() - u'0'));
    weekdays_ = bits;
}

QString TK4RecObject::RadioText() const
{
    QString text;
    if (radios_ & kRecRadio1)
        text += u'1';
    if (radios_ & kRecRadio2)
        text += u'2';
    return text;
}

void TK4RecObject::SetRadioText(const QString& digits)
{
    std::uint8_t mask = 0;
    // Any occurrence of '1' or '2' selects that radio, so "21" and "12" give the same mask.
    if (digits.contains(u'1'))
        mask |= kRecRadio1;
    if (digits.contains(u'2'))
        mask |= kRecRadio2;
    radios_ = mask;
}

QString TK4RecObject::WeekdayNames() const
{
    const QStringList names = rtl::DateFormatSettings::system().shortDayNames;
    QStringList chosen;
    for (int d = 1; d <= 7; ++d)
        if (RunsOn(d) && d <= names.size())
            chosen << names[d - 1];
    return chosen.join(u',');
}

void TK4RecObject::KeepRadio(int radio, std::int32_t hz, std::int32_t mode)
{
    // Radios other than 1 or 2 are ignored here and read back as 0.
    if (radio != 1 && radio != 2)
        return;
    keptHz_[static_cast<std::size_t>(radio - 1)] = hz;
    keptMode_[static_cast<std::size_t>(radio - 1)] = mode;
}

std::int32_t TK4RecObject::KeptFrequency(int radio) const
{
    return radio == 1 || radio == 2 ? keptHz_[static_cast<std::size_t>(radio - 1)] : 0;
}

std::int32_t TK4RecObject::KeptMode(int radio) const
{
    return radio == 1 || radio == 2 ? keptMode_[static_cast<std::size_t>(radio - 1)] : 0;
}

void TK4RecObject::Apply(const TRecEventValues& v)
{
    // Start is set before Duration, so End reflects both. An empty FileName becomes a timestamp
    // through SetFileName, and Enabled is left untouched.
    SetWeekdays(v.Weekdays);
    SetFileName(v.FileName);
    SetLabel(v.Label);
    SetFolder(v.Folder);
    SetLastRun(v.LastRun);
    SetMode(v.Mode);
    SetRadios(v.Radios);
    SetEventType(v.EventType);
    // After the type, so FirstFrequency and Step follow the list.
    SetFrequencyText(v.FrequencyText);
    SetInterval(v.Interval);
    SetSamples(v.Samples);
    SetSleep(v.Sleep);
    SetSampling(v.Sampling);
    SetStart(v.Start);
    SetDuration(v.Duration);
    SetSolar(v.Solar);
}

TRecEventValues TK4RecObject::Values() const
{
    TRecEventValues v;
    v.Weekdays = weekdays_;
    v.FileName = fileName_;
    v.Label = label_;
    v.Folder = folder_;
    v.LastRun = lastRun_;
    v.FrequencyText = frequencyText_;
    v.Duration = duration_;
    v.Interval = interval_;
    v.Samples = samples_;
    v.Sleep = sleep_;
    v.Mode = mode_;
    v.Radios = radios_;
    v.EventType = eventType_;
    v.Sampling = sampling_;
    v.Start = start_;
    v.Solar = solar_;
    return v;
}

void TK4RecObject::SetSamplingUnit(std::unique_ptr<TRecSampling> unit)
{
    samplingUnit_ = std::move(unit);
}

TRecClockState TK4RecObject::ClockState() const
{
    // Without a sampling unit, the event reports NotStarted and no complete sweep.
    return samplingUnit_ ? samplingUnit_->ClockState() : TRecClockState::NotStarted;
}

bool TK4RecObject::SweepComplete() const
{
    return samplingUnit_ && samplingUnit_->SweepComplete();
}

} // namespace kivo::recorder
