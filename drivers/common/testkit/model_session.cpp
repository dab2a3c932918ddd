#include "drivers/common/testkit/model_session.h"

#include "drivers/common/recontr_common.h"

namespace kivo::drivers::testkit {

ModelSession::ModelSession(const Make& make, Receiver receiver)
    : host(FakeHost::create())
    , receiver_(std::move(receiver))
{
    clock.makeCurrent();
    object = make(clock);
    driver = com::ComPtr<IK4Receiver90>(object);
    session = std::make_unique<HostSession>(driver.get(), host.get());
    host->onWrite = [this](const QByteArray& bytes) {
        const QByteArray answer = receiver_(bytes);
        if (!silent)
            pending_ += answer;
    };
    clock.onWait = [this](int) { pump(); };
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

HRESULT ModelSession::receive(const QByteArray& bytes)
{
    const HRESULT hr = session->receive(bytes);
    if (com::failed(hr))
        ++refused;
    return hr;
}

void ModelSession::run(int ms)
{
    for (int t = 0; t < ms; t += 10) {
        clock.advance(10);
        pump();
    }
}

bool ModelSession::open(const QString& name, const QString& options, int settleMs)
{
    const bool ok = session->open(name, [this](int ms) { run(ms); }, options);
    run(settleMs);
    return ok;
}

void ModelSession::answerFirstContact(bool signalReports, int settleMs)
{
    if (host->notified(ckSystem, snFirstContact, 1)) {
        command(ckSystem, scEcho, 1);
        if (signalReports)
            command(ckSystem, scSignalReports, 1);
    }
    run(settleMs);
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
