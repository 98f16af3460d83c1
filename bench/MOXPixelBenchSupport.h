// What the pixel benchmark's parts share: test images' alpha forms, pixman
// images over our pixels, the rate of a run, processor versions by name and
// the cells of the printed tables.

#pragma once

#include "bench/MOXBenchTable.h"
#include "core/visual/MOXBaseBitmap.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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

// The processor versions of the routines for the length of a run; the
// portable ones afterwards, as the rest of the benchmark expects.
class tCPURoutines
{
public:
    tCPURoutines()
    {
        for (const MOX::tMOXPixelSlotInfo& slot : MOX::MOXPixelSlotList)
            Saved.push_back(slot.Get());
        MOX::MOXInstallCPUPixelRoutines();
    }
    ~tCPURoutines()
    {
        for (int i = 0; i < MOX::kMOXPixelSlotCount; ++i)
            MOX::MOXPixelSlotList[i].Set(Saved[size_t(i)]);
    }

private:
    std::vector<MOX::tMOXAnyRoutine> Saved;
};

// Each case twice: in the calling thread's processor time, which a busy
// machine disturbs least, for the ratio to the anchor; and in wall time
// (named with "/real_time"), since the bands on the draw threads are not the
// calling thread's time, for the scaling.
template <class tRun>
void RegisterDraw(const std::string& name, tRun run)
{
    benchmark::RegisterBenchmark(name.c_str(), run);
    benchmark::RegisterBenchmark(name.c_str(), run)->UseRealTime();
}

// Where destination pixel (x, y) samples the source, in source pixels as
// the row routines count them: u = U0 + x Dux + y Duy, v = V0 + x Dvx + y Dvy.
struct tSampling
{
    double U0, Dux, Duy, V0, Dvx, Dvy;
};

// A width x height frame sampling a srcW x srcH source scaled to fill it.
inline tSampling ScaledSampling(int width, int height, int srcW, int srcH)
{
    const double sx = double(srcW) / width, sy = double(srcH) / height;
    return {0.5 * sx - 0.5, sx, 0, 0.5 * sy - 0.5, 0, sy};
}

// The same frame sampling the source turned by degrees, the source's centre
// on the frame's.
inline tSampling TurnedSampling(int width, int height, int srcW, int srcH, double degrees)
{
    const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const double u = (srcW - 1) / 2.0, v = (srcH - 1) / 2.0;
    return {u - cx * c - cy * s, c, s, v + cx * s - cy * c, -s, c};
}

// The target points of the source rectangle's corners under a sampling, as
// the affine blends take them.
inline void SamplingPoints(const tSampling& m, int srcW, int srcH, MOX::tMOXPointD (&points)[3])
{
    const double det = m.Dux * m.Dvy - m.Duy * m.Dvx;
    const auto to = [&](double u, double v) {
        const double du = u - m.U0, dv = v - m.V0;
        return MOX::tMOXPointD{(m.Dvy * du - m.Duy * dv) / det, (-m.Dvx * du + m.Dux * dv) / det};
    };
    points[0] = to(-0.5, -0.5);
    points[1] = to(srcW - 0.5, -0.5);
    points[2] = to(-0.5, srcH - 0.5);
}

// pixman's transformed composite of src onto the whole of dest (width x
// height) with that sampling, NEAREST or BILINEAR, the constant opacity (0 for
// none) as a solid mask; the run's rate in destination pixels.
inline void PixmanTransformed(benchmark::State& state, pixman_op_t op, pixman_image_t* src,
                              pixman_image_t* dest, int width, int height, const tSampling& k,
                              bool bilinear, int opacity)
{
    // pixman maps destination pixel centres; ours are the pixels' corners.
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    const double u0 = k.U0 - 0.5 * (k.Dux + k.Duy) + 0.5, v0 = k.V0 - 0.5 * (k.Dvx + k.Dvy) + 0.5;
    t.matrix[0][0] = pixman_double_to_fixed(k.Dux);
    t.matrix[0][1] = pixman_double_to_fixed(k.Duy);
    t.matrix[0][2] = pixman_double_to_fixed(u0);
    t.matrix[1][0] = pixman_double_to_fixed(k.Dvx);
    t.matrix[1][1] = pixman_double_to_fixed(k.Dvy);
    t.matrix[1][2] = pixman_double_to_fixed(v0);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr,
                            0);
    const pixman_color_t level = {0, 0, 0, zel_uint16(opacity * 257)};
    pixman_image_t* mask = opacity ? pixman_image_create_solid_fill(&level) : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(op, src, mask, dest, 0, 0, 0, 0, 0, 0, width, height);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    Rate(state, size_t(width) * size_t(height));
}

} // namespace MOXBench
