// The scan window's bar graph as the main program gets it: from its module, loaded the first
// time a graph is made, with the reason when the module is missing. Each case runs in a
// process of its own (the program loads a module once).

#include "database/scanwindow/scan_graph.h"
#include "database/scanwindow/scan_graph_face.h"
#include "tests/support/module_case.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace kivo::scanwindow;

namespace {

using kivo::testing::ModuleCase;

class ScanGraphModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ScanGraphModule, FirstGraphLoadsTheModuleOrSaysWhatIsMissing)
{
    kivo::testing::ExpectMadeByTheModuleOrTold(GetParam(), QStringLiteral(KIVO_MODULE_FOLDER), [] {
        SetLinkedScanGraphMaker(nullptr);
        QWidget window;
        const TScanGraphParts made = MakeScanGraph(&window);
        made.face->Build(1, {{9500000, QStringLiteral("A")}, {9600000, QStringLiteral("B")}});
        made.face->SetLevel(1, 80);
        return made.widget && made.widget->parent() == &window && made.graph && made.face->BarCount() == 2
            && made.face->Level(1) == 80;
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanGraphModule, ::testing::Values(
    ModuleCase{"ModuleThere", true, "made by the module"},
    ModuleCase{"ModuleMissing", false, "not made: The module kivo4mod_scangraph.so, which draws the scan window's bar graph, is missing"}),
    kivo::testing::ModuleCaseName);

} // namespace
