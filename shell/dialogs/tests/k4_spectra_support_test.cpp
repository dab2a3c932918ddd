// The spectrum-program output on a pseudo-terminal: the program writes to the terminal's
// device as it would to one end of a null-modem pair, the test reads the other end.

#include "shell/dialogs/k4_spectra_support.h"

#include "platform/rtl/kivo_exceptions.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

using kivo::shell::CivFrequencyFrame;
using kivo::shell::TSpectraOutput;
using kivo::shell::TSpectraSupport;

namespace {

// A frame written out by hand from the CI-V format: preamble, addresses, command, the
// frequency's BCD bytes as given, end of message.
QByteArray civ(std::initializer_list<int> bcd)
{
    QByteArray frame("\xFE\xFE\xE0\x4A\x05", 5);
    for (int b : bcd)
        frame.append(static_cast<char>(b));
    frame.append('\xFD');
    return frame;
}

// The spectrum program's end of a pseudo-terminal pair.
class SpectrumEnd {
public:
    SpectrumEnd()
    {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
            device_ = QString::fromLocal8Bit(name);
            ::close(slave); // the program opens the device itself
            fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~SpectrumEnd() { hangUp(); }

    QString device() const { return device_; }
    // The spectrum program goes away: the device disappears with it.
    void hangUp()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    // What arrived within `ms` (events are processed meanwhile): for showing that nothing comes.
    QByteArray read(int ms)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            take(got);
        return got;
    }
    // What arrived up to the end of the first frame (its 0xFD), waiting for it for up to half a
    // minute (events are processed meanwhile).
    QByteArray readFrame()
    {
        QByteArray got;
        kivo::test::waitUntil([&] { take(got); return got.contains('\xFD'); }, 30000);
        return got;
    }
    void send(const QByteArray& bytes) { (void)!::write(master_, bytes.constData(), bytes.size()); }

private:
    // Adds what the port has now to `got`, after processing events.
    void take(QByteArray& got)
    {
        QCoreApplication::processEvents();
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        }
    }

    int master_ = -1;
    QString device_;
};

} // namespace

TEST(CivFrequencyFrame, CarriesTheFrequencyAsBcdLowestDigitsFirst)
{
    const struct {
        qint64 hz;
        QByteArray frame;
    } cases[] = {
        {7'205'000, civ({0x00, 0x50, 0x20, 0x07, 0x00})},
        {14'250'000, civ({0x00, 0x00, 0x25, 0x14, 0x00})},
        {9'876'543'210, civ({0x10, 0x32, 0x54, 0x76, 0x98})}, // every digit in its place
        {1, civ({0x01, 0x00, 0x00, 0x00, 0x00})},
        {0, civ({0x00, 0x00, 0x00, 0x00, 0x00})},
        {-5, civ({0x00, 0x00, 0x00, 0x00, 0x00})},
        {12'345'678'901, civ({0x01, 0x89, 0x67, 0x45, 0x23})}, // beyond ten digits: the lowest ten
    };
    for (const auto& c : cases)
        EXPECT_EQ(CivFrequencyFrame(c.hz).toHex(' '), c.frame.toHex(' ')) << c.hz;
}

TEST(SpectraSupport, WritesEachFrameToThePortAndIgnoresWhatComesBack)
{
    SpectrumEnd end;
    ASSERT_FALSE(end.device().isEmpty());
    TSpectraSupport support(end.device());
    EXPECT_FALSE(support.isOpen()); // created closed
    EXPECT_EQ(support.PortName(), end.device());
    support.Open();
    ASSERT_TRUE(support.isOpen());

    support.SendFrequency(7'205'000);
    EXPECT_EQ(end.readFrame().toHex(' '), civ({0x00, 0x50, 0x20, 0x07, 0x00}).toHex(' '));
    // The spectrum program may answer; nothing is done with it and frames still go out.
    end.send(QByteArray("\xFE\xFE\x4A\xE0\x03\xFD", 6));
    support.SendFrequency(14'250'000);
    EXPECT_EQ(end.readFrame().toHex(' '), civ({0x00, 0x00, 0x25, 0x14, 0x00}).toHex(' '));

    // Opening again closes first; closing ends writing.
    support.Open();
    EXPECT_TRUE(support.isOpen());
    support.Close();
    EXPECT_FALSE(support.isOpen());
    EXPECT_THROW(support.SendFrequency(10'000'000), kivo::InOutError);
    EXPECT_TRUE(end.read(100).isEmpty());
}

TEST(SpectraSupport, APortThatDoesNotExistIsAnErrorOfOpen)
{
    TSpectraSupport support("/dev/kivo-no-such-port");
    EXPECT_THROW(support.Open(), kivo::InOutError);
    EXPECT_FALSE(support.isOpen());
}

namespace {

struct Reported {
    QStringList messages;
    TSpectraOutput::Reporter reporter()
    {
        return [this](const QString&, const QString& message) { messages << message; };
    }
};

} // namespace

TEST(SpectraOutput, FollowsRadio1AndNeverSendsRadio2)
{
    SpectrumEnd end;
    kivo::SetSpectraVueSupport(true);
    kivo::SetSpectraVueSupportPort(end.device());
    Reported reported;
    TSpectraOutput output;
    output.setReporter(reported.reporter());

    // The option on but radio 1 closed: the port stays closed and nothing is sent.
    output.ApplySettings(false);
    ASSERT_NE(output.support(), nullptr);
    EXPECT_FALSE(output.support()->isOpen());
    output.RadioTuned(1, 7'205'000);
    EXPECT_TRUE(end.read(100).isEmpty());

    // Radio 1 opens: so does the port, and its tuning goes out; radio 2's does not.
    output.RadiosChanged(true);
    EXPECT_TRUE(output.support()->isOpen());
    output.RadioTuned(2, 9'999'000);
    output.RadioTuned(1, 14'250'000);
    EXPECT_EQ(end.readFrame().toHex(' '), civ({0x00, 0x00, 0x25, 0x14, 0x00}).toHex(' '));

    // Radio 1 closes: so does the port.
    output.RadiosChanged(false);
    EXPECT_FALSE(output.support()->isOpen());
    output.RadioTuned(1, 7'205'000);
    EXPECT_TRUE(end.read(100).isEmpty());
    EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.join('\n'));
}

TEST(SpectraOutput, APortThatVanishesIsReportedOnceNotOnEveryTune)
{
    auto end = std::make_unique<SpectrumEnd>();
    kivo::SetSpectraVueSupport(true);
    kivo::SetSpectraVueSupportPort(end->device());
    Reported reported;
    TSpectraOutput output;
    output.setReporter(reported.reporter());
    output.ApplySettings(true);
    ASSERT_TRUE(output.support()->isOpen());

    end->hangUp();
    for (int hz = 7'000'000; hz < 7'010'000; hz += 1000) {
        output.RadioTuned(1, hz);
        kivo::test::waitUntil([] { return false; }, 30);
    }
    // The port learns of the hang-up through its notifier, which on a busy machine can come after
    // the tunes above; further tunes after the report are not reported again.
    kivo::test::waitUntil([&] { return !reported.messages.isEmpty(); }, 30000);
    for (int hz = 7'010'000; hz < 7'015'000; hz += 1000)
        output.RadioTuned(1, hz);
    kivo::test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(reported.messages.size(), 1) << qPrintable(reported.messages.join('\n'));
    EXPECT_FALSE(output.support()->isOpen());

    // Radio 1 opened again with the device still gone: that attempt is reported in its turn.
    // (A pseudo-terminal that another program opens meanwhile can take the freed number, and
    // then the device is there again.)
    if (!QFileInfo::exists(end->device())) {
        output.RadiosChanged(true);
        EXPECT_EQ(reported.messages.size(), 2);
    }
}

TEST(SpectraOutput, TheSettingsChooseThePort)
{
    SpectrumEnd first;
    SpectrumEnd second;
    Reported reported;
    TSpectraOutput output;
    output.setReporter(reported.reporter());

    // Off, or on without a port: no port at all.
    kivo::SetSpectraVueSupport(false);
    kivo::SetSpectraVueSupportPort(first.device());
    output.ApplySettings(true);
    EXPECT_EQ(output.support(), nullptr);
    kivo::SetSpectraVueSupport(true);
    kivo::SetSpectraVueSupportPort(QString());
    output.ApplySettings(true);
    EXPECT_EQ(output.support(), nullptr);

    kivo::SetSpectraVueSupportPort(first.device());
    output.ApplySettings(true);
    ASSERT_NE(output.support(), nullptr);
    EXPECT_TRUE(output.support()->isOpen());

    // A new port name while the option stays on: the old port closes, the new one opens.
    kivo::SetSpectraVueSupportPort(second.device());
    output.ApplySettings(true);
    EXPECT_EQ(output.support()->PortName(), second.device());
    EXPECT_TRUE(output.support()->isOpen());
    output.RadioTuned(1, 7'205'000);
    EXPECT_EQ(second.readFrame().toHex(' '), civ({0x00, 0x50, 0x20, 0x07, 0x00}).toHex(' '));
    EXPECT_TRUE(first.read(100).isEmpty());

    // The option switched off: the port goes.
    kivo::SetSpectraVueSupport(false);
    output.ApplySettings(true);
    EXPECT_EQ(output.support(), nullptr);
    EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.join('\n'));
}
