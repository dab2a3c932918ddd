#include "receiver/K4Receiver90LIB_TLB.h"
#include "receiver/serial_needs.h"
#include "drivers/common/tests/test_driver.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using kivo::com::ComPtr;
using kivo::serial::AlternateOverrides;
using F = QSerialPort::FlowControl;

namespace {

// A driver that states its needs, or whose statement fails.
class StatingDriver final : public kivo::com::ComImplements<IK4SerialNeeds90> {
public:
    TSerialNeeds stated;
    HRESULT result = kivo::com::S_OK;

    HRESULT GetSerialNeeds(TSerialNeeds* Value) override
    {
        if (kivo::com::succeeded(result))
            *Value = stated;
        return result;
    }
};

// A driver that predates the statement: it answers no IK4SerialNeeds90.
class SilentDriver final : public kivo::com::ComImplements<IK4Serial90Events> {
public:
    HRESULT SendText(const QString&, std::int32_t) override { return kivo::com::S_OK; }
    HRESULT SendBytes(std::int32_t, const QByteArray&, std::int32_t) override { return kivo::com::S_OK; }
};

} // namespace

// What a host has always known of the receivers whose drivers state nothing; any other model
// (the shipped drivers' own short names among them) needs nothing special, and the names are
// compared exactly.
TEST(SerialNeeds, TheReceiversHostsHaveAlwaysKnownStateTheirNeedsAsData)
{
    struct Case {
        const char* model;
        TSerialNeeds needs;
    };
    const Case cases[] = {
        {"R8", {true, true, {F::HardwareControl, std::nullopt, std::nullopt, {}}}},
        {"Kenwood B", {false, false, {F::HardwareControl, false, true, {}}}},
        {"NRD525", {true, false, {std::nullopt, true, std::nullopt, QStringLiteral("DTR handshake and DSR output flow")}}},
        {"RX350", {true, false, {F::NoFlowControl, true, true, {}}}},
        {"R8AB", {}},
        {"RX320", {}},
        {"r8", {}},
        {"R8 ", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(knownSerialNeeds(QLatin1String(c.model)), c.needs) << c.model;
}

// What the driver states wins over its name; a driver that states nothing, or fails to, is
// taken by its name.
TEST(SerialNeeds, TheHostTakesWhatTheDriverStates)
{
    const TSerialNeeds byteByByte{false, true, {}};
    const TSerialNeeds r8 = knownSerialNeeds(QStringLiteral("R8"));
    struct Case {
        const char* what;
        bool states;
        HRESULT result;
        const char* model;
        TSerialNeeds expected;
    };
    const Case cases[] = {
        {"a driver named R8 that states plain writes", true, kivo::com::S_OK, "R8", byteByByte},
        {"an unknown model that states plain writes", true, kivo::com::S_OK, "XYZ", byteByByte},
        {"a statement that fails: the name decides", true, kivo::com::E_FAIL, "R8", r8},
        {"no statement, a known name", false, kivo::com::S_OK, "R8", r8},
        {"no statement, an unknown name", false, kivo::com::S_OK, "XYZ", {}},
    };
    for (const Case& c : cases) {
        if (c.states) {
            ComPtr<StatingDriver> driver(new StatingDriver);
            driver->stated = byteByByte;
            driver->result = c.result;
            EXPECT_EQ(serialNeedsOf(*driver, QLatin1String(c.model)), c.expected) << c.what;
            EXPECT_EQ(driver->referenceCount(), 1u) << c.what << ": the host keeps no reference";
        } else {
            ComPtr<SilentDriver> driver(new SilentDriver);
            EXPECT_EQ(serialNeedsOf(*driver, QLatin1String(c.model)), c.expected) << c.what;
        }
    }
}

// The driver class states what its model needs; the shipped ones need nothing special.
TEST(SerialNeeds, TheDriverClassStatesItsNeeds)
{
    ComPtr<IK4Receiver90> driver(test::TKivoTestReceiver::make());
    const ComPtr<IK4SerialNeeds90> stating = driver.as<IK4SerialNeeds90>();
    ASSERT_TRUE(stating);
    TSerialNeeds needs{true, true, {F::HardwareControl, true, true, QStringLiteral("x")}};
    ASSERT_EQ(stating->GetSerialNeeds(&needs), kivo::com::S_OK);
    EXPECT_EQ(needs, TSerialNeeds{});
    EXPECT_EQ(stating->GetSerialNeeds(nullptr), kivo::com::E_POINTER);
}
