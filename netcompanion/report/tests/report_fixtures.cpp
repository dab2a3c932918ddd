/*
 * Shared helpers for the report tests. They read fixture files from the source tree and prepare a
 * user folder under the test home holding the bulletins listed in TBulletinDownload::kBulletins. A
 * missing fixture or a failed copy stops the whole run with qFatal rather than failing a single
 * test.
 */
#include "netcompanion/report/tests/report_fixtures.h"

#include "netcompanion/report/bulletin_download.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>

namespace kivo::net::test {

QString fixturePath(const QString& name)
{
    return kivo::test::sourceFolder() + QStringLiteral("/netcompanion/report/tests/fixtures/") + name;
}

QByteArray fixtureBytes(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QStringList fixtureLines(const QString& name)
{
    QString text = QString::fromUtf8(fixtureBytes(name));
    // Drops one final line end so that "a\nb\n" gives {"a", "b"}. A file ending in two line ends
    // still yields one empty last line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

QString userFolder()
{
    const QString folder = QDir(kivo::test::homeFolder()).filePath(QStringLiteral("user"));
    QDir().mkpath(folder);
    return folder;
}

QStringList bulletinFilesIn(const QString& folder)
{
    QStringList present;
    for (const QString& name : TBulletinDownload::kBulletins) {
        if (QFile::exists(QDir(folder).filePath(name)))
            present << name;
    }
    return present;
}

void copyBulletins(const QString& folder)
{
    QDir().mkpath(folder);
    for (const QString& name : TBulletinDownload::kBulletins) {
        // QFile::copy refuses to overwrite an existing file, so the old copy is removed first.
        // Tests that rewrote or deleted a bulletin therefore get the fixture back.
        QFile::remove(QDir(folder).filePath(name));
        if (!QFile::copy(fixturePath(name), QDir(folder).filePath(name)))
            qFatal("cannot copy %s", qPrintable(name));
    }
}

} // namespace kivo::net::test
