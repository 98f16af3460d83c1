// The alpha blends and fills beside pixman and memset.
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

#include "bench/MOXBenchTable.h"
#include "pixel/MOXAlphaBlend.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXFill.h"
#include "pixel/MOXPixelInstall.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace MOX;

// The image-decoding routines beside zlib, libpng and pixman
// (MOXDecodeBench.cpp).
void MOXRegisterDecodeBenchmarks();
void MOXPrintDecodeTable(const std::map<std::string, double>& rates,
                         const std::map<std::string, double>& portablePixman);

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

zel_uint32 Premultiply(zel_uint32 p)
{
    const zel_uint32 a = p >> 24;
    auto scale = [&](int shift) { return (((p >> shift) & 0xFF) * a / 255) << shift; };
    return (p & 0xFF000000) | scale(16) | scale(8) | scale(0);
}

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

const tMOXPixelVersion* FindVersion(const char* name)
{
    for (const tMOXPixelVersion& v : MOXPixelVersions())
        if (std::strcmp(v.Name, name) == 0) return &v;
    return nullptr;
}

void Rate(benchmark::State& state, size_t pixels)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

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

pixman_image_t* Bits(int width, int height, zel_uint32* pixels)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels, width * 4);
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

void RunFill(benchmark::State& state, tFill fill, int width, int height)
{
    // 64-byte aligned rows, as bitmaps have them.
    zel_uint32* base = FillBuffer().data();
    while (reinterpret_cast<std::uintptr_t>(base) % 64)
        ++base;
    for (auto _ : state) {
        for (int y = 0; y < height; ++y) {
            if (fill)
                fill(base + size_t(y) * width, width, 0x80402010);
            else
                std::memset(base + size_t(y) * width, 0x40, size_t(width) * 4);
        }
        benchmark::ClobberMemory();
    }
    Rate(state, size_t(width) * height);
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
        if (v->RoutineAVX2 && avx2)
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
}

// Collects every result's rate by name while the console shows the run.
class tCollector : public benchmark::ConsoleReporter
{
public:
    explicit tCollector(bool quiet) : Quiet(quiet) {}
    std::map<std::string, double> Rates;

    bool ReportContext(const Context& context) override
    {
        return Quiet ? true : ConsoleReporter::ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Of repeated runs the fastest counts: on a shared machine the
        // slower ones measure the neighbours.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) continue;
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) continue;
            double& best = Rates[run.benchmark_name()];
            if (rate->second.value > best) best = rate->second.value;
        }
        if (!Quiet) ConsoleReporter::ReportRuns(runs);
    }

private:
    bool Quiet;
};

// pixman's rates with its portable paths only, from a second run of this
// program.
std::map<std::string, double> PortablePixmanRates(int argc, char** argv)
{
    std::map<std::string, double> rates;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return rates;
    self[n] = 0;
    std::string command = "PIXMAN_DISABLE='mmx sse2 ssse3' MOX_BENCH_PIXMAN_CHILD=1 '";
    command += self;
    command += "' --benchmark_filter=/pixman/";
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
        if (std::sscanf(line, "rate %255s %lf", name, &rate) == 2) rates[name] = rate;
    pclose(child);
    return rates;
}

// GPix/s.
std::string Cell(const std::map<std::string, double>& rates, const std::string& name)
{
    return MOXBench::Rate(rates, name, 1e9, 2);
}

using MOXBench::Ratio;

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
}

} // namespace

int main(int argc, char** argv)
{
    const bool child = std::getenv("MOX_BENCH_PIXMAN_CHILD") != nullptr;
    MOXInitPixelRoutines();
    RegisterAll();
    MOXRegisterDecodeBenchmarks();
    benchmark::Initialize(&argc, argv);
    tCollector collector(child);
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (child) {
        for (const auto& [name, rate] : collector.Rates)
            std::printf("rate %s %.6g\n", name.c_str(), rate);
        return 0;
    }
    const std::map<std::string, double> portablePixman = PortablePixmanRates(argc, argv);
    PrintTable(collector.Rates, portablePixman);
    MOXPrintDecodeTable(collector.Rates, portablePixman);
    benchmark::Shutdown();
    return 0;
}
