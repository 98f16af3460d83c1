// What the pixel benchmark's parts share: test images' alpha forms, pixman
// images over our pixels, the rate of a run, processor versions by name and
// the cells of the printed tables.

#pragma once

#include "bench/MOXBenchTable.h"
#include "pixel/MOXPixelInstall.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace MOXBench {

inline zel_uint32 Premultiply(zel_uint32 p)
{
    const zel_uint32 a = p >> 24;
    auto scale = [&](int shift) { return (((p >> shift) & 0xFF) * a / 255) << shift; };
    return (p & 0xFF000000) | scale(16) | scale(8) | scale(0);
}

inline const MOX::tMOXPixelVersion* FindVersion(const char* name)
{
    for (const MOX::tMOXPixelVersion& v : MOX::MOXPixelVersions())
        if (std::strcmp(v.Name, name) == 0) return &v;
    return nullptr;
}

inline void Rate(benchmark::State& state, size_t pixels)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

inline pixman_image_t* Bits(int width, int height, zel_uint32* pixels)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels, width * 4);
}

// A rate as a table shows it: by default in GPix/s with two decimals.
inline std::string Cell(const std::map<std::string, double>& rates, const std::string& name,
                        double scale = 1e-9, const char* format = "%.2f")
{
    const auto found = rates.find(name);
    if (found == rates.end()) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, found->second * scale);
    return text;
}

} // namespace MOXBench
