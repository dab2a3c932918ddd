// A stand-in for a program of the suite that is running: owns the well-known name given on its
// command line on the session bus, says "ready" on its output, and runs until it is ended.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s bus-name\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerService(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
