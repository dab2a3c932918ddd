#pragma once

// The UTC time the recorder's windows go by: the main window's clock, which the recorder asks
// for, or the system's where no main window answers.

#include <QDateTime>

namespace kivo::recorder {

class TK4RecContainer;

QDateTime RecUtcNow(TK4RecContainer* container);

} // namespace kivo::recorder
