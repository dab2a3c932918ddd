#include "drivers/common/testkit/port_session.h"

#include "drivers/common/driver_protocol.h"

#include <QEventLoop>
#include <QTimer>

namespace kivo::drivers::testkit {

PortSession::PortSession(IK4Receiver90* driver)
    : driver(driver)
    , session(driver, host.get())
{
}

PortSession::~PortSession()
{
    port.close();
}

void PortSession::pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool PortSession::open(const QString& device, const serial::LineSettings& settings, const QString& instance)
{
    if (!port.open(device, settings)) {
        error_ = port.errorString();
        return false;
    }
    if (com::failed(driver.queryInterface(serial))) {
        error_ = QStringLiteral("The driver offers no IK4Serial90");
        return false;
    }
    host->onWrite = [this](const QByteArray& bytes) { port.write(bytes); };
    QObject::connect(&port, &serial::SerialPort::received, [this](const QByteArray& bytes) {
        if (session.serialMode() == smBytes)
            serial->ReceiveBytes(0, bytes, static_cast<std::int32_t>(bytes.size()));
        else
            serial->ReceiveText(QString::fromLatin1(bytes));
    });
    return session.open(instance, pause);
}

bool PortSession::close(bool connected)
{
    const bool ok = session.close(!connected);
    port.close();
    return ok;
}

} // namespace kivo::drivers::testkit
