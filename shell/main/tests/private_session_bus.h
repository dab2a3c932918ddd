#pragma once

// A session bus of the test case's own: a dbus-daemon started for the case, made the session
// bus of this process (and of the programs it starts) before anything connects to one. Test
// cases run in parallel processes; on a bus of their own the names they own and ask for (the
// data support wizard's, the updater's) are not seen by another case.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

class PrivateSessionBus {
public:
    // Starts the bus; a failure fails the case.
    void start()
    {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")});
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start();
        ASSERT_TRUE(daemon_.waitForStarted(10000)) << qPrintable(daemon_.errorString());
        while (!daemon_.canReadLine())
            ASSERT_TRUE(daemon_.waitForReadyRead(10000)) << "dbus-daemon told no address";
        const QByteArray address = daemon_.readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    ~PrivateSessionBus()
    {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }

private:
    QProcess daemon_;
};
