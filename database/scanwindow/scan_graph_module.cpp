// The module kivo4mod_scangraph.so: the scan window's bar graph, drawn with Qt Charts, loaded by
// the program when the first scan window opens (scan_graph_face.h).

#include "database/scanwindow/scan_graph.h"

extern "C" __attribute__((visibility("default"))) bool kivo_make_scan_graph(QWidget* parent,
                                                                             kivo::scanwindow::TScanGraphParts* made)
{
    return kivo::scanwindow::MakeLinkedScanGraph(parent, made);
}
