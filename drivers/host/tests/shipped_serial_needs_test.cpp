// What a host reads of the serial needs of every model of every shipped driver, through the
// receiver contract: after Attach, when it opens the port, and once the driver talks to its
// receiver (the FTDX family learns its model from the radio's identification). Each driver
// states the needs itself, from its model table; none leaves them to the host's fallback.

#include "receiver/serial_needs.h"

#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_EK890/kivo_EK890_class.h"
#include "drivers/kivo_ft100d/kivo_ft100d_class.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "drivers/kivo_rx320/kivo_rx320_class.h"
#include "drivers/kivo_studio1/kivo_studio1_class.h"
#include "tools/rxemu/drake_r8_model.h"
#include "tools/rxemu/rs_ek890_model.h"
#include "tools/rxemu/studio1_model.h"
#include "tools/rxemu/tentec_rx320_model.h"
#include "tools/rxemu/yaesu_ft100d_model.h"
#include "tools/rxemu/yaesu_ftdx_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kivo::drivers;
using kivo::com::S_OK;
using kivo::drivers::testkit::EmulatedSession;
using kivo::drivers::testkit::ModelSession;
namespace rxemu = kivo::rxemu;

namespace {

// What the host reads (the short name, then the needs through the contract) must be `expected`,
// and the driver must state it itself.
void expectNeeds(const kivo::com::ComPtr<IK4Receiver90>& driver, const TSerialNeeds& expected, const char* when)
{
    SCOPED_TRACE(when);
    QString shortName;
    ASSERT_EQ(driver->GetModelShortName(&shortName), S_OK);
    EXPECT_EQ(serialNeedsOf(*driver, shortName), expected);
    const kivo::com::ComPtr<IK4SerialNeeds90> stating = driver.as<IK4SerialNeeds90>();
    ASSERT_TRUE(stating) << "the driver states no needs";
    TSerialNeeds stated{true, true, {QSerialPort::HardwareControl, true, true, QStringLiteral("x")}};
    ASSERT_EQ(stating->GetSerialNeeds(&stated), S_OK);
    EXPECT_EQ(stated, expected);
}

template <class Driver, class Emu, class... EmuArgs>
std::function<std::unique_ptr<ModelSession>()> emulated(EmuArgs... args)
{
    return [=] { return std::make_unique<EmulatedSession<Driver, Emu>>(false, args...); };
}

} // namespace

TEST(ShippedSerialNeeds, EveryModelOfEveryDriverStatesWhatHostsHaveAlwaysRead)
{
    // None of the shipped receivers needs more of its port than its line settings: the primary
    // port as the user's setting chooses, every write in one call.
    const TSerialNeeds plain{};
    struct Case {
        const char* model;
        std::function<std::unique_ptr<ModelSession>()> session; // the driver and its emulated receiver
        const char* options;
        const char* about; // what the about text shows once the driver knows its receiver
        TSerialNeeds needs;
    };
    using R8 = rxemu::DrakeR8Model;
    using Ftdx = rxemu::YaesuFtdxModel;
    const Case cases[] = {
        {"Drake R8A", emulated<r8ab::TKivoR8AB, R8>(R8::Model::R8A), "rg_R8A=Y,rg_R8B=N,rg_R8=N,ck_VHF=N",
         "Drake R8A\r", plain},
        {"Drake R8B", emulated<r8ab::TKivoR8AB, R8>(R8::Model::R8B), "rg_R8A=N,rg_R8B=Y,rg_R8=N,ck_VHF=N",
         "Drake R8B\r", plain},
        {"Drake R8", emulated<r8ab::TKivoR8AB, R8>(R8::Model::R8), "rg_R8A=N,rg_R8B=N,rg_R8=Y,ck_VHF=N", "Drake R8\r",
         plain},
        {"Yaesu FT-950", emulated<ftdx5000::TKivoFTDX5000, Ftdx>(Ftdx::Model::FT950), "", "\rFT950 mode", plain},
        {"Yaesu FT-2000", emulated<ftdx5000::TKivoFTDX5000, Ftdx>(Ftdx::Model::FT2000), "", "\rFT2000 mode", plain},
        {"Yaesu FTDX3000", emulated<ftdx5000::TKivoFTDX5000, Ftdx>(Ftdx::Model::FTDX3000), "", "\rFTDX3000 mode", plain},
        {"Yaesu FTDX5000", emulated<ftdx5000::TKivoFTDX5000, Ftdx>(Ftdx::Model::FTDX5000), "", "\rFTDX5000 mode", plain},
        {"Yaesu FTDX9000", emulated<ftdx5000::TKivoFTDX5000, Ftdx>(Ftdx::Model::FTDX9000), "", "\rFTDX9000 mode", plain},
        {"Ten-Tec RX320", emulated<rx320::TKivoRX320, rxemu::TenTecRX320Model>(), "", "", plain},
        {"Rohde & Schwarz EK890", emulated<ek890::TKivoEK890, rxemu::RsEk890Model>(), "", "", plain},
        {"Yaesu FT-100D", emulated<ft100d::TKIVOFT100D, rxemu::YaesuFt100dModel>(), "", "", plain},
        {"Studio 1 SDR", emulated<studio1::TKivoStudio1, rxemu::Studio1Model>(), "", "", plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const QString options = QLatin1String(c.options);
        {
            // The host reads the needs after Attach, to open the port.
            const std::unique_ptr<ModelSession> s = c.session();
            ASSERT_EQ(s->driver->SetInstanceName(QStringLiteral("NeedsBefore")), S_OK);
            if (!options.isEmpty())
                ASSERT_EQ(s->driver->SetOptions(options), S_OK);
            ASSERT_EQ(s->driver->Attach(s->host.get()), S_OK);
            expectNeeds(s->driver, c.needs, "when the host opens the port");
            EXPECT_EQ(s->driver->Detach(), S_OK);
        }
        {
            // Once connected, the driver knows which receiver it talks to.
            const std::unique_ptr<ModelSession> s = c.session();
            ASSERT_TRUE(s->open(QStringLiteral("NeedsConnected"), options)) << qPrintable(s->session->failedStep());
            s->answerFirstContact(false);
            EXPECT_TRUE(s->host->notified(0, 0, 1)) << "no first contact";
            QString about;
            ASSERT_EQ(s->driver->GetAboutText(&about), S_OK);
            EXPECT_TRUE(about.contains(QLatin1String(c.about))) << qPrintable(about);
            expectNeeds(s->driver, c.needs, "once connected");
            EXPECT_TRUE(s->session->close()) << qPrintable(s->session->failedStep());
        }
    }
}
