// What a warm start of kivo4 loads: none of the network libraries and not the link to radio
// servers (both are loaded when a receiver on another computer is first opened), as the
// system's loader reports every file it maps.

#include "tests/support/kivo_test_support.h"
#include "tests/support/small_places.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

namespace {

// Starts kivo4 once to its window and back out; what the loader said about the files it mapped.
QStringList startAndListLoadedFiles(const QString& program)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KIVO4_EXIT_AFTER_START", "1");
    env.insert("LD_DEBUG", "files");
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.start();
    if (!kivo::test::hasEnded(p, 120000) || p.exitCode() != 0)
        return {QStringLiteral("(the start failed) ") + QString::fromLocal8Bit(p.readAllStandardError())};
    QStringList files;
    for (const QByteArray& line : p.readAllStandardError().split('\n')) {
        // "file=libQt6Core.so.6 [0];  needed by ..." or "file=/path/module.so [0];  dynamically loaded by ..."
        const int at = line.indexOf("file=");
        if (at >= 0)
            files << QString::fromLocal8Bit(line.mid(at + 5)).section(u' ', 0, 0).section(u';', 0, 0);
    }
    return files;
}

TEST(Program, AWarmStartLoadsNoNetworkLibrary)
{
    kivo::test::useShippedPlaces();
    const QString program = QFileInfo(kivo::test::programFolder() + "/kivo4").canonicalFilePath();
    // The first start registers the drivers and writes the settings; the second is a warm one.
    const QStringList first = startAndListLoadedFiles(program);
    ASSERT_TRUE(first.filter(QStringLiteral("(the start failed)")).isEmpty()) << first.join(u'\n').toStdString();
    const QStringList warm = startAndListLoadedFiles(program);
    ASSERT_TRUE(warm.filter(QStringLiteral("(the start failed)")).isEmpty()) << warm.join(u'\n').toStdString();
    ASSERT_TRUE(warm.contains(QStringLiteral("libQt6Widgets.so.6"))) << warm.join(u'\n').toStdString();
    for (const char* library : {"libQt6Network.so", "kivo4mod_remote.so", "libgssapi_krb5.so", "libproxy.so"})
        EXPECT_TRUE(warm.filter(QLatin1String(library)).isEmpty()) << library;
}

} // namespace
