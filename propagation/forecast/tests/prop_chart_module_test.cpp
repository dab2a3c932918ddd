// The propagation window's charts as the main program gets them: from their module, loaded
// the first time a chart is made, with the reason when the module is missing. Each case runs
// in a process of its own (the program loads a module once).

#include "platform/app/signal_library.h"
#include "propagation/forecast/prop_chart.h"
#include "propagation/forecast/prop_chart_face.h"
#include "tests/support/module_case.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kivo::propagation;

namespace {

using kivo::testing::ModuleCase;

class PropChartModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(PropChartModule, FirstChartLoadsTheModuleOrSaysWhatIsMissing)
{
    // A chart made as by a program that does not link the charts.
    kivo::testing::ExpectMadeByTheModuleOrTold(GetParam(), QStringLiteral(KIVO_MODULE_FOLDER), [] {
        SetLinkedPropChartMaker(nullptr);
        QWidget window;
        const TPropChartParts made = MakePropChart(TPropChartKind::Large, &window);
        const bool sound = made.widget && made.widget->parent() == &window && made.face && made.chart
            && dynamic_cast<QWidget*>(made.face) == made.widget;
        made.face->setTitle(QStringLiteral("MUF"));
        return sound;
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, PropChartModule, ::testing::Values(
    ModuleCase{"ModuleThere", true, "made by the module"},
    ModuleCase{"ModuleMissing", false, "not made: The module kivo4mod_propchart.so, which draws the propagation window's charts, is missing"}),
    kivo::testing::ModuleCaseName);

// A program that links the charts makes them itself, without the module.
TEST(PropChartLinked, ChartsOfAProgramThatLinksThem)
{
    QTemporaryDir empty;
    kivo::setSignalLibraryFolders(QStringList{empty.path()});
    QWidget window;
    const TPropChartParts made = MakePropChart(TPropChartKind::Small, &window);
    kivo::setSignalLibraryFolders(std::nullopt);
    ASSERT_NE(made.chart, nullptr);
    EXPECT_EQ(made.chart->kind(), TPropChart::Small);
    EXPECT_EQ(static_cast<QWidget*>(made.chart), made.widget);
}

} // namespace
