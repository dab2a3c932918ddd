// What a host finds of the shipped drivers: what each plug-in registers and its class answers,
// and the serial needs of every model of every driver, read through the receiver contract after
// Attach, when the host opens the port, and once the driver talks to its receiver (the FTDX
// family learns its model from the radio's identification). Each driver states the needs
// itself, from its model table; none leaves them to the host's fallback.

#include "receiver/serial_needs.h"

#include "drivers/common/driver_class.h"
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

// What each shipped plug-in registers and what its class answers, from its class's one record:
// the registry's entries (class id, program id, type library, help text) and the model names.
TEST(ShippedDriverClasses, RegisterAndNameThemselvesFromTheirRecords)
{
    struct Case {
        DriverServerInfo info;
        const char* clsid;
        const char* progId;
        const char* typeLib;
        const char* description;
        const char* modelName;
        const char* shortName;
    };
    const Case cases[] = {
        {serverInfoOf<r8ab::TKivoR8AB>(),
         "{BEF0DC3B-7AD2-4BC9-91B3-9A138E2DF947}", "kivo_r8ab.KivoR8AB", "kivo_r8ab", "KivoR8AB Object", "Drake  R8A R8B",
         "R8AB"},
        {serverInfoOf<ftdx5000::TKivoFTDX5000>(),
         "{B3DFB572-D141-43F3-B8C3-A41078BE90E7}", "kivo_ftdx5000.KivoFTDX5000", "kivo_ftdx5000", "KivoFTDX5000 Object",
         "Yaesu 950 2000 3000 5000 9000 Driver", "Yaesu FTDX5000"},
        {serverInfoOf<rx320::TKivoRX320>(),
         "{13DBC297-2589-4E9C-9683-8ABDDF5663FE}", "kivo_rx320.KivoRX320", "kivo_rx320", "KIVO RX320 Receiver Driver",
         "Ten-Tec  RX320", "RX320"},
        {serverInfoOf<ek890::TKivoEK890>(),
         "{B288A917-D610-483C-BF61-7B8255B61B57}", "kivo_EK890.KivoEK890", "kivo_EK890", "KIVO EK890 Receiver Driver",
         "Rhode & Schwarz EK890", "EK890"},
        // The FT-100D's class has no help text.
        {serverInfoOf<ft100d::TKIVOFT100D>(),
         "{3382E26B-5088-45A5-B82A-C7C27E8D9943}", "kivo_ft100d.KIVOFT100D", "kivo_ft100d", "",
         "Yaesu FT-100D Receive Only", "Yaesu FT100D"},
        {serverInfoOf<studio1::TKivoStudio1>(),
         "{50D72146-8127-4273-8532-E9EDB2DA6C32}", "kivo_studio1.KivoStudio1", "kivo_studio1", "KivoStudio1 Object",
         "Studio 1 SDR", "Studio 1 SDR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        EXPECT_EQ(c.info.clsid, QUuid::fromString(QLatin1String(c.clsid)));
        EXPECT_EQ(c.info.progId, QLatin1String(c.progId));
        EXPECT_EQ(c.info.typeLibName, QLatin1String(c.typeLib));
        EXPECT_EQ(c.info.description, QLatin1String(c.description));
        EXPECT_TRUE(c.info.description.isNull() == (c.description[0] == '\0'));
        const kivo::com::ComPtr<IK4Receiver90> made(static_cast<IK4Receiver90*>(c.info.make()));
        ASSERT_TRUE(made);
        QString text;
        ASSERT_EQ(made->GetModelName(&text), S_OK);
        EXPECT_EQ(text, QLatin1String(c.modelName));
        ASSERT_EQ(made->GetModelShortName(&text), S_OK);
        EXPECT_EQ(text, QLatin1String(c.shortName));
    }
}
