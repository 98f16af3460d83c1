// The image readers through the loader beside the libraries' own loops, in
// bench_pixel. Every file is 1920 x 1080, made in memory from a photo-like
// image (gradients, soft discs, noise) and a flat one (a few colours in
// large areas with hard edges), and loaded from the tests' memory media
// into a bitmap, as a game loads it:
//
//   PNG   RGBA and RGB (and RGB interlaced) against libpng reading the same
//         file with the same transforms (blue-green-red order, a filler byte
//         for RGB) into one reused row buffer (the whole image when
//         interlaced).
//   JPEG  quality 90 in the three "-jpegdec" modes against libjpeg-turbo
//         reading the same file with the same settings into one reused row
//         of red-green-blue bytes.
//   QIM   QIM5 and QIM6 of the tests' encoders against the libpng loop over
//         the same image as an RGB PNG.
//
// The loads run with the processor versions of the pixel routines, as the
// program does. Rates in megapixels a second; the ratios are ours over the
// anchor's.
//
// On a machine shared with other work, rows timed one after the other meet
// different neighbours; the paired JPEG rows ("Reader/paired-…") take turns
// within each iteration, in rotating order: one load, one anchor decode, and
// libjpeg-turbo writing the same blue-green-red-alpha pixels as the reader
// into one image-sized buffer (the anchor's work plus the image's memory
// traffic), and give the ratios of the medians of their processor times.

#include "bench/MOXBenchTable.h"
#include "bench/MOXDecodeBench.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXStartup.h"
#include "core/visual/GraphicsLoaderIntf.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/visual/MOXJPEGBuilder.h"
#include "tests/core/visual/MOXPNGBuilder.h"
#include "tests/pixel/MOXQIMCoders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <time.h>

using namespace MOX;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const char* const kPrecisions[] = {"low", "normal", "high"};
constexpr double kPixels = double(kWidth) * kHeight;

// 0xAARRGGBB, top row first.
const std::vector<zel_uint32>& Picture(bool flat)
{
    static std::vector<zel_uint32> pictures[2];
    std::vector<zel_uint32>& p = pictures[flat];
    if (!p.empty()) return p;
    p.resize(size_t(kWidth) * kHeight);
    std::mt19937 rng(flat ? 7 : 2024);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int r, g, b, a;
            if (flat) {
                const int cell = (x / 240 + y / 180) % 4;
                const zel_uint32 colours[4] = {0xf4e3c1, 0x3a6ea5, 0xc0392b, 0xffffff};
                zel_uint32 c = colours[cell];
                if ((x - 960) * (x - 960) + (y - 540) * (y - 540) < 300 * 300) c = 0x202020;
                r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
                a = x < 200 ? 0 : 255;
            } else {
                const double dx = x - 700.0, dy = y - 500.0;
                const double disc = std::exp(-(dx * dx + dy * dy) / 90000.0);
                const int noise = int(rng() % 7) - 3;
                r = int(60 + 120 * disc + x / 24) + noise;
                g = int(90 + 80 * disc + y / 18) + noise;
                b = int(140 - 60 * disc + (x + y) / 60) + noise;
                a = 255 - (x + y) / 24;
            }
            auto clamp = [](int v) { return zel_uint32(v < 0 ? 0 : v > 255 ? 255 : v); };
            p[size_t(y) * kWidth + x] = clamp(a) << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
        }
    return p;
}

zel_uint32 Opaque(zel_uint32 p)
{
    return p | 0xff000000;
}

MOXTest::tMOXMemoryMedia& Media()
{
    return MOXTest::tMOXMemoryMedia::Registered(u"mem");
}

// The files by name, made on first use and put into the media.
std::map<std::string, std::string>& Files()
{
    static std::map<std::string, std::string> files;
    return files;
}

const std::string& File(const std::string& name)
{
    std::string& file = Files()[name];
    if (!file.empty()) return file;
    const bool flat = name.find("flat") != std::string::npos;
    const std::vector<zel_uint32>& picture = Picture(flat);
    const std::string kind = name.substr(0, name.find('-'));
    if (kind == "rgba" || kind == "rgb" || kind == "rgbi") {
        MOXTest::tPNGSpec spec;
        spec.Width = kWidth;
        spec.Height = kHeight;
        spec.ColorType = kind == "rgba" ? 6 : 2; // RGB with alpha, RGB
        spec.Interlaced = kind == "rgbi";
        spec.Sample = [&picture](int x, int y, int c) {
            const zel_uint32 p = picture[size_t(y) * kWidth + x];
            return uint16_t(c == 3 ? p >> 24 : p >> (16 - 8 * c) & 0xff);
        };
        file = MOXTest::MakePNG(spec);
    } else if (kind == "jpeg") {
        MOXTest::tJPEGSpec spec;
        spec.Width = kWidth;
        spec.Height = kHeight;
        spec.Quality = 90;
        spec.Sample = [&picture](int x, int y, int c) {
            return uint8_t(picture[size_t(y) * kWidth + x] >> (16 - 8 * c));
        };
        file = MOXTest::MakeJPEG(spec);
    } else {
        std::vector<zel_uint32> opaque(picture.size());
        for (size_t i = 0; i < opaque.size(); ++i)
            opaque[i] = Opaque(picture[i]);
        std::vector<zel_uint8> bytes;
        if (kind == "qim5")
            bytes = MOXTest::MOXWriteQIM5File(
                    MOXTest::MOXQIM5ChannelBytes(opaque, kWidth, kHeight, 3), kWidth, kHeight, 64);
        else
            bytes = MOXTest::MOXWriteQIM6File(MOXTest::MOXEncodeQIM6(opaque, kWidth, kHeight, 3,
                                                                     MOXTest::tFilterChoice::Best));
        file.assign(bytes.begin(), bytes.end());
    }
    const std::string extension = kind == "jpeg" ? ".jpg" : kind[0] == 'q' ? ".qim" : ".png";
    const std::string path = "./r/" + name + extension;
    Media().Put(std::u16string(path.begin(), path.end()), file);
    return file;
}

ZEL::tZELString Storage(const std::string& name)
{
    File(name);
    const std::string extension = name[0] == 'j' ? ".jpg" : name[0] == 'q' ? ".qim" : ".png";
    return ZEL::tZELString(("mem://./r/" + name + extension).c_str());
}

// The settings of a load: the precision, and the row conversions of this
// processor, as the program installs them.
void PrepareLoads(zel_int precision)
{
    MOXGetSubsystemSettings().JPEGPrecision = precision;
    MOXInstallPixelPlan(MOXPlanPixelInstallation(MOXCPUTypeInForce()), false);
}

void EndLoads()
{
    MOXGetSubsystemSettings().JPEGPrecision = 1;
    MOXInitPixelRoutines();
}

void Load(tMOXBaseBitmap& bitmap, const ZEL::tZELString& storage)
{
    MOXLoadImageFromStorage(&bitmap, storage, clNone, 0, 0, glmNormal, nullptr, nullptr);
    benchmark::DoNotOptimize(bitmap.GetScanLine(0));
}

// libjpeg-turbo alone with the reader's settings, one reused row of
// red-green-blue bytes.
void DecodeWithLibjpeg(const std::string& file, int precision, std::vector<uint8_t>& row)
{
    MOXTest::DecodeJPEGRows(
            file, precision, false, [](int, int, int) {}, [&](int) { return row.data(); });
    benchmark::DoNotOptimize(row.data());
}

// The engine's load of a file into a bitmap; the pixels checked once.
void RunLoad(benchmark::State& state, const std::string& name, zel_int precision)
{
    const ZEL::tZELString storage = Storage(name);
    PrepareLoads(precision);
    tMOXBaseBitmap bitmap(1, 1, 32);
    // One load before the timing, as the anchor's buffers are made before
    // its: the first load also reads the program's options for the
    // processor check and grows the heap to the image's size.
    Load(bitmap, storage);
    for (auto _ : state)
        Load(bitmap, storage);
    EndLoads();
    if (name[0] != 'j') {
        const std::vector<zel_uint32>& picture = Picture(name.find("flat") != std::string::npos);
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = static_cast<const zel_uint32*>(bitmap.GetScanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const zel_uint32 want = picture[size_t(y) * kWidth + x];
                if (row[x] != (name.rfind("rgba", 0) == 0 ? want : Opaque(want))) {
                    state.SkipWithError("the image loads to other pixels");
                    return;
                }
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// libpng alone: the same transforms as the reader, one reused row (the
// whole image for an interlaced file).
void RunLibpng(benchmark::State& state, const std::string& name)
{
    const std::string& file = File(name);
    const bool interlaced = name.rfind("rgbi", 0) == 0;
    std::vector<zel_uint32> rows(interlaced ? size_t(kWidth) * kHeight : kWidth);
    for (auto _ : state) {
        MOXBenchLibpngDecode(file, rows.data(), interlaced ? kWidth : 0);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void RunLibjpeg(benchmark::State& state, const std::string& name, int precision)
{
    const std::string& file = File(name);
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (auto _ : state)
        DecodeWithLibjpeg(file, precision, row);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// libjpeg-turbo alone with the reader's settings and output, rows into an
// image-sized buffer made beforehand.
void DecodeWholeWithLibjpeg(const std::string& file, int precision, std::vector<uint8_t>& image)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error); // the bench's own file: no error to catch
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()),
                 static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.dct_method = precision == 2 ? JDCT_FLOAT : JDCT_IFAST;
    info.do_fancy_upsampling = precision == 0 ? FALSE : TRUE;
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const size_t pitch = size_t(info.output_width) * 4;
    image.resize(pitch * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[2] = {image.data() + pitch * info.output_scanline,
                            image.data() + pitch * (info.output_scanline + 1)};
        jpeg_read_scanlines(&info, rows, info.output_scanline + 1 < info.output_height ? 2 : 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(image.data());
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The paired ratios by the reader's row name ("Reader/jpeg-high/jpeg-flat"):
// against the anchor, and against libjpeg-turbo writing a whole image.
struct tPaired
{
    double Anchor = 0;
    double Whole = 0;
};

std::map<std::string, tPaired>& PairedRatios()
{
    static std::map<std::string, tPaired> ratios;
    return ratios;
}

// One load, one anchor decode and one whole-image decode an iteration, the
// first of them rotating, each timed in this thread's processor time.
void RunPaired(benchmark::State& state, const std::string& name, int precision)
{
    const std::string& file = File(name);
    const ZEL::tZELString storage = Storage(name);
    std::vector<uint8_t> row(size_t(kWidth) * 3), image;
    PrepareLoads(precision);
    tMOXBaseBitmap bitmap(1, 1, 32);
    Load(bitmap, storage);
    DecodeWithLibjpeg(file, precision, row);
    DecodeWholeWithLibjpeg(file, precision, image);
    std::vector<double> times[3];
    int first = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 3; ++turn) {
            const int which = (first + turn) % 3;
            const double start = ThreadSeconds();
            if (which == 0)
                Load(bitmap, storage);
            else if (which == 1)
                DecodeWithLibjpeg(file, precision, row);
            else
                DecodeWholeWithLibjpeg(file, precision, image);
            times[which].push_back(ThreadSeconds() - start);
        }
        first = (first + 1) % 3;
    }
    EndLoads();
    const double ours = Median(times[0]), anchor = Median(times[1]), whole = Median(times[2]);
    if (ours <= 0) return;
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["anchor_ms"] = anchor * 1e3;
    state.counters["whole_ms"] = whole * 1e3;
    state.counters["ratio"] = anchor / ours;
    state.counters["ratio_whole"] = whole / ours;
    PairedRatios()["Reader/jpeg-" + std::string(kPrecisions[precision]) + "/" + name] = {
            anchor / ours, whole / ours};
}

} // namespace

void MOXRegisterReaderBenchmarks()
{
    for (const char* image : {"photo", "flat"}) {
        for (const char* kind : {"rgba", "rgb", "rgbi"}) {
            const std::string name = std::string(kind) + "-" + image;
            benchmark::RegisterBenchmark(("Reader/png/" + name).c_str(),
                                         [name](benchmark::State& s) { RunLoad(s, name, 1); });
            benchmark::RegisterBenchmark(("Reader/libpng/" + name).c_str(),
                                         [name](benchmark::State& s) { RunLibpng(s, name); });
        }
        const std::string jpeg = std::string("jpeg-") + image;
        for (int p = 0; p < 3; ++p) {
            benchmark::RegisterBenchmark(
                    ("Reader/jpeg-" + std::string(kPrecisions[p]) + "/" + jpeg).c_str(),
                    [jpeg, p](benchmark::State& s) { RunLoad(s, jpeg, p); });
            benchmark::RegisterBenchmark(
                    ("Reader/libjpeg-" + std::string(kPrecisions[p]) + "/" + jpeg).c_str(),
                    [jpeg, p](benchmark::State& s) { RunLibjpeg(s, jpeg, p); });
            benchmark::RegisterBenchmark(
                    ("Reader/paired-" + std::string(kPrecisions[p]) + "/" + jpeg).c_str(),
                    [jpeg, p](benchmark::State& s) { RunPaired(s, jpeg, p); });
        }
        for (const char* qim : {"qim5", "qim6"}) {
            const std::string name = std::string(qim) + "-" + image;
            benchmark::RegisterBenchmark(("Reader/" + std::string(qim) + "/" + name).c_str(),
                                         [name](benchmark::State& s) { RunLoad(s, name, 1); });
        }
    }
}

void MOXPrintReaderTable(const std::map<std::string, double>& rates)
{
    bool any = !PairedRatios().empty();
    for (const auto& entry : rates)
        any = any || entry.first.rfind("Reader/", 0) == 0;
    if (!any) return;
    using MOXBench::Rate;
    using MOXBench::Ratio;
    std::printf("\nImage readers, 1920 x 1080 from memory into a bitmap, Mpx/s; ratio = ours / "
                "the library's own loop; paired = the same from turns taken in one run, and "
                "ours / libjpeg-turbo writing the whole image\n");
    std::printf("%-22s %-6s %9s %9s %7s %7s %7s %9s\n", "file", "image", "reader", "anchor",
                "ratio", "paired", "whole", "bytes");
    auto row = [&](const std::string& label, const char* image, const std::string& ours,
                   const std::string& anchor, const std::string& file) {
        const auto paired = PairedRatios().find(ours);
        char pairedText[32] = "-", wholeText[32] = "-";
        if (paired != PairedRatios().end()) {
            std::snprintf(pairedText, sizeof pairedText, "%.2fx", paired->second.Anchor);
            std::snprintf(wholeText, sizeof wholeText, "%.2fx", paired->second.Whole);
        }
        // Only the files a chosen row made.
        const auto made = Files().find(file);
        const std::string bytes = made == Files().end() ? "-" : std::to_string(made->second.size());
        std::printf("%-22s %-6s %9s %9s %7s %7s %7s %9s\n", label.c_str(), image,
                    Rate(rates, ours, 1e6, 1).c_str(), Rate(rates, anchor, 1e6, 1).c_str(),
                    Ratio(rates, ours, rates, anchor).c_str(), pairedText, wholeText,
                    bytes.c_str());
    };
    for (const char* image : {"photo", "flat"}) {
        const std::string tail = std::string("-") + image;
        row("PNG RGBA", image, "Reader/png/rgba" + tail, "Reader/libpng/rgba" + tail,
            "rgba" + tail);
        row("PNG RGB", image, "Reader/png/rgb" + tail, "Reader/libpng/rgb" + tail, "rgb" + tail);
        row("PNG RGB interlaced", image, "Reader/png/rgbi" + tail, "Reader/libpng/rgbi" + tail,
            "rgbi" + tail);
        for (const char* p : kPrecisions)
            row(std::string("JPEG q90 ") + p, image,
                "Reader/jpeg-" + std::string(p) + "/jpeg" + tail,
                "Reader/libjpeg-" + std::string(p) + "/jpeg" + tail, "jpeg" + tail);
        row("QIM5 (vs PNG RGB)", image, "Reader/qim5/qim5" + tail, "Reader/libpng/rgb" + tail,
            "qim5" + tail);
        row("QIM6 (vs PNG RGB)", image, "Reader/qim6/qim6" + tail, "Reader/libpng/rgb" + tail,
            "qim6" + tail);
    }
}
