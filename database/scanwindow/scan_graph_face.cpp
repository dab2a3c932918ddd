/*
 * Finds the function that makes the scan window's bar graph and runs it. A maker set by
 * SetLinkedScanGraphMaker is one way to provide it; otherwise it comes from the "scangraph" suite
 * module's kivo_make_scan_graph entry.
 */
#include "database/scanwindow/scan_graph_face.h"

#include "platform/app/suite_module.h"

#include <stdexcept>

namespace kivo::scanwindow {

namespace {

ModuleFunction<TScanGraphMaker>& maker()
{
    // These statics are made on the first call and shared by every later call.
    static LazyLibrary module(LazyLibrary::SuiteModule, QStringLiteral("scangraph"),
                              QStringLiteral("draws the scan window's bar graph"));
    static ModuleFunction<TScanGraphMaker> make(module, "kivo_make_scan_graph");
    return make;
}

} // namespace

void SetLinkedScanGraphMaker(TScanGraphMaker* linked)
{
    maker().setLinked(linked);
}

TScanGraphParts MakeScanGraph(QWidget* parent)
{
    QString why;
    TScanGraphMaker* make = maker().get(&why);
    TScanGraphParts made;
    if (!make)
        throw std::runtime_error(why.toStdString());
    // A maker that returns false, or leaves widget or face null, counts as a failure. The graph
    // part is not checked.
    if (!make(parent, &made) || !made.widget || !made.face)
        throw std::runtime_error("The scan window's bar graph could not be made");
    return made;
}

} // namespace kivo::scanwindow
