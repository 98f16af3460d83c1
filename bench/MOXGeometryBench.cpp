// A 1920 x 1080 destination drawn row by row as the bitmap's affine loop
// draws it: scaled by 0.5, 1.5 and 3 and rotated by 30 degrees, every
// destination pixel taken from inside the source. Beside it pixman's
// transformed composite of the same images over the whole destination
// (SRC for copies, OVER for blends, with a solid mask for the constant
// opacity; NEAREST or BILINEAR). The resampler (each version of its inner
// loop) beside pixman's separable convolution at the same sizes, with
// pixman's linear and cubic kernels and with the resampler's own filters at
// as many taps, and the box blur of a frame at four radii beside memcpy of
// the frame.

#include "bench/MOXGeometryBench.h"
#include "bench/MOXPixelBenchSupport.h"

#include "core/visual/Resampler.h"
#include "pixel/MOXBoxBlur.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXResample.h"
#include "pixel/MOXStretch.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace MOX {

namespace {

using namespace MOXBench;

// Also the row spacing, in pixels, of Dest() and of the blurred frame, so every row offset into
// those buffers is a multiple of kW.
constexpr int kW = 1920, kH = 1080;
// Handed both to the routines with Opacity set and to PixmanTransformed, so the two sides blend
// with the same constant. RunPixmanRows passes 0 for routines without opacity.
constexpr zel_int kOpacity = 160;

// One picture in two forms: Plain holds the random words as drawn, Premultiplied the same pixels
// with colour scaled by alpha, which is what pixman's OVER expects.
struct tImage
{
    int Width = 0, Height = 0;
    std::vector<zel_uint32> Plain, Premultiplied;
};

// Builds each size once and keeps it until the program ends, so the routine and the pixman run
// beside it read identical pixels. The seed depends only on the size (1920x1080 gives 1920 * 7919
// + 1080 = 15205560), which makes the contents the same in every run. The map holds pointers, so a
// returned reference stays valid when further sizes are added.
tImage& Image(int width, int height)
{
    static std::map<std::pair<int, int>, std::unique_ptr<tImage>> cache;
    std::unique_ptr<tImage>& image = cache[{width, height}];
    if (image) return *image;
    image = std::make_unique<tImage>();
    image->Width = width;
    image->Height = height;
    std::mt19937 rng(width * 7919 + height);
    image->Plain.resize(size_t(width) * height);
    // Alpha is random as well, so a blend meets the whole range of opacities and not just opaque
    // pixels.
    for (zel_uint32& p : image->Plain)
        p = rng();
    for (zel_uint32 p : image->Plain)
        image->Premultiplied.push_back(Premultiply(p));
    return *image;
}

// One frame shared by the row runs, the blur and the memcpy. The fill touches all of its memory
// before any timing starts; it is not refilled between runs, so a blend works on whatever the
// previous run left.
std::vector<zel_uint32>& Dest()
{
    static std::vector<zel_uint32> dest(size_t(kW) * kH, 0xFF204060);
    return dest;
}

// ---- Stretched and affine rows ----------------------------------------------

// A case: the source's size and where destination pixel (x, y) samples it,
// u = U0 + x Dux + y Duy, v = V0 + x Dvx + y Dvy (in source pixels).
struct tCase
{
    std::string Name;
    int SrcW, SrcH;
    double U0, Dux, Duy, V0, Dvx, Dvy;
    bool Scale; // only scaling (Dvx = 0): the Stretch members apply
};

// For 0.5, 1.5 and 3 the sources are 3840x2160, 1280x720 and 640x360. The step is (w - 1) / kW and
// not w / kW: at x3 the last pixel samples 1919 * 639 / 1920 = 638.67, so its right-hand neighbour
// is column 639, the last one. With a step of 640 / 1920 it would sample 639.67 and need column
// 640.
std::vector<tCase> Cases()
{
    std::vector<tCase> cases;
    for (double s : {0.5, 1.5, 3.0}) {
        const int w = int(std::lround(kW / s)), h = int(std::lround(kH / s));
        char name[16];
        std::snprintf(name, sizeof name, "x%g", s);
        // Steps that keep the right-hand and the lower neighbours inside.
        cases.push_back({name, w, h, 0, double(w - 1) / kW, 0, 0, 0, double(h - 1) / kH, true});
    }
    // 30 degrees about the centres; the source covers the turned frame.
    const double a = 30 * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    // Half the turned frame reaches 960 * 0.866 + 540 * 0.5 = 1101.4 pixels sideways and 960 * 0.5
    // + 540 * 0.866 = 947.7 up and down. That stays inside the half sizes 1152 and 960, so no
    // destination pixel samples outside the source. A larger frame or another angle needs these
    // sizes worked out again.
    const int w = 2304, h = 1920;
    const double cx = kW / 2.0, cy = kH / 2.0;
    // U0 and V0 are chosen so that the destination's centre lands on the source's centre: putting
    // x = cx and y = cy into the formulas cancels the cosine and sine terms and leaves w / 2 and h
    // / 2.
    cases.push_back({"rot30", w, h, w / 2.0 - cx * c - cy * s, c, s, h / 2.0 + cx * s - cy * c, -s,
                     c, false});
    return cases;
}

// Converts to 16.16 fixed point, rounding to nearest: 0.5 becomes 32768. A rounded step is off by
// at most half of 1/65536, which adds up to less than 0.015 source pixels over a row of 1920, too
// little to leave the source with the margins set in Cases.
zel_int Fixed(double v)
{
    return zel_int(std::lround(v * 65536));
}

// Decides which signature RunRows casts a routine to and whether sampling is nearest or bilinear.
// The Stretch kinds walk along one source row, or two when bilinear; the LinTrans kinds get the
// whole image and step in both directions.
enum class tKind
{
    StretchNearest,
    StretchBilinear,
    LinTransNearest,
    LinTransBilinear
};

// Kind and Opacity together stand for the signature lost by the cast to tMOXAnyRoutine. They must
// fit the function in Portable and the one found under Version, because the cast back in RunRows
// is unchecked.
struct tGeoRoutine
{
    const char* Name;
    // The key given to FindVersion for the processor-specific routines; when nothing is found,
    // only the portable form is registered.
    const char* Version;
    tKind Kind;
    tMOXAnyRoutine Portable;
    // Selects the signature with a trailing opacity argument. RunRows looks at it for the LinTrans
    // kinds only, so setting it on a Stretch kind would not change the call.
    bool Opacity;
    pixman_op_t Op;
    bool Premultiplied; // pixman's source (ours is plain alpha for blends)
};

#define MOX_ANY(f) reinterpret_cast<tMOXAnyRoutine>(f)
// Needs static storage, since the registered benchmarks keep references to these entries and run
// after the registering function has returned.
const tGeoRoutine kGeoRoutines[] = {
        {"MOXStretchCopy", "MOXStretchCopy_mmx", tKind::StretchNearest,
         MOX_ANY(MOXStretchCopy_portable), false, PIXMAN_OP_SRC, false},
        {"MOXStretchAlphaBlend", "MOXStretchAlphaBlend_mmx", tKind::StretchNearest,
         MOX_ANY(MOXStretchAlphaBlend_portable), false, PIXMAN_OP_OVER, true},
        {"MOXInterpStretchCopy", "MOXInterpStretchCopy_mmx", tKind::StretchBilinear,
         MOX_ANY(MOXInterpStretchCopy_portable), false, PIXMAN_OP_SRC, false},
        {"MOXLinTransCopy", "MOXLinTransCopy_mmx", tKind::LinTransNearest,
         MOX_ANY(MOXLinTransCopy_portable), false, PIXMAN_OP_SRC, false},
        {"MOXInterpLinTransCopy", "MOXInterpLinTransCopy_mmx", tKind::LinTransBilinear,
         MOX_ANY(MOXInterpLinTransCopy_portable), false, PIXMAN_OP_SRC, false},
        {"MOXLinTransConstAlphaBlend", "MOXLinTransConstAlphaBlend_mmx", tKind::LinTransNearest,
         MOX_ANY(MOXLinTransConstAlphaBlend_portable), true, PIXMAN_OP_OVER, true},
};
#undef MOX_ANY

using tStretchNearest = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int);
using tStretchBilinear = void (*)(zel_uint32*, zel_int, const zel_uint32*, const zel_uint32*,
                                  zel_int, zel_int, zel_int);
using tLinTrans = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int, zel_int,
                           zel_int, zel_int);
using tLinTransOpa = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int, zel_int,
                              zel_int, zel_int, zel_int);

// Used for both sides of a comparison: it picks the rounding offset in RunRows and the filter
// handed to PixmanTransformed.
bool Bilinear(tKind kind)
{
    return kind == tKind::StretchBilinear || kind == tKind::LinTransBilinear;
}

// One iteration draws the whole destination. Each row's start is computed afresh from the case in
// double precision and then rounded, so rounding errors build up only along a row and not from row
// to row.
void RunRows(benchmark::State& state, const tGeoRoutine& r, tMOXAnyRoutine routine, const tCase& k)
{
    tImage& image = Image(k.SrcW, k.SrcH);
    const zel_uint32* src = image.Plain.data();
    zel_uint32* dest = Dest().data();
    const zel_int pitch = k.SrcW * 4;
    // Nearest sampling rounds by adding a half, as the affine loop does.
    const zel_int half = Bilinear(r.Kind) ? 0 : 0x8000;
    // For the scaling cases Dvx is 0, so stepy is 0 and the source row stays the same along a
    // destination row; that is what lets the Stretch routines take a single line.
    const zel_int stepx = Fixed(k.Dux), stepy = Fixed(k.Dvx);
    for (auto _ : state) {
        for (int y = 0; y < kH; ++y) {
            zel_uint32* row = dest + size_t(y) * kW;
            const zel_int sx = Fixed(k.U0 + y * k.Duy) + half;
            const zel_int sy = Fixed(k.V0 + y * k.Dvy) + half;
            // The integer part of sy selects the source row. The LinTrans kinds ignore this
            // pointer and work out their rows from src, sy and pitch.
            const zel_uint32* line = src + size_t(sy >> 16) * k.SrcW;
            switch (r.Kind) {
            case tKind::StretchNearest:
                reinterpret_cast<tStretchNearest>(routine)(row, kW, line, sx, stepx);
                break;
            case tKind::StretchBilinear:
                // The second line is the row below, which the steps in Cases keep inside the
                // image. The weight is the top eight bits of the fraction: at x3 and y = 1, v is
                // 359 / 1080, sy is 21785, and (21785 >> 8) & 0xFF is 85, about a third of 256.
                reinterpret_cast<tStretchBilinear>(routine)(row, kW, line, line + k.SrcW,
                                                            (sy >> 8) & 0xFF, sx, stepx);
                break;
            case tKind::LinTransNearest:
            case tKind::LinTransBilinear:
                if (r.Opacity)
                    reinterpret_cast<tLinTransOpa>(routine)(row, kW, src, sx, sy, stepx, stepy,
                                                            pitch, kOpacity);
                else
                    reinterpret_cast<tLinTrans>(routine)(row, kW, src, sx, sy, stepx, stepy, pitch);
                break;
            }
        }
        // Makes the compiler treat the written pixels as read, so the drawing cannot be dropped as
        // having no effect.
        benchmark::ClobberMemory();
    }
    Rate(state, size_t(kW) * kH);
}

// Gives pixman the same source size, destination and sampling coefficients as RunRows, so the two
// rates describe the same picture.
void RunPixmanRows(benchmark::State& state, const tGeoRoutine& r, const tCase& k)
{
    tImage& image = Image(k.SrcW, k.SrcH);
    // Copies use the plain words, so both sides move the same bits; blends use the premultiplied
    // form.
    pixman_image_t* src =
            Bits(k.SrcW, k.SrcH, r.Premultiplied ? image.Premultiplied.data() : image.Plain.data());
    pixman_image_t* dest = Bits(kW, kH, Dest().data());
    PixmanTransformed(state, r.Op, src, dest, kW, kH, {k.U0, k.Dux, k.Duy, k.V0, k.Dvx, k.Dvy},
                      Bilinear(r.Kind), r.Opacity ? kOpacity : 0);
    // Drops only pixman's image objects. The pixels stay owned by Image() and Dest() and are used
    // again by later runs.
    pixman_image_unref(src);
    pixman_image_unref(dest);
}

// A Stretch routine cannot leave its source row, so it is left out of the rotated case.
// Registration and printing both ask this function, which keeps the table's rows in step with the
// benchmarks that exist.
bool Applies(const tGeoRoutine& r, const tCase& k)
{
    return k.Scale || r.Kind == tKind::LinTransNearest || r.Kind == tKind::LinTransBilinear;
}

// ---- Resampler ---------------------------------------------------------------

class tFrame : public iMOXScanLines
{
public:
    // A view over pixels owned elsewhere: rows run top-down without gaps, and the buffer must
    // outlive the object.
    tFrame(int width, int height, zel_uint32* pixels) : W(width), H(height), P(pixels) {}
    zel_int GetWidth() const override { return W; }
    zel_int GetHeight() const override { return H; }
    const void* GetScanLine(zel_int row) const override { return P + size_t(row) * W; }
    void* GetScanLineForWrite(zel_int row) override { return P + size_t(row) * W; }
    // In bytes, and it has to agree with the row addresses above, which count W four-byte pixels
    // per row.
    zel_int GetPitch() const override { return W * 4; }

private:
    int W, H;
    zel_uint32* P;
};

struct tResize
{
    const char* Name;
    int SrcW, SrcH, DstW, DstH;
};

// Three limits hold for entries here. No destination may exceed kW x kH, the size of ResizeDest().
// Both axes must scale by the same factor, since RunPixmanResample judges reduction by the width
// alone. The array must stay static because registered benchmarks refer to its elements.
const tResize kResizes[] = {
        {"720to1080", 1280, 720, 1920, 1080},
        {"1080to720", 1920, 1080, 1280, 720},
        {"quarter", 1920, 1080, 480, 270},
};

// Sized for the largest resize; smaller outputs use the front of the buffer with their own width
// as row spacing.
std::vector<zel_uint32>& ResizeDest()
{
    static std::vector<zel_uint32> dest(size_t(kW) * kH);
    return dest;
}

// The inner loop is passed in, so the same resampler code around it can be timed with each
// version. Whatever MOXResampleImageWith prepares per call is part of the measured time.
void RunResample(benchmark::State& state, const tResize& z, zel_int filter, tMOXResampleLines lines)
{
    tImage& image = Image(z.SrcW, z.SrcH);
    tFrame src(z.SrcW, z.SrcH, image.Plain.data());
    tFrame dest(z.DstW, z.DstH, ResizeDest().data());
    for (auto _ : state) {
        MOXResampleImageWith(dest, {0, 0, z.DstW, z.DstH}, src, {0, 0, z.SrcW, z.SrcH}, filter,
                             lines);
        benchmark::ClobberMemory();
    }
    Rate(state, size_t(z.DstW) * z.DstH);
}

// The resampler's own filter (tent of support 1, quadratic of support 1.5)
// at x; under reduction (scale below 1) widened by 1 / scale.
double OurWeight(zel_int filter, double x, double scale)
{
    // Under reduction the distance is shrunk instead of the filter being stretched: at scale 0.25
    // a source pixel 2 away counts as 0.5 away.
    const double a = std::fabs(scale < 1 ? x * scale : x);
    if (filter == 1) return a < 1 ? 1 - a : 0;
    // The two pieces of the quadratic meet at 0.5, where both give 0.5: 0.75 - 0.25 here and 0.5 *
    // 1 * 1 below.
    if (a < 0.5) return 0.75 - a * a;
    return a < 1.5 ? 0.5 * (a - 1.5) * (a - 1.5) : 0;
}

// One direction of pixman's separable convolution with as many taps as the
// resampler's filter covers at this scale, at 16 phases, each phase's
// weights normalised to 1.
zel_int SameTaps(std::vector<pixman_fixed_t>& out, zel_int filter, double scale)
{
    // Support in source pixels. Reducing to a quarter (scale 0.25) gives 4 for the tent and 6 for
    // the quadratic, so 8 and 12 taps; enlarging leaves 2 and 3 taps.
    const double support = (filter == 1 ? 1.0 : 1.5) / (scale < 1 ? scale : 1);
    const zel_int taps = zel_int(std::ceil(2 * support));
    // Must stay 2 to the power of the phase bits that RunPixmanSameTaps writes into the
    // parameters: 4 bits, 16 phases.
    constexpr int kPhases = 16;
    for (int i = 0; i < kPhases; ++i) {
        // The middle of the phase's interval, so phase 0 stands for 0.03125 and not for 0.
        const double frac = (i + 0.5) / kPhases;
        // The first of the taps centred around frac, with pixel x centred at x + 0.5. For phase 0
        // and 2 taps this is ceil(0.03125 - 1 - 0.5) = -1; pixels -1 and 0 then lie 0.53125 and
        // 0.46875 away and get tent weights 0.46875 and 0.53125.
        const int x1 = int(std::ceil(frac - taps / 2.0 - 0.5));
        std::vector<double> w;
        double total = 0;
        for (int x = x1; x < x1 + taps; ++x) {
            w.push_back(OurWeight(filter, x + 0.5 - frac, scale));
            total += w.back();
        }
        pixman_fixed_t sum = 0;
        size_t largest = 0;
        for (size_t t = 0; t < w.size(); ++t) {
            out.push_back(pixman_fixed_t(std::floor(w[t] / total * 65536.0 + 0.5)));
            sum += out.back();
            if (w[t] > w[largest]) largest = t;
        }
        // Rounding each weight can leave the sum a little off 1.0. The difference goes to the
        // largest weight, where it matters least, so that every phase adds up to exactly
        // pixman_fixed_1 and flat areas keep their brightness. The index counts back from the end
        // because out also holds the earlier phases.
        out[out.size() - w.size() + largest] += pixman_fixed_1 - sum;
    }
    // The caller needs the tap count for the parameter header; out has grown by 16 times this
    // number.
    return taps;
}

// Pixman's separable convolution of the source scaled to the destination's
// size, its edges repeated; the filter's parameters come from the caller.
template <typename tMakeParams>
void RunPixmanConvolution(benchmark::State& state, const tResize& z, tMakeParams makeParams)
{
    tImage& image = Image(z.SrcW, z.SrcH);
    pixman_image_t* src = Bits(z.SrcW, z.SrcH, image.Plain.data());
    pixman_image_t* dest = Bits(z.DstW, z.DstH, ResizeDest().data());
    // Source over destination, because a pixman transform maps destination coordinates to source
    // coordinates: 720to1080 gives 0.667, not 1.5.
    const double sx = double(z.SrcW) / z.DstW, sy = double(z.SrcH) / z.DstH;
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(src, &t);
    // Without this, taps beyond the border would read transparent pixels and darken the edges.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    // Made once before the timed loop, so pixman's figures do not include computing the filter.
    const std::vector<pixman_fixed_t> params = makeParams(sx, sy);
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(),
                            int(params.size()));
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dest, 0, 0, 0, 0, 0, 0, z.DstW,
                                 z.DstH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dest);
    Rate(state, size_t(z.DstW) * z.DstH);
}

// With the resampler's own filter: the same number of taps each way, so the
// two do the same amount of filtering (pixman's cubic kernel is wider than the
// quadratic, and its reductions add a box).
void RunPixmanSameTaps(benchmark::State& state, const tResize& z, zel_int filter)
{
    RunPixmanConvolution(state, z, [filter](double sx, double sy) {
        std::vector<pixman_fixed_t> xs, ys;
        // SameTaps expects destination over source, the inverse of sx and sy: for a reduction to a
        // quarter sx is 4 and the scale is 0.25.
        const zel_int width = SameTaps(xs, filter, 1 / sx), height = SameTaps(ys, filter, 1 / sy);
        // The layout pixman expects: taps across, taps down, phase bits across and down, then all
        // horizontal weights and all vertical ones. For quarter with the linear filter that is 4 +
        // 16 * 8 + 16 * 8 = 260 values; the count must match the header.
        std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(width),
                                              pixman_int_to_fixed(height), pixman_int_to_fixed(4),
                                              pixman_int_to_fixed(4)};
        params.insert(params.end(), xs.begin(), xs.end());
        params.insert(params.end(), ys.begin(), ys.end());
        return params;
    });
}

// With pixman's own kernels: enlarging reconstructs with the kernel; reducing
// samples with it over boxes, as the usual callers set it up.
void RunPixmanResample(benchmark::State& state, const tResize& z, zel_int filter)
{
    RunPixmanConvolution(state, z, [filter](double sx, double sy) {
        const pixman_kernel_t kernel = filter == 1 ? PIXMAN_KERNEL_LINEAR : PIXMAN_KERNEL_CUBIC;
        // Swaps the roles of the kernels in the call below, whose kernel arguments are
        // reconstruction in x and y, then sampling in x and y. An impulse as the sampling kernel
        // means plain point sampling, which is enough when enlarging.
        const bool reduce = sx > 1;
        int n = 0;
        pixman_fixed_t* made = pixman_filter_create_separable_convolution(
                &n, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy),
                reduce ? PIXMAN_KERNEL_BOX : kernel, reduce ? PIXMAN_KERNEL_BOX : kernel,
                reduce ? kernel : PIXMAN_KERNEL_IMPULSE, reduce ? kernel : PIXMAN_KERNEL_IMPULSE, 4,
                4);
        // Pixman allocates the array and leaves it to the caller, so the values are copied into
        // the vector before the block is freed.
        std::vector<pixman_fixed_t> params(made, made + n);
        free(made);
        return params;
    });
}

// The versions of the resampler's inner loop this machine runs.
std::vector<std::pair<std::string, tMOXResampleLines>> ResampleForms(bool avx2)
{
    // The labels become part of the benchmark names, and MOXPrintGeometryTable looks for exactly
    // these three. The portable loop is always present; the others are added only when their
    // pointer is set.
    std::vector<std::pair<std::string, tMOXResampleLines>> forms = {
            {"portable", MOXResampleLines_portable}};
    const tMOXResampleVersions versions = MOXResampleProcessorVersions();
    if (versions.SSE2) forms.push_back({"sse2", versions.SSE2});
    if (versions.AVX2 && avx2) forms.push_back({"avx2", versions.AVX2});
    return forms;
}

// ---- Box blur -----------------------------------------------------------------

const int kRadii[] = {1, 4, 16, 64};

// Two sets for two counter widths, chosen by RunBlur. A Step takes the column sums, the row to
// add, the row to subtract and the width; an Avg takes the output, the running window, the column
// sums entering and leaving it, the area and the number of pixels.
struct tBlurRoutines
{
    void (*Step16)(zel_uint16*, const zel_uint32*, const zel_uint32*, zel_int);
    void (*Avg16)(zel_uint32*, zel_uint16*, const zel_uint16*, const zel_uint16*, zel_int, zel_int);
    void (*Step32)(zel_uint32*, const zel_uint32*, const zel_uint32*, zel_int);
    void (*Avg32)(zel_uint32*, zel_uint32*, const zel_uint32*, const zel_uint32*, zel_int, zel_int);
};

// The blur driver's inner part: the rows and columns whose area lies inside
// the frame (the driver computes the cut edges itself).
template <class tCounter, class tStep, class tAvg>
void BlurFrame(const zel_uint32* src, zel_uint32* dest, int r, tStep step, tAvg avg,
               std::vector<tCounter>& sums, const std::vector<zel_uint32>& zero)
{
    const int d = 2 * r + 1, n = d * d;
    // The sums are reused between iterations and still hold the bottom of the previous frame.
    std::fill(sums.begin(), sums.end(), 0);
    // Sums up the first d rows, which is the full height for the first output row. The row of
    // zeros stands in for the row to subtract, so the same routine serves for filling and for
    // sliding.
    for (int y = 0; y < d; ++y)
        step(sums.data(), src + size_t(y) * kW, zero.data(), kW);
    for (int y = r; y < kH - r; ++y) {
        // Moves the column sums down one row at the cost of one addition and one subtraction per
        // channel, whatever the radius. With r = 1, y = 2 adds row 3 and drops row 0, leaving rows
        // 1 to 3. The first output row is skipped, as the sums already fit it.
        if (y > r) step(sums.data(), src + size_t(y + r) * kW, src + size_t(y - r - 1) * kW, kW);
        // Starts as the sum of the first d columns, the area around column r, kept separately for
        // each of the four channels.
        tCounter window[4] = {0, 0, 0, 0};
        for (int x = 0; x < d; ++x)
            for (int c = 0; c < 4; ++c)
                window[c] = tCounter(window[c] + sums[size_t(x) * 4 + c]);
        // Output begins at column r. From there the window moves right by adding columns from d
        // onwards and dropping them from 0 onwards: with r = 1, column 3 enters as column 0
        // leaves.
        avg(dest + size_t(y) * kW + r, window, sums.data() + size_t(d) * 4, sums.data(), n,
            kW - 2 * r);
    }
}

void RunBlur(benchmark::State& state, const tBlurRoutines& b, int r)
{
    tImage& image = Image(kW, kH);
    zel_uint32* dest = Dest().data();
    std::vector<zel_uint32> zero(kW, 0);
    std::vector<zel_uint16> sums16(size_t(kW) * 4);
    std::vector<zel_uint32> sums32(size_t(kW) * 4);
    // A 16-bit counter holds an area sum only while the area times 255 stays within 65535. Radius
    // 4 gives 81 * 255 = 20655 and fits, while radius 16 has an area of 1089 and needs the 32-bit
    // routines. The largest narrow radius is 7, with area 225.
    const bool narrow = (2 * r + 1) * (2 * r + 1) < 256;
    for (auto _ : state) {
        if (narrow)
            BlurFrame(image.Plain.data(), dest, r, b.Step16, b.Avg16, sums16, zero);
        else
            BlurFrame(image.Plain.data(), dest, r, b.Step32, b.Avg32, sums32, zero);
        benchmark::ClobberMemory();
    }
    // Counts only the pixels written, 1792 x 952 at radius 64, although the column sums run over
    // full rows. The cost per pixel in the table is therefore per output pixel.
    Rate(state, size_t(kW - 2 * r) * (kH - 2 * r));
}

// The yardstick for the blur table: moving the same frame with no arithmetic.
void RunMemcpy(benchmark::State& state)
{
    tImage& image = Image(kW, kH);
    zel_uint32* dest = Dest().data();
    for (auto _ : state) {
        std::memcpy(dest, image.Plain.data(), size_t(kW) * kH * 4);
        benchmark::ClobberMemory();
    }
    Rate(state, size_t(kW) * kH);
}

// Falls back to the portable routine when the name has no entry. T is deduced from that routine,
// so it must have the same signature as the version stored under the name.
template <class T>
T VersionOr(const char* name, T portable, bool avx2)
{
    const tMOXPixelVersion* v = FindVersion(name);
    if (!v) return portable;
    return reinterpret_cast<T>(avx2 && v->RoutineAVX2 ? v->RoutineAVX2 : v->Routine);
}

// Indexed by the resampler's filter number, so entry 0 is only padding. Number 2 is labelled cubic
// after pixman's kernel, while the weights in OurWeight for that number are quadratic.
const char* const kFilterNames[] = {"", "linear", "cubic"};

// Rates are kept in pixels per second; the factor turns them into millions.
std::string Mpix(const std::map<std::string, double>& rates, const std::string& name)
{
    return Cell(rates, name, 1e-6, "%.1f");
}

} // namespace

// Names are built as geo/routine/form/case, and MOXPrintGeometryTable puts the same strings
// together to find the results. A change to a name here has to be made there too.
void MOXRegisterGeometryBenchmarks()
{
    const bool avx2 = MOXCPUHasAVX2();
    // Static because the benchmarks run after this function returns and hold references to the
    // elements; the vector must not be changed once they are registered.
    static const std::vector<tCase> cases = Cases();
    for (const tGeoRoutine& r : kGeoRoutines) {
        const tMOXPixelVersion* v = FindVersion(r.Version);
        for (const tCase& k : cases) {
            if (!Applies(r, k)) continue;
            const std::string tail = std::string("/") + k.Name;
            const std::string base = std::string("geo/") + r.Name + "/";
            struct tForm
            {
                const char* Label;
                tMOXAnyRoutine Routine;
            };
            std::vector<tForm> forms = {{"portable", r.Portable}};
            if (v) forms.push_back({"sse2", v->Routine});
            if (v && v->RoutineAVX2 && avx2) forms.push_back({"avx2", v->RoutineAVX2});
            for (const tForm& f : forms) {
                // Copied out because forms is gone by the time the benchmark runs; the lambda
                // takes this pointer by value, and r and k as references to static data.
                const tMOXAnyRoutine routine = f.Routine;
                benchmark::RegisterBenchmark((base + f.Label + tail).c_str(),
                                             [&r, routine, &k](benchmark::State& state) {
                                                 RunRows(state, r, routine, k);
                                             });
            }
            benchmark::RegisterBenchmark(
                    (base + "pixman" + tail).c_str(),
                    [&r, &k](benchmark::State& state) { RunPixmanRows(state, r, k); });
        }
    }
    // The same lifetime rule applies here: z refers to a static entry, while the filter number and
    // the loop version are captured by value.
    for (const tResize& z : kResizes) {
        for (zel_int filter : {1, 2}) {
            const std::string tail = std::string("/") + kFilterNames[filter] + "/" + z.Name;
            for (const auto& [label, lines] : ResampleForms(avx2))
                benchmark::RegisterBenchmark(("geo/MOXResampleImage/" + label + tail).c_str(),
                                             [&z, filter, lines](benchmark::State& state) {
                                                 RunResample(state, z, filter, lines);
                                             });
            benchmark::RegisterBenchmark(
                    ("geo/MOXResampleImage/pixman" + tail).c_str(),
                    [&z, filter](benchmark::State& state) { RunPixmanResample(state, z, filter); });
            benchmark::RegisterBenchmark(
                    ("geo/MOXResampleImage/pixman-taps" + tail).c_str(),
                    [&z, filter](benchmark::State& state) { RunPixmanSameTaps(state, z, filter); });
        }
    }
    const tBlurRoutines portable = {MOXAddSubVertSum16_portable, MOXDoBoxBlurAvg16_portable,
                                    MOXAddSubVertSum32_portable, MOXDoBoxBlurAvg32_portable};
    // False keeps to the baseline routine even where an AVX2 one exists, in keeping with the sse2
    // label these get below. A routine with no entry stays the portable one.
    const tBlurRoutines processor = {
            VersionOr("MOXAddSubVertSum16_mmx", portable.Step16, false),
            VersionOr("MOXDoBoxBlurAvg16_sse", portable.Avg16, false),
            VersionOr("MOXAddSubVertSum32_mmx", portable.Step32, false),
            VersionOr("MOXDoBoxBlurAvg32_mmx", portable.Avg32, false),
    };
    for (int r : kRadii) {
        const std::string tail = "/r" + std::to_string(r);
        benchmark::RegisterBenchmark(
                ("geo/boxblur/portable" + tail).c_str(),
                [portable, r](benchmark::State& state) { RunBlur(state, portable, r); });
        benchmark::RegisterBenchmark(
                ("geo/boxblur/sse2" + tail).c_str(),
                [processor, r](benchmark::State& state) { RunBlur(state, processor, r); });
    }
    benchmark::RegisterBenchmark("geo/memcpy/-/frame", RunMemcpy);
}

// The first map holds the ordinary run, the second the rates with pixman held to its portable
// paths. Portable routines are set against the second and the SSE2 and AVX2 ones against the
// first, so like is compared with like.
void MOXPrintGeometryTable(const std::map<std::string, double>& rates,
                           const std::map<std::string, double>& portablePixman)
{
    static const std::vector<tCase> cases = Cases();
    std::printf("\nStretched and affine rows, 1920x1080 destination, Mpix/s; ratios against "
                "pixman's transformed composite\n");
    std::printf("%-28s %-6s %8s %9s %6s %8s %8s %8s %7s %7s\n", "routine", "case", "portable",
                "pixman-C", "ratio", "sse2", "avx2", "pixman", "sse2/px", "avx2/px");
    for (const tGeoRoutine& r : kGeoRoutines) {
        for (const tCase& k : cases) {
            if (!Applies(r, k)) continue;
            const std::string base = std::string("geo/") + r.Name + "/",
                              tail = std::string("/") + k.Name;
            const std::string pixman = base + "pixman" + tail;
            std::printf("%-28s %-6s %8s %9s %6s %8s %8s %8s %7s %7s\n", r.Name, k.Name.c_str(),
                        Mpix(rates, base + "portable" + tail).c_str(),
                        Mpix(portablePixman, pixman).c_str(),
                        Ratio(rates, base + "portable" + tail, portablePixman, pixman).c_str(),
                        Mpix(rates, base + "sse2" + tail).c_str(),
                        Mpix(rates, base + "avx2" + tail).c_str(), Mpix(rates, pixman).c_str(),
                        Ratio(rates, base + "sse2" + tail, rates, pixman).c_str(),
                        Ratio(rates, base + "avx2" + tail, rates, pixman).c_str());
        }
    }

    std::printf("\nResampler, output Mpix/s, beside pixman's separable convolution with its "
                "own kernels (pixman) and with the resampler's filter, as many taps (taps); the "
                "portable loop against pixman's portable paths (px-C, tp-C)\n");
    std::printf("%-10s %-8s %8s %8s %8s %8s %8s %8s %8s %8s %7s %7s %8s %7s %7s\n", "size",
                "filter", "portable", "sse2", "avx2", "pixman", "taps", "px-C", "tp-C", "port/pxC",
                "sse2/px", "avx2/px", "port/tpC", "sse2/tp", "avx2/tp");
    for (const tResize& z : kResizes) {
        for (zel_int filter : {1, 2}) {
            const std::string tail = std::string("/") + kFilterNames[filter] + "/" + z.Name;
            const std::string base = "geo/MOXResampleImage/", pixman = base + "pixman" + tail;
            const std::string taps = base + "pixman-taps" + tail;
            std::printf("%-10s %-8s %8s %8s %8s %8s %8s %8s %8s %8s %7s %7s %8s %7s %7s\n", z.Name,
                        kFilterNames[filter], Mpix(rates, base + "portable" + tail).c_str(),
                        Mpix(rates, base + "sse2" + tail).c_str(),
                        Mpix(rates, base + "avx2" + tail).c_str(), Mpix(rates, pixman).c_str(),
                        Mpix(rates, taps).c_str(), Mpix(portablePixman, pixman).c_str(),
                        Mpix(portablePixman, taps).c_str(),
                        Ratio(rates, base + "portable" + tail, portablePixman, pixman).c_str(),
                        Ratio(rates, base + "sse2" + tail, rates, pixman).c_str(),
                        Ratio(rates, base + "avx2" + tail, rates, pixman).c_str(),
                        Ratio(rates, base + "portable" + tail, portablePixman, taps).c_str(),
                        Ratio(rates, base + "sse2" + tail, rates, taps).c_str(),
                        Ratio(rates, base + "avx2" + tail, rates, taps).c_str());
        }
    }

    std::printf("\nBox blur of a 1920x1080 frame, ns per pixel (memcpy of the frame: %s Mpix/s)\n",
                Mpix(rates, "geo/memcpy/-/frame").c_str());
    // Turns a rate into nanoseconds per pixel, for example 2e9 pixels per second into 0.5. A
    // benchmark that was filtered out or has no rate gives 0, which the code below treats as no
    // measurement.
    const auto ns = [&](const std::string& name) {
        const auto found = rates.find(name);
        return found == rates.end() || found->second == 0 ? 0.0 : 1e9 / found->second;
    };
    const double memcpyNs = ns("geo/memcpy/-/frame");
    std::printf("%-10s %-6s %8s %10s\n", "form", "radius", "ns/px", "x memcpy");
    for (const char* form : {"portable", "sse2"}) {
        // Zero means nothing measured yet, so the first valid value sets lo instead of being
        // compared with it.
        double lo = 0, hi = 0;
        for (int r : kRadii) {
            const double v = ns(std::string("geo/boxblur/") + form + "/r" + std::to_string(r));
            if (v > 0) {
                lo = lo == 0 ? v : std::min(lo, v);
                hi = std::max(hi, v);
            }
            std::printf("%-10s %-6d %8.2f %10.1f\n", form, r, v, memcpyNs > 0 ? v / memcpyNs : 0);
        }
        // The spread is the slowest radius against the fastest: 1.2 ns against 1.0 ns prints 20%.
        // A small figure shows that the cost hardly depends on the radius; with no measurements it
        // prints 0.
        std::printf("%-10s spread of the cost per pixel over the radii: %.0f%%\n", form,
                    lo > 0 ? (hi / lo - 1) * 100 : 0);
    }
}

} // namespace MOX
