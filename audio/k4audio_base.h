#pragma once

// The base of every stage of an audio pipeline, and the two kinds of stage the pipelines plug
// in by role: a sink that takes buffers (the DSP filter, the network pass-throughs) and the
// display that draws them.
//
// Stages live and work on their container's thread (the GUI thread); devices report to them
// there, so no stage locks.

#include "audio/audio_records.h"

#include <QColor>

#include <cstdint>
#include <functional>
#include <memory>

namespace kivo::audio {

class TK4AudioContainer;
class TK4AudioBase;
class TK4PaintBox;

// The entry through which a stage hands a buffer on: (sender, buffer, byte count). The buffer
// is the sender's and lives for the call; a stage that keeps it takes a copy, and a stage that
// processes it does so in place.
using TAudioDataEvent = std::function<void(TK4AudioBase* sender, char* buffer, int count)>;

class TK4AudioBase {
public:
    explicit TK4AudioBase(TK4AudioContainer* container);
    virtual ~TK4AudioBase();
    TK4AudioBase(const TK4AudioBase&) = delete;
    TK4AudioBase& operator=(const TK4AudioBase&) = delete;

    // Every stage overrides both; the base ones only set and clear IsOpen().
    virtual void Close();
    virtual void Open();

    bool IsOpen() const { return open_; }
    TK4AudioContainer* Container() const { return container_; }
    // Seconds of audio the stage holds, where it can tell.
    float Latency() const { return latency_; }

    // A stage that calls out (an event, a device) may be destroyed by what it calls: it keeps a
    // copy of this token and looks at it afterwards (false once the stage is gone).
    std::shared_ptr<bool> aliveToken() const { return alive_; }

protected:
    TK4AudioContainer* container_;
    bool open_ = false;
    float latency_ = 0.0f;

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A stage with a data entry: the DSP filter (which processes buffers in place and hands them
// on through OnOutput) and the pass-throughs of the network modes.
class TK4AudioSink : public TK4AudioBase {
public:
    using TK4AudioBase::TK4AudioBase;

    virtual void Data(TK4AudioBase* sender, char* buffer, int count) = 0;
    // Where the filter hands its buffers on.
    TAudioDataEvent OnOutput;

    // The filter takes new DSP settings at once.
    virtual void ApplySettings(const TDSPSettingsRec&) {}
    // The display taps of the filter (graph source 1 before and 2 after filtering).
    virtual void SetGraphSource(std::uint8_t) {}
    virtual void SetGraphType(std::uint8_t) {}
    // The format of the buffers the filter is given (its pipeline says, before Open), and
    // whether it may draw spectra (only while closed).
    virtual void SetFormat(const TWaveFormatRec&) {}
    virtual void SetDisplayAllowed(bool) {}
    // Whether the settings switch the band-pass on and it filters (its edges make a band).
    virtual bool BandPassRunning() const { return false; }
};

// The display of a pipeline: a scope or a spectrum of the buffers drawn into the audio
// window's paint box.
class TK4AudioDisplay : public TK4AudioBase {
public:
    using TK4AudioBase::TK4AudioBase;

    virtual void SetPaintBox(TK4PaintBox* paintBox) = 0;
    virtual void SetTraceColour(const QColor& colour) = 0;
    virtual void SetBackground(const QColor& colour) = 0;
    virtual void SetBits(int bits) = 0;
    virtual void SetSampleRate(int rate) = 0;
    virtual void DrawScope(const char* buffer, int count) = 0;
    virtual void DrawSpectrum(const char* buffer, int count, bool series) = 0;
    virtual void ClearPaintBox() = 0;

    // As every pipeline sets its display up: the paint box, a lime trace on black, and the
    // bits and rate of the audio it draws.
    void SetUp(TK4PaintBox* paintBox, const TWaveFormatRec& format);
};

// Draws a buffer on a display as the graph type says: 1 the scope; 2 the spectrum and 3 the
// spectrum series, only where spectra are allowed. Nothing without a display.
void DrawOnDisplay(TK4AudioDisplay* display, std::uint8_t graphType, bool displayAllowed, const char* buffer, int count);

} // namespace kivo::audio
