#include "audio/k4audio_base.h"

namespace kivo::audio {

TK4AudioBase::TK4AudioBase(TK4AudioContainer* container)
    : container_(container)
{
}

TK4AudioBase::~TK4AudioBase()
{
    *alive_ = false;
}

void TK4AudioBase::Close()
{
    open_ = false;
}

void TK4AudioBase::Open()
{
    open_ = true;
}

void TK4AudioDisplay::SetUp(TK4PaintBox* paintBox, const TWaveFormatRec& format)
{
    const TWaveFormatEx h = format.header();
    SetPaintBox(paintBox);
    SetTraceColour(QColor(0, 255, 0));
    SetBackground(QColor(0, 0, 0));
    SetBits(h.wBitsPerSample);
    SetSampleRate(int(h.nSamplesPerSec));
}

void DrawOnDisplay(TK4AudioDisplay* display, std::uint8_t graphType, bool displayAllowed, const char* buffer, int count)
{
    if (!display || !buffer || count <= 0)
        return;
    if (graphType == 1)
        display->DrawScope(buffer, count);
    else if ((graphType == 2 || graphType == 3) && displayAllowed)
        display->DrawSpectrum(buffer, count, graphType == 3);
}

} // namespace kivo::audio
