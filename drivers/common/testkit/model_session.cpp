#include "drivers/common/testkit/model_session.h"

#include "drivers/common/recontr_common.h"

namespace kivo::drivers::testkit {

ModelSession::ModelSession(const std::function<TDriverObject*(DriverClock&)>& make, Receiver receiver)
    : receiver_(std::move(receiver))
{
    clock.makeCurrent();
    host = FakeHost::create();
    object = make(clock);
    driver = com::ComPtr<IK4Receiver90>(object);
    host->onWrite = [this](const QByteArray& bytes) {
        const QByteArray answer = receiver_(bytes);
        if (!silent)
            pending_ += answer;
    };
    clock.onWait = [this](int) { pump(); };
    session = std::make_unique<HostSession>(driver.get(), host.get());
}

ModelSession::~ModelSession()
{
    session.reset();
    driver = nullptr;
    DriverClock::setCurrent(nullptr);
}

void ModelSession::pump()
{
    while (!pending_.isEmpty()) {
        const QByteArray bytes = pending_;
        pending_.clear();
        receive(bytes);
    }
}

void ModelSession::run(int ms)
{
    for (int t = 0; t < ms; t += 10) {
        clock.advance(10);
        pump();
    }
}

HRESULT ModelSession::receive(const QByteArray& bytes)
{
    IK4Serial90* serial = session->serial();
    if (!serial)
        return com::E_UNEXPECTED;
    if (session->serialMode() != smBytes)
        return serial->ReceiveText(QString::fromLatin1(bytes));
    if (bytes.size() == 1)
        return serial->ReceiveBytes(static_cast<std::uint8_t>(bytes[0]), QByteArray(), 1);
    return serial->ReceiveBytes(0, bytes, static_cast<std::int32_t>(bytes.size()));
}

TControlTable ModelSession::state()
{
    QByteArray bytes;
    if (com::failed(driver->GetState(&bytes)))
        return TControlTable();
    try {
        return VariantToControlTable(bytes);
    } catch (const std::exception&) {
        return TControlTable();
    }
}

} // namespace kivo::drivers::testkit
