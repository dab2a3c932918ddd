// Hamlib's backends of the five radios as an independent check of the command bytes: rigctl
// drives the emulator's pseudo-terminal, the emulator records what it wrote, and every
// command that this driver writes for the same request must be among them. Only requests
// whose bytes agree between Hamlib and this driver are compared: Hamlib locks the FTDX3000's
// and FTDX5000's panel with other values, writes the noise-blanker level differently, and its
// FTDX9000 backend sets no attenuator. The values read back are compared the other way round:
// what rigctl reads from the radio and what this driver reads and reports.

#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_support.h"
#include "tools/rxemu/testing/rigctl_run.h"
#include "tools/rxemu/yaesu_ftdx_model.h"

#include <gtest/gtest.h>

using namespace kivo::drivers::ftdx5000;
using kivo::drivers::testkit::EmulatedSession;
using kivo::rxemu::YaesuFtdxModel;
using kivo::rxemu::testing::RigctlRun;
using kivo::rxemu::testing::rigctlAnswers;
using kivo::rxemu::testing::rigctlFailure;
using kivo::rxemu::testing::runRigctl;

namespace {

struct HamlibModel {
    int number;
    const char* emulated; // the emulator's --model
    YaesuFtdxModel::Model radio;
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
    ASSERT_EQ(rigctlFailure(run), "") << "rigctl " << m.number;

    const QList<QByteArray> written = run.written.split(';');
    for (const Request& r : all)
        EXPECT_TRUE(written.contains(r.expected))
            << r.rigctl.join(' ').toStdString() << ": this driver writes " << r.expected.toStdString()
            << "; rigctl " << m.number << " wrote " << run.written.toStdString();
    // rigctl asks for the power state and the identification as this driver does.
    EXPECT_TRUE(written.contains(PowerQuery));
    EXPECT_TRUE(written.contains(Identification));
}

// The other direction: the radio set to a state of its own is read by rigctl's "get" commands
// and by this driver; both read the same frequency, mode and S-meter (rigctl's raw reading is
// what this driver turns into its level).
TEST_P(Ftdx5000Hamlib, ValuesReadBackAgreeWithHamlibsBackend)
{
    const HamlibModel& m = GetParam();
    constexpr std::int64_t hz = 7'123'450;
    constexpr int raw = 123;
    // rigctl tunes the emulator to AM on 7123.45 kHz (requests on which both agree), then reads.
    const RigctlRun run = runRigctl("rxemu_ftdx", {"--model", m.emulated, "--signal", QString::number(raw)}, m.number, 4800,
                                    {"F", QString::number(hz), "M", "AM", "0", "f", "m", "l", "RAWSTR"});
    ASSERT_EQ(rigctlFailure(run), "") << "rigctl " << m.number;
    // The answers to the "get" commands come last, after whatever a set command said.
    const QStringList answers = rigctlAnswers(run).mid(rigctlAnswers(run).size() - 4);
    ASSERT_EQ(answers.size(), 4) << "rigctl " << m.number << ": " << qPrintable(run.output);

    // The driver reads a radio in the same state.
    EmulatedSession<TKivoFTDX5000, YaesuFtdxModel> s(false, m.radio);
    s.emu.state().frequencyA = hz;
    s.emu.state().mode = '5';
    s.emu.state().smeter = raw;
    ASSERT_TRUE(s.open(QStringLiteral("ReadBack%1").arg(m.number)));
    s.answerFirstContact(true, 2000);

    EXPECT_EQ(answers[0].toLongLong(), hz);
    EXPECT_TRUE(s.host->notified(0, 2, std::int32_t(answers[0].toLongLong()))) << "the driver read another frequency";
    EXPECT_EQ(answers[1], "AM");
    EXPECT_TRUE(s.host->notified(1, ctlMode, 5));
    EXPECT_EQ(s.state().control(ctlMode).itemLabel(5), answers[1]);
    EXPECT_EQ(answers[3].toInt(), raw);
    ASSERT_FALSE(s.host->levels().isEmpty()) << "the driver read no S-meter";
    EXPECT_EQ(s.host->levels().last(), signalLevel(answers[3].toInt()));
}

INSTANTIATE_TEST_SUITE_P(Models, Ftdx5000Hamlib,
    testing::Values(HamlibModel {1028, "ft950", YaesuFtdxModel::Model::FT950, true, true},
                    HamlibModel {1029, "ft2000", YaesuFtdxModel::Model::FT2000, true, true},
                    HamlibModel {1030, "ftdx9000", YaesuFtdxModel::Model::FTDX9000, true, false},
                    HamlibModel {1032, "ftdx5000", YaesuFtdxModel::Model::FTDX5000, false, true},
                    HamlibModel {1037, "ftdx3000", YaesuFtdxModel::Model::FTDX3000, false, true}),
    [](const testing::TestParamInfo<HamlibModel>& info) { return std::string("Hamlib") + std::to_string(info.param.number); });
