#pragma once

// The bulletin and page fixtures beside these tests, written from the services' public layouts.

#include <QString>
#include <QStringList>

namespace kivo::net::test {

QString fixturePath(const QString& name);
QByteArray fixtureBytes(const QString& name);
// The fixture's lines, without line ends.
QStringList fixtureLines(const QString& name);
// The test's user folder (made when missing).
QString userFolder();
// The bulletin files present in `folder`.
QStringList bulletinFilesIn(const QString& folder);
// Copies the four bulletin fixtures into `folder` (made when missing).
void copyBulletins(const QString& folder);

} // namespace kivo::net::test
