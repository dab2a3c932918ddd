// A program of the suite as the updater's closer sees it: it owns a name on the session bus
// and answers Close() on an object, in one of the ways a real program may.
//
//   kivo_close_peer <name> <path> <mode> [marker file]
//
// mode: "close" ends at once, "slow" ends a second later, "refuse" stays (a close query that
// said no), "deny" answers with an error. It prints "ready" once it owns the name; with a marker
// file it writes that file first (so a test sees whether it was ever started).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QFile>
#include <QTimer>

#include <cstdio>

class ClosePeer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kivo4.ClosePeer")
public:
    explicit ClosePeer(QString mode)
        : mode_(std::move(mode))
    {
    }

public slots:
    Q_SCRIPTABLE void Close()
    {
        if (mode_ == QLatin1String("close"))
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        else if (mode_ == QLatin1String("slow"))
            QTimer::singleShot(1000, qApp, &QCoreApplication::quit);
        else if (mode_ == QLatin1String("deny"))
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Closing is not allowed now"));
    }

private:
    QString mode_;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    if (args.size() > 4) {
        QFile marker(args.at(4));
        marker.open(QIODevice::WriteOnly);
    }
    ClosePeer peer(args.at(3));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(args.at(2), &peer, QDBusConnection::ExportScriptableSlots) || !bus.registerService(args.at(1))) {
        std::fprintf(stderr, "kivo_close_peer: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "close_peer.moc"
