#include "drivers/common/testkit/port_session.h"

#include "drivers/common/control_table.h"
#include "drivers/common/driver_files.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

namespace kivo::drivers::testkit {

PortSession::PortSession(com::ComPtr<IK4Receiver90> driver, const QString& device)
    : driver_(std::move(driver))
    , host_(FakeHost::create())
    , device_(device)
    , session_(driver_.get(), host_.get())
{
    host_->onWrite = [this](const QByteArray& bytes) { port_.write(bytes); };
    QObject::connect(&port_, &serial::SerialPort::received, [this](const QByteArray& bytes) { session_.receive(bytes); });
    host_->onNotify = [this](std::int32_t kind, std::int32_t id, std::int32_t value) {
        if (answersFirstContact && kind == ckSystem && id == snFirstContact && value == 1) {
            driver_->Command(ckSystem, scEcho, 1);
            driver_->Command(ckSystem, scSignalReports, 1);
        }
    };
}

PortSession::~PortSession()
{
    host_->onWrite = nullptr;
    host_->onNotify = nullptr;
}

void PortSession::pause(int ms)
{
    kivo::test::waitUntil([] { return false; }, ms);
}

bool PortSession::outlastGarbage(const std::function<void()>& onConnected, int pollMs)
{
    const auto connected = [this] { return host_->notified(ckSystem, snFirstContact, 1); };
    EXPECT_TRUE(kivo::test::waitUntil([&] { return connected() || host_->notified(ckSystem, snConnectFailed, 0); }, 6000))
        << "neither the first contact nor the connect failure";
    if (!connected())
        return false;
    if (onConnected)
        onConnected();
    pause(pollMs);
    return true;
}

bool PortSession::open(const QString& instanceName, const QString& options)
{
    const bool ok = session_.open(
        instanceName,
        [this](int ms) {
            pause(ms);
            QByteArray state;
            if (port_.isOpen() || com::failed(driver_->GetState(&state)))
                return;
            if (const auto table = TControlTable::decode(state))
                port_.open(device_, table->SerialSettings.lineSettings());
        },
        options);
    return ok && port_.isOpen();
}

bool PortSession::close(bool skipRun)
{
    const bool ok = session_.close(skipRun);
    port_.close();
    return ok;
}

std::optional<TControlTable> PortSession::closeAndReadSavedTable(const QString& ctrPath)
{
    QFile::remove(ctrPath);
    const bool closed = close();
    EXPECT_TRUE(closed) << qPrintable(failure());
    if (!closed)
        return std::nullopt;
    QString why;
    auto table = loadControlTableFile(ctrPath, &why);
    EXPECT_TRUE(table) << qPrintable(ctrPath + QStringLiteral(": ") + why);
    return table;
}

QString PortSession::failure() const
{
    if (!session_.failedStep().isEmpty())
        return session_.failedStep() + QStringLiteral(" failed: ") + session_.steps().join(u' ');
    if (!port_.isOpen())
        return QStringLiteral("the port did not open: ") + port_.errorString();
    return QString();
}

} // namespace kivo::drivers::testkit
