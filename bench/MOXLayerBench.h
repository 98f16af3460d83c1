// Layers: marking changed areas up four cached levels beside pixman's
// region unions, loadImages of a cached image beside the loader alone, and a
// re-parent among many siblings; part of the pixel benchmark.

#pragma once

#include <map>
#include <string>

namespace MOX {

void MOXRegisterLayerBenchmarks();
void MOXPrintLayerTable(const std::map<std::string, double>& rates);

} // namespace MOX
