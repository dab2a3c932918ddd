// The installed-version manifest as an install leaves it: every program of the suite that the
// install puts in bin/ is named with the suite's file version, so that the updater compares
// them by version.

#include "updater/core/version_manifest.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

TEST(InstallManifest, NamesEveryInstalledProgramWithTheSuitesVersion)
{
    const QString prefix = kivo::test::homeFolder() + "/prefix";
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(KIVO_CMAKE_COMMAND, {"--install", KIVO_BUILD_DIR, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString bin = prefix + "/" KIVO_INSTALL_BINDIR;
    kivo::update::TVersionManifest manifest(bin);
    ASSERT_TRUE(manifest.Read());
    const QStringList programs = QDir(bin).entryList({"kivo4*"}, QDir::Files | QDir::Executable);
    ASSERT_TRUE(programs.contains("kivo4")) << programs.join(' ').toStdString();
    for (const QString& program : programs)
        EXPECT_EQ(manifest.Version(program), KIVO_FILE_VERSION) << program.toStdString();
    EXPECT_EQ(manifest.Names().size(), programs.size()) << manifest.Names().join(' ').toStdString();
}
