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

} // namespace kivo::audio
