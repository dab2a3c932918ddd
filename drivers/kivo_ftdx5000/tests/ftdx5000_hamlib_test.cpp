// Hamlib's backends of the five radios as an independent check of the command bytes: rigctl
// drives the emulator's pseudo-terminal, the emulator records what it wrote, and every
// command that this driver writes for the same request must be among them. Only requests
// whose bytes agree between Hamlib and this driver are compared: Hamlib locks the FTDX3000's
// and FTDX5000's panel with other values, writes the noise-blanker level differently, and its
// FTDX9000 backend sets no attenuator.

#include "drivers/kivo_ftdx5000/kivo_ftdx5000_support.h"

#include "tools/rxemu/testing/rigctl_run.h"

#include <gtest/gtest.h>

using namespace kivo::drivers::ftdx5000;
using kivo::rxemu::testing::RigctlRun;
using kivo::rxemu::testing::runRigctl;

namespace {

struct HamlibModel {
    int number;
    const char* emulated; // the emulator's --model
    bool lockAgrees;      // Hamlib writes "LK1" and "LK0" as this driver does
    bool attenuator;      // Hamlib's backend sets the attenuator
};

struct Request {
    QStringList rigctl;
    QByteArray expected; // what this driver writes for it
};

QList<Request> requests(const HamlibModel& m)
{
    QList<Request> r = {
        {{"F", "14250000"}, *frequencyCommand(14250000)},
        {{"M", "LSB", "0"}, modeCommand(1)},
        {{"M", "USB", "0"}, modeCommand(2)},
        {{"M", "CW", "0"}, modeCommand(3)},
        {{"M", "FM", "0"}, modeCommand(4)},
        {{"M", "AM", "0"}, modeCommand(5)},
        {{"M", "RTTY", "0"}, modeCommand(6)},
        {{"M", "PKTUSB", "0"}, modeCommand(12)},
        {{"L", "AGC", "6"}, *controlCommand(ctlAgc, 1)}, // automatic
        {{"L", "AGC", "2"}, *controlCommand(ctlAgc, 4)}, // fast
        {{"L", "PREAMP", "10"}, *controlCommand(ctlPre, 2)},
        {{"U", "ANF", "1"}, *controlCommand(ctlBc, 2)},
        {{"U", "NR", "1"}, *controlCommand(ctlNr, 2)},
        {{"U", "NB", "1"}, *controlCommand(ctlNb, 2)},
        {{"Y", "2", "0"}, *controlCommand(ctlAnt, 2)},
        {{"L", "AF", "0.5"}, *controlCommand(ctlVol, 128)},
        {{"L", "RF", "1.0"}, *controlCommand(ctlGain, 255)},
        {{"L", "IF", "-100"}, *controlCommand(ctlShift, -100)},
        {{"L", "IF", "250"}, *controlCommand(ctlShift, 250)},
        {{"L", "SQL", "0.2"}, *controlCommand(ctlSq, 51)},
        {{"L", "NR", "0.5"}, *controlCommand(ctlNrLevel, 7)},
        {{"l", "RAWSTR"}, SignalPoll},
    };
    if (m.attenuator)
        r.append({{"L", "ATT", "6"}, *controlCommand(ctlAtten, 2)});
    if (m.lockAgrees) {
        r.append({{"U", "LOCK", "1"}, lockSequence(1)->lock});
        r.append({{"U", "LOCK", "0"}, lockSequence(2)->lock});
    }
    return r;
}

class Ftdx5000Hamlib : public testing::TestWithParam<HamlibModel> {};

} // namespace

TEST_P(Ftdx5000Hamlib, CommandBytesAgreeWithHamlibsBackend)
{
    const HamlibModel& m = GetParam();
    const QList<Request> all = requests(m);
    QStringList commands;
    for (const Request& r : all)
        commands += r.rigctl;
    const RigctlRun run = runRigctl("rxemu_ftdx", {"--model", m.emulated}, m.number, 4800, commands);
    if (!run.installed)
        GTEST_SKIP() << "rigctl (libhamlib-utils) is not installed";
    if (run.crashed)
        GTEST_SKIP() << "rigctl " << m.number << " cannot drive this model here: " << qPrintable(run.output.left(200));
    ASSERT_TRUE(run.ran) << "rigctl " << m.number << " did not run to its end";

    const QList<QByteArray> written = run.written.split(';');
    for (const Request& r : all)
        EXPECT_TRUE(written.contains(r.expected))
            << r.rigctl.join(' ').toStdString() << ": this driver writes " << r.expected.toStdString()
            << "; rigctl " << m.number << " wrote " << run.written.toStdString();
    // rigctl asks for the power state and the identification as this driver does.
    EXPECT_TRUE(written.contains(PowerQuery));
    EXPECT_TRUE(written.contains(Identification));
}

INSTANTIATE_TEST_SUITE_P(Models, Ftdx5000Hamlib,
    testing::Values(HamlibModel {1028, "ft950", true, true}, HamlibModel {1029, "ft2000", true, true},
                    HamlibModel {1030, "ftdx9000", true, false}, HamlibModel {1032, "ftdx5000", false, true},
                    HamlibModel {1037, "ftdx3000", false, true}),
    [](const testing::TestParamInfo<HamlibModel>& info) { return std::string("Hamlib") + std::to_string(info.param.number); });
