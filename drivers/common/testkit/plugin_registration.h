#pragma once

// A driver plug-in as the installation and the hosts meet it, for the tests of each plug-in:
// registered or unregistered by the registration program, and found in the receiver category.

#include <QList>
#include <QString>
#include <QUuid>

namespace kivo::drivers::testkit {

// Runs the registration program of the build (kivo4regsvr in `programFolder`) quietly on a
// plug-in file: registers it, or with `unregister` unregisters it. Its exit code; -1 when it
// did not end within 30 s or crashed.
int runRegistration(const QString& programFolder, const QString& plugin, bool unregister = false);

// The classes that hosts find in the receiver category (at most 50); empty when the
// categories manager cannot be created or cannot list them.
QList<QUuid> receiverCategoryClasses();

} // namespace kivo::drivers::testkit
