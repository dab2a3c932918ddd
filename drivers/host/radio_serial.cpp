#include "drivers/host/radio_serial.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/serial/serial_line.h"

#include <QTimer>

#include <optional>

namespace kivo::radio {

namespace {

// Hands `bytes` to `each` in blocks of at most TRadioSerial::kBlockSize, in order (as it is when
// it fits in one); stops at a block that `each` refuses. Nothing for no bytes.
template <typename Each>
bool inBlocks(const QByteArray& bytes, Each each)
{
    if (bytes.size() <= TRadioSerial::kBlockSize)
        return bytes.isEmpty() || each(bytes);
    for (qsizetype at = 0; at < bytes.size(); at += TRadioSerial::kBlockSize)
        if (!each(bytes.mid(at, TRadioSerial::kBlockSize)))
            return false;
    return true;
}

} // namespace

TRadioSerial::Choice TRadioSerial::choose(const drivers::TSerialNeeds& needs, bool useAlternate)
{
    return {useAlternate || needs.AlternatePort, needs.ByteByByte, needs.Overrides};
}

TRadioSerial::TRadioSerial(Pause pause, Log log, QObject* parent)
    : QObject(parent)
    , pause_(std::move(pause))
    , log_(std::move(log))
{
    connect(&port_, &serial::SerialPort::received, this, [this](const QByteArray& bytes) {
        inBlocks(bytes, [this](const QByteArray& block) {
            emit received(block);
            return true;
        });
    });
    connect(&port_, &serial::SerialPort::failed, this, &TRadioSerial::failed);
}

TRadioSerial::TRadioSerial(Sleep sleep, Log log, QObject* parent)
    : TRadioSerial(
          Pause([sleep = std::move(sleep)](int ms, QObject*, std::function<void()> next) {
              sleep(ms);
              next();
          }),
          std::move(log), parent)
{
}

void TRadioSerial::open(const drivers::TSerialSettings& settings, const Choice& choice, int portNumber)
{
    std::optional<QString> outcome;
    open(settings, choice, portNumber, [&outcome](const QString& error) { outcome = error; });
    if (!outcome)
        throw OperationError(QStringLiteral("Cannot Open Serial Port: the port was not opened at once"));
    if (!outcome->isEmpty())
        throw OperationError(*outcome);
}

void TRadioSerial::open(const drivers::TSerialSettings& settings, const Choice& choice, int portNumber, Opened done)
{
    close();
    const serial::PortConfigResult config = configOf(settings, choice);
    if (!config.config) {
        done(QStringLiteral("Cannot Open Serial Port: %1").arg(config.error));
        return;
    }
    const QString device = serial::devicePathForPort(portNumber);
    if (device.isEmpty()) {
        done(QStringLiteral("Cannot Open Serial Port: there is no port number %1").arg(portNumber));
        return;
    }
    port_.setWriteByteByByte(choice.byteByByte);
    opening_ = new QObject(this);
    attempt(device, *config.config, 0, std::move(done));
}

// One attempt, its pause, then the next attempt or the end: a pause after the first attempt,
// a longer one after each of at most three more.
void TRadioSerial::attempt(const QString& device, const serial::PortConfig& config, int retry, Opened done)
{
    const bool open = port_.openWith(device, config);
    pause(retry == 0 ? kOpenPauseMs : kRetryPauseMs, [this, device, config, retry, open, done = std::move(done)] {
        if (!open && retry < kOpenRetries) {
            attempt(device, config, retry + 1, done);
            return;
        }
        delete opening_.data();
        if (!open) {
            done(QStringLiteral("Cannot Open Serial Port %1").arg(port_.errorString()));
            return;
        }
        for (const QString& w : port_.warnings())
            log_(QStringLiteral("Serial port %1: %2").arg(device, w));
        done(QString());
    });
}

void TRadioSerial::pause(int ms, std::function<void()> next)
{
    if (pause_)
        pause_(ms, opening_.data(), std::move(next));
    else
        QTimer::singleShot(ms, opening_.data(), std::move(next));
}

serial::PortConfigResult TRadioSerial::configOf(const drivers::TSerialSettings& settings, const Choice& choice)
{
    const serial::LineSettings line = settings.lineSettings();
    return choice.alternate ? serial::toAlternatePortConfig(line, choice.overrides) : serial::toPortConfig(line);
}

QString TRadioSerial::reconfigure(const drivers::TSerialSettings& settings, const Choice& choice)
{
    const serial::PortConfigResult config = configOf(settings, choice);
    if (!config.config)
        return config.error;
    return port_.reconfigure(*config.config) ? QString() : port_.errorString();
}

void TRadioSerial::close()
{
    delete opening_.data();
    if (!port_.isOpen())
        return;
    // The driver's closing commands leave first (a second at most); only what was received
    // and not yet read is dropped.
    port_.flush();
    port_.purge();
    port_.close();
}

com::HRESULT TRadioSerial::SendText(const QString& text, std::int32_t count)
{
    if (count < 0 || count > text.size())
        return com::E_INVALIDARG;
    // One byte a character, as Latin-1 has it; a character beyond it goes as "?". By hand: it
    // runs with every command.
    QByteArray bytes(count, Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = text[i].unicode();
        out[i] = c < 0x100 ? static_cast<char>(c) : '?';
    }
    return write(bytes);
}

com::HRESULT TRadioSerial::SendBytes(std::int32_t value, const QByteArray& bytes, std::int32_t count)
{
    const auto block = drivers::serialBlock(value, bytes, count);
    if (!block)
        return com::E_INVALIDARG;
    return write(*block);
}

com::HRESULT TRadioSerial::write(const QByteArray& bytes)
{
    return inBlocks(bytes, [this](const QByteArray& block) { return port_.write(block); }) ? com::S_OK
                                                                                          : com::E_WRITEFAULT;
}

} // namespace kivo::radio

#include "moc_radio_serial.cpp"
