#include "drivers/host/radio_serial.h"

#include "drivers/common/K4Receiver90LIB_TLB.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/serial/serial_line.h"

namespace kivo::radio {

TRadioSerial::Choice TRadioSerial::choose(const drivers::TSerialNeeds& needs, bool useAlternate)
{
    return {useAlternate || needs.AlternatePort, needs.ByteByByte, needs.Overrides};
}

TRadioSerial::TRadioSerial(Wait wait, Log log, QObject* parent)
    : QObject(parent)
    , wait_(std::move(wait))
    , log_(std::move(log))
{
    connect(&port_, &serial::SerialPort::received, this, [this](const QByteArray& bytes) {
        for (qsizetype at = 0; at < bytes.size(); at += kBlockSize)
            emit received(bytes.mid(at, kBlockSize));
    });
    connect(&port_, &serial::SerialPort::failed, this, &TRadioSerial::failed);
}

void TRadioSerial::open(const drivers::TSerialSettings& settings, const Choice& choice, int portNumber)
{
    close();
    const serial::PortConfigResult config = configOf(settings, choice);
    if (!config.config)
        throw OperationError(QStringLiteral("Cannot Open Serial Port: %1").arg(config.error));
    const QString device = serial::devicePathForPort(portNumber);
    if (device.isEmpty())
        throw OperationError(QStringLiteral("Cannot Open Serial Port: there is no port number %1").arg(portNumber));
    port_.setWriteByteByByte(choice.byteByByte);

    bool open = port_.openWith(device, *config.config);
    wait_(kOpenPauseMs);
    for (int retry = 0; !open && retry < kOpenRetries; ++retry) {
        open = port_.openWith(device, *config.config);
        wait_(kRetryPauseMs);
    }
    if (!open)
        throw OperationError(QStringLiteral("Cannot Open Serial Port %1").arg(port_.errorString()));
    for (const QString& w : port_.warnings())
        log_(QStringLiteral("Serial port %1: %2").arg(device, w));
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
    return write(text.left(count).toLatin1());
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
    for (qsizetype at = 0; at < bytes.size(); at += kBlockSize)
        if (!port_.write(bytes.mid(at, kBlockSize)))
            return com::E_WRITEFAULT;
    return com::S_OK;
}

} // namespace kivo::radio
