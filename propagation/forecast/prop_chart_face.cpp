/*
 * Finds the function that makes a chart: the one a linking program registered, otherwise the
 * module's entry point, loaded on first use. MakePropChart turns every failure into
 * std::runtime_error.
 */
#include "propagation/forecast/prop_chart_face.h"

#include "platform/app/suite_module.h"

#include <stdexcept>

namespace kivo::propagation {

namespace {

ModuleFunction<TPropChartMaker>& maker()
{
    // These statics are created on the first call and shared by the setter and MakePropChart.
    static LazyLibrary module(LazyLibrary::SuiteModule, QStringLiteral("propchart"),
                              QStringLiteral("draws the propagation window's charts"));
    static ModuleFunction<TPropChartMaker> make(module, "kivo_make_prop_chart");
    return make;
}

} // namespace

void SetLinkedPropChartMaker(TPropChartMaker* linked)
{
    maker().setLinked(linked);
}

TPropChartParts MakePropChart(TPropChartKind kind, QWidget* parent)
{
    QString why;
    TPropChartMaker* make = maker().get(&why);
    TPropChartParts made;
    if (!make)
        throw std::runtime_error(why.toStdString());
    // A maker that returns false or leaves the widget or face empty counts as a failure too.
    if (!make(int(kind), parent, &made) || !made.widget || !made.face)
        throw std::runtime_error("The propagation chart could not be made");
    return made;
}

} // namespace kivo::propagation
