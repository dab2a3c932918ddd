#pragma once

// The one rule for a receiver's name. The user chooses the name when installing a receiver;
// it becomes the key of the receiver in the settings (Receivers\Installed\<name>), the driver's
// instance name and so the stem of its ".ctr" and ".usr" files, and the name a radio server
// lends its receiver under. Every place that takes a name checks it here: the set-up wizards,
// the settings keys, the driver (SetInstanceName) and the radio server.

#include <QString>
#include <QStringList>

namespace kivo::drivers {

// The longest name (the Name field of a receiver entry).
inline constexpr int ReceiverNameCapacity = 32;

// Why `name` cannot name a receiver, as a sentence for the user; empty when it can. A name is
// refused when it breaks the suite's rules for file names (platform/app/file_name_rules.h), is
// empty after trimming, longer than 32 characters, holds "/", "\" or ".." (it would reach
// outside the user folder or make nested settings keys), is ".", holds a control character,
// or "*" (which marks the assignments "*None" and "*Remote ..."), or when one of `others`
// (the other installed receivers) already carries it; names compare without regard to case,
// as settings keys do.
QString ReceiverNameProblem(const QString& name, const QStringList& others = {});

} // namespace kivo::drivers
