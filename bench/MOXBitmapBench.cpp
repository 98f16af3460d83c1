// Regions: 1,000 random 32x32 rectangles united into a 1024x768 area, then
// 1,000 others subtracted; a region of 60 rectangles (a 10x6 grid of tiles)
// cut by 20. pixman does the same with pixman_region32_union_rect and
// pixman_region32_subtract (a rectangle made a region first, as pixman has
// no rectangle subtraction). Bitmaps: a 1920x1080 bitmap copied and written
// once, which copies its pixels, beside malloc and memcpy of as many bytes.
// The pool: a round of empty bands at 2, 4 and 8 threads.
//
// Drawing: Fill and CopyRect of 1920x1080 and 64x64 rectangles beside memset
// and memcpy of the same rows, and OperateRect by bltAlpha, bltAddAlpha,
// bltAdd and bltPsOverlay beside pixman_image_composite32 with OVER (of the
// premultiplied copy of the source), OVER, ADD and OVERLAY; ours at 1, 2 and
// 4 draw threads with the processor versions of the routines installed; and
// rectangles of exactly cost x 1000 pixels, the smallest that are split.

#include "bench/MOXBitmapBench.h"
#include "bench/MOXBenchTable.h"
#include "bench/MOXPixelBenchSupport.h"

#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXBitmapBands.h"
#include "core/visual/MOXComplexRect.h"
#include "core/visual/MOXDrawThreadPool.h"
#include "pixel/MOXPixelInstall.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace MOX {

namespace {

using namespace MOXBench;

// Registers benchmarks under path-like names such as bmpdraw/fill/ours/64x64/2, and later prints
// tables by building the same names again and looking them up in a map of rates. A name changed on
// one side alone turns its cells into "-" or drops its line. Work lists and images are built on
// first use from fixed seeds and then kept, so both sides of a comparison start from equal input.
// The number of draw threads outlasts a benchmark, so the functions that set it put it back to 1
// at their end. What counts as one item (a batch, a copy, a round or a pixel) decides the unit of
// the printed rate.
struct tRegionWork
{
    // Order matters: the whole of Add is united before the first rectangle of Remove is
    // subtracted.
    std::vector<tMOXRect> Add, Remove;
};

// The lambda runs on the first call only; later calls return the same object, so ours and pixman
// go through the same rectangles in the same order.
const tRegionWork& RandomWork()
{
    static const tRegionWork work = [] {
        tRegionWork w;
        // A fixed seed gives the same sequence in each run of the program, which keeps the rates
        // of separate runs comparable.
        std::mt19937 rng(42);
        for (int i = 0; i < 2000; ++i) {
            // The modulus leaves room for the 32 pixels of the side: x is at most 991 and y at
            // most 735, so the right edge is at most 1023 and the bottom at most 767, inside the
            // 1024x768 area.
            const zel_int x = zel_int(rng() % (1024 - 32)), y = zel_int(rng() % (768 - 32));
            (i < 1000 ? w.Add : w.Remove).push_back({x, y, x + 32, y + 32});
        }
        return w;
    }();
    return work;
}

// The counterpart of RandomWork with a small, regular region, built once in the same way.
const tRegionWork& GridWork()
{
    static const tRegionWork work = [] {
        tRegionWork w;
        // Tiles of 90x90 at a step of 100 leave gaps of 10, so no two touch and their union stays
        // at 60 separate rectangles. The last one, tx 9 and ty 5, runs from (900, 500) to (990,
        // 590).
        for (zel_int ty = 0; ty < 6; ++ty)
            for (zel_int tx = 0; tx < 10; ++tx)
                w.Add.push_back({tx * 100, ty * 100, tx * 100 + 90, ty * 100 + 90});
        std::mt19937 rng(7);
        for (int i = 0; i < 20; ++i) {
            // Cuts start at 0..899 by 0..499 and have sides of 10 to 129, so a long one spans a
            // gap and reaches into more than one tile, and one that starts far right can end
            // beyond the grid.
            const zel_int x = zel_int(rng() % 900), y = zel_int(rng() % 500);
            // The elements of a braced list are evaluated left to right, so the width is drawn
            // before the height whatever the compiler.
            w.Remove.push_back(
                    {x, y, x + 10 + zel_int(rng() % 120), y + 10 + zel_int(rng() % 120)});
        }
        return w;
    }();
    return work;
}

// Each iteration starts from an empty region, so that every batch meets the same sequence of
// states; a region kept between iterations would begin the next batch with the remains of the
// last. One item is a whole batch, not a single union or subtraction.
void OursRegion(benchmark::State& state, const tRegionWork& work)
{
    for (auto _ : state) {
        tMOXComplexRect region;
        for (const tMOXRect& r : work.Add)
            region.Unite(r);
        for (const tMOXRect& r : work.Remove)
            region.Subtract(r);
        // The count gives the optimizer a result it has to keep, as nothing else reads the region.
        benchmark::DoNotOptimize(region.GetCount());
    }
    state.SetItemsProcessed(state.iterations());
}

// Mirrors OursRegion step by step, including the setup and release of the region within the timed
// part, where ours has its constructor and destructor.
void PixmanRegion(benchmark::State& state, const tRegionWork& work)
{
    for (auto _ : state) {
        pixman_region32_t region, cut;
        pixman_region32_init(&region);
        // pixman takes a corner and a size where tMOXRect holds four edges, hence GetWidth and
        // GetHeight. The region is source and destination at once, which pixman permits.
        for (const tMOXRect& r : work.Add)
            pixman_region32_union_rect(&region, &region, r.left, r.top, zel_uint(r.GetWidth()),
                                       zel_uint(r.GetHeight()));
        for (const tMOXRect& r : work.Remove) {
            // cut is initialized and released for each rectangle, so the price of turning a
            // rectangle into a region is part of pixman's time.
            pixman_region32_init_rect(&cut, r.left, r.top, zel_uint(r.GetWidth()),
                                      zel_uint(r.GetHeight()));
            pixman_region32_subtract(&region, &region, &cut);
            pixman_region32_fini(&cut);
        }
        benchmark::DoNotOptimize(pixman_region32_n_rects(&region));
        pixman_region32_fini(&region);
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr zel_int kW = 1920, kH = 1080;

// The copy has to be made anew within the loop: after its first write it owns its pixels, and a
// second write to it would copy nothing. Its destruction at the end of the iteration is timed too,
// as free is in MallocCopy.
void FirstWrite(benchmark::State& state)
{
    tMOXBaseBitmap shared(kW, kH, 32);
    // Writing every row beforehand makes sure that the pixels are really there in memory before
    // the timing starts.
    for (zel_int y = 0; y < kH; ++y)
        std::memset(shared.GetScanLineForWrite(y), y & 0xFF, size_t(kW) * 4);
    for (auto _ : state) {
        tMOXBaseBitmap copy(shared);
        // Asking for a row to write is what separates the copy from shared; the single pixel
        // stored after that costs next to nothing beside the 8,294,400 bytes copied.
        static_cast<zel_uint32*>(copy.GetScanLineForWrite(0))[0] = 1;
        benchmark::DoNotOptimize(copy.GetScanLine(0));
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor for FirstWrite: allocate, copy, write one pixel and free, for 1920 x 1080 x 4 =
// 8,294,400 bytes.
void MallocCopy(benchmark::State& state)
{
    const size_t bytes = size_t(kW) * kH * 4;
    std::vector<zel_uint8> shared(bytes, 0x5A);
    for (auto _ : state) {
        void* copy = std::malloc(bytes);
        std::memcpy(copy, shared.data(), bytes);
        static_cast<zel_uint32*>(copy)[0] = 1;
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

// Each round announces as many tasks as it then hands over, and the tasks do nothing, so what
// remains is the cost of starting the pool's work and waiting for its end. One item is one round.
void EmptyBands(benchmark::State& state, zel_int threads)
{
    MOXSetDrawThreadNum(threads);
    for (auto _ : state) {
        MOXBeginThreadTask(threads);
        for (zel_int i = 0; i < threads; ++i)
            MOXExecThreadTask([](void*) {}, nullptr);
        MOXEndThreadTask();
    }
    state.SetItemsProcessed(state.iterations());
    // Back to one thread, so that benchmarks that set no number of their own do not inherit this
    // one.
    MOXSetDrawThreadNum(1);
}

struct tDrawShape
{
    // Used in three places that must agree: as a part of the benchmark name, as the key of the
    // cache in DrawImages and as the size column of the table.
    const char* Name;
    zel_int Width, Height;
};
// The first entry has to stay the large one: the threshold cases take their images from index 0,
// and their 500 pixel wide rectangles would not fit in 64x64.
const tDrawShape kDrawShapes[] = {{"1920x1080", 1920, 1080}, {"64x64", 64, 64}};

struct tDrawMethod
{
    // Has to match a name in the lines of PrintDrawTable, or the method is measured but its row
    // stays at "-".
    const char* Name;
    zel_int Method;
    pixman_op_t Op;
    bool Premultiplied; // our source is premultiplied too
};
// The threshold cases take alpha by its index 0, so a new method belongs after it.
const tDrawMethod kDrawMethods[] = {
        {"alpha", bltAlpha, PIXMAN_OP_OVER, false},
        {"addalpha", bltAddAlpha, PIXMAN_OP_OVER, true},
        {"add", bltAdd, PIXMAN_OP_ADD, false},
        {"psoverlay", bltPsOverlay, PIXMAN_OP_OVERLAY, false},
};
// PrintDrawTable has exactly three cells and fixed headings 1, 2 and 4, so a change here needs one
// there.
const zel_int kDrawThreads[] = {1, 2, 4};

// A source in plain and premultiplied alpha and an opaque destination, as
// bitmaps and as plain pixel arrays for pixman.
struct tDrawImages
{
    // The bitmaps serve our routines and the arrays serve pixman, with equal starting pixels. The
    // destinations are separate, so neither side draws over the other's.
    tMOXBaseBitmap Plain, Premultiplied, Dest;
    std::vector<zel_uint32> PremultipliedPixels, DestPixels;
    tDrawImages(zel_int w, zel_int h)
        : Plain(w, h, 32), Premultiplied(w, h, 32), Dest(w, h, 32),
          PremultipliedPixels(size_t(w) * h), DestPixels(size_t(w) * h)
    {
        std::mt19937 rng(12345);
        for (zel_int y = 0; y < h; ++y) {
            zel_uint32* plain = static_cast<zel_uint32*>(Plain.GetScanLineForWrite(y));
            zel_uint32* pre = static_cast<zel_uint32*>(Premultiplied.GetScanLineForWrite(y));
            zel_uint32* dest = static_cast<zel_uint32*>(Dest.GetScanLineForWrite(y));
            // plain and dest take turns at the generator, so their pixels are unrelated. The
            // arrays are packed without padding, pixel (x, y) at y * w + x, which is why pixman
            // gets a stride of w * 4 bytes.
            for (zel_int x = 0; x < w; ++x) {
                plain[x] = rng();
                pre[x] = Premultiply(plain[x]);
                // Forcing the top byte to 0xFF makes the destination opaque while its colours stay
                // random.
                dest[x] = rng() | 0xFF000000;
                PremultipliedPixels[size_t(y) * w + x] = pre[x];
                DestPixels[size_t(y) * w + x] = dest[x];
            }
        }
    }
};

// Makes the images of a shape at its first use and shares them among the draw benchmarks from then
// on. Destinations are not reset between benchmarks, so each one draws over what the previous
// left.
tDrawImages& DrawImages(const tDrawShape& shape)
{
    static std::map<std::string, std::unique_ptr<tDrawImages>> cache;
    std::unique_ptr<tDrawImages>& images = cache[shape.Name];
    // images refers to the slot in the map, so the assignment fills the cache itself; an entry of
    // std::map stays in place when others are added.
    if (!images) images = std::make_unique<tDrawImages>(shape.Width, shape.Height);
    return *images;
}

// Runs draw repeatedly on the cached images of shape. width and height are the area really drawn
// and serve only to count pixels, since a copy or a threshold rectangle covers less than the
// shape. method is null for fill and copy, which then get the plain source.
void OursDraw(benchmark::State& state, zel_int width, zel_int height, zel_int threads,
              const std::function<void(tMOXBaseBitmap&, const tMOXBaseBitmap&)>& draw,
              const tDrawShape& shape, const tDrawMethod* method)
{
    // Has to live until the loop is over, as the draws are meant to run with the routines it
    // installs.
    tCPURoutines routines;
    MOXSetDrawThreadNum(threads);
    tDrawImages& m = DrawImages(shape);
    const tMOXBaseBitmap& source = method && method->Premultiplied ? m.Premultiplied : m.Plain;
    for (auto _ : state) {
        draw(m.Dest, source);
        benchmark::ClobberMemory();
    }
    MOXSetDrawThreadNum(1);
    // Widened to 64 bits before multiplying: 1920 x 1080 is 2,073,600 pixels, so little more than
    // a thousand iterations would overflow 32 bits.
    state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

// The memory-speed anchor, on one thread: memcpy of the plain source's rows when copy is set, else
// memset. It touches full rows, while our copy case moves one column less.
void RowsAnchor(benchmark::State& state, const tDrawShape& shape, bool copy)
{
    tDrawImages& m = DrawImages(shape);
    // The rows of the bitmaps themselves, as ours walk them.
    std::vector<zel_uint8*> dest;
    std::vector<const zel_uint8*> src;
    // Row pointers are gathered before the timing, so that the loop holds nothing but the memory
    // routine, and any separation of a shared buffer by GetScanLineForWrite is already done.
    for (zel_int y = 0; y < shape.Height; ++y) {
        dest.push_back(static_cast<zel_uint8*>(m.Dest.GetScanLineForWrite(y)));
        src.push_back(static_cast<const zel_uint8*>(m.Plain.GetScanLine(y)));
    }
    const size_t bytes = size_t(shape.Width) * 4;
    for (auto _ : state) {
        for (zel_int y = 0; y < shape.Height; ++y)
            if (copy)
                std::memcpy(dest[size_t(y)], src[size_t(y)], bytes);
            else
                std::memset(dest[size_t(y)], 0x5A, bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * shape.Width * shape.Height);
}

// Composites the whole shape at opacity 1 (no mask) from the premultiplied pixels, the form pixman
// expects of its sources, whichever operator is used.
void PixmanDraw(benchmark::State& state, const tDrawShape& shape, pixman_op_t op)
{
    tDrawImages& m = DrawImages(shape);
    // The pixman images only wrap the cached arrays, which outlive them. The stride is in bytes:
    // 1920 pixels make 7680.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, shape.Width, shape.Height,
                                                   m.PremultipliedPixels.data(), shape.Width * 4);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, shape.Width, shape.Height,
                                                    m.DestPixels.data(), shape.Width * 4);
    for (auto _ : state) {
        pixman_image_composite32(op, src, nullptr, dest, 0, 0, 0, 0, 0, 0, shape.Width,
                                 shape.Height);
        benchmark::ClobberMemory();
    }
    // Releases the wrappers only; the pixels stay in the cache.
    pixman_image_unref(src);
    pixman_image_unref(dest);
    state.SetItemsProcessed(int64_t(state.iterations()) * shape.Width * shape.Height);
}

// The rectangle of exactly cost x 1000 pixels at the top left.
tMOXRect ThresholdRect(float cost)
{
    // A cost of 150 gives 150,000 pixels, a rectangle of 500x300, and 52 gives 500x104. The width
    // is fixed at 500, so the count is exact only where cost x 1000 is a multiple of 500.
    const zel_int pixels = zel_int(cost * 1000);
    return {0, 0, 500, pixels / 500};
}

// Registers ours for each shape and thread count and the anchors once per shape. The lambdas run
// after this function has returned, so they capture by value; a captured shape is a copy of the
// entry.
void RegisterDrawBenchmarks()
{
    for (const tDrawShape& shape : kDrawShapes) {
        const tMOXRect all{0, 0, shape.Width, shape.Height};
        const std::string size = std::string("/") + shape.Name;
        for (zel_int t : kDrawThreads) {
            const std::string threads = std::string(1, '/').append(std::to_string(t));
            RegisterDraw(("bmpdraw/fill/ours" + size + threads), [=](benchmark::State& s) {
                OursDraw(
                        s, shape.Width, shape.Height, t,
                        [all](auto& d, auto&) { d.Fill(all, 0x5A5A5A5A); }, shape, nullptr);
            });
            // Not at the origin: a whole copy would share the buffer instead.
            const tMOXRect most{1, 0, shape.Width, shape.Height};
            RegisterDraw(("bmpdraw/copy/ours" + size + threads), [=](benchmark::State& s) {
                OursDraw(
                        s, most.GetWidth(), shape.Height, t,
                        [most](auto& d, auto& src) { d.CopyRect(1, 0, src, most, 3); }, shape,
                        nullptr);
            });
            for (const tDrawMethod& m : kDrawMethods) {
                // A pointer into the constant array, which remains valid when the benchmark runs
                // later.
                const tDrawMethod* method = &m;
                RegisterDraw(("bmpdraw/" + std::string(m.Name) + "/ours" + size + threads),
                             [=](benchmark::State& s) {
                                 OursDraw(
                                         s, shape.Width, shape.Height, t,
                                         [all, method](auto& d, auto& src) {
                                             d.OperateRect(0, 0, src, all, method->Method, 255,
                                                           false);
                                         },
                                         shape, method);
                             });
            }
        }
        RegisterDraw(("bmpdraw/fill/memset" + size),
                     [=](benchmark::State& s) { RowsAnchor(s, shape, false); });
        RegisterDraw(("bmpdraw/copy/memcpy" + size),
                     [=](benchmark::State& s) { RowsAnchor(s, shape, true); });
        for (const tDrawMethod& m : kDrawMethods) {
            const pixman_op_t op = m.Op;
            RegisterDraw(("bmpdraw/" + std::string(m.Name) + "/anchor" + size),
                         [=](benchmark::State& s) { PixmanDraw(s, shape, op); });
        }
    }
    // At the threshold, on the large images.
    const tDrawShape& large = kDrawShapes[0];
    // One thread and four on the same rectangle show whether splitting already pays at the
    // smallest size that is split.
    for (zel_int t : {1, 4}) {
        const tMOXRect fill = ThresholdRect(150), blend = ThresholdRect(52);
        const std::string threads = std::string(1, '/').append(std::to_string(t));
        RegisterDraw(("bmpdraw/fill/ours/threshold" + threads), [=](benchmark::State& s) {
            OursDraw(
                    s, fill.GetWidth(), fill.GetHeight(), t,
                    [fill](auto& d, auto&) { d.Fill(fill, 1); }, large, nullptr);
        });
        const tDrawMethod* alpha = &kDrawMethods[0];
        RegisterDraw(("bmpdraw/alpha/ours/threshold" + threads), [=](benchmark::State& s) {
            OursDraw(
                    s, blend.GetWidth(), blend.GetHeight(), t,
                    [blend](auto& d, auto& src) {
                        d.OperateRect(0, 0, src, blend, bltAlpha, 255, false);
                    },
                    large, alpha);
        });
    }
}

// Looks up two rates per case of ours: the name with /real_time gives wall time, which is what
// more threads improve, and the plain name gives processor time, which is fair against the
// one-thread anchor.
void PrintDrawTable(const std::map<std::string, double>& rates)
{
    std::printf("\nBitmap drawing, MPix/s in wall time at 1, 2 and 4 draw threads (bands in "
                "brackets); anchor (memset, memcpy or pixman) and ratio in processor time at "
                "one thread\n");
    std::printf("%-10s %-10s %14s %14s %14s %9s %7s %6s %6s\n", "operation", "size", "1", "2", "4",
                "anchor", "ratio", "x2", "x4");
    const auto mpix = [&](const std::string& name) { return Rate(rates, name, 1e6, 0); };
    const std::string wall = "/real_time";
    struct tLine
    {
        const char* Name;
        const char* Anchor;
        float Cost;
    };
    // The methods' costs are those OperateRect gives the pool.
    const auto cost = [](zel_int method) { return MOXBitmapBands::kMOXOperateRectCosts[method]; };
    // The costs decide only the band counts in brackets, not the rates.
    const tLine lines[] = {{"fill", "memset", 150},
                           {"copy", "memcpy", 66},
                           {"alpha", "anchor", cost(bltAlpha)},
                           {"addalpha", "anchor", cost(bltAddAlpha)},
                           {"add", "anchor", cost(bltAdd)},
                           {"psoverlay", "anchor", cost(bltPsOverlay)}};
    for (const tLine& line : lines)
        for (const tDrawShape& shape : kDrawShapes) {
            const std::string base = std::string("bmpdraw/") + line.Name;
            const std::string ours = base + "/ours/" + shape.Name + "/";
            const std::string anchor = base + "/" + line.Anchor + "/" + shape.Name;
            std::string cells[3];
            for (int i = 0; i < 3; ++i) {
                const zel_int t = kDrawThreads[i];
                // A size equal to the threshold counts as split. For fill the limit is 150,000
                // pixels: 1920x1080 has 2,073,600 and shows (1), (2), (4), while 64x64 has 4,096
                // and shows (1) three times.
                const bool split = !(double(line.Cost) * 1000 > double(shape.Width) * shape.Height);
                cells[i] = mpix(ours + std::to_string(t) + wall) + " (" +
                           std::to_string(split ? t : 1) + ")";
            }
            std::printf("%-10s %-10s %14s %14s %14s %9s %7s %6s %6s\n", line.Name, shape.Name,
                        cells[0].c_str(), cells[1].c_str(), cells[2].c_str(), mpix(anchor).c_str(),
                        Ratio(rates, ours + "1", rates, anchor).c_str(),
                        Ratio(rates, ours + "2" + wall, rates, ours + "1" + wall).c_str(),
                        Ratio(rates, ours + "4" + wall, rates, ours + "1" + wall).c_str());
        }
    std::printf("\nAt the split threshold (cost x 1000 pixels), MPix/s in wall time: 1 band, "
                "then 4\n");
    for (const char* name : {"fill", "alpha"}) {
        const std::string base = std::string("bmpdraw/") + name + "/ours/threshold/";
        std::printf("%-10s %10s %10s %7s\n", name, mpix(base + "1" + wall).c_str(),
                    mpix(base + "4" + wall).c_str(),
                    Ratio(rates, base + "4" + wall, rates, base + "1" + wall).c_str());
    }
}

} // namespace

// The names given here are spelled out again in MOXPrintBitmapTable. threads is captured by value,
// as the loop variable is gone when the benchmark runs.
void MOXRegisterBitmapBenchmarks()
{
    RegisterDrawBenchmarks();
    benchmark::RegisterBenchmark("bmp/region/ours/random",
                                 [](benchmark::State& s) { OursRegion(s, RandomWork()); });
    benchmark::RegisterBenchmark("bmp/region/pixman/random",
                                 [](benchmark::State& s) { PixmanRegion(s, RandomWork()); });
    benchmark::RegisterBenchmark("bmp/region/ours/grid",
                                 [](benchmark::State& s) { OursRegion(s, GridWork()); });
    benchmark::RegisterBenchmark("bmp/region/pixman/grid",
                                 [](benchmark::State& s) { PixmanRegion(s, GridWork()); });
    benchmark::RegisterBenchmark("bmp/firstwrite/ours", FirstWrite);
    benchmark::RegisterBenchmark("bmp/firstwrite/malloc", MallocCopy);
    for (zel_int threads : {2, 4, 8})
        benchmark::RegisterBenchmark(("bmp/bands/" + std::to_string(threads)).c_str(),
                                     [threads](benchmark::State& s) { EmptyBands(s, threads); });
}

// Takes rates in items per second by benchmark name. Cases left out by a filter show "-", apart
// from the pool's lines, which are skipped.
void MOXPrintBitmapTable(const std::map<std::string, double>& rates)
{
    std::printf(
            "\nRegions, batches per second; ratio ours/pixman (1 or more: as fast or faster)\n");
    std::printf("%-36s %10s %10s %7s\n", "case", "ours", "pixman", "ratio");
    for (const char* name : {"random", "grid"}) {
        const std::string ours = std::string("bmp/region/ours/") + name,
                          pixman = std::string("bmp/region/pixman/") + name;
        std::printf("%-36s %10s %10s %7s\n",
                    std::string(name) == "random" ? "1000 unions + 1000 subtractions"
                                                  : "60 rectangles cut by 20",
                    Rate(rates, ours, 1, 0).c_str(), Rate(rates, pixman, 1, 0).c_str(),
                    Ratio(rates, ours, rates, pixman).c_str());
    }
    std::printf("\nFirst write to a shared 1920x1080 bitmap, copies per second\n");
    std::printf("%-36s %10s %10s %7s\n", "", "ours", "malloc", "ratio");
    std::printf("%-36s %10s %10s %7s\n", "copy on first write",
                Rate(rates, "bmp/firstwrite/ours", 1, 1).c_str(),
                Rate(rates, "bmp/firstwrite/malloc", 1, 1).c_str(),
                Ratio(rates, "bmp/firstwrite/ours", rates, "bmp/firstwrite/malloc").c_str());
    std::printf("\nDraw-thread pool, microseconds per round of empty bands\n");
    for (const char* threads : {"2", "4", "8"}) {
        const auto found = rates.find(std::string("bmp/bands/") + threads);
        // Also keeps the division below from a zero rate.
        if (found == rates.end() || found->second <= 0) continue;
        // Turns rounds per second into microseconds per round: 200,000 rounds per second print as
        // 5.00.
        std::printf("%s threads %10.2f\n", threads, 1e6 / found->second);
    }
    PrintDrawTable(rates);
}

} // namespace MOX
