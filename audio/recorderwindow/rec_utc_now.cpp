/*
 * Picks the recorder windows' UTC time: the container's clock, or the system's.
 */
#include "audio/recorderwindow/rec_utc_now.h"

#include "audio/recorder/rec_container.h"

namespace kivo::recorder {

QDateTime RecUtcNow(TK4RecContainer* container)
{
    QDateTime now;
    if (container)
        now = container->UtcNow();
    // A null container or an invalid time falls back to the system clock.
    return now.isValid() ? now.toUTC() : QDateTime::currentDateTimeUtc();
}

} // namespace kivo::recorder
