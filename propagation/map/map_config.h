#pragma once

// The map's options in the main settings record: read when the map opens, written back by its
// menu (the distance unit and the K index belong to the Properties dialog and the propagation
// values; the map only reads them).

#include "propagation/map/map_options.h"
#include "shell/config/k4_mainconfig.h"

namespace kivo::propagation {

TMapOptions MapOptionsOf(const kivo::shell::TMainConfigRec& config);
void StoreMapOptions(kivo::shell::TMainConfigRec& config, const TMapOptions& options);

} // namespace kivo::propagation
