// The alpha blends and fills beside pixman and memset; the coverage maps
// beside pixman's solid colour through an A8 mask, the blend modes beside its
// ADD and separable PDF operators, and the universal transition beside
// MOXConstAlphaBlend_SD over the same frame; a game frame of 8 sprite layers
// beside pixman compositing the same layers.
//
// The blends run over the same rows in three forms (portable, SSE2, AVX2)
// beside pixman's OVER on a8r8g8b8 (with a solid mask for the opacity forms;
// the premultiplied copy of the same source, so the alphas are the same).
// Row cases are rectangles of about 16,384 pixels (64 x 256, 640 x 26,
// 1920 x 8, 4096 x 4): our routines are called once a row, pixman once a
// rectangle, and both stay in the second-level cache; "frame" is 1920 x 1080
// and does not. Alphas are random, or sprite-like: runs of transparent and
// opaque pixels with two-pixel edges between them.
//
// After the run the program starts itself once more with
// PIXMAN_DISABLE="mmx sse2 ssse3", which leaves pixman its portable paths,
// measures pixman alone there, and prints one table of GPix/s and ratios:
// portable against portable pixman, SIMD against pixman's default paths.
// With --benchmark_repetitions=N the fastest of the N runs counts.
//
// The alpha rows and MOXAddBlend are also timed in paired turns with
// pixman (MOXRowsPaired), the game frame both layer by layer and in the
// composition's bands (their portable forms in the second run, beside
// pixman's portable paths), and the transition against
// MOXConstAlphaBlend_SD: their ratios hold still on a busy machine. So are the table modes (soft
// light, colour dodge, colour dodge (5), colour burn) beside MOXPsMulBlend,
// portable, SSE2 and AVX2.

#include "bench/MOXBitmapBench.h"
#include "bench/MOXGeometryBench.h"
#include "bench/MOXLayerBench.h"
#include "bench/MOXPixelBenchSupport.h"
#include "core/visual/LayerIntf.h"
#include "pixel/MOXAlphaBlend.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXChannelBlend.h"
#include "pixel/MOXColorMap.h"
#include "pixel/MOXFill.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPsBlend.h"
#include "pixel/MOXUnivTrans.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace MOX;
using namespace MOXBench;

// The image-decoding routines beside zlib, libpng and pixman
// (MOXDecodeBench.cpp).
void MOXRegisterDecodeBenchmarks();
void MOXPrintDecodeTable(const std::map<std::string, double>& rates,
                         const std::map<std::string, double>& portablePixman);
// The image readers through the loader beside libpng and libjpeg-turbo
// (MOXReaderBench.cpp).
void MOXRegisterReaderBenchmarks();
void MOXPrintReaderTable(const std::map<std::string, double>& rates);

namespace {

struct tShape
{
    const char* Name;
    int Width, Height;
};

const tShape kShapes[] = {
        {"64", 64, 256},   {"640", 640, 26},      {"1920", 1920, 8},
        {"4096", 4096, 4}, {"frame", 1920, 1080},
};

const char* const kAlphaKinds[] = {"random", "sprite"};

// A source in plain and in premultiplied alpha, and a destination.
struct tImages
{
    int Width = 0, Height = 0;
    std::vector<zel_uint32> Plain, Premultiplied, Dest;
};

tImages& Images(const tShape& shape, const std::string& alphas)
{
    static std::map<std::string, std::unique_ptr<tImages>> cache;
    std::unique_ptr<tImages>& images = cache[std::string(shape.Name) + "/" + alphas];
    if (images) return *images;
    images = std::make_unique<tImages>();
    tImages& m = *images;
    m.Width = shape.Width;
    m.Height = shape.Height;
    const size_t count = size_t(shape.Width) * shape.Height;
    std::mt19937 rng(12345);
    m.Plain.resize(count);
    m.Dest.resize(count);
    for (zel_uint32& p : m.Dest)
        p = rng() | 0xFF000000;
    if (alphas == "random") {
        for (zel_uint32& p : m.Plain)
            p = rng();
    } else {
        for (int y = 0; y < shape.Height; ++y) {
            zel_uint32* row = &m.Plain[size_t(y) * shape.Width];
            int x = 0;
            while (x < shape.Width) {
                const int gap = 8 + int(rng() % 112), body = 16 + int(rng() % 184);
                const zel_uint32 alphasOfRun[] = {85, 170};
                for (int i = 0; i < gap && x < shape.Width; ++i)
                    row[x++] = rng() & 0x00FFFFFF;
                for (zel_uint32 a : alphasOfRun)
                    if (x < shape.Width) row[x++] = (a << 24) | (rng() & 0x00FFFFFF);
                for (int i = 0; i < body && x < shape.Width; ++i)
                    row[x++] = rng() | 0xFF000000;
                for (int k = 1; k >= 0; --k)
                    if (x < shape.Width) row[x++] = (alphasOfRun[k] << 24) | (rng() & 0x00FFFFFF);
            }
        }
    }
    m.Premultiplied.resize(count);
    for (size_t i = 0; i < count; ++i)
        m.Premultiplied[i] = Premultiply(m.Plain[i]);
    return m;
}

constexpr zel_int kOpacity = 160;

using tRow = void (*)(zel_uint32*, const zel_uint32*, zel_int);
using tRowOpa = void (*)(zel_uint32*, const zel_uint32*, zel_int, zel_int);

struct tRoutine
{
    const char* Name;
    const char* Version; // the processor version's row
    tRow Portable;
    tRowOpa PortableOpa;
    bool Premultiplied; // takes the premultiplied source
    bool Opacity;       // pixman gets a solid mask
};

const tRoutine kRoutines[] = {
        {"MOXAlphaBlend", "MOXAlphaBlend_mmx", MOXAlphaBlend_portable, nullptr, false, false},
        {"MOXAlphaBlend_HDA", "MOXAlphaBlend_HDA_mmx", MOXAlphaBlend_HDA_portable, nullptr, false,
         false},
        {"MOXAlphaBlend_o", "MOXAlphaBlend_o_mmx", nullptr, MOXAlphaBlend_o_portable, false, true},
        {"MOXAdditiveAlphaBlend", "MOXAdditiveAlphaBlend_mmx", MOXAdditiveAlphaBlend_portable,
         nullptr, true, false},
        {"MOXConstAlphaBlend", "MOXConstAlphaBlend_mmx", nullptr, MOXConstAlphaBlend_portable,
         false, true},
};

// One of our rows: the routine with or without the opacity argument.
struct tCall
{
    tRow Plain = nullptr;
    tRowOpa WithOpacity = nullptr;
    void operator()(zel_uint32* d, const zel_uint32* s, zel_int len) const
    {
        if (WithOpacity)
            WithOpacity(d, s, len, kOpacity);
        else
            Plain(d, s, len);
    }
};

void RunRows(benchmark::State& state, tCall call, const tShape& shape, const std::string& alphas,
             bool premultiplied)
{
    tImages& m = Images(shape, alphas);
    const zel_uint32* src = premultiplied ? m.Premultiplied.data() : m.Plain.data();
    for (auto _ : state) {
        for (int y = 0; y < m.Height; ++y) {
            const size_t at = size_t(y) * m.Width;
            call(m.Dest.data() + at, src + at, m.Width);
        }
        benchmark::ClobberMemory();
    }
    Rate(state, size_t(m.Width) * m.Height);
}

void RunPixman(benchmark::State& state, bool withMask, const tShape& shape,
               const std::string& alphas)
{
    tImages& m = Images(shape, alphas);
    pixman_image_t* src = Bits(m.Width, m.Height, m.Premultiplied.data());
    pixman_image_t* dest = Bits(m.Width, m.Height, m.Dest.data());
    const pixman_color_t opacity = {0, 0, 0, kOpacity * 257};
    pixman_image_t* mask = withMask ? pixman_image_create_solid_fill(&opacity) : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dest, 0, 0, 0, 0, 0, 0, m.Width,
                                 m.Height);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dest);
    Rate(state, size_t(m.Width) * m.Height);
}

// Fills: rows of the shapes, and 64 MB at once.
constexpr size_t kLargeFill = size_t(64) << 20;
using tFill = void (*)(zel_uint32*, zel_int, zel_uint32);

std::vector<zel_uint32>& FillBuffer()
{
    static std::vector<zel_uint32> buffer(kLargeFill / 4 + 16);
    return buffer;
}

// The fill buffer's first 64-byte aligned pixel: rows aligned as bitmaps
// have them.
zel_uint32* AlignedFillBase()
{
    zel_uint32* base = FillBuffer().data();
    while (reinterpret_cast<std::uintptr_t>(base) % 64)
        ++base;
    return base;
}

// One pass of a fill (memset without one) over height rows of width pixels.
void FillRows(tFill fill, zel_uint32* base, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        if (fill)
            fill(base + size_t(y) * width, width, 0x80402010);
        else
            std::memset(base + size_t(y) * width, 0x40, size_t(width) * 4);
    }
    benchmark::ClobberMemory();
}

void RunFill(benchmark::State& state, tFill fill, int width, int height)
{
    zel_uint32* base = AlignedFillBase();
    for (auto _ : state)
        FillRows(fill, base, width, height);
    Rate(state, size_t(width) * height);
}

// Defined with the game frame below.
double Median(std::vector<double> values);

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

// The fill against memset in paired turns on the same rows (the order
// alternating, each turn at least 2^21 pixels on the steady clock: a reading
// of the thread's processor time costs microseconds here, a good part of a
// short turn): the median of the pairs' rate ratios, by form and size.
std::map<std::string, double>& PairedFillRatios()
{
    static std::map<std::string, double> ratios;
    return ratios;
}

void RunFillPaired(benchmark::State& state, const std::string& key, tFill fill, int width,
                   int height)
{
    const size_t pixels = size_t(width) * height;
    const size_t passes = std::max<size_t>(1, (size_t(1) << 21) / pixels);
    const auto turn = [&](tFill f) {
        for (size_t n = 0; n < passes; ++n)
            FillRows(f, AlignedFillBase(), width, height);
    };
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        const double t0 = SteadySeconds();
        turn(oursFirst ? fill : nullptr);
        const double t1 = SteadySeconds();
        turn(oursFirst ? nullptr : fill);
        const double t2 = SteadySeconds();
        const double ours = oursFirst ? t1 - t0 : t2 - t1, theirs = oursFirst ? t2 - t1 : t1 - t0;
        if (ours > 0 && theirs > 0) ratios.push_back(theirs / ours);
        oursFirst = !oursFirst;
    }
    const double median = Median(ratios);
    PairedFillRatios()[key] = median;
    state.counters["ratio"] = median;
    Rate(state, pixels * passes * 2);
}

void RegisterAll()
{
    const bool avx2 = MOXCPUHasAVX2();
    for (const tRoutine& r : kRoutines) {
        const tMOXPixelVersion* version = FindVersion(r.Version);
        struct tForm
        {
            const char* Label;
            tMOXAnyRoutine Routine;
        };
        std::vector<tForm> forms;
        forms.push_back({"portable", r.Portable ? reinterpret_cast<tMOXAnyRoutine>(r.Portable)
                                                : reinterpret_cast<tMOXAnyRoutine>(r.PortableOpa)});
        if (version) forms.push_back({"sse2", version->Routine});
        if (version && version->RoutineAVX2 && avx2)
            forms.push_back({"avx2", version->RoutineAVX2});
        for (const char* alphas : kAlphaKinds) {
            for (const tShape& shape : kShapes) {
                const std::string suffix = std::string("/") + alphas + "/" + shape.Name;
                for (const tForm& form : forms) {
                    tCall call;
                    if (r.Opacity)
                        call.WithOpacity = reinterpret_cast<tRowOpa>(form.Routine);
                    else
                        call.Plain = reinterpret_cast<tRow>(form.Routine);
                    benchmark::RegisterBenchmark(
                            (std::string(r.Name) + "/" + form.Label + suffix).c_str(),
                            [call, shape, alphas, &r](benchmark::State& state) {
                                RunRows(state, call, shape, alphas, r.Premultiplied);
                            });
                }
                benchmark::RegisterBenchmark((std::string(r.Name) + "/pixman" + suffix).c_str(),
                                             [shape, alphas, &r](benchmark::State& state) {
                                                 RunPixman(state, r.Opacity, shape, alphas);
                                             });
            }
        }
    }

    struct tFillForm
    {
        std::string Name;
        tFill Fill;
    };
    std::vector<tFillForm> fills = {{"MOXFillARGB/portable", MOXFillARGB_portable}};
    for (const char* name : {"MOXFillARGB_mmx", "MOXFillARGB_sse", "MOXFillARGB_NC_sse"}) {
        const tMOXPixelVersion* v = FindVersion(name);
        if (!v) continue;
        const std::string slot = std::strstr(name, "_NC") ? "MOXFillARGB_NC" : "MOXFillARGB";
        const std::string isa = std::strstr(name, "_mmx") ? "sse2" : "sse";
        fills.push_back({slot + "/" + isa, reinterpret_cast<tFill>(v->Routine)});
        // The MMX and SSE versions share their AVX2 code: one row of it.
        const bool listed = std::any_of(fills.begin(), fills.end(), [&](const tFillForm& f) {
            return f.Name == slot + "/avx2";
        });
        if (v->RoutineAVX2 && avx2 && !listed)
            fills.push_back({slot + "/avx2", reinterpret_cast<tFill>(v->RoutineAVX2)});
    }
    fills.push_back({"memset/-", nullptr});
    for (const tFillForm& f : fills) {
        const tFill fill = f.Fill;
        for (const tShape& shape : kShapes) {
            const tShape s = shape;
            benchmark::RegisterBenchmark((f.Name + "/-/" + s.Name).c_str(),
                                         [fill, s](benchmark::State& state) {
                                             RunFill(state, fill, s.Width, s.Height);
                                         });
        }
        benchmark::RegisterBenchmark((f.Name + "/-/64MB").c_str(), [fill](benchmark::State& state) {
            RunFill(state, fill, int(kLargeFill / 4), 1);
        });
    }
    for (const tFillForm& f : fills) {
        if (!f.Fill || f.Name.rfind("MOXFillARGB/", 0) != 0) continue;
        const std::string form = f.Name.substr(std::strlen("MOXFillARGB/"));
        std::vector<tShape> shapes(std::begin(kShapes), std::end(kShapes));
        shapes.push_back({"64MB", int(kLargeFill / 4), 1});
        for (const tShape& s : shapes) {
            const std::string key = form + "/" + s.Name;
            const tFill fill = f.Fill;
            benchmark::RegisterBenchmark(("MOXFillARGB/" + form + "/paired/" + s.Name).c_str(),
                                         [key, fill, s](benchmark::State& state) {
                                             RunFillPaired(state, key, fill, s.Width, s.Height);
                                         })
                    ->Iterations(s.Width * s.Height > (1 << 22) ? 15 : 60);
        }
    }
}

using MOXBench::tCollector;

// A filter that chooses exactly the named cases.
std::string ExactFilter(const std::vector<std::string>& names)
{
    std::string filter = "^(";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) filter += '|';
        for (const char c : names[i]) {
            if (std::strchr(".[]()*+?{}|^$\\", c)) filter += '\\';
            filter += c;
        }
    }
    return filter + ")$";
}

// Defined with the game frame below.
std::map<std::string, std::vector<double>>& PairedRatios();
std::vector<std::string>& SecondRunCases();

// pixman's rates with its portable paths only, from a second run of this
// program over the pixman cases the first run chose; the paired turns timed
// there join the first run's.
std::map<std::string, double> PortablePixmanRates(int argc, char** argv,
                                                  const std::vector<std::string>& names)
{
    std::map<std::string, double> rates;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return rates;
    self[n] = 0;
    std::string command = "PIXMAN_DISABLE='mmx sse2 ssse3' MOX_BENCH_PIXMAN_CHILD=1 '";
    command += self;
    command += "' '--benchmark_filter=" + ExactFilter(names) + "'";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0 ||
            std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0)
            command += std::string(" '") + argv[i] + "'";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return rates;
    // pixman announces what it leaves out on the same stream.
    char line[512], name[256];
    double rate;
    while (std::fgets(line, sizeof line, child))
        if (std::sscanf(line, "rate %255s %lf", name, &rate) == 2)
            rates[name] = rate;
        else if (std::sscanf(line, "paired %255s %lf", name, &rate) == 2)
            PairedRatios()[name].push_back(rate);
    pclose(child);
    return rates;
}

void PrintTable(const std::map<std::string, double>& rates,
                const std::map<std::string, double>& portablePixman)
{
    std::printf("\nGPix/s; ratios against pixman (portable: PIXMAN_DISABLE=\"mmx sse2 ssse3\")\n");
    std::printf("%-22s %-6s %-6s %8s %9s %6s %8s %8s %8s %7s %7s\n", "routine", "alphas", "size",
                "portable", "pixman-C", "ratio", "sse2", "avx2", "pixman", "sse2/px", "avx2/px");
    for (const tRoutine& r : kRoutines) {
        for (const char* alphas : kAlphaKinds) {
            for (const tShape& shape : kShapes) {
                const std::string base = std::string(r.Name) + "/";
                const std::string suffix = std::string("/") + alphas + "/" + shape.Name;
                const std::string pixman = base + "pixman" + suffix;
                std::printf(
                        "%-22s %-6s %-6s %8s %9s %6s %8s %8s %8s %7s %7s\n", r.Name, alphas,
                        shape.Name, Cell(rates, base + "portable" + suffix).c_str(),
                        Cell(portablePixman, pixman).c_str(),
                        Ratio(rates, base + "portable" + suffix, portablePixman, pixman).c_str(),
                        Cell(rates, base + "sse2" + suffix).c_str(),
                        Cell(rates, base + "avx2" + suffix).c_str(), Cell(rates, pixman).c_str(),
                        Ratio(rates, base + "sse2" + suffix, rates, pixman).c_str(),
                        Ratio(rates, base + "avx2" + suffix, rates, pixman).c_str());
            }
        }
    }
    std::printf("\n%-16s %-6s %8s %8s %8s %8s %8s %9s %9s\n", "fill", "size", "portable", "sse",
                "sse2", "avx2", "memset", "best/mem", "NC/memset");
    for (const char* size : {"64", "640", "1920", "4096", "frame", "64MB"}) {
        const std::string tail = std::string("/-/") + size;
        const std::string memset = "memset/-" + tail;
        double best = 0;
        for (const char* form : {"portable", "sse", "sse2", "avx2"}) {
            const auto found = rates.find(std::string("MOXFillARGB/") + form + tail);
            if (found != rates.end() && found->second > best) best = found->second;
        }
        const std::map<std::string, double> bestRate = {{"best", best}};
        std::printf("%-16s %-6s %8s %8s %8s %8s %8s %9s %9s\n", "MOXFillARGB", size,
                    Cell(rates, "MOXFillARGB/portable" + tail).c_str(),
                    Cell(rates, "MOXFillARGB/sse" + tail).c_str(),
                    Cell(rates, "MOXFillARGB/sse2" + tail).c_str(),
                    Cell(rates, "MOXFillARGB/avx2" + tail).c_str(), Cell(rates, memset).c_str(),
                    Ratio(bestRate, "best", rates, memset).c_str(),
                    Ratio(rates, "MOXFillARGB_NC/sse" + tail, rates, memset).c_str());
    }
    std::printf("%-16s %-6s %8s %8s %8s %8s   (paired turns, median of ours / memset)\n", "",
                "size", "portable", "sse", "sse2", "avx2");
    for (const char* size : {"64", "640", "1920", "4096", "frame", "64MB"}) {
        const auto paired = [size](const char* form) {
            const auto found = PairedFillRatios().find(std::string(form) + "/" + size);
            if (found == PairedFillRatios().end()) return std::string("-");
            char text[32];
            std::snprintf(text, sizeof text, "%.2fx", found->second);
            return std::string(text);
        };
        std::printf("%-16s %-6s %8s %8s %8s %8s\n", "paired", size, paired("portable").c_str(),
                    paired("sse").c_str(), paired("sse2").c_str(), paired("avx2").c_str());
    }
}

// ---- Coverage maps, transitions and blend modes ----------------------------
//
// Coverage maps beside pixman's over_n_8_8888 (a solid colour through an A8
// mask of the same coverage, scaled to 0-255 for the 65-level maps): rows of
// text, runs of empty and full coverage with anti-aliased edges. The blend
// modes beside pixman's ADD and PDF separable operators on the same rows (the
// premultiplied source for pixman). The universal transition over a frame
// beside MOXConstAlphaBlend_SD on the same rows; its ratio is of times.

struct tCoverage
{
    std::vector<zel_uint8> Full, Levels65; // 0-255, 0-64
};

tCoverage& Coverage(const tShape& shape)
{
    static std::map<std::string, std::unique_ptr<tCoverage>> cache;
    std::unique_ptr<tCoverage>& coverage = cache[shape.Name];
    if (coverage) return *coverage;
    coverage = std::make_unique<tCoverage>();
    const size_t count = size_t(shape.Width) * shape.Height;
    std::mt19937 rng(777);
    coverage->Full.resize(count);
    for (size_t i = 0; i < count;) {
        const int gap = 2 + int(rng() % 10), stroke = 1 + int(rng() % 4);
        for (int k = 0; k < gap && i < count; ++k)
            coverage->Full[i++] = 0;
        if (i < count) coverage->Full[i++] = zel_uint8(rng());
        for (int k = 0; k < stroke && i < count; ++k)
            coverage->Full[i++] = 255;
        if (i < count) coverage->Full[i++] = zel_uint8(rng());
    }
    coverage->Levels65.resize(count);
    for (size_t i = 0; i < count; ++i)
        coverage->Levels65[i] = zel_uint8((coverage->Full[i] * 64 + 127) / 255);
    // pixman reads the 65-level maps' coverage scaled to 0-255, which is
    // what Full holds.
    return *coverage;
}

constexpr zel_uint32 kTextColor = 0xFF4080C0;

// The maps' destination: a layer of random colours and alphas, apart from
// the alpha rows' (which leave their own alphas behind). Each run works on a
// fresh copy, so no case sees what another left.
// The layer of random alphas, or (opaque) the same colours with alpha 255:
// text on an opaque layer.
const std::vector<zel_uint32>& MapLayer(const tShape& shape, bool opaque = false)
{
    static std::map<std::string, std::vector<zel_uint32>> cache;
    std::vector<zel_uint32>& dest = cache[std::string(shape.Name) + (opaque ? "/opaque" : "")];
    if (dest.empty()) {
        std::mt19937 rng(31337);
        dest.resize(size_t(shape.Width) * shape.Height);
        for (zel_uint32& p : dest)
            p = rng() | (opaque ? 0xFF000000 : 0);
    }
    return dest;
}

std::vector<zel_uint32> MapDest(const tShape& shape, bool opaque = false)
{
    return MapLayer(shape, opaque);
}

// The layer as it was made, into the buffer a case draws on (which pixman's
// image may hold).
void CopyMapLayer(std::vector<zel_uint32>& dest, const tShape& shape, bool opaque = false)
{
    const std::vector<zel_uint32>& layer = MapLayer(shape, opaque);
    std::copy(layer.begin(), layer.end(), dest.begin());
}

using tMap = void (*)(zel_uint32*, const zel_uint8*, zel_int, zel_uint32);

struct tMapRoutine
{
    const char* Name;
    const char* Version;
    tMap Portable;
    bool Levels65;
};

const tMapRoutine kMapRoutines[] = {
        {"MOXApplyColorMap65", "MOXApplyColorMap65_mmx", MOXApplyColorMap65_portable, true},
        {"MOXApplyColorMap65_d", "MOXApplyColorMap65_d_mmx", MOXApplyColorMap65_d_portable, true},
        {"MOXApplyColorMap65_a", "MOXApplyColorMap65_a_mmx", MOXApplyColorMap65_a_portable, true},
        {"MOXApplyColorMap", nullptr, MOXApplyColorMap_portable, false},
};

// Every turn draws on the layer as it was made: the maps raise the alphas
// they cover, and a layer drawn on again and again turns opaque under the
// text, so without the copy a case would measure fewer partial alphas the
// more turns it ran. The copy is not timed.
void RestoreMapDest(benchmark::State& state, std::vector<zel_uint32>& dest, const tShape& shape)
{
    state.PauseTiming();
    CopyMapLayer(dest, shape);
    state.ResumeTiming();
}

void MapRows(tMap map, zel_uint32* dest, const zel_uint8* cov, const tShape& shape)
{
    for (int y = 0; y < shape.Height; ++y) {
        const size_t at = size_t(y) * shape.Width;
        map(dest + at, cov + at, shape.Width, kTextColor);
    }
    benchmark::ClobberMemory();
}

void RunMap(benchmark::State& state, tMap map, const tShape& shape, bool levels65)
{
    std::vector<zel_uint32> dest = MapDest(shape);
    const tCoverage& c = Coverage(shape);
    const zel_uint8* cov = levels65 ? c.Levels65.data() : c.Full.data();
    for (auto _ : state) {
        RestoreMapDest(state, dest, shape);
        MapRows(map, dest.data(), cov, shape);
    }
    Rate(state, size_t(shape.Width) * shape.Height);
}

// pixman's solid colour through the A8 mask onto the layer.
struct tPixmanMap
{
    std::vector<zel_uint32> Dest;
    pixman_image_t *Src, *Mask, *Image;

    explicit tPixmanMap(const tShape& shape, bool opaque = false) : Dest(MapDest(shape, opaque))
    {
        tCoverage& c = Coverage(shape);
        const pixman_color_t color = {0xC0 * 257, 0x80 * 257, 0x40 * 257, 0xFFFF};
        Src = pixman_image_create_solid_fill(&color);
        Mask = pixman_image_create_bits(PIXMAN_a8, shape.Width, shape.Height,
                                        reinterpret_cast<uint32_t*>(c.Full.data()), shape.Width);
        Image = Bits(shape.Width, shape.Height, Dest.data());
    }
    ~tPixmanMap()
    {
        pixman_image_unref(Src);
        pixman_image_unref(Mask);
        pixman_image_unref(Image);
    }
    void Draw(const tShape& shape)
    {
        pixman_image_composite32(PIXMAN_OP_OVER, Src, Mask, Image, 0, 0, 0, 0, 0, 0, shape.Width,
                                 shape.Height);
        benchmark::ClobberMemory();
    }
};

void RunPixmanMap(benchmark::State& state, const tShape& shape)
{
    tPixmanMap pixman(shape);
    for (auto _ : state) {
        RestoreMapDest(state, pixman.Dest, shape);
        pixman.Draw(shape);
    }
    Rate(state, size_t(shape.Width) * shape.Height);
}

// A blend mode of ours and the pixman operator of the same name.
struct tModeRoutine
{
    const char* Name;
    const char* Version;
    tRow Portable;
    pixman_op_t Op;
};

const tModeRoutine kModeRoutines[] = {
        {"MOXAddBlend", "MOXAddBlend_mmx", MOXAddBlend_portable, PIXMAN_OP_ADD},
        {"MOXMulBlend", "MOXMulBlend_mmx", MOXMulBlend_portable, PIXMAN_OP_MULTIPLY},
        {"MOXScreenBlend", "MOXScreenBlend_mmx", MOXScreenBlend_portable, PIXMAN_OP_SCREEN},
        {"MOXDarkenBlend", "MOXDarkenBlend_mmx", MOXDarkenBlend_portable, PIXMAN_OP_DARKEN},
        {"MOXLightenBlend", "MOXLightenBlend_mmx", MOXLightenBlend_portable, PIXMAN_OP_LIGHTEN},
        {"MOXColorDodgeBlend", nullptr, MOXColorDodgeBlend_portable, PIXMAN_OP_COLOR_DODGE},
        {"MOXPsMulBlend", "MOXPsMulBlend_mmx", MOXPsMulBlend_portable, PIXMAN_OP_MULTIPLY},
        {"MOXPsScreenBlend", "MOXPsScreenBlend_mmx", MOXPsScreenBlend_portable, PIXMAN_OP_SCREEN},
        {"MOXPsOverlayBlend", "MOXPsOverlayBlend_mmx", MOXPsOverlayBlend_portable,
         PIXMAN_OP_OVERLAY},
        {"MOXPsDarkenBlend", "MOXPsDarkenBlend_mmx", MOXPsDarkenBlend_portable, PIXMAN_OP_DARKEN},
        {"MOXPsLightenBlend", "MOXPsLightenBlend_mmx", MOXPsLightenBlend_portable,
         PIXMAN_OP_LIGHTEN},
        {"MOXPsColorDodgeBlend", "MOXPsColorDodgeBlend_mmx", MOXPsColorDodgeBlend_portable,
         PIXMAN_OP_COLOR_DODGE},
        {"MOXPsColorDodge5Blend", "MOXPsColorDodge5Blend_mmx", MOXPsColorDodge5Blend_portable,
         PIXMAN_OP_COLOR_DODGE},
        {"MOXPsColorBurnBlend", "MOXPsColorBurnBlend_mmx", MOXPsColorBurnBlend_portable,
         PIXMAN_OP_COLOR_BURN},
        {"MOXPsHardLightBlend", "MOXPsHardLightBlend_mmx", MOXPsHardLightBlend_portable,
         PIXMAN_OP_HARD_LIGHT},
        {"MOXPsSoftLightBlend", "MOXPsSoftLightBlend_mmx", MOXPsSoftLightBlend_portable,
         PIXMAN_OP_SOFT_LIGHT},
        {"MOXPsDiffBlend", "MOXPsDiffBlend_mmx", MOXPsDiffBlend_portable, PIXMAN_OP_DIFFERENCE},
        {"MOXPsExclusionBlend", "MOXPsExclusionBlend_mmx", MOXPsExclusionBlend_portable,
         PIXMAN_OP_EXCLUSION},
};

void RunPixmanOp(benchmark::State& state, pixman_op_t op, const tShape& shape)
{
    tImages& m = Images(shape, "random");
    pixman_image_t* src = Bits(m.Width, m.Height, m.Premultiplied.data());
    pixman_image_t* dest = Bits(m.Width, m.Height, m.Dest.data());
    for (auto _ : state) {
        pixman_image_composite32(op, src, nullptr, dest, 0, 0, 0, 0, 0, 0, m.Width, m.Height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dest);
    Rate(state, size_t(m.Width) * m.Height);
}

// The transition's rows: two sources, a smooth rule image and a weight table
// for the phase 128 and the vague 64, both layouts.
struct tTransition
{
    std::vector<zel_uint32> Src1, Src2, Dest;
    std::vector<zel_uint8> Rule;
    zel_uint32 Table[256], TableMMX[256];
};

constexpr zel_int kPhase = 128, kVague = 64;
const tShape kFrame = {"frame", 1920, 1080};

tTransition& Transition()
{
    static std::unique_ptr<tTransition> t;
    if (t) return *t;
    t = std::make_unique<tTransition>();
    const size_t count = size_t(kFrame.Width) * kFrame.Height;
    std::mt19937 rng(99);
    t->Src1.resize(count);
    t->Src2.resize(count);
    t->Dest.resize(count);
    t->Rule.resize(count);
    for (size_t i = 0; i < count; ++i) {
        t->Src1[i] = rng();
        t->Src2[i] = rng();
        const size_t x = i % kFrame.Width, y = i / kFrame.Width;
        t->Rule[i] = zel_uint8((x + y) * 255 / (kFrame.Width + kFrame.Height));
    }
    MOXInitUnivTransBlendTable_portable(t->Table, kPhase, kVague);
    if (const tMOXPixelVersion* v = FindVersion("MOXInitUnivTransBlendTable_mmx"))
        reinterpret_cast<void (*)(zel_uint32*, zel_int, zel_int)>(v->Routine)(t->TableMMX, kPhase,
                                                                              kVague);
    return *t;
}

using tTrans = void (*)(zel_uint32*, const zel_uint32*, const zel_uint32*, const zel_uint8*,
                        const zel_uint32*, zel_int);
using tTransSwitch = void (*)(zel_uint32*, const zel_uint32*, const zel_uint32*, const zel_uint8*,
                              const zel_uint32*, zel_int, zel_int, zel_int);
using tSD = void (*)(zel_uint32*, const zel_uint32*, const zel_uint32*, zel_int, zel_int);

// One pass of a routine over the frame's rows. kind: 0 the transition, 1 its
// switch form, 2 the two-source blend.
void TransitionFrame(int kind, tMOXAnyRoutine routine, const zel_uint32* table)
{
    tTransition& t = Transition();
    for (int y = 0; y < kFrame.Height; ++y) {
        const size_t at = size_t(y) * kFrame.Width;
        zel_uint32* d = t.Dest.data() + at;
        const zel_uint32 *a = t.Src1.data() + at, *b = t.Src2.data() + at;
        const zel_uint8* r = t.Rule.data() + at;
        if (kind == 0)
            reinterpret_cast<tTrans>(routine)(d, a, b, r, table, kFrame.Width);
        else if (kind == 1)
            reinterpret_cast<tTransSwitch>(routine)(d, a, b, r, table, kFrame.Width, kPhase,
                                                    kPhase - kVague);
        else
            reinterpret_cast<tSD>(routine)(d, a, b, kFrame.Width, 100);
    }
    benchmark::ClobberMemory();
}

void RunTransition(benchmark::State& state, int kind, tMOXAnyRoutine routine, bool mmxTable)
{
    tTransition& t = Transition();
    const zel_uint32* table = mmxTable ? t.TableMMX : t.Table;
    for (auto _ : state)
        TransitionFrame(kind, routine, table);
    Rate(state, size_t(kFrame.Width) * kFrame.Height);
}

// Our forms of a routine: portable, and the processor version's SSE2 and
// AVX2 code where there are.
std::vector<std::pair<std::string, tMOXAnyRoutine>> Forms(tMOXAnyRoutine portable,
                                                          const char* version)
{
    std::vector<std::pair<std::string, tMOXAnyRoutine>> forms = {{"portable", portable}};
    const tMOXPixelVersion* v = version ? FindVersion(version) : nullptr;
    if (v) forms.push_back({"sse2", v->Routine});
    if (v && v->RoutineAVX2 && MOXCPUHasAVX2()) forms.push_back({"avx2", v->RoutineAVX2});
    return forms;
}

const char* const kModeShapes[] = {"640", "1920", "frame"};

void RegisterBlendModes()
{
    for (const tMapRoutine& r : kMapRoutines) {
        for (const tShape& shape : kShapes) {
            const std::string suffix = std::string("/text/") + shape.Name;
            for (const auto& [label, routine] :
                 Forms(reinterpret_cast<tMOXAnyRoutine>(r.Portable), r.Version)) {
                const tMap map = reinterpret_cast<tMap>(routine);
                const bool levels65 = r.Levels65;
                benchmark::RegisterBenchmark((std::string(r.Name) + "/" + label + suffix).c_str(),
                                             [map, shape, levels65](benchmark::State& state) {
                                                 RunMap(state, map, shape, levels65);
                                             });
            }
            benchmark::RegisterBenchmark(
                    (std::string(r.Name) + "/pixman" + suffix).c_str(),
                    [shape](benchmark::State& state) { RunPixmanMap(state, shape); });
        }
    }
    for (const tModeRoutine& r : kModeRoutines) {
        for (const tShape& shape : kShapes) {
            bool wanted = false;
            for (const char* name : kModeShapes)
                wanted = wanted || std::strcmp(name, shape.Name) == 0;
            if (!wanted) continue;
            const std::string suffix = std::string("/random/") + shape.Name;
            for (const auto& [label, routine] :
                 Forms(reinterpret_cast<tMOXAnyRoutine>(r.Portable), r.Version)) {
                tCall call;
                call.Plain = reinterpret_cast<tRow>(routine);
                benchmark::RegisterBenchmark((std::string(r.Name) + "/" + label + suffix).c_str(),
                                             [call, shape](benchmark::State& state) {
                                                 RunRows(state, call, shape, "random", false);
                                             });
            }
            const pixman_op_t op = r.Op;
            benchmark::RegisterBenchmark(
                    (std::string(r.Name) + "/pixman" + suffix).c_str(),
                    [op, shape](benchmark::State& state) { RunPixmanOp(state, op, shape); });
        }
    }
    const struct
    {
        const char* Name;
        int Kind;
        tMOXAnyRoutine Portable;
        const char* Version;
    } transitions[] = {
            {"MOXUnivTransBlend", 0, reinterpret_cast<tMOXAnyRoutine>(MOXUnivTransBlend_portable),
             "MOXUnivTransBlend_mmx"},
            {"MOXUnivTransBlend_switch", 1,
             reinterpret_cast<tMOXAnyRoutine>(MOXUnivTransBlend_switch_portable),
             "MOXUnivTransBlend_switch_mmx"},
            {"MOXConstAlphaBlend_SD", 2,
             reinterpret_cast<tMOXAnyRoutine>(MOXConstAlphaBlend_SD_portable),
             "MOXConstAlphaBlend_SD_mmx"},
    };
    for (const auto& t : transitions) {
        for (const auto& [label, routine] : Forms(t.Portable, t.Version)) {
            const int kind = t.Kind;
            const bool mmxTable = label != "portable";
            const tMOXAnyRoutine r = routine;
            benchmark::RegisterBenchmark(
                    (std::string(t.Name) + "/" + label + "/random/frame").c_str(),
                    [kind, r, mmxTable](benchmark::State& state) {
                        RunTransition(state, kind, r, mmxTable);
                    });
        }
    }
}

void PrintBlendModeRow(const std::map<std::string, double>& rates,
                       const std::map<std::string, double>& portablePixman, const char* name,
                       const char* data, const char* size)
{
    const std::string base = std::string(name) + "/";
    const std::string suffix = std::string("/") + data + "/" + size;
    const std::string pixman = base + "pixman" + suffix;
    std::printf("%-26s %-6s %-6s %8s %9s %6s %8s %8s %8s %7s %7s\n", name, data, size,
                Cell(rates, base + "portable" + suffix).c_str(),
                Cell(portablePixman, pixman).c_str(),
                Ratio(rates, base + "portable" + suffix, portablePixman, pixman).c_str(),
                Cell(rates, base + "sse2" + suffix).c_str(),
                Cell(rates, base + "avx2" + suffix).c_str(), Cell(rates, pixman).c_str(),
                Ratio(rates, base + "sse2" + suffix, rates, pixman).c_str(),
                Ratio(rates, base + "avx2" + suffix, rates, pixman).c_str());
}

void PrintBlendModeTable(const std::map<std::string, double>& rates,
                         const std::map<std::string, double>& portablePixman)
{
    std::printf("\nCoverage maps (pixman over_n_8_8888) and blend modes (pixman ADD and PDF "
                "operators), GPix/s\n");
    std::printf("%-26s %-6s %-6s %8s %9s %6s %8s %8s %8s %7s %7s\n", "routine", "data", "size",
                "portable", "pixman-C", "ratio", "sse2", "avx2", "pixman", "sse2/px", "avx2/px");
    for (const tMapRoutine& r : kMapRoutines)
        for (const tShape& shape : kShapes)
            PrintBlendModeRow(rates, portablePixman, r.Name, "text", shape.Name);
    for (const tModeRoutine& r : kModeRoutines)
        for (const char* size : kModeShapes)
            PrintBlendModeRow(rates, portablePixman, r.Name, "random", size);

    // Times over a 1920 x 1080 frame against the two-source blend's.
    std::printf("\n%-26s %10s %10s %10s %9s %9s %9s\n", "transition (frame)", "portable", "sse2",
                "avx2", "port/SD", "sse2/SD", "avx2/SD");
    for (const char* name : {"MOXUnivTransBlend", "MOXUnivTransBlend_switch"}) {
        const auto ms = [&](const std::string& key) -> std::string {
            const auto found = rates.find(key);
            if (found == rates.end()) return "-";
            char text[32];
            std::snprintf(text, sizeof text, "%.2f ms",
                          1e3 * double(kFrame.Width) * kFrame.Height / found->second);
            return text;
        };
        const auto timeRatio = [&](const char* form) -> std::string {
            // Rates are pixels a second: the time ratio is SD's rate over ours.
            return Ratio(rates, std::string("MOXConstAlphaBlend_SD/") + form + "/random/frame",
                         rates, std::string(name) + "/" + form + "/random/frame");
        };
        std::printf("%-26s %10s %10s %10s %9s %9s %9s\n", name,
                    ms(std::string(name) + "/portable/random/frame").c_str(),
                    ms(std::string(name) + "/sse2/random/frame").c_str(),
                    ms(std::string(name) + "/avx2/random/frame").c_str(),
                    timeRatio("portable").c_str(), timeRatio("sse2").c_str(),
                    timeRatio("avx2").c_str());
    }
}

// ---- The game frame ---------------------------------------------------------
//
// A 1280 x 720 screen with 8 sprite layers over it, each a whole-screen alpha
// image of about 60 % transparent, 30 % opaque and 10 % edge pixels in runs:
// MOXAlphaBlend once a row for every layer, as a composition calls it,
// beside pixman's OVER of the same 8 layers (premultiplied) on the screen.

constexpr int kGameWidth = 1280, kGameHeight = 720, kGameLayers = 8;

struct tGameFrame
{
    std::vector<zel_uint32> Screen;
    std::vector<zel_uint32> Plain[kGameLayers], Premultiplied[kGameLayers];
};

tGameFrame& GameFrame()
{
    static std::unique_ptr<tGameFrame> frame;
    if (frame) return *frame;
    frame = std::make_unique<tGameFrame>();
    const size_t count = size_t(kGameWidth) * kGameHeight;
    std::mt19937 rng(4242);
    frame->Screen.resize(count);
    for (zel_uint32& p : frame->Screen)
        p = rng() | 0xFF000000;
    for (int layer = 0; layer < kGameLayers; ++layer) {
        std::vector<zel_uint32>& plain = frame->Plain[layer];
        plain.resize(count);
        size_t i = 0;
        // Runs of a mean 60 transparent, 5 edge, 30 opaque and 5 edge pixels.
        const auto run = [&](int length, int kind) {
            for (int k = 0; k < length && i < count; ++k) {
                const zel_uint32 rgb = rng() & 0x00FFFFFF;
                const zel_uint32 alpha = kind == 0 ? 0 : kind == 1 ? 255 : 1 + rng() % 254;
                plain[i++] = (alpha << 24) | rgb;
            }
        };
        while (i < count) {
            run(12 + int(rng() % 97), 0);
            run(1 + int(rng() % 9), 2);
            run(6 + int(rng() % 49), 1);
            run(1 + int(rng() % 9), 2);
        }
        frame->Premultiplied[layer].resize(count);
        for (size_t k = 0; k < count; ++k)
            frame->Premultiplied[layer][k] = Premultiply(plain[k]);
    }
    return *frame;
}

void RunGameFrame(benchmark::State& state, tRow blend)
{
    tGameFrame& f = GameFrame();
    for (auto _ : state) {
        for (int layer = 0; layer < kGameLayers; ++layer)
            for (int y = 0; y < kGameHeight; ++y) {
                const size_t at = size_t(y) * kGameWidth;
                blend(f.Screen.data() + at, f.Plain[layer].data() + at, kGameWidth);
            }
        benchmark::ClobberMemory();
    }
    Rate(state, size_t(kGameWidth) * kGameHeight);
}

void RunPixmanGameFrame(benchmark::State& state)
{
    tGameFrame& f = GameFrame();
    pixman_image_t* screen = Bits(kGameWidth, kGameHeight, f.Screen.data());
    pixman_image_t* layers[kGameLayers];
    for (int layer = 0; layer < kGameLayers; ++layer)
        layers[layer] = Bits(kGameWidth, kGameHeight, f.Premultiplied[layer].data());
    for (auto _ : state) {
        for (pixman_image_t* layer : layers)
            pixman_image_composite32(PIXMAN_OP_OVER, layer, nullptr, screen, 0, 0, 0, 0, 0, 0,
                                     kGameWidth, kGameHeight);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* layer : layers)
        pixman_image_unref(layer);
    pixman_image_unref(screen);
    Rate(state, size_t(kGameWidth) * kGameHeight);
}

// Paired turns: one turn of ours and one of the anchor's (which goes first
// alternates), each timed in the thread's processor time on rows of its
// own; the ratio is the median of the pairs' ratios (the anchor's time over
// ours). A busy machine slows the two turns of a pair alike, so the median
// holds still where the rates of separate runs wander.
double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::map<std::string, std::vector<double>>& PairedRatios()
{
    static std::map<std::string, std::vector<double>> ratios;
    return ratios;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <class tOurs, class tTheirs>
void RunPairedTurns(benchmark::State& state, const std::string& key, tOurs ours, tTheirs theirs)
{
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        oursFirst ? ours() : theirs();
        const double t1 = ThreadSeconds();
        oursFirst ? theirs() : ours();
        const double t2 = ThreadSeconds();
        const double first = t1 - t0, second = t2 - t1;
        if (first > 0 && second > 0) ratios.push_back(oursFirst ? second / first : first / second);
        oursFirst = !oursFirst;
    }
    const double median = Median(ratios);
    PairedRatios()[key].push_back(median);
    state.counters["ratio"] = median;
}

std::string PairedCell(const std::string& key)
{
    const auto found = PairedRatios().find(key);
    if (found == PairedRatios().end()) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", Median(found->second));
    return text;
}

// The frame in the composition's order: the screen in bands of the height
// the composition splits a piece of this width into, every layer's rows of
// a band before the next band (the band stays in the cache while the
// layers pass over it); pixman composites the same bands.
const int kGameBand = MOXGetCompositionBandHeight(kGameWidth);
constexpr int kGamePairedTurns = 150;

// Cases the first run leaves to the second, where pixman has its portable
// paths only.
std::vector<std::string>& SecondRunCases()
{
    static std::vector<std::string> cases;
    return cases;
}

bool InSecondRun()
{
    return std::getenv("MOX_BENCH_PIXMAN_CHILD") != nullptr;
}

// A portable form's paired turns (run: the case's name as the run has it)
// are left to the second run.
bool LeftToSecondRun(benchmark::State& state, const std::string& form, const std::string& run)
{
    if (form != "portable" || InSecondRun()) return false;
    SecondRunCases().push_back(run);
    state.SkipWithError("timed in the second run, beside pixman's portable paths");
    return true;
}

void RunGameFramePaired(benchmark::State& state, const std::string& name, const std::string& form,
                        tRow blend, bool bands)
{
    if (LeftToSecondRun(state, form, name)) return;
    tGameFrame& f = GameFrame();
    std::vector<zel_uint32> ours = f.Screen, theirs = f.Screen;
    pixman_image_t* screen = Bits(kGameWidth, kGameHeight, theirs.data());
    pixman_image_t* layers[kGameLayers];
    for (int layer = 0; layer < kGameLayers; ++layer)
        layers[layer] = Bits(kGameWidth, kGameHeight, f.Premultiplied[layer].data());
    const int band = bands ? kGameBand : kGameHeight;
    const auto ourFrame = [&] {
        for (int top = 0; top < kGameHeight; top += band)
            for (int layer = 0; layer < kGameLayers; ++layer)
                for (int y = top; y < std::min(top + band, kGameHeight); ++y) {
                    const size_t at = size_t(y) * kGameWidth;
                    blend(ours.data() + at, f.Plain[layer].data() + at, kGameWidth);
                }
        benchmark::ClobberMemory();
    };
    const auto pixmanFrame = [&] {
        for (int top = 0; top < kGameHeight; top += band)
            for (pixman_image_t* layer : layers)
                pixman_image_composite32(PIXMAN_OP_OVER, layer, nullptr, screen, 0, top, 0, 0, 0,
                                         top, kGameWidth, std::min(band, kGameHeight - top));
        benchmark::ClobberMemory();
    };
    RunPairedTurns(state, form + (bands ? "/bands" : "/layers"), ourFrame, pixmanFrame);
    for (pixman_image_t* layer : layers)
        pixman_image_unref(layer);
    pixman_image_unref(screen);
    Rate(state, size_t(kGameWidth) * kGameHeight * 2);
}

void RegisterGameFrame()
{
    for (const auto& [label, routine] :
         Forms(reinterpret_cast<tMOXAnyRoutine>(MOXAlphaBlend_portable), "MOXAlphaBlend_mmx")) {
        const tRow blend = reinterpret_cast<tRow>(routine);
        benchmark::RegisterBenchmark(
                ("MOXGameFrame/" + label + "/sprites/1280x720").c_str(),
                [blend](benchmark::State& state) { RunGameFrame(state, blend); });
    }
    benchmark::RegisterBenchmark("MOXGameFrame/pixman/sprites/1280x720", RunPixmanGameFrame);
    for (const auto& [label, routine] :
         Forms(reinterpret_cast<tMOXAnyRoutine>(MOXAlphaBlend_portable), "MOXAlphaBlend_mmx")) {
        const tRow blend = reinterpret_cast<tRow>(routine);
        const std::string form = label;
        for (const bool bands : {false, true}) {
            const std::string name =
                    "MOXGameFrame/" + label + (bands ? "/paired-bands" : "/paired") + "/1280x720";
            const std::string run = name + "/iterations:" + std::to_string(kGamePairedTurns);
            const auto turns = [run, blend, form, bands](benchmark::State& state) {
                RunGameFramePaired(state, run, form, blend, bands);
            };
            benchmark::RegisterBenchmark(name.c_str(), turns)->Iterations(kGamePairedTurns);
        }
    }
}

void PrintGameFrame(const std::map<std::string, double>& rates,
                    const std::map<std::string, double>& portablePixman)
{
    std::printf("\nGame frame: 8 sprite layers on 1280 x 720 (frames/s; ratios against pixman)\n");
    std::printf("%-26s %8s %9s %6s %8s %8s %8s %7s %7s\n", "case", "portable", "pixman-C", "ratio",
                "sse2", "avx2", "pixman", "sse2/px", "avx2/px");
    const std::string base = "MOXGameFrame/", suffix = "/sprites/1280x720";
    const std::string pixman = base + "pixman" + suffix;
    const auto frames = [](const std::map<std::string, double>& from, const std::string& key) {
        const auto found = from.find(key);
        if (found == from.end()) return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, "%.1f",
                      found->second / (double(kGameWidth) * kGameHeight));
        return std::string(text);
    };
    std::printf("%-26s %8s %9s %6s %8s %8s %8s %7s %7s\n", "MOXAlphaBlend x 8 layers",
                frames(rates, base + "portable" + suffix).c_str(),
                frames(portablePixman, pixman).c_str(),
                Ratio(rates, base + "portable" + suffix, portablePixman, pixman).c_str(),
                frames(rates, base + "sse2" + suffix).c_str(),
                frames(rates, base + "avx2" + suffix).c_str(), frames(rates, pixman).c_str(),
                Ratio(rates, base + "sse2" + suffix, rates, pixman).c_str(),
                Ratio(rates, base + "avx2" + suffix, rates, pixman).c_str());
    for (const char* order : {"layers", "bands"}) {
        const std::string label = std::string("paired turns, ") + order;
        std::printf("%-26s %8s %9s %6s %8s %8s %8s %7s %7s\n", label.c_str(), "", "",
                    PairedCell(std::string("portable/") + order).c_str(), "", "", "",
                    PairedCell(std::string("sse2/") + order).c_str(),
                    PairedCell(std::string("avx2/") + order).c_str());
    }
}

// ---- The rows in paired turns ---------------------------------------------
//
// MOXAlphaBlend, MOXAlphaBlend_HDA, MOXAlphaBlend_o, MOXAdditiveAlphaBlend
// and MOXAddBlend on the row cases of the tables above, a turn of ours (the
// row routine once a row) against a turn of the same pixman operator on the
// same rectangle as there, each on a destination of its own; a turn repeats
// the case up to about 256K pixels, so that the clock's own cost stays small
// beside it. The portable forms go beside pixman's portable paths, in the
// second run.

constexpr int kRowsPairedTurns = 100;

struct tPairedRow
{
    const char* Name;
    const char* Version;
    tMOXAnyRoutine Portable;
    bool Premultiplied; // ours takes the premultiplied source
    bool Opacity;       // ours takes kOpacity, pixman a solid mask
    pixman_op_t Op;
    bool ModeShapes; // random alphas on the blend modes' shapes only
};

tPairedRow Paired(const tRoutine& r)
{
    return {r.Name,
            r.Version,
            r.Portable ? reinterpret_cast<tMOXAnyRoutine>(r.Portable)
                       : reinterpret_cast<tMOXAnyRoutine>(r.PortableOpa),
            r.Premultiplied,
            r.Opacity,
            PIXMAN_OP_OVER,
            false};
}

tPairedRow Paired(const tModeRoutine& r)
{
    return {r.Name, r.Version, reinterpret_cast<tMOXAnyRoutine>(r.Portable), false, false,
            r.Op,   true};
}

const tPairedRow kPairedRows[] = {Paired(kRoutines[0]), Paired(kRoutines[1]), Paired(kRoutines[2]),
                                  Paired(kRoutines[3]), Paired(kModeRoutines[0])};

bool PairedCase(const tPairedRow& r, const char* alphas, const tShape& shape)
{
    if (!r.ModeShapes) return true;
    bool wanted = false;
    for (const char* name : kModeShapes)
        wanted = wanted || std::strcmp(name, shape.Name) == 0;
    return wanted && std::strcmp(alphas, "random") == 0;
}

void RunRowsPaired(benchmark::State& state, const std::string& key, const std::string& form,
                   tCall call, const tPairedRow& r, const tShape& shape, const std::string& alphas)
{
    const std::string run =
            "MOXRowsPaired/" + key + "/iterations:" + std::to_string(kRowsPairedTurns);
    if (LeftToSecondRun(state, form, run)) return;
    tImages& m = Images(shape, alphas);
    const zel_uint32* source = r.Premultiplied ? m.Premultiplied.data() : m.Plain.data();
    std::vector<zel_uint32> ours = m.Dest, theirs = m.Dest;
    const int repeats = std::max(1, (256 << 10) / (m.Width * m.Height));
    pixman_image_t* src = Bits(m.Width, m.Height, m.Premultiplied.data());
    pixman_image_t* dest = Bits(m.Width, m.Height, theirs.data());
    const pixman_color_t opacity = {0, 0, 0, kOpacity * 257};
    pixman_image_t* mask = r.Opacity ? pixman_image_create_solid_fill(&opacity) : nullptr;
    const auto ourTurn = [&] {
        for (int k = 0; k < repeats; ++k)
            for (int y = 0; y < m.Height; ++y) {
                const size_t at = size_t(y) * m.Width;
                call(ours.data() + at, source + at, m.Width);
            }
        benchmark::ClobberMemory();
    };
    const auto pixmanTurn = [&] {
        for (int k = 0; k < repeats; ++k)
            pixman_image_composite32(r.Op, src, mask, dest, 0, 0, 0, 0, 0, 0, m.Width, m.Height);
        benchmark::ClobberMemory();
    };
    RunPairedTurns(state, key, ourTurn, pixmanTurn);
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dest);
    Rate(state, size_t(m.Width) * m.Height * repeats * 2);
}

void RegisterRowsPaired()
{
    for (const tPairedRow& r : kPairedRows)
        for (const auto& [label, routine] : Forms(r.Portable, r.Version)) {
            tCall call;
            if (r.Opacity)
                call.WithOpacity = reinterpret_cast<tRowOpa>(routine);
            else
                call.Plain = reinterpret_cast<tRow>(routine);
            for (const char* alphas : kAlphaKinds)
                for (const tShape& shape : kShapes) {
                    if (!PairedCase(r, alphas, shape)) continue;
                    const std::string key =
                            std::string(r.Name) + "/" + label + "/" + alphas + "/" + shape.Name;
                    const std::string a = alphas, form = label;
                    benchmark::RegisterBenchmark(
                            ("MOXRowsPaired/" + key).c_str(),
                            [key, form, call, &r, shape, a](benchmark::State& state) {
                                RunRowsPaired(state, key, form, call, r, shape, a);
                            })
                            ->Iterations(kRowsPairedTurns);
                }
        }
}

void PrintRowsPaired()
{
    if (PairedRatios().empty()) return;
    std::printf("\nRows in paired turns against pixman (median of the pairs' ratios)\n");
    std::printf("%-22s %-6s %-6s %8s %7s %7s\n", "routine", "alphas", "size", "port/pxC", "sse2/px",
                "avx2/px");
    for (const tPairedRow& r : kPairedRows)
        for (const char* alphas : kAlphaKinds)
            for (const tShape& shape : kShapes) {
                const std::string tail = std::string("/") + alphas + "/" + shape.Name;
                const std::string portable = PairedCell(std::string(r.Name) + "/portable" + tail);
                const std::string sse2 = PairedCell(std::string(r.Name) + "/sse2" + tail);
                const std::string avx2 = PairedCell(std::string(r.Name) + "/avx2" + tail);
                if (portable == "-" && sse2 == "-" && avx2 == "-") continue;
                std::printf("%-22s %-6s %-6s %8s %7s %7s\n", r.Name, alphas, shape.Name,
                            portable.c_str(), sse2.c_str(), avx2.c_str());
            }
}

// ---- Table modes beside the multiplicative mode, in paired turns -----------
//
// Each turn blends the same random rows (a fresh copy of one destination for
// each routine, so neither sees what the other or an earlier case left) with
// MOXPsMulBlend and with a table mode, in the same form and version
// (portable, SSE2, AVX2), alternating which goes first; the ratio is the
// median of the turns' time ratios.

struct tTableMode
{
    const char* Name;
    tRow Portable[2]; // plain, _HDA
};

const tTableMode kTableModes[] = {
        {"MOXPsSoftLightBlend", {MOXPsSoftLightBlend_portable, MOXPsSoftLightBlend_HDA_portable}},
        {"MOXPsColorDodgeBlend",
         {MOXPsColorDodgeBlend_portable, MOXPsColorDodgeBlend_HDA_portable}},
        {"MOXPsColorDodge5Blend",
         {MOXPsColorDodge5Blend_portable, MOXPsColorDodge5Blend_HDA_portable}},
        {"MOXPsColorBurnBlend", {MOXPsColorBurnBlend_portable, MOXPsColorBurnBlend_HDA_portable}},
};
const tRow kMulPortable[2] = {MOXPsMulBlend_portable, MOXPsMulBlend_HDA_portable};
const char* const kTableModeForms[2] = {"", "_HDA"};

void RunTableModePaired(benchmark::State& state, const std::string& key, tRow mul, tRow mode,
                        const tShape& shape)
{
    const zel_uint32* src = Images(shape, "random").Plain.data();
    const size_t count = size_t(shape.Width) * shape.Height;
    // Each turn blends at least 65,536 pixels a routine (several copies of
    // the row cases, which stay in the second-level cache), timed on the
    // steady clock: reading the thread's processor time takes microseconds
    // here, as long as a short case's blend, and would draw the ratios
    // towards 1.
    const size_t copies = std::max<size_t>(1, (65536 + count - 1) / count);
    std::vector<zel_uint32> pristine(count), ours(count * copies), theirs(count * copies);
    std::mt19937 rng(31);
    for (zel_uint32& p : pristine)
        p = rng();
    // Each destination is copied just before its routine runs, so both find
    // the same part of it in the caches.
    const auto timed = [&](tRow blend, std::vector<zel_uint32>& dest) {
        for (size_t c = 0; c < copies; ++c)
            std::copy(pristine.begin(), pristine.end(), dest.begin() + c * count);
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t c = 0; c < copies; ++c)
            for (int y = 0; y < shape.Height; ++y) {
                const size_t at = size_t(y) * shape.Width;
                blend(dest.data() + c * count + at, src + at, shape.Width);
            }
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> ratios;
    bool modeFirst = true;
    for (auto _ : state) {
        double modeTime, mulTime;
        if (modeFirst) {
            modeTime = timed(mode, ours);
            mulTime = timed(mul, theirs);
        } else {
            mulTime = timed(mul, theirs);
            modeTime = timed(mode, ours);
        }
        if (modeTime > 0 && mulTime > 0) ratios.push_back(modeTime / mulTime);
        modeFirst = !modeFirst;
    }
    const double median = Median(ratios);
    PairedRatios()[key].push_back(median);
    state.counters["ratio"] = median;
    Rate(state, count * copies * 2);
}

void RegisterTableModesPaired()
{
    for (const tTableMode& mode : kTableModes) {
        for (int f = 0; f < 2; ++f) {
            const char* form = kTableModeForms[f];
            const std::string name = std::string(mode.Name) + form;
            std::vector<std::pair<std::string, std::pair<tRow, tRow>>> isas = {
                    {"portable", {kMulPortable[f], mode.Portable[f]}}};
            const tMOXPixelVersion* v = FindVersion((name + "_mmx").c_str());
            const tMOXPixelVersion* m =
                    FindVersion((std::string("MOXPsMulBlend") + form + "_mmx").c_str());
            if (v && m)
                isas.push_back(
                        {"sse2",
                         {reinterpret_cast<tRow>(m->Routine), reinterpret_cast<tRow>(v->Routine)}});
            if (v && m && v->RoutineAVX2 && m->RoutineAVX2 && MOXCPUHasAVX2())
                isas.push_back({"avx2",
                                {reinterpret_cast<tRow>(m->RoutineAVX2),
                                 reinterpret_cast<tRow>(v->RoutineAVX2)}});
            for (const auto& [isa, routines] : isas) {
                for (const tShape& shape : kShapes) {
                    const std::string key = name + "/" + isa + "/paired/" + shape.Name;
                    const tRow mul = routines.first, blend = routines.second;
                    const tShape s = shape;
                    benchmark::RegisterBenchmark(key.c_str(), [key, mul, blend,
                                                               s](benchmark::State& state) {
                        RunTableModePaired(state, key, mul, blend, s);
                    })->Iterations(s.Width * s.Height > 65536 ? 30 : 300);
                }
            }
        }
    }
}

void PrintTableModesPaired()
{
    std::printf("\nTable modes, time / MOXPsMulBlend's in paired turns (median)\n");
    std::printf("%-26s %-8s", "routine", "version");
    for (const tShape& shape : kShapes)
        std::printf(" %7s", shape.Name);
    std::printf("\n");
    for (const tTableMode& mode : kTableModes)
        for (const char* form : kTableModeForms)
            for (const char* isa : {"portable", "sse2", "avx2"}) {
                const std::string name = std::string(mode.Name) + form;
                std::string cells;
                bool any = false;
                for (const tShape& shape : kShapes) {
                    const auto found =
                            PairedRatios().find(name + "/" + isa + "/paired/" + shape.Name);
                    char text[32] = "      -";
                    if (found != PairedRatios().end()) {
                        std::snprintf(text, sizeof text, " %6.2fx", Median(found->second));
                        any = true;
                    }
                    cells += text;
                }
                if (any) std::printf("%-26s %-8s%s\n", name.c_str(), isa, cells.c_str());
            }
}

// ---- The transition in paired turns -----------------------------------------
//
// A turn of the transition over the frame against a turn of
// MOXConstAlphaBlend_SD over the same rows (the same sources and destination,
// which goes first alternating), both of one form; the ratio is the median
// of the pairs' time ratios, the transition's time over the blend's.

struct tTransitionPaired
{
    const char* Name;
    int Kind; // as RunTransition's
    tMOXAnyRoutine Portable;
    const char* Version;
};

const tTransitionPaired kTransitionsPaired[] = {
        {"MOXUnivTransBlend", 0, reinterpret_cast<tMOXAnyRoutine>(MOXUnivTransBlend_portable),
         "MOXUnivTransBlend_mmx"},
        {"MOXUnivTransBlend_switch", 1,
         reinterpret_cast<tMOXAnyRoutine>(MOXUnivTransBlend_switch_portable),
         "MOXUnivTransBlend_switch_mmx"},
        // Portable on every processor.
        {"MOXUnivTransBlend_d", 0, reinterpret_cast<tMOXAnyRoutine>(MOXUnivTransBlend_d_portable),
         nullptr},
        {"MOXUnivTransBlend_switch_d", 1,
         reinterpret_cast<tMOXAnyRoutine>(MOXUnivTransBlend_switch_d_portable), nullptr},
};

void RunTransitionPaired(benchmark::State& state, const std::string& key, int kind,
                         tMOXAnyRoutine routine, tMOXAnyRoutine sd, bool mmxTable)
{
    tTransition& t = Transition();
    const zel_uint32* table = mmxTable ? t.TableMMX : t.Table;
    const auto timed = [&](int k, tMOXAnyRoutine r) {
        const double t0 = ThreadSeconds();
        TransitionFrame(k, r, table);
        return ThreadSeconds() - t0;
    };
    std::vector<double> ratios, ourTimes, sdTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        double ours, theirs;
        if (oursFirst) {
            ours = timed(kind, routine);
            theirs = timed(2, sd);
        } else {
            theirs = timed(2, sd);
            ours = timed(kind, routine);
        }
        if (ours > 0 && theirs > 0) {
            ratios.push_back(ours / theirs);
            ourTimes.push_back(ours);
            sdTimes.push_back(theirs);
        }
        oursFirst = !oursFirst;
    }
    const double median = Median(ratios);
    PairedRatios()[key].push_back(median);
    // The rates of the median turns, beside the ratio.
    const double pixels = double(kFrame.Width) * kFrame.Height;
    PairedRatios()[key + "/ours"].push_back(pixels / Median(ourTimes) * 1e-9);
    PairedRatios()[key + "/sd"].push_back(pixels / Median(sdTimes) * 1e-9);
    state.counters["ratio"] = median;
    Rate(state, size_t(kFrame.Width) * kFrame.Height * 2);
}

void RegisterTransitionPaired()
{
    const auto sdForms = Forms(reinterpret_cast<tMOXAnyRoutine>(MOXConstAlphaBlend_SD_portable),
                               "MOXConstAlphaBlend_SD_mmx");
    for (const tTransitionPaired& t : kTransitionsPaired)
        for (const auto& [label, routine] : Forms(t.Portable, t.Version))
            for (const auto& [sdLabel, sd] : sdForms) {
                if (sdLabel != label) continue;
                const std::string key = std::string(t.Name) + "/" + label + "/paired/frame";
                const int kind = t.Kind;
                const bool mmxTable = label != "portable";
                const tMOXAnyRoutine r = routine, anchor = sd;
                benchmark::RegisterBenchmark(key.c_str(), [key, kind, r, anchor,
                                                           mmxTable](benchmark::State& state) {
                    RunTransitionPaired(state, key, kind, r, anchor, mmxTable);
                })->Iterations(60);
            }
}

void PrintTransitionPaired()
{
    bool any = false;
    for (const tTransitionPaired& t : kTransitionsPaired)
        for (const char* form : {"portable", "sse2", "avx2"})
            any = any || PairedCell(std::string(t.Name) + "/" + form + "/paired/frame") != "-";
    if (!any) return;
    std::printf("\nTransition over the frame, time / MOXConstAlphaBlend_SD's of the same form in "
                "paired turns (median of pairs)\n");
    std::printf("%-26s %9s %9s %9s\n", "routine", "portable", "sse2", "avx2");
    for (const tTransitionPaired& t : kTransitionsPaired) {
        const auto cell = [&](const char* form) {
            return PairedCell(std::string(t.Name) + "/" + form + "/paired/frame");
        };
        std::printf("%-26s %9s %9s %9s\n", t.Name, cell("portable").c_str(), cell("sse2").c_str(),
                    cell("avx2").c_str());
    }
    std::printf("%-26s %9s %9s %9s   (GPix/s of the median turns, ours and SD's)\n", "", "portable",
                "sse2", "avx2");
    for (const tTransitionPaired& t : kTransitionsPaired) {
        const auto rates = [&](const char* form) -> std::string {
            const std::string key = std::string(t.Name) + "/" + form + "/paired/frame";
            const auto ours = PairedRatios().find(key + "/ours");
            const auto sd = PairedRatios().find(key + "/sd");
            if (ours == PairedRatios().end() || sd == PairedRatios().end()) return "-";
            char text[32];
            std::snprintf(text, sizeof text, "%.2f/%.2f", Median(ours->second), Median(sd->second));
            return text;
        };
        std::printf("%-26s %9s %9s %9s\n", t.Name, rates("portable").c_str(), rates("sse2").c_str(),
                    rates("avx2").c_str());
    }
}

// ---- Coverage maps in paired turns ------------------------------------------
//
// As the game frame: one turn of ours and one of pixman's (which first
// alternates), each on a fresh copy of the layer and in the thread's
// processor time; the ratio is the median of the pairs' ratios.

void RunMapPaired(benchmark::State& state, const std::string& key, tMap map, const tShape& shape,
                  bool opaque)
{
    std::vector<zel_uint32> ours = MapDest(shape, opaque);
    tPixmanMap pixman(shape, opaque);
    const zel_uint8* cov = Coverage(shape).Levels65.data();
    const auto ourTurn = [&] {
        CopyMapLayer(ours, shape, opaque);
        const double t0 = ThreadSeconds();
        MapRows(map, ours.data(), cov, shape);
        return ThreadSeconds() - t0;
    };
    const auto pixmanTurn = [&] {
        CopyMapLayer(pixman.Dest, shape, opaque);
        const double t0 = ThreadSeconds();
        pixman.Draw(shape);
        return ThreadSeconds() - t0;
    };
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        double mine, theirs;
        if (oursFirst) {
            mine = ourTurn();
            theirs = pixmanTurn();
        } else {
            theirs = pixmanTurn();
            mine = ourTurn();
        }
        if (mine > 0 && theirs > 0) ratios.push_back(theirs / mine);
        oursFirst = !oursFirst;
    }
    const double median = Median(ratios);
    PairedRatios()[key].push_back(median);
    state.counters["ratio"] = median;
    Rate(state, size_t(shape.Width) * shape.Height * 2);
}

const char* const kMapLayers[] = {"mixed", "opaque"};

std::string MapPairedKey(const char* name, const char* form, const char* layer, const char* shape)
{
    return std::string(name) + "/" + form + "/" + layer + "/" + shape;
}

// Every 65-level map on the layer of mixed alphas; MOXApplyColorMap65_d,
// whose shortcuts depend on the destination's alphas, on an opaque one too.
bool MapLayerWanted(const char* name, const char* layer)
{
    return std::strcmp(layer, "mixed") == 0 || std::strcmp(name, "MOXApplyColorMap65_d") == 0;
}

void RegisterMapsPaired()
{
    for (const tMapRoutine& r : kMapRoutines) {
        if (!r.Version || !r.Levels65) continue;
        for (const auto& [label, routine] :
             Forms(reinterpret_cast<tMOXAnyRoutine>(r.Portable), r.Version)) {
            if (label == "portable") continue;
            for (const char* layer : kMapLayers) {
                if (!MapLayerWanted(r.Name, layer)) continue;
                for (const tShape& shape : kShapes) {
                    const std::string key = MapPairedKey(r.Name, label.c_str(), layer, shape.Name);
                    const tMap map = reinterpret_cast<tMap>(routine);
                    const bool opaque = std::strcmp(layer, "opaque") == 0;
                    benchmark::RegisterBenchmark(
                            (std::string(r.Name) + "/" + label + "/paired-" + layer + "/" +
                             shape.Name)
                                    .c_str(),
                            [key, map, shape, opaque](benchmark::State& state) {
                                RunMapPaired(state, key, map, shape, opaque);
                            })
                            ->Iterations(std::strcmp(shape.Name, "frame") == 0 ? 40 : 300);
                }
            }
        }
    }
}

void PrintMapsPaired()
{
    bool any = false;
    for (const auto& entry : PairedRatios())
        any = any || entry.first.rfind("MOXApplyColorMap", 0) == 0;
    if (!any) return;
    std::printf("\nCoverage maps in paired turns, ours / pixman over_n_8_8888 (median of pairs)\n");
    std::printf("%-22s %-5s %-6s", "routine", "form", "layer");
    for (const tShape& shape : kShapes)
        std::printf(" %7s", shape.Name);
    std::printf("\n");
    for (const tMapRoutine& r : kMapRoutines) {
        for (const char* layer : kMapLayers) {
            for (const char* form : {"sse2", "avx2"}) {
                bool found = false;
                std::string line;
                for (const tShape& shape : kShapes) {
                    const auto it =
                            PairedRatios().find(MapPairedKey(r.Name, form, layer, shape.Name));
                    char text[32] = "      -";
                    if (it != PairedRatios().end()) {
                        found = true;
                        std::snprintf(text, sizeof text, " %6.2fx", Median(it->second));
                    }
                    line += text;
                }
                if (found) std::printf("%-22s %-5s %-6s%s\n", r.Name, form, layer, line.c_str());
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool child = InSecondRun();
    MOXInitPixelRoutines();
    RegisterAll();
    MOXRegisterGeometryBenchmarks();
    RegisterBlendModes();
    RegisterGameFrame();
    RegisterTableModesPaired();
    RegisterRowsPaired();
    RegisterMapsPaired();
    RegisterTransitionPaired();
    MOXRegisterDecodeBenchmarks();
    MOXRegisterReaderBenchmarks();
    MOXRegisterBitmapBenchmarks();
    MOXRegisterBitmapGeometryBenchmarks();
    MOXRegisterLayerBenchmarks();
    benchmark::Initialize(&argc, argv);
    tCollector collector(child);
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (child) {
        for (const auto& [name, rate] : collector.Rates)
            std::printf("rate %s %.6g\n", name.c_str(), rate);
        for (const auto& [key, ratios] : PairedRatios())
            std::printf("paired %s %.6g\n", key.c_str(), Median(ratios));
        return 0;
    }
    // pixman's portable rates only serve the pixman rows the filter chose,
    // and the second run takes the cases left to it; it would otherwise time
    // every pixman row for nothing.
    std::vector<std::string> pixmanChosen;
    for (const auto& entry : collector.Rates)
        if (entry.first.find("/pixman/") != std::string::npos ||
            entry.first.find("/pixman-taps/") != std::string::npos)
            pixmanChosen.push_back(entry.first);
    pixmanChosen.insert(pixmanChosen.end(), SecondRunCases().begin(), SecondRunCases().end());
    const std::map<std::string, double> portablePixman =
            pixmanChosen.empty() ? std::map<std::string, double>{}
                                 : PortablePixmanRates(argc, argv, pixmanChosen);
    PrintTable(collector.Rates, portablePixman);
    MOXPrintGeometryTable(collector.Rates, portablePixman);
    PrintBlendModeTable(collector.Rates, portablePixman);
    PrintGameFrame(collector.Rates, portablePixman);
    PrintTableModesPaired();
    PrintRowsPaired();
    PrintMapsPaired();
    PrintTransitionPaired();
    MOXPrintDecodeTable(collector.Rates, portablePixman);
    MOXPrintReaderTable(collector.Rates);
    MOXPrintBitmapTable(collector.Rates);
    MOXPrintBitmapGeometryTable(collector.Rates);
    MOXPrintLayerTable(collector.Rates);
    benchmark::Shutdown();
    return 0;
}
