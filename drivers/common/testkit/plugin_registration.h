#pragma once

// A driver plug-in's registration as hosts rely on it, for the tests of each plug-in: the
// registration program registers or unregisters the file, and the receiver category lists the
// classes that hosts can create.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace kivo::drivers::testkit {

// Runs the registration program `regsvr` (kivo4regsvr) with `args` ("-q", "-u", the plug-in
// file); its exit code, -1 when it did not finish within 30 s or crashed.
int runRegistration(const QString& regsvr, const QStringList& args);

// The classes that the receiver category lists, as a host enumerates them (at most 50).
QList<QUuid> receiverClasses();

} // namespace kivo::drivers::testkit
