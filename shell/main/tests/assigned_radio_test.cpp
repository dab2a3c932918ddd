// The main program with a Drake R8 assigned to Radio 1: at its start it registers the driver it
// ships, finds the driver's class and the assignment, and the R8's table that the driver hands
// out becomes the control model the radio window is built from.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/common/testkit/fake_host.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "shell/main/k4_main.h"
#include "drivers/host/cat_common.h"
#include "shell/radio/kivo_radio_1.h"
#include "platform/com/com_loader.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace kivo::radio;
using kivo::drivers::r8ab::CLSID_KivoR8AB;

TEST(AssignedReceiver, AnR8OnRadio1IsFoundWithItsInstalledClassAndGivesItsControls)
{
    // What the set-up wizard leaves: one installed R8, assigned to Radio 1 on the first port.
    const TReceiverEntry r8{"R8", CLSID_KivoR8AB, "", 1};
    WriteInstalledReceiver(r8);
    WriteReceiverEntry(AssignedRadioKey(1), r8);
    WriteReceiverEntry(AssignedRadioKey(2), {"*None", QUuid(), "", 0});

    // The program's start: the driver it ships is registered (in the build tree, from the
    // program folder), then the main window comes up.
    ASSERT_EQ(kivo::test::runBuiltProgram("kivo4regsvr", {"-q", kivo::test::programFolder() + "/kivo_r8ab.so"}), 0);
    TKIVO4MF main(QStringList{});
    ASSERT_TRUE(kivo::test::waitUntil([&] { return main.startupCompleted(); }));
    EXPECT_TRUE(main.acRadio1()->isVisible());
    EXPECT_TRUE(main.acRadio1()->isEnabled());
    EXPECT_EQ(main.acRadio1()->text(), "R8");
    EXPECT_FALSE(main.acRadio2()->isVisible());
    // The recorder's command waits for its window.
    EXPECT_FALSE(main.acRecorder()->isVisible());
    const TReceiverEntry& entry = main.radio(1).entry;
    EXPECT_EQ(entry, r8);

    // The assigned class is an installed driver, with its file.
    TReceiverClassTable classes{};
    const int count = EnumReceiverClasses(classes);
    EXPECT_TRUE(std::any_of(classes.begin(), classes.begin() + count, [&](const auto& c) { return c.CLSID == entry.ClassID; }));
    EXPECT_EQ(GetInprocServerPath(entry.ClassID), QFileInfo(kivo::test::programFolder() + "/kivo_r8ab.so").canonicalFilePath());

    // The radio window's first calls: the driver by the entry's class, named after the entry,
    // set to the R8 model, attached, asked for its table.
    kivo::com::ComPtr<kivo::drivers::IK4Receiver90> driver;
    ASSERT_EQ(kivo::com::createInstance(entry.ClassID, driver), kivo::com::S_OK) << qPrintable(kivo::com::lastLoaderError());
    ASSERT_EQ(driver->SetInstanceName(entry.Name), kivo::com::S_OK);
    QString spec;
    ASSERT_EQ(driver->GetOptionsSpec(&spec), kivo::com::S_OK);
    ASSERT_EQ(driver->SetOptions("rg_R8A=N,rg_R8B=N,rg_R8=Y,ck_VHF=N"), kivo::com::S_OK);
    auto host = kivo::drivers::testkit::FakeHost::create();
    ASSERT_EQ(driver->Attach(host.get()), kivo::com::S_OK);
    QByteArray state;
    ASSERT_EQ(driver->GetState(&state), kivo::com::S_OK);
    const kivo::drivers::TControlTable table = VariantToControlTable(state);
    EXPECT_EQ(table.SerialSettings.toBytes(), (std::array<std::uint8_t, 7>{6, 3, 0, 2, 0, 1, 1})) << "9600 baud 7E1";
    EXPECT_TRUE(QFileInfo::exists(main.userFolder() + "R8.ctr"));

    TK4ControlsContainer model;
    model.LoadTable(table);
    ASSERT_EQ(model.ControlCount(), 22);
    QStringList shown;
    for (int i = 1; i <= model.ControlCount(); ++i)
        if (model.IsVisible(i) && !model.IsProperty(i) && !model.IsHidden(i))
            shown << model.GetDisplayText(i);
    EXPECT_EQ(shown, (QStringList{"Mode AM", "Filter 6.0", "Gain Preamp", "AGC Fast", "Ant 1", "Notch Off", "VFO A", "NB Off",
                                  "Lock On"}));
    QStringList modes;
    for (int k = model.Control(1).Min; k <= model.Control(1).Max; ++k)
        modes << model.GetItemLabel(1, k);
    EXPECT_EQ(modes, (QStringList{"AM", "AMS", "USB", "LSB", "RTTY", "CW", "FM"}));
    EXPECT_EQ(driver->Detach(), kivo::com::S_OK);
    driver = nullptr;
    main.close();
}
