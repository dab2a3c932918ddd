#pragma once

// The radios as the main window routes them: the receivers assigned to the two slots, what
// the open radios report, the current radio, the stations picked elsewhere and the audio
// window that plays what they receive.

#include <cstdint>
#include <functional>
#include <memory>

struct TRadioCommandState;
class TRadioMessages;

namespace kivo::shell {

class TAudioLink;
class TRadioSlots;
struct TRadioKey;
struct TTuneRec;

class TRadioRouting {
public:
    // The command state of radio slot 1 or 2 with its receiver, as the assigned receivers were
    // read last; LoadAssignedRadios reads them again.
    virtual const TRadioCommandState& radio(int slot) const = 0;
    virtual void LoadAssignedRadios() = 0;
    // What radio `slot` reports; 0 (or `defaultLevel`) when its window is not open.
    virtual std::int32_t GetRadioFrequency(int slot) const = 0;
    virtual std::int32_t GetRadioMode(int slot) const = 0;
    virtual int GetSignalLevel(int slot, int defaultLevel) const = 0;
    // Radio `slot` (0, 1 or 2) becomes the current radio.
    virtual void SetCurrentRadio(int slot) = 0;
    // After every opening or closing of a radio window: the windows that care are told.
    virtual void RadiosChanged() = 0;
    // What the radio windows tell the main window.
    virtual TRadioMessages* radioMessages() const = 0;
    // The radio windows, as the radio commands install them (none: no radio is open).
    virtual void setRadioSlots(std::unique_ptr<TRadioSlots> radios) = 0;
    virtual TRadioSlots* radioSlots() const = 0;
    // Hands a key typed anywhere in the program (or a wheel notch, as Left or Right) to radio
    // `slot`'s key handler; false when the radio is not open.
    using RadioKeyCommand = std::function<bool(int slot, const TRadioKey& key)>;
    virtual void setRadioKeyCommand(RadioKeyCommand command) = 0;
    // A station picked in a database window or the scan window: the radio of its slot is tuned
    // through the deferred tune (when open), and the away point moves to its place.
    virtual void StationSelected(const TTuneRec& rec) = 0;

    // The audio window while it is open (null: none).
    virtual void setAudio(TAudioLink* audio) = 0;
    virtual TAudioLink* audio() const = 0;
    // The audio window opens (on) or is about to close (off): the database windows are told.
    virtual void SetDatabaseAudio(bool on) = 0;
    virtual bool databaseAudio() const = 0;

protected:
    ~TRadioRouting() = default;
};

} // namespace kivo::shell
