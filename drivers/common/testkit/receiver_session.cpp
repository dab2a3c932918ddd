#include "drivers/common/testkit/receiver_session.h"

#include "drivers/common/recontr_common.h"

namespace kivo::drivers::testkit {

ReceiverSession::ReceiverSession(Receiver receiver)
    : host(FakeHost::create())
    , receiver_(std::move(receiver))
{
    clock.makeCurrent();
    host->onWrite = [this](const QByteArray& bytes) {
        const QByteArray answer = receiver_(bytes);
        if (!silent)
            pending_ += answer;
    };
    clock.onWait = [this](int) { pump(); };
}

ReceiverSession::~ReceiverSession()
{
    session.reset();
    driver = nullptr;
    DriverClock::setCurrent(nullptr);
}

void ReceiverSession::attach(IK4Receiver90* object)
{
    driver = com::ComPtr<IK4Receiver90>(object);
    session = std::make_unique<HostSession>(driver.get(), host.get());
}

void ReceiverSession::fromReceiver(const QByteArray& bytes)
{
    IK4Serial90* serial = session ? session->serial() : nullptr;
    if (!serial)
        return;
    if (session->serialMode() == 1 && bytes.size() == 1)
        serial->ReceiveBytes(static_cast<std::uint8_t>(bytes[0]), QByteArray(), 1);
    else if (session->serialMode() == 1)
        serial->ReceiveBytes(0, bytes, static_cast<std::int32_t>(bytes.size()));
    else
        serial->ReceiveText(QString::fromLatin1(bytes));
}

void ReceiverSession::pump()
{
    while (!pending_.isEmpty()) {
        const QByteArray bytes = pending_;
        pending_.clear();
        fromReceiver(bytes);
    }
}

void ReceiverSession::run(int ms)
{
    for (int t = 0; t < ms; t += 10) {
        clock.advance(10);
        pump();
    }
}

bool ReceiverSession::open(const QString& name, const QString& options, int settleMs)
{
    const bool ok = session->open(name, [this](int ms) { run(ms); }, options);
    run(settleMs);
    return ok;
}

void ReceiverSession::answerFirstContact(bool signalReports, int settleMs)
{
    if (host->notified(ckSystem, snFirstContact, 1)) {
        command(ckSystem, scEcho, 1);
        if (signalReports)
            command(ckSystem, scSignalReports, 1);
    }
    run(settleMs);
}

TControlTable ReceiverSession::state()
{
    QByteArray bytes;
    if (driver->GetState(&bytes) != com::S_OK)
        return TControlTable();
    return VariantToControlTable(bytes).value_or(TControlTable());
}

} // namespace kivo::drivers::testkit
