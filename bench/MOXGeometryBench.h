// The stretched and affine rows, the resampler and the box blur beside
// pixman's transformed composites and memcpy; part of the pixel benchmark.

#pragma once

#include <map>
#include <string>

namespace MOX {

void MOXRegisterGeometryBenchmarks();
// Rates by benchmark name: this run's, and pixman's with its portable paths.
void MOXPrintGeometryTable(const std::map<std::string, double>& rates,
                           const std::map<std::string, double>& portablePixman);

} // namespace MOX
