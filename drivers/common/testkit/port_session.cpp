#include "drivers/common/testkit/port_session.h"

#include "drivers/common/recontr_common.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kivo::drivers::testkit {

namespace {

void spend(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

PortSession::PortSession(IK4Receiver90* receiver, FakeHost* host, const QString& device)
    : receiver_(receiver)
    , host_(host)
    , device_(device)
    , session_(receiver, host)
{
    host_->onWrite = [this](const QByteArray& bytes) { port_.write(bytes); };
    QObject::connect(&port_, &serial::SerialPort::received, [this](const QByteArray& bytes) {
        IK4Serial90* serial = session_.serial();
        if (!serial)
            return;
        if (session_.serialMode() == 1)
            serial->ReceiveBytes(0, bytes, static_cast<std::int32_t>(bytes.size()));
        else if (session_.serialMode() == 0)
            serial->ReceiveText(QString::fromLatin1(bytes));
    });
    host_->onNotify = [this](std::int32_t kind, std::int32_t id, std::int32_t value) {
        if (kind == ckSystem && id == snFirstContact && value == 1) {
            receiver_->Command(ckSystem, scEcho, 1);
            receiver_->Command(ckSystem, scSignalReports, 1);
        }
    };
}

PortSession::~PortSession()
{
    host_->onWrite = nullptr;
    host_->onNotify = nullptr;
}

bool PortSession::open(const QString& instanceName, const QString& options)
{
    return session_.open(
        instanceName,
        [this](int ms) {
            spend(ms);
            QByteArray state;
            if (port_.isOpen() || receiver_->GetState(&state) != com::S_OK)
                return;
            if (const auto table = VariantToControlTable(state))
                port_.open(device_, table->SerialSettings.lineSettings());
        },
        options);
}

bool PortSession::close(bool skipRun)
{
    const bool ok = session_.close(skipRun);
    port_.close();
    return ok;
}

} // namespace kivo::drivers::testkit
