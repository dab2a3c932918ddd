#include "shell/common/k4_handler_guard.h"

#include "platform/gui/kivo_application.h"
#include "platform/registry/registry.h"
#include "platform/rtl/kivo_exceptions.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

class HandlerGuard : public testing::Test {
protected:
    void SetUp() override
    {
        KivoApplication::instance()->setErrorPresenter(
            [this](const QString& cls, const QString& message) { shown << cls + ": " + message; });
    }
    QStringList shown;
};

} // namespace

TEST_F(HandlerGuard, AnErrorIsShownOrLoggedAsTheHandlerAsksAndGoesNoFurther)
{
    EXPECT_NO_THROW(RunGuarded("acAbout", TErrorReport::Show, [] { throw InOutError("no icon"); }));
    EXPECT_NO_THROW(RunGuarded("ClockTick", TErrorReport::Log, [] { throw InOutError("no clock"); }));
    EXPECT_NO_THROW(RunGuarded("acAbout", TErrorReport::Show, [] { throw 42; }));
    EXPECT_EQ(shown, (QStringList{"InOutError: no icon", "Error: Unknown error"}));
    bool ran = false;
    RunGuarded("acAbout", TErrorReport::Show, [&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(HandlerGuard, AStoreThatCannotKeepAValueIsToldOnceWhateverTheHandler)
{
    for (TErrorReport report : {TErrorReport::Log, TErrorReport::Show, TErrorReport::Show})
        RunGuarded("SetMRUData", report, [] { throw registry::RegistryWriteError("Failed to set data for 'MRU Data'"); });
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("RegistryError: The settings cannot be stored (Failed to set data for 'MRU Data')"))
        << shown[0].toStdString();
    // other registry errors (a value of the wrong type) are not the store's state: each is shown
    RunGuarded("GetDisableOnTune", TErrorReport::Show, [] { throw registry::RegistryError("Invalid data type"); });
    EXPECT_EQ(shown.size(), 2);
}
