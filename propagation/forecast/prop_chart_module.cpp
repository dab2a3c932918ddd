// The module kivo4mod_propchart.so: the propagation window's charts, drawn with Qt Charts,
// loaded by the program when the first propagation window opens (prop_chart_face.h).

#include "propagation/forecast/prop_chart.h"

extern "C" __attribute__((visibility("default"))) bool kivo_make_prop_chart(int kind, QWidget* parent,
                                                                             kivo::propagation::TPropChartParts* made)
{
    return kivo::propagation::MakeLinkedPropChart(kind, parent, made);
}
