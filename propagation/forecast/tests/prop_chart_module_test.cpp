// The propagation window's charts as the main program gets them: from their module, loaded
// the first time a chart is made, with the reason when the module is missing. Each case runs
// in a process of its own (the program loads a module once).

#include "platform/app/signal_library.h"
#include "propagation/forecast/prop_chart.h"
#include "propagation/forecast/prop_chart_face.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace kivo::propagation;

namespace {

struct ModuleCase {
    const char* name;
    bool moduleThere;       // the build's module folder, or an empty one
    const char* saidMatches; // what the case's process says
};

class PropChartModule : public ::testing::TestWithParam<ModuleCase> {};

// Makes a chart as a program that does not link the charts, and says what came of it.
[[noreturn]] void makeFromTheModule(const QString& folder)
{
    kivo::setSignalLibraryFolders(QStringList{folder});
    SetLinkedPropChartMaker(nullptr);
    QWidget window;
    try {
        const TPropChartParts made = MakePropChart(TPropChartKind::Large, &window);
        const bool sound = made.widget && made.widget->parent() == &window && made.face && made.chart
            && dynamic_cast<QWidget*>(made.face) == made.widget;
        made.face->setTitle(QStringLiteral("MUF"));
        std::fprintf(stderr, "%s\n", sound ? "made by the module" : "made wrongly");
        std::exit(sound ? 0 : 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "not made: %s\n", e.what());
        std::exit(2);
    }
}

TEST_P(PropChartModule, FirstChartLoadsTheModuleOrSaysWhatIsMissing)
{
    const ModuleCase& c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QString folder = c.moduleThere ? QStringLiteral(KIVO_MODULE_FOLDER) : empty.path();
    EXPECT_EXIT(makeFromTheModule(folder), ::testing::ExitedWithCode(c.moduleThere ? 0 : 2), c.saidMatches);
}

INSTANTIATE_TEST_SUITE_P(Cases, PropChartModule, ::testing::Values(
    ModuleCase{"ModuleThere", true, "made by the module"},
    ModuleCase{"ModuleMissing", false, "not made: The module kivo4mod_propchart.so, which draws the propagation window's charts, is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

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
