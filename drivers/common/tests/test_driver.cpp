#include "drivers/common/tests/test_driver.h"

#include "platform/rtl/kivo_exceptions.h"
#include "platform/records/record_fields.h"

namespace kivo::drivers::test {

void TTestProtocol::buildDefaults(TControlTable& t)
{
    if (lateControls)
        return;
    t.SerialSettings = TSerialSettings::fromBytes({6, 4, 0, 0, 0, 1, 1});
    t.AuxControl = 3;

    TControlBlock& mode = t.control(1);
    mode.Name = QStringLiteral("Mode");
    mode.Kind = ckItemLabel;
    mode.Enabled = 1;
    const char* modes[] = {"AM", "USB", "LSB", "CW"};
    for (int k = 1; k <= 4; ++k)
        mode.itemLabel(k) = QLatin1String(modes[k - 1]);
    mode.Value = mode.PrevValue = 1;
    mode.Step = 1;
    mode.Min = 1;
    mode.Max = 4;

    TControlBlock& filter = t.control(2);
    filter.Name = QStringLiteral("Filter");
    filter.Kind = ckItemValueByLabel;
    filter.Enabled = 1;
    filter.itemLabel(1) = QStringLiteral("6.0");
    filter.itemValue(1) = 6000;
    filter.itemLabel(2) = QStringLiteral("2.4");
    filter.itemValue(2) = 2400;
    filter.itemLabel(3) = QStringLiteral("0.5");
    filter.itemValue(3) = 500;
    filter.Value = filter.PrevValue = 1;
    filter.Step = 1;
    filter.Min = 1;
    filter.Max = 3;

    TControlBlock& volume = t.control(3);
    volume.Name = QStringLiteral("Volume");
    volume.Kind = ckRange;
    volume.Enabled = 1;
    volume.Value = volume.PrevValue = 128;
    volume.Step = 8;
    volume.Min = 0;
    volume.Max = 255;
    volume.Percent = 1;
    volume.LinkOwner = 4;

    TControlBlock& multi = t.control(4);
    multi.Name = QStringLiteral("Multi");
    multi.Kind = ckRange;
    multi.Multi = 1;
    multi.Enabled = 1;
    multi.ActiveLink = 1;
    multi.Links = {3, 5, 0, 0, 0, 0};

    TControlBlock& squelch = t.control(5);
    squelch.Name = QStringLiteral("Squelch");
    squelch.Kind = ckRange;
    squelch.Enabled = 1;
    squelch.Step = 1;
    squelch.Max = 100;
    squelch.LinkOwner = 4;

    // Five memory channels from 1, with a label, the mode and the squelch.
    t.Layout[TControlTable::kMemoryCount] = kMemoryCount;
    t.Layout[TControlTable::kFirstChannel] = kFirstChannel;
    t.Layout[TControlTable::kColumnCount] = 2;
    t.Layout[TControlTable::kLabelLength] = 8;
    t.Layout[TControlTable::kColumnControls + 0] = 1;
    t.Layout[TControlTable::kColumnControls + 1] = 5;
    t.Layout[TControlTable::kColumnDefaults + 0] = 1;
    t.Layout[TControlTable::kColumnDefaults + 1] = 0;

    t.setModeMap(gmAM, 1);
    t.setModeMap(gmUSB, 2);
    t.setModeMap(gmISB, 2);
    t.setModeMap(gmLSB, 3);
    t.setModeMap(gmCW, 4);
}

QByteArray& TTestProtocol::memoryChannels()
{
    if (memories_.isEmpty()) {
        QList<TMemoryChannelRec> channels(kFirstChannel + kMemoryCount + 1);
        for (int c = 0; c < channels.size(); ++c)
            channels[c].Channel = c;
        channels[1].Frequency = 7100000;
        channels[1].Label = QStringLiteral("Forty");
        channels[1].Values[0] = 2;
        channels[1].Values[1] = 10;
        channels[2].Frequency = 9650000;
        channels[2].Label = QStringLiteral("Radio");
        channels[2].Values[0] = 1;
        memories_ = encodeChannelArray(channels);
    }
    return memories_;
}

void TTestProtocol::connect()
{
    ++connects;
    message(QStringLiteral("TEST: First attempt to connect"));
    startConnectTimer(kConnectMs);
    sendCommand("ID");
    after(kSecondAttemptMs, [this] {
        if (!connectTimer().isActive())
            return;
        message(QStringLiteral("TEST: Second attempt to connect"));
        sendCommand("ID");
    });
}

void TTestProtocol::systemCommand(std::int32_t id, std::int32_t value)
{
    if (id == scControlPreset)
        sendNow("P" + QByteArray::number(value));
    else if (id == scReadMemories)
        notify(ckSystem, snMemoriesRead, 3);
    else
        TDriverProtocol::systemCommand(id, value);
}

QByteArray TTestProtocol::pollRequest() const
{
    if (failPoll)
        throw RangeError(QStringLiteral("No poll today"));
    return "S?";
}

void TTestProtocol::tune(std::int32_t hz)
{
    sendCommand("F" + QByteArray::number(hz), CommandRole::Tune);
    frequency = hz;
}

void TTestProtocol::setMode(std::int32_t item)
{
    sendCommand("M" + QByteArray::number(item));
    modeItem = item;
}

void TTestProtocol::setControl(int n, std::int32_t value, std::int32_t kind)
{
    setterCalls.append({n, value});
    sendCommand("C" + QByteArray::number(n) + "=" + QByteArray::number(value));
}

void TTestProtocol::receiveText(const QString& text)
{
    buffer_ += text;
    qsizetype at;
    while ((at = buffer_.indexOf(QLatin1Char('\n'))) >= 0) {
        const QString line = buffer_.left(at).trimmed();
        buffer_.remove(0, at + 1);
        if (!line.isEmpty())
            reply(line);
    }
}

void TTestProtocol::reply(const QString& line)
{
    message(QStringLiteral("TEST PR: ") + line);
    if (line.startsWith(QLatin1String("ID "))) {
        firmware_ = line.mid(3);
        if (connectTimer().isActive())
            firstContact();
    } else if (line.startsWith(QLatin1Char('F'))) {
        bool ok = false;
        const int hz = line.mid(1).toInt(&ok);
        if (ok && hz > 0) {
            frequency = hz;
            notify(ckSystem, snFrequency, hz);
        }
    } else if (line.startsWith(QLatin1Char('M'))) {
        modeItem = line.mid(1).toInt();
        notify(ckControl, 1, modeItem);
    } else if (line == QLatin1String("CTRL")) {
        lateControls = false;
        buildDefaults(table());
        table().recount();
    } else if (line.startsWith(QLatin1Char('S'))) {
        signal(std::clamp(line.mid(1).toInt(), 0, 150));
    }
}

void TTestProtocol::readUserSettings(const QByteArray& record)
{
    const auto settings = records::decodeRecordLoosely<TTestUserSettings>(record);
    step = settings.Step;
    connects = settings.Connects;
}

QByteArray TTestProtocol::userSettingsRecord() const
{
    return records::encodeRecord(TTestUserSettings {step, connects});
}

} // namespace kivo::drivers::test
