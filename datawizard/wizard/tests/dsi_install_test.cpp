// What an install adds for the wizard: the session bus's activation file, which starts the
// installed program as a start by the bus, and a menu entry the desktop accepts.

#include "platform/bus/bus_names.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

TEST(DsiInstall, TheActivationFileStartsTheInstalledProgramForTheBus)
{
    QSettings service(QStringLiteral(KIVO_DSI_INSTALL_SERVICE), QSettings::IniFormat);
    service.beginGroup("D-BUS Service");
    EXPECT_EQ(service.value("Name").toString(), kivo::bus::kDataWizardService);
    EXPECT_EQ(service.value("Exec").toString(), QStringLiteral(KIVO_DSI_INSTALLED_PROGRAM) + " -automation");
}

TEST(DsiInstall, TheMenuEntryIsValid)
{
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (validate.isEmpty())
        GTEST_FAIL() << "desktop-file-validate is missing (package desktop-file-utils)";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(validate, {QStringLiteral(KIVO_DSI_DESKTOP_FILE)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray said = p.readAll();
    EXPECT_EQ(p.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
}
