#pragma once

// The radio window of an R8B on its emulator, as the benchmarks drive it: the R8 driver
// registered, the emulator's terminal standing for serial port 1, the R8's options taken as it
// offers them (no dialog), and the window connected once.

#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/serial/serial_line.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/kivo_radio.h"
#include "tests/support/kivo_test_support.h"

#include <QMainWindow>
#include <QString>

#include <exception>
#include <string>

namespace kivo::bench {

// Opens the window into `window` (a TRadio* or QPointer<TRadio>, owned by `owner`); an empty
// answer, or why it failed.
template <class RadioPointer>
std::string OpenR8BOnEmulator(const QString& device, QMainWindow& owner, TRadioMessages& messages, RadioPointer& window)
{
    using kivo::radio::TRadioServices;
    if (device.isEmpty())
        return "the emulator gave no terminal";
    if (kivo::test::runBuiltProgram("kivo4regsvr", {"-q", kivo::test::programFolder() + "/kivo_r8ab.so"}) != 0)
        return "the R8 driver could not be registered";
    kivo::serial::setDevicePathForPort(1, device);
    TRadioServices services;
    services.editOptions = [](const QString& spec, const QString&) { return spec; };
    TRadio* radio = new TRadio(&owner, 1, {"R8B", kivo::drivers::r8ab::CLSID_KivoR8AB, "", 1}, &messages, services);
    window = radio;
    if (!radio->Ok())
        return "the driver could not be created";
    try {
        radio->BuildtheForm();
    } catch (const std::exception& e) {
        return e.what();
    }
    if (!kivo::test::waitUntil([radio] { return radio->connection().connected(); }, 8000))
        return "no first contact";
    return {};
}

} // namespace kivo::bench
