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
        written_.append({clock.tickCount(), bytes});
        const QByteArray answer = receiver_(bytes);
        if (holding)
            held_ += answer;
        else if (!silent)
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

void ModelSession::runUntil(qint64 atMs)
{
    run(static_cast<int>(std::max<qint64>(atMs - clock.tickCount(), 0)));
}

bool ModelSession::runUntil(const std::function<bool()>& done, int limitMs)
{
    for (int t = 0; !done() && t < limitMs; t += 10)
        run(10);
    return done();
}

bool ModelSession::open(const QString& name, const QString& options, int settleMs)
{
    const bool ok = session->open(name, [this](int ms) { run(ms); }, options);
    run(settleMs);
    return ok;
}

bool ModelSession::attachOnly(const QString& name, const QString& options)
{
    return session->attach(name, options);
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

QStringList ModelSession::timeline(qint64 fromMs) const
{
    QStringList out;
    for (const auto& [at, bytes] : written_) {
        if (at < fromMs)
            continue;
        QString text;
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            text += u >= 0x20 && u < 0x7f ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        }
        out << QStringLiteral("%1 %2").arg(at - fromMs).arg(text);
    }
    return out;
}

void ModelSession::releaseAt(qint64 atMs)
{
    auto timer = clock.createTimer();
    timer->setSingleShot(true);
    timer->setCallback([this] {
        const QByteArray bytes = std::exchange(held_, {});
        if (!bytes.isEmpty())
            receive(bytes);
    });
    timer->start(static_cast<int>(atMs - clock.tickCount()));
    answers_.push_back(std::move(timer));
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
