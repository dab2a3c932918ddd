// The scan window's bar graph as the main program gets it: from its module, loaded the first
// time a graph is made, with the reason when the module is missing. Each case runs in a
// process of its own (the program loads a module once).

#include "database/scanwindow/scan_graph.h"
#include "database/scanwindow/scan_graph_face.h"
#include "platform/app/signal_library.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace kivo::scanwindow;

namespace {

struct ModuleCase {
    const char* name;
    bool moduleThere;
    const char* saidMatches;
};

class ScanGraphModule : public ::testing::TestWithParam<ModuleCase> {};

[[noreturn]] void makeFromTheModule(const QString& folder)
{
    kivo::setSignalLibraryFolders(QStringList{folder});
    SetLinkedScanGraphMaker(nullptr);
    QWidget window;
    try {
        const TScanGraphParts made = MakeScanGraph(&window);
        made.face->Build(1, {{9500000, QStringLiteral("A")}, {9600000, QStringLiteral("B")}});
        made.face->SetLevel(1, 80);
        const bool sound = made.widget && made.widget->parent() == &window && made.graph
            && made.face->BarCount() == 2 && made.face->Level(1) == 80;
        std::fprintf(stderr, "%s\n", sound ? "made by the module" : "made wrongly");
        std::exit(sound ? 0 : 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "not made: %s\n", e.what());
        std::exit(2);
    }
}

TEST_P(ScanGraphModule, FirstGraphLoadsTheModuleOrSaysWhatIsMissing)
{
    const ModuleCase& c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QString folder = c.moduleThere ? QStringLiteral(KIVO_MODULE_FOLDER) : empty.path();
    EXPECT_EXIT(makeFromTheModule(folder), ::testing::ExitedWithCode(c.moduleThere ? 0 : 2), c.saidMatches);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanGraphModule, ::testing::Values(
    ModuleCase{"ModuleThere", true, "made by the module"},
    ModuleCase{"ModuleMissing", false, "not made: The module kivo4mod_scangraph.so, which draws the scan window's bar graph, is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
