// Bitmap storage, regions and the draw-thread pool: the first write to a
// shared bitmap beside malloc and memcpy of its bytes, region unions and
// subtractions beside pixman's regions, and the cost of a round of empty
// bands; part of the pixel benchmark.

#pragma once

#include <map>
#include <string>

namespace MOX {

void MOXRegisterBitmapBenchmarks();
void MOXPrintBitmapTable(const std::map<std::string, double>& rates);

// Stretched and affine blends of whole bitmaps beside pixman's transformed
// composites, at 1, 2 and 4 draw threads, and the box blur beside a naive
// blur of the same area (MOXBitmapGeometryBench.cpp).
void MOXRegisterBitmapGeometryBenchmarks();
void MOXPrintBitmapGeometryTable(const std::map<std::string, double>& rates);

} // namespace MOX
