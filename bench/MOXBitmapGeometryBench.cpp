// Stretched and affine blends of whole bitmaps: a 1920x1080 target filled by
// OperateStretch from sources of 3840x2160, 1280x720 and 640x360 (scales 0.5,
// 1.5 and 3) and by OperateAffine from a 2304x1920 source turned by 30
// degrees about the frame's centre, sampled nearest (stNearest) and
// bilinearly (stFastLinear: the transform rows, not the resampler), as a
// copy (bltCopy) and over the target (bltAddAlpha, premultiplied). Beside
// them pixman's transformed composite of the same sources onto the same
// frame: SRC and OVER, NEAREST and BILINEAR. Ours at 1, 2 and 4 draw
// threads with the processor versions of the routines installed. The row
// routines alone are the geo/ cases.
//
// The box blur of the whole frame at radii 1, 8 and 64, plain and weighted
// by alpha, beside a naive blur that sums every pixel of every window (over
// a 64x64 part of the frame, which is plenty to time it).

#include "bench/MOXBenchTable.h"
#include "bench/MOXBitmapBench.h"
#include "bench/MOXPixelBenchSupport.h"

#include "core/base/SystemIntf.h"
#include "core/visual/MOXBaseBitmap.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace MOX {

namespace {

using namespace MOXBench;

// Times whole-frame transforms and box blurs and prints them from a map of rates, found by names
// that registration and printing build alike. For a transform, SamplingOf describes the mapping
// once; pixman gets it directly and our affine call gets it as three corner points, so both sample
// the same places. Sources, targets and the blur frame are made at first use and kept for later
// benchmarks, which draw over what earlier ones left. Setup stays outside the timed loops, and
// rates count target pixels, not source pixels.
constexpr zel_int kW = 1920, kH = 1080;

struct tGeoCase
{
    const char* Name;
    // The size is also the key under which GeoImages caches the source, so cases of equal size
    // would share one.
    zel_int SrcW, SrcH;
    bool Turned;
};
// The turned source is larger than the frame for a reason: 1920x1080 turned by 30 degrees spans
// about 2203x1895 pixels, which 2304x1920 still covers.
const tGeoCase kGeoCases[] = {
        {"x0.5", 3840, 2160, false},
        {"x1.5", 1280, 720, false},
        {"x3", 640, 360, false},
        {"rot30", 2304, 1920, true},
};

struct tGeoOp
{
    // Method and Op are the same operation for ours and for pixman. Each side picks its source by
    // its own field, bltAddAlpha or PIXMAN_OP_OVER for the premultiplied one, so an entry has to
    // keep the two in step.
    const char* Name;
    zel_int Method;
    pixman_op_t Op;
};
const tGeoOp kGeoOps[] = {{"copy", bltCopy, PIXMAN_OP_SRC}, {"over", bltAddAlpha, PIXMAN_OP_OVER}};

// The table asks for 1, 2 and 4 by literal names, so another count here would be measured but not
// printed.
const zel_int kThreads[] = {1, 2, 4};

// Where target pixel (x, y) samples the source, in source pixel centres.
tSampling SamplingOf(const tGeoCase& k)
{
    return k.Turned ? TurnedSampling(kW, kH, k.SrcW, k.SrcH, 30)
                    : ScaledSampling(kW, kH, k.SrcW, k.SrcH);
}

// The target points of the source rectangle's corners under that sampling.
void PointsOf(const tGeoCase& k, tMOXPointD (&points)[3])
{
    SamplingPoints(SamplingOf(k), k.SrcW, k.SrcH, points);
}

// A source in plain and premultiplied alpha, as bitmaps and as pixel
// arrays for pixman.
struct tGeoImages
{
    tMOXBaseBitmap Plain, Premultiplied;
    std::vector<zel_uint32> PlainPixels, PremultipliedPixels;
    tGeoImages(zel_int w, zel_int h)
        : Plain(w, h, 32), Premultiplied(w, h, 32), PlainPixels(size_t(w) * h),
          PremultipliedPixels(size_t(w) * h)
    {
        // The seed depends on the size, so each source has its own pixels yet the same ones in
        // every run: 640x360 gives 640 x 7919 + 360 = 5,068,520.
        std::mt19937 rng(zel_uint32(w * 7919 + h));
        for (zel_int y = 0; y < h; ++y) {
            auto* plain = static_cast<zel_uint32*>(Plain.GetScanLineForWrite(y));
            auto* pre = static_cast<zel_uint32*>(Premultiplied.GetScanLineForWrite(y));
            for (zel_int x = 0; x < w; ++x) {
                plain[x] = rng();
                pre[x] = Premultiply(plain[x]);
                // Rows of the arrays follow each other without padding, so pixel (x, y) lies at y
                // * w + x.
                PlainPixels[size_t(y) * w + x] = plain[x];
                PremultipliedPixels[size_t(y) * w + x] = pre[x];
            }
        }
    }
};

// Keeps each source until the program ends, so the many benchmarks of one case pay for its random
// pixels once. The reference stays valid as the map grows.
tGeoImages& GeoImages(zel_int w, zel_int h)
{
    static std::map<std::pair<zel_int, zel_int>, std::unique_ptr<tGeoImages>> cache;
    std::unique_ptr<tGeoImages>& images = cache[{w, h}];
    if (!images) images = std::make_unique<tGeoImages>(w, h);
    return *images;
}

// The opaque target, as a bitmap and as pixels.
tMOXBaseBitmap& TargetBitmap()
{
    // Filled once, at the first call. Blends then accumulate in it, as they do in TargetPixels,
    // which starts from the same colour.
    static tMOXBaseBitmap target = [] {
        tMOXBaseBitmap b(kW, kH, 32);
        b.Fill({0, 0, kW, kH}, 0xFF204060);
        return b;
    }();
    return target;
}

std::vector<zel_uint32>& TargetPixels()
{
    static std::vector<zel_uint32> pixels(size_t(kW) * kH, 0xFF204060);
    return pixels;
}

// Draws the case over the whole target: OperateAffine for a turned source, OperateStretch for the
// others, which need only the two rectangles and leave points unused.
void OursGeo(benchmark::State& state, const tGeoCase& k, const tGeoOp& op, bool bilinear,
             zel_int threads)
{
    // Must stay alive through the loop, so that the installed routines are the ones timed.
    tCPURoutines routines;
    MOXSetDrawThreadNum(threads);
    tGeoImages& images = GeoImages(k.SrcW, k.SrcH);
    const tMOXBaseBitmap& src = op.Method == bltAddAlpha ? images.Premultiplied : images.Plain;
    tMOXBaseBitmap& target = TargetBitmap();
    const zel_int type = bilinear ? stFastLinear : stNearest;
    const tMOXRect all{0, 0, kW, kH}, from{0, 0, k.SrcW, k.SrcH};
    tMOXPointD points[3];
    PointsOf(k, points);
    for (auto _ : state) {
        if (k.Turned)
            target.OperateAffine(src, from, points, op.Method, 255, all, false, type);
        else
            target.OperateStretch(all, all, src, from, op.Method, 255, false, type);
        benchmark::ClobberMemory();
    }
    // Restores the single thread that OursBlur, which sets no number itself, runs with.
    MOXSetDrawThreadNum(1);
    Rate(state, size_t(kW) * kH);
}

// The timed loop is inside PixmanTransformed, which is why state is only passed on here. The
// images wrap cached arrays and are released after it.
void PixmanGeo(benchmark::State& state, const tGeoCase& k, const tGeoOp& op, bool bilinear)
{
    tGeoImages& images = GeoImages(k.SrcW, k.SrcH);
    pixman_image_t* src = Bits(k.SrcW, k.SrcH,
                               op.Op == PIXMAN_OP_OVER ? images.PremultipliedPixels.data()
                                                       : images.PlainPixels.data());
    pixman_image_t* dest = Bits(kW, kH, TargetPixels().data());
    PixmanTransformed(state, op.Op, src, dest, kW, kH, SamplingOf(k), bilinear, 0);
    pixman_image_unref(src);
    pixman_image_unref(dest);
}

// ---- Box blur -----------------------------------------------------------------

const zel_int kRadii[] = {1, 8, 64};
// Small because the naive cost grows with the window: at radius 64 each pixel sums 129 x 129 =
// 16,641 others.
constexpr zel_int kNaiveSide = 64;

// Alpha is random like the colours, so the weighted form meets weights of all sizes.
tMOXBaseBitmap& BlurFrame()
{
    static tMOXBaseBitmap frame = [] {
        tMOXBaseBitmap b(kW, kH, 32);
        std::mt19937 rng(99);
        for (zel_int y = 0; y < kH; ++y) {
            auto* row = static_cast<zel_uint32*>(b.GetScanLineForWrite(y));
            for (zel_int x = 0; x < kW; ++x)
                row[x] = rng();
        }
        return b;
    }();
    return frame;
}

// Blurs the shared frame over and over, each iteration starting from the result of the last. The
// area reaches r pixels to each side, a window of 2r + 1: 3, 17 or 129 pixels wide.
void OursBlur(benchmark::State& state, zel_int r, bool alpha)
{
    tCPURoutines routines;
    tMOXBaseBitmap& frame = BlurFrame();
    const tMOXRect area{-r, -r, r, r};
    for (auto _ : state) {
        if (alpha)
            frame.DoBoxBlurForAlpha({0, 0, kW, kH}, area);
        else
            frame.DoBoxBlur({0, 0, kW, kH}, area);
        benchmark::ClobberMemory();
    }
    Rate(state, size_t(kW) * kH);
}

// Every window summed pixel by pixel, the mean rounded half up.
void NaiveBlur(benchmark::State& state, zel_int r, bool alpha)
{
    const tMOXBaseBitmap& frame = BlurFrame();
    std::vector<const zel_uint32*> rows(kH);
    for (zel_int y = 0; y < kH; ++y)
        rows[size_t(y)] = static_cast<const zel_uint32*>(frame.GetScanLine(y));
    std::vector<zel_uint32> out(size_t(kNaiveSide) * kNaiveSide);
    // Centres the part at (928, 508). Windows are not clipped at the frame's edge, so the radius
    // may be at most 508; at 64 the rows read are 444 to 635.
    const zel_int x0 = (kW - kNaiveSide) / 2, y0 = (kH - kNaiveSide) / 2;
    for (auto _ : state) {
        for (zel_int y = 0; y < kNaiveSide; ++y)
            for (zel_int x = 0; x < kNaiveSide; ++x) {
                zel_uint32 sums[4] = {0, 0, 0, 0}, n = 0;
                for (zel_int v = y0 + y - r; v <= y0 + y + r; ++v)
                    for (zel_int u = x0 + x - r; u <= x0 + x + r; ++u) {
                        const zel_uint32 p = rows[size_t(v)][u], a = p >> 24;
                        // Maps alpha 0..255 to a weight of 0..256, so that the shift by 8 leaves
                        // an opaque pixel unchanged: 255 + 1 = 256, 128 + 1 = 129, 127 + 0 = 127.
                        // The plain form uses 256 throughout. Alpha itself is summed unweighted.
                        const zel_uint32 weight = alpha ? a + (a >> 7) : 256;
                        sums[0] += ((p & 0xFF) * weight) >> 8;
                        sums[1] += (((p >> 8) & 0xFF) * weight) >> 8;
                        sums[2] += (((p >> 16) & 0xFF) * weight) >> 8;
                        sums[3] += a;
                        ++n;
                    }
                zel_uint32 p = 0;
                // Adding n / 2 before dividing rounds to nearest: with n = 9 a sum of 13 gives 17
                // / 9 = 1 and 14 gives 18 / 9 = 2. A mean never exceeds 255, so it cannot spill
                // into the next channel's byte.
                for (int c = 0; c < 4; ++c)
                    p |= ((sums[c] + n / 2) / n) << (8 * c);
                out[size_t(y) * kNaiveSide + x] = p;
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts the 4,096 pixels of the part, which makes the cost per pixel comparable with that of
    // the full frame.
    Rate(state, size_t(kNaiveSide) * kNaiveSide);
}

// Gives prefixes such as bmpgeo/over/bilinear/, shared by registration and table so that they
// cannot drift apart.
std::string GeoName(const tGeoOp& op, bool bilinear)
{
    return std::string("bmpgeo/") + op.Name + (bilinear ? "/bilinear/" : "/nearest/");
}

} // namespace

void MOXRegisterBitmapGeometryBenchmarks()
{
    for (const tGeoCase& k : kGeoCases)
        for (const tGeoOp& op : kGeoOps)
            for (bool bilinear : {false, true}) {
                const std::string base = GeoName(op, bilinear);
                for (zel_int t : kThreads)
                    RegisterDraw(base + "ours/" + k.Name + "/" + std::to_string(t),
                                 [&k, &op, bilinear, t](benchmark::State& s) {
                                     OursGeo(s, k, op, bilinear, t);
                                 });
                benchmark::RegisterBenchmark((base + "pixman/" + k.Name).c_str(),
                                             [&k, &op, bilinear](benchmark::State& s) {
                                                 PixmanGeo(s, k, op, bilinear);
                                             });
            }
    for (bool alpha : {false, true})
        for (zel_int r : kRadii) {
            const std::string tail =
                    std::string(alpha ? "alpha" : "plain") + "/r" + std::to_string(r);
            benchmark::RegisterBenchmark(
                    ("bmpgeo/blur/ours/" + tail).c_str(),
                    [r, alpha](benchmark::State& s) { OursBlur(s, r, alpha); });
            benchmark::RegisterBenchmark(
                    ("bmpgeo/blur/naive/" + tail).c_str(),
                    [r, alpha](benchmark::State& s) { NaiveBlur(s, r, alpha); });
        }
}

// For ours, names ending in /real_time give the wall-time columns and the scaling, while the plain
// name at one thread is set against pixman's processor time.
void MOXPrintBitmapGeometryTable(const std::map<std::string, double>& rates)
{
    std::printf("\nStretched and affine blends of 1920x1080 bitmaps, MPix/s in wall time at 1, 2 "
                "and 4 draw threads; pixman and the ratio to it in processor time at one thread; "
                "x2 and x4 the wall-time scaling\n");
    std::printf("%-6s %-9s %-6s %8s %8s %8s %8s %7s %6s %6s\n", "op", "sampling", "case", "1", "2",
                "4", "pixman", "ratio", "x2", "x4");
    const auto mpix = [&](const std::string& name) { return Rate(rates, name, 1e6, 0); };
    const std::string wall = "/real_time";
    for (const tGeoOp& op : kGeoOps)
        for (bool bilinear : {false, true})
            for (const tGeoCase& k : kGeoCases) {
                const std::string base = GeoName(op, bilinear);
                const std::string ours = base + "ours/" + k.Name + "/",
                                  pixman = base + "pixman/" + k.Name;
                std::printf("%-6s %-9s %-6s %8s %8s %8s %8s %7s %6s %6s\n", op.Name,
                            bilinear ? "bilinear" : "nearest", k.Name,
                            mpix(ours + "1" + wall).c_str(), mpix(ours + "2" + wall).c_str(),
                            mpix(ours + "4" + wall).c_str(), mpix(pixman).c_str(),
                            Ratio(rates, ours + "1", rates, pixman).c_str(),
                            Ratio(rates, ours + "2" + wall, rates, ours + "1" + wall).c_str(),
                            Ratio(rates, ours + "4" + wall, rates, ours + "1" + wall).c_str());
            }

    std::printf("\nBox blur of the 1920x1080 bitmap, ns per pixel, beside a naive blur of the same "
                "area; spread of ours over the radii\n");
    std::printf("%-6s %-6s %8s %10s\n", "form", "radius", "ours", "naive");
    // Turns pixels per second into nanoseconds per pixel: 500 million give 2.00. A case that did
    // not run gives 0, which the spread below leaves out.
    const auto ns = [&](const std::string& name) {
        const auto found = rates.find(name);
        return found == rates.end() || found->second == 0 ? 0.0 : 1e9 / found->second;
    };
    for (const char* form : {"plain", "alpha"}) {
        double lo = 0, hi = 0;
        for (zel_int r : kRadii) {
            const std::string tail = std::string(form) + "/r" + std::to_string(r);
            const double ours = ns("bmpgeo/blur/ours/" + tail);
            if (ours > 0) {
                // A lo of 0 means that no radius has been taken yet, so the first cost is accepted
                // as it is.
                lo = lo == 0 ? ours : std::min(lo, ours);
                hi = std::max(hi, ours);
            }
            std::printf("%-6s %-6d %8.2f %10.1f\n", form, r, ours, ns("bmpgeo/blur/naive/" + tail));
        }
        // The spread is the slowest radius over the fastest, less one: costs from 2.0 to 2.5 ns
        // print as 25%. A figure near 0 means that the cost hardly depends on the radius.
        std::printf("%-6s spread of the cost per pixel over the radii: %.0f%%\n", form,
                    lo > 0 ? (hi / lo - 1) * 100 : 0);
    }
}

} // namespace MOX
