/*
 * Exposes the main window's radio windows to its services through the TRadioSlots interface.
 * MakeRadioSlots returns an adapter that keeps a reference to the tool windows and looks up the
 * open radio window for the slot again on every call. When no window is open, each value query
 * answers zero and each action does nothing, so callers need not check IsOpen first.
 */
#include "shell/radio/kivo_radio_slots.h"

#include "shell/host/tool_windows.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"

namespace kivo::radio {

namespace {

class TRadioWindowSlots : public shell::TRadioSlots {
public:
    explicit TRadioWindowSlots(const kivo::shell::TToolWindows& main) : main_(main) {}

    bool IsOpen(int slot) const override { return radio(slot) != nullptr; }
    std::int32_t Frequency(int slot) const override
    {
        TRadio* r = radio(slot);
        if (!r)
            return 0;
        // The receiver's, or the one shown while it has not reported one yet (its answer to
        // the connect's status read comes after the window opened).
        const std::int32_t hz = r->GetFrequency();
        return hz > 0 ? hz : r->connection().model().Frequency();
    }
    std::int32_t Mode(int slot) const override
    {
        TRadio* r = radio(slot);
        return r ? r->GetModeIndex() : 0;
    }
    int SignalLevel(int slot) const override
    {
        TRadio* r = radio(slot);
        return r ? r->LastSignalLevel() : 0;
    }
    void Tune(int slot, std::int32_t hz, std::int32_t mode, bool remember) override
    {
        if (TRadio* r = radio(slot))
            r->Tune(hz, mode, remember);
    }
    void SetLamp(int slot, bool on) override
    {
        if (TRadio* r = radio(slot))
            r->SetLed(on);
    }
    void Lock(int slot, bool locked) override
    {
        if (TRadio* r = radio(slot))
            r->Lock(locked);
    }

private:
    // Only slots 1 and 2 are looked up. Any other number, such as 0 or 3, yields null without a
    // search.
    TRadio* radio(int slot) const { return slot == 1 || slot == 2 ? OpenRadio(main_, slot) : nullptr; }

    // Held by reference, so the tool windows must outlive this adapter.
    const kivo::shell::TToolWindows& main_;
};

} // namespace

std::unique_ptr<shell::TRadioSlots> MakeRadioSlots(const kivo::shell::TToolWindows& main)
{
    return std::make_unique<TRadioWindowSlots>(main);
}

} // namespace kivo::radio
