// The image-decoding routines beside their outside anchors, in bench_pixel:
//
//   LZSS    the QIM5 channel bytes of a 1024 x 768 synthetic image, one call
//           per band of 8 rows and channel as the reader makes them, against
//           zlib's inflate of the same bytes compressed by deflate (level 9);
//           MB/s of output.
//   QIM6    the same image encoded as QIM6 and decoded band by band through
//           the bounded forms (Golomb values, then the rows), against libpng
//           decoding it as PNG (default compression) to 32-bit rows; Mpx/s.
//   Convert MOXConvert24BitTo32Bit against pixman SRC r8g8b8 -> a8r8g8b8.
//   Dither  MOXDither32BitTo16Bit565 against pixman SRC a8r8g8b8 -> r5g6b5
//           with its ordered 8 x 8 Bayer dither.
//
// Each runs on the portable routines and on the processor versions this
// machine gets. pixman is also measured with its portable paths only (the
// second run of the program, see MOXPixelBench.cpp).

#include "bench/MOXDecodeBench.h"
#include "bench/MOXBenchTable.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXConvert.h"
#include "pixel/MOXDither.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXQIM.h"
#include "tests/pixel/MOXQIMCoders.h"

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace MOX;

namespace {

// The LZSS loop below steps y0 by kBand and reads all 8 rows without a check at the bottom edge,
// so kHeight has to stay a multiple of kBand: 768 / 8 gives 96 bands.
constexpr int kWidth = 1024, kHeight = 768, kBand = 8;

// A picture-like image: smooth gradients and soft discs, flat rectangles
// with sharp edges, fine stripes and a little noise; opaque.
const std::vector<zel_uint32>& Image()
{
    // Built on the first call and then shared by the LZSS, QIM6 and PNG benchmarks. The fixed seed
    // gives the same pixels in each run, and the decoders' results are compared with this very
    // array.
    static const std::vector<zel_uint32> image = [] {
        std::vector<zel_uint32> p(size_t(kWidth) * kHeight);
        std::mt19937 rng(2024);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The disc is a Gaussian around (400, 300). At its centre disc is 1, so r = 60 +
                // 120 + 25 = 205, g = 90 + 80 + 25 = 195 and b = 140 - 60 + 17 = 97. Far from it
                // only the slow gradients in x and y are left.
                const double dx = x - 400.0, dy = y - 300.0;
                const double disc = std::exp(-(dx * dx + dy * dy) / 40000.0);
                int r = int(60 + 120 * disc + x / 16), g = int(90 + 80 * disc + y / 12),
                    b = int(140 - 60 * disc + (x + y) / 40);
                if (x > 600 && x < 900 && y > 100 && y < 400) r = 200, g = 40, b = 60;
                // x / 3 makes cells three pixels wide and every fourth cell is dark, so each 12
                // pixels hold 3 dark ones. The rectangle above ends before y = 400, so the two
                // never overlap.
                if (y > 520 && y < 600 && (x / 3) % 4 == 0) r = g = b = 20;
                // One noise value from -2 to 2 goes into all three channels, so it cancels when
                // green is taken out of blue and red and stays in the green bytes alone.
                const int noise = int(rng() % 5) - 2;
                // With the formulas above the values run from 18 to 245, so the clamp changes
                // nothing now. It keeps a channel from spilling into its neighbour if the colours
                // or the noise are changed.
                auto clamp = [](int v) { return zel_uint32(v < 0 ? 0 : v > 255 ? 255 : v); };
                // Alpha is always 255. PNGData stores no alpha and the PNG decoder fills in 0xFF,
                // so the comparison in RunPNG depends on this.
                p[size_t(y) * kWidth + x] = 0xFF000000 | (clamp(r + noise) << 16) |
                                            (clamp(g + noise) << 8) | clamp(b + noise);
            }
        }
        return p;
    }();
    return image;
}

// ---- LZSS --------------------------------------------------------------------------------

// The channel bytes of QIM5: along the row and against the row above, green
// taken out of blue and red; band by band, channel by channel.
struct tLZSSData
{
    // Both hold one entry per band and channel in the same order, 96 * 3 = 288 of them, each
    // segment 1024 * 8 = 8192 bytes long. The streams have to be decoded in this order, because
    // each one may refer to bytes of earlier ones through the ring.
    std::vector<std::vector<zel_uint8>> Segments, Streams;
    // Payload is all segments end to end, 2359296 bytes, and Deflated is that same data as one
    // zlib stream, so both decoders produce the same bytes.
    std::vector<zel_uint8> Payload, Deflated;
    // Sum of the compressed stream sizes, printed beside the deflate size in the table.
    size_t StreamBytes = 0;
};

// Prepares the input of both LZSS benchmarks once. Both fetch it before their timed loops, so the
// slow encoding is not measured.
const tLZSSData& LZSSData()
{
    static const tLZSSData data = [] {
        tLZSSData d;
        const std::vector<zel_uint32>& image = Image();
        // Difference of one channel to the pixel above, kept as a signed int. Left of the image it
        // is 0, and the first row is taken against 0, so the pixel at x = 0 needs no special case
        // in the callers. Channel 0 is blue, 1 green, 2 red.
        auto channel = [&](int x, int y, int c) -> int {
            if (x < 0) return 0;
            const int above = y > 0 ? (image[size_t(y - 1) * kWidth + x] >> (8 * c)) & 0xFF : 0;
            return ((image[size_t(y) * kWidth + x] >> (8 * c)) & 0xFF) - above;
        };
        // The encoder's history starts as 4096 zeros at position 0. RunLZSS has to begin each pass
        // from the same state, or references into the ring would find other bytes.
        std::vector<zel_uint8> ring(4096, 0);
        zel_int position = 0;
        for (int y0 = 0; y0 < kHeight; y0 += kBand) {
            for (int c = 0; c < 3; ++c) {
                std::vector<zel_uint8> segment;
                for (int y = y0; y < y0 + kBand; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        // Example for blue: if green's differences to the row above are 5 here and
                        // 3 on the left, dg = 2; if blue's are 4 and 7, dc = -3. The stored byte
                        // is -3 - 2 = -5, which wraps to 251. Green itself is stored as dg.
                        const int dg = channel(x, y, 1) - channel(x - 1, y, 1);
                        const int dc = channel(x, y, c) - channel(x - 1, y, c);
                        segment.push_back(zel_uint8(c == 1 ? dg : dc - dg));
                    }
                }
                // The encoder is given the ring as the earlier segments left it, so this call must
                // come before the loop that writes the new segment into the ring.
                d.Streams.push_back(MOXTest::MOXEncodeLZSS(segment, ring, position));
                d.StreamBytes += d.Streams.back().size();
                // Carries the history on to the next segment. The mask wraps the position at 4096;
                // a segment of 8192 bytes goes round exactly twice, so the ring ends up holding
                // its last 4096 bytes.
                for (zel_uint8 b : segment)
                    ring[position] = b, position = (position + 1) & 4095;
                // The copy has to be made before the segment is moved away below.
                d.Payload.insert(d.Payload.end(), segment.begin(), segment.end());
                d.Segments.push_back(std::move(segment));
            }
        }
        // size goes in as the capacity of the buffer and comes back as the number of bytes
        // written, hence the second resize. compressBound gives a capacity that is enough even for
        // data that does not shrink.
        uLongf size = compressBound(uLong(d.Payload.size()));
        d.Deflated.resize(size);
        compress2(d.Deflated.data(), &size, d.Payload.data(), uLong(d.Payload.size()), 9);
        d.Deflated.resize(size);
        return d;
    }();
    return data;
}

// Decodes all 288 streams per iteration, one call for each, into one band buffer that every call
// overwrites. Only speed is measured here; the output is not compared with the segments.
void RunLZSS(benchmark::State& state, tMOXQIM5SlideBoundedRoutine slide)
{
    const tLZSSData& d = LZSSData();
    std::vector<zel_uint8> ring(4096), out(size_t(kWidth) * kBand + 10);
    for (auto _ : state) {
        // Every iteration replays the streams from the first, so the ring and the position go back
        // to the encoder's starting state. The clearing is inside the timed part.
        std::memset(ring.data(), 0, ring.size());
        zel_int position = 0;
        for (const std::vector<zel_uint8>& stream : d.Streams) {
            const tMOXQIM5SlideResult r = slide(out.data(), out.size(), stream.data(),
                                                stream.size(), ring.data(), position);
            // The next stream continues where this one stopped in the ring, so the position
            // returned must be passed on.
            position = r.RingPosition;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // An item is one byte of output, so the rate divided by 1e6 in the table is MB/s. RunInflate
    // counts the same way, which makes the two comparable.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(d.Payload.size()));
}

// Inflates the whole payload with one call, where RunLZSS makes 288.
void RunInflate(benchmark::State& state)
{
    const tLZSSData& d = LZSSData();
    std::vector<zel_uint8> out(d.Payload.size());
    for (auto _ : state) {
        // uncompress reads size as the room available and overwrites it with the length produced,
        // so it is set again for each iteration.
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, d.Deflated.data(), uLong(d.Deflated.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(d.Payload.size()));
}

// ---- QIM6 and PNG --------------------------------------------------------------------------

const MOXTest::tQIM6Image& QIM6Image()
{
    // Encoded once and kept, so both QIM6 runs and the size in the table use identical streams.
    static const MOXTest::tQIM6Image image =
            MOXTest::MOXEncodeQIM6(Image(), kWidth, kHeight, 3, MOXTest::tFilterChoice::Best);
    return image;
}

// Size for the table: the compressed streams of all bands plus the filter data. Nothing else of a
// file, such as a header, is counted.
size_t QIM6Bytes()
{
    size_t bytes = 0;
    for (const auto& band : QIM6Image().Streams)
        for (const auto& stream : band)
            bytes += stream.size() - 4; // without the encoder's read-ahead bytes
    for (const auto& filters : QIM6Image().Filters)
        bytes += filters.size();
    return bytes;
}

// Writes the synthetic image as a 24-bit PNG into memory. Alpha is dropped, which loses nothing
// because every pixel is opaque.
const std::vector<zel_uint8>& PNGData()
{
    static const std::vector<zel_uint8> data = [] {
        std::vector<zel_uint8> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng hands over its output in pieces of varying size; the callback appends each one to
        // the vector passed as its io pointer.
        png_set_write_fn(
                png, &out,
                [](png_structp p, png_bytep bytes, png_size_t size) {
                    auto* o = static_cast<std::vector<zel_uint8>*>(png_get_io_ptr(p));
                    o->insert(o->end(), bytes, bytes + size);
                },
                nullptr);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<zel_uint8> row(size_t(kWidth) * 3);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const zel_uint32 p = Image()[size_t(y) * kWidth + x];
                // PNG wants the bytes in the order red, green, blue, while the pixel holds red in
                // bits 16 to 23 and blue in the lowest byte.
                row[3 * x] = zel_uint8(p >> 16), row[3 * x + 1] = zel_uint8(p >> 8),
                        row[3 * x + 2] = zel_uint8(p);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }();
    return data;
}

// The slots as the program has them: portable only, or with the processor
// versions of this machine.
void UseSlots(bool processor)
{
    // The processor versions are laid over the initial set, so the initialisation comes first in
    // both cases. The slots are shared by the whole program, so whoever changes them has to set
    // them back.
    MOXInitPixelRoutines();
    if (processor) MOXInstallPixelPlan(MOXPlanPixelInstallation(MOXCPUTypeInForce()), false);
}

void RunQIM6(benchmark::State& state, bool processor)
{
    const MOXTest::tQIM6Image& image = QIM6Image();
    // Slots are chosen before the loop, so neither the installation nor the encoding of the image
    // counts as decoding time.
    UseSlots(processor);
    std::vector<zel_uint32> pixels;
    for (auto _ : state) {
        if (MOXTest::MOXDecodeQIM6(image, pixels) != tMOXQIMStatus::Ok)
            state.SkipWithError("the QIM6 image does not decode");
        benchmark::DoNotOptimize(pixels.data());
    }
    // Compares the pixels of the last iteration after the timed loop has ended, so the check costs
    // no measured time. A wrong decode is reported as an error instead of as a speed.
    if (pixels != Image()) state.SkipWithError("the QIM6 image decodes to other pixels");
    // Back to the portable slots, so that a processor run does not affect what runs after it.
    UseSlots(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void RunPNG(benchmark::State& state)
{
    std::vector<zel_uint32> pixels(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        // The last argument is the row stride in 32-bit pixels, not in bytes.
        MOXBenchLibpngDecode({reinterpret_cast<const char*>(PNGData().data()), PNGData().size()},
                             pixels.data(), kWidth);
        benchmark::DoNotOptimize(pixels.data());
    }
    if (pixels != Image()) state.SkipWithError("the PNG image decodes to other pixels");
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// ---- Conversion and dither against pixman ------------------------------------------------------

struct tShape
{
    const char* Name;
    int Width, Height;
};
// The two small shapes have similar pixel counts, 640 * 26 = 16640 and 1920 * 8 = 15360, and the
// frame has 2073600. The names must differ, since they are the keys of the cache in Rows and the
// ends of the benchmark names.
const tShape kShapes[] = {{"640", 640, 26}, {"1920", 1920, 8}, {"frame", 1920, 1080}};

// pixman's rows are 4-byte multiples; ours use the same stride.
int Stride24(int width)
{
    // Rounds up to a multiple of 4: width 5 gives 15 bytes, 15 + 3 = 18, and clearing the two low
    // bits leaves 16. The widths in kShapes come out without padding.
    return (width * 3 + 3) & ~3;
}

// Sources and destinations of one shape. The routines under test and pixman work on the same
// buffers, so they meet the same data and memory.
struct tRows
{
    std::vector<zel_uint8> Packed;  // 24-bit
    std::vector<zel_uint32> Pixels; // 32-bit source
    std::vector<zel_uint32> Wide;   // 32-bit destination
    std::vector<zel_uint16> Narrow; // 16-bit destination
};

// Fills the buffers the first time a shape is asked for; a non-empty Pixels marks them as filled.
// The reference stays valid when other shapes are added, because a std::map does not move its
// elements.
tRows& Rows(const tShape& shape)
{
    static std::map<std::string, tRows> cache;
    tRows& r = cache[shape.Name];
    if (!r.Pixels.empty()) return r;
    std::mt19937 rng(99);
    r.Packed.resize(size_t(Stride24(shape.Width)) * shape.Height);
    for (zel_uint8& b : r.Packed)
        b = zel_uint8(rng());
    r.Pixels.resize(size_t(shape.Width) * shape.Height);
    for (zel_uint32& p : r.Pixels)
        p = rng() | 0xFF000000;
    r.Wide.resize(r.Pixels.size());
    r.Narrow.resize(r.Pixels.size() + 2);
    return r;
}

using tConvert = void (*)(zel_uint32*, const zel_uint8*, zel_int);
using tDither = void (*)(zel_uint16*, const zel_uint32*, zel_int, zel_int, zel_int);

// Converts row by row. The packed source advances by its stride in bytes, the destination by the
// width in pixels.
void RunConvert(benchmark::State& state, tConvert convert, const tShape& shape)
{
    tRows& r = Rows(shape);
    const int stride = Stride24(shape.Width);
    for (auto _ : state) {
        for (int y = 0; y < shape.Height; ++y)
            convert(r.Wide.data() + size_t(y) * shape.Width, r.Packed.data() + size_t(y) * stride,
                    shape.Width);
        // Makes the compiler treat the written rows as used, so that it cannot drop or merge the
        // repeated conversions.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * shape.Width * shape.Height);
}

void RunDither(benchmark::State& state, tDither dither, const tShape& shape)
{
    tRows& r = Rows(shape);
    // pixman's 16-bit rows are 4-byte multiples; every width here is even.
    for (auto _ : state) {
        // Each call gets its row number as the last argument, so the routine can tell the rows
        // apart although it sees one at a time.
        for (int y = 0; y < shape.Height; ++y)
            dither(r.Narrow.data() + size_t(y) * shape.Width,
                   r.Pixels.data() + size_t(y) * shape.Width, shape.Width, 0, y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * shape.Width * shape.Height);
}

// Does the same work as RunConvert or RunDither, but with one call for the whole shape instead of
// one per row.
void RunPixman(benchmark::State& state, bool dither, const tShape& shape)
{
    tRows& r = Rows(shape);
    pixman_image_t *src, *dest;
    if (dither) {
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, shape.Width, shape.Height, r.Pixels.data(),
                                       shape.Width * 4);
        // The stride is in bytes and pixman needs a multiple of 4, so an odd width would not do
        // here: 640 pixels give 1280 bytes.
        dest = pixman_image_create_bits(PIXMAN_r5g6b5, shape.Width, shape.Height,
                                        reinterpret_cast<uint32_t*>(r.Narrow.data()),
                                        shape.Width * 2);
        // The dither is a property of the destination image, so it is set once and applies to each
        // composite in the loop.
        pixman_image_set_dither(dest, PIXMAN_DITHER_ORDERED_BAYER_8);
    } else {
        src = pixman_image_create_bits(PIXMAN_r8g8b8, shape.Width, shape.Height,
                                       reinterpret_cast<uint32_t*>(r.Packed.data()),
                                       Stride24(shape.Width));
        dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, shape.Width, shape.Height, r.Wide.data(),
                                        shape.Width * 4);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dest, 0, 0, 0, 0, 0, 0, shape.Width,
                                 shape.Height);
        benchmark::ClobberMemory();
    }
    // Frees only pixman's image objects. The pixels belong to the cache in Rows and stay for the
    // next benchmark.
    pixman_image_unref(src);
    pixman_image_unref(dest);
    state.SetItemsProcessed(int64_t(state.iterations()) * shape.Width * shape.Height);
}

// Whether pixman's 565 result with the Bayer dither differs from its plain
// conversion: its SIMD fast paths leave the dither out.
bool PixmanDithers()
{
    // Converts the same 64 x 8 pixels twice, once with the dither set, and reports whether any
    // pixel differs. Eight rows cover the full height of the 8 x 8 pattern.
    constexpr int w = 64, h = 8;
    std::vector<zel_uint32> pixels(w * h);
    // The product wraps at 32 bits and the shift leaves 24, so the colours vary widely while alpha
    // stays 255. For i = 1 the pixel is 0xFF9E3779.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000 | (zel_uint32(i) * 2654435761u >> 8);
    std::vector<zel_uint16> dithered(w * h), plain(w * h);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    for (std::vector<zel_uint16>* out : {&dithered, &plain}) {
        pixman_image_t* dest = pixman_image_create_bits(
                PIXMAN_r5g6b5, w, h, reinterpret_cast<uint32_t*>(out->data()), w * 2);
        if (out == &dithered) pixman_image_set_dither(dest, PIXMAN_DITHER_ORDERED_BAYER_8);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dest, 0, 0, 0, 0, 0, 0, w, h);
        pixman_image_unref(dest);
    }
    pixman_image_unref(src);
    return dithered != plain;
}

// Finds a routine by its exact name and gives null if the list has none; the callers then leave
// out that benchmark. The pointer refers to the list entry itself and is still used when the
// benchmarks run.
const tMOXPixelVersion* Version(const char* name)
{
    for (const tMOXPixelVersion& v : MOXPixelVersions())
        if (std::strcmp(v.Name, name) == 0) return &v;
    return nullptr;
}

// ---- The table ------------------------------------------------------------------------------

// MB/s or Mpx/s.
std::string Rate(const std::map<std::string, double>& rates, const std::string& name, double unit)
{
    return MOXBench::Rate(rates, name, unit, 1);
}

using MOXBench::Ratio;

} // namespace

// Decodes a PNG held in memory to 32-bit pixels. stride counts pixels, and out needs room for
// stride times the image height.
void MOXBenchLibpngDecode(std::string_view file, zel_uint32* out, size_t stride)
{
    struct tReader
    {
        std::string_view Data;
        size_t At;
    } reader{file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng asks for the file piece by piece; At remembers where the next piece starts.
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep bytes, png_size_t size) {
        auto* r = static_cast<tReader*>(png_get_io_ptr(p));
        std::memcpy(bytes, r->Data.data() + r->At, size);
        r->At += size;
    });
    png_read_info(png, info);
    // The conversions have to be set after png_read_info and before png_read_update_info. Red 200,
    // green 40, blue 60 become the bytes 60, 40, 200, 255, which a little-endian machine reads as
    // 0xFFC8283C, the layout of Image(). The filler is added only to RGB files; with an alpha
    // channel present the file's own values stay.
    png_set_bgr(png);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const png_uint_32 height = png_get_image_height(png, info);
    // An interlaced image arrives in several passes over the same rows, so libpng gets pointers to
    // all rows at once. Otherwise each row is decoded once, straight to its place in out.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(out + stride * y);
        png_read_image(png, rows.data());
    } else {
        png_read_update_info(png, info);
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(out + stride * y), nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

// The names registered here are the keys that MOXPrintDecodeTable looks up, so a change to one has
// to be made in both places. The lambdas run after this function has returned and therefore
// capture by value.
void MOXRegisterDecodeBenchmarks()
{
    const tMOXQIM5SlideBoundedRoutine portableSlide = MOXQIM5BoundedSlideOf(
            reinterpret_cast<tMOXAnyRoutine>(MOXQIM5DecompressSlide_portable));
    benchmark::RegisterBenchmark("LZSS/portable/-/qim5",
                                 [=](benchmark::State& s) { RunLZSS(s, portableSlide); });
    // Registered only if the list has this version; without it the x86 columns have no measurement
    // behind them.
    if (const tMOXPixelVersion* v = Version("MOXQIM5DecompressSlide_x86")) {
        const tMOXQIM5SlideBoundedRoutine slide = MOXQIM5BoundedSlideOf(v->Routine);
        benchmark::RegisterBenchmark("LZSS/x86/-/qim5",
                                     [=](benchmark::State& s) { RunLZSS(s, slide); });
    }
    benchmark::RegisterBenchmark("LZSS/zlib/-/qim5", RunInflate);
    benchmark::RegisterBenchmark("QIM6/portable/-/1024x768",
                                 [](benchmark::State& s) { RunQIM6(s, false); });
    benchmark::RegisterBenchmark("QIM6/processor/-/1024x768",
                                 [](benchmark::State& s) { RunQIM6(s, true); });
    benchmark::RegisterBenchmark("QIM6/libpng/-/1024x768", RunPNG);

    // Both are looked up under names ending in _mmx, but their results are filed under sse2, the
    // name the table asks for.
    const tMOXPixelVersion* convert = Version("MOXConvert24BitTo32Bit_mmx");
    const tMOXPixelVersion* dither = Version("MOXDither32BitTo16Bit565_mmx");
    for (const tShape& shape : kShapes) {
        const std::string tail = std::string("/-/") + shape.Name;
        benchmark::RegisterBenchmark(("MOXConvert24BitTo32Bit/portable" + tail).c_str(),
                                     [shape](benchmark::State& s) {
                                         RunConvert(s, MOXBLConvert24BitTo32Bit_portable, shape);
                                     });
        if (convert)
            benchmark::RegisterBenchmark(
                    ("MOXConvert24BitTo32Bit/sse2" + tail).c_str(),
                    [shape, convert](benchmark::State& s) {
                        // The list stores routines under a general pointer type, so the cast has
                        // to restore exactly the signature of the routine looked up.
                        RunConvert(s, reinterpret_cast<tConvert>(convert->Routine), shape);
                    });
        benchmark::RegisterBenchmark(("MOXConvert24BitTo32Bit/pixman" + tail).c_str(),
                                     [shape](benchmark::State& s) { RunPixman(s, false, shape); });
        benchmark::RegisterBenchmark(("MOXDither32BitTo16Bit565/portable" + tail).c_str(),
                                     [shape](benchmark::State& s) {
                                         RunDither(s, MOXDither32BitTo16Bit565_portable, shape);
                                     });
        if (dither)
            benchmark::RegisterBenchmark(
                    ("MOXDither32BitTo16Bit565/sse2" + tail).c_str(),
                    [shape, dither](benchmark::State& s) {
                        RunDither(s, reinterpret_cast<tDither>(dither->Routine), shape);
                    });
        benchmark::RegisterBenchmark(("MOXDither32BitTo16Bit565/pixman" + tail).c_str(),
                                     [shape](benchmark::State& s) { RunPixman(s, true, shape); });
    }
}

// portablePixman holds the rates from the run with pixman's portable paths, rates those of this
// run. The first two parts are printed only when their anchor was measured, which also avoids
// building the test data for a table nobody asked for.
void MOXPrintDecodeTable(const std::map<std::string, double>& rates,
                         const std::map<std::string, double>& portablePixman)
{
    if (rates.find("LZSS/zlib/-/qim5") != rates.end()) {
        const tLZSSData& d = LZSSData();
        std::printf("\nLZSS, MB/s of output (%zu bytes; LZSS %zu bytes, deflate -9 %zu bytes)\n",
                    d.Payload.size(), d.StreamBytes, d.Deflated.size());
        std::printf("%-10s %8s %8s %8s %9s %9s\n", "payload", "portable", "x86", "inflate",
                    "port/zlib", "x86/zlib");
        std::printf("%-10s %8s %8s %8s %9s %9s\n", "qim5",
                    Rate(rates, "LZSS/portable/-/qim5", 1e6).c_str(),
                    Rate(rates, "LZSS/x86/-/qim5", 1e6).c_str(),
                    Rate(rates, "LZSS/zlib/-/qim5", 1e6).c_str(),
                    Ratio(rates, "LZSS/portable/-/qim5", rates, "LZSS/zlib/-/qim5").c_str(),
                    Ratio(rates, "LZSS/x86/-/qim5", rates, "LZSS/zlib/-/qim5").c_str());
    }
    if (rates.find("QIM6/libpng/-/1024x768") != rates.end()) {
        std::printf("\nQIM6 band by band against libpng, Mpx/s (QIM6 %zu bytes, PNG %zu bytes)\n",
                    QIM6Bytes(), PNGData().size());
        std::printf("%-10s %8s %9s %8s %9s %9s\n", "image", "portable", "processor", "libpng",
                    "port/png", "proc/png");
        const std::string p = "QIM6/portable/-/1024x768", s = "QIM6/processor/-/1024x768",
                          png = "QIM6/libpng/-/1024x768";
        std::printf("%-10s %8s %9s %8s %9s %9s\n", "1024x768", Rate(rates, p, 1e6).c_str(),
                    Rate(rates, s, 1e6).c_str(), Rate(rates, png, 1e6).c_str(),
                    Ratio(rates, p, rates, png).c_str(), Ratio(rates, s, rates, png).c_str());
    }
    std::printf("\nMpx/s; ratios against pixman (portable: PIXMAN_DISABLE=\"mmx sse2 ssse3\")\n");
    std::printf("%-26s %-6s %8s %9s %6s %8s %8s %7s\n", "routine", "size", "portable", "pixman-C",
                "ratio", "sse2", "pixman", "sse2/px");
    for (const char* routine : {"MOXConvert24BitTo32Bit", "MOXDither32BitTo16Bit565"}) {
        for (const tShape& shape : kShapes) {
            const std::string base = std::string(routine) + "/",
                              tail = std::string("/-/") + shape.Name;
            // The same name is looked up in both maps: in portablePixman for the pixman-C column
            // and the portable ratio, in rates for the pixman column and the sse2 ratio.
            const std::string pixman = base + "pixman" + tail;
            std::printf("%-26s %-6s %8s %9s %6s %8s %8s %7s\n", routine, shape.Name,
                        Rate(rates, base + "portable" + tail, 1e6).c_str(),
                        Rate(portablePixman, pixman, 1e6).c_str(),
                        Ratio(rates, base + "portable" + tail, portablePixman, pixman).c_str(),
                        Rate(rates, base + "sse2" + tail, 1e6).c_str(),
                        Rate(rates, pixman, 1e6).c_str(),
                        Ratio(rates, base + "sse2" + tail, rates, pixman).c_str());
        }
    }
    // Tested in this process, so the note describes the pixman paths behind the pixman column, not
    // those of pixman-C.
    if (!PixmanDithers())
        std::printf("note: pixman's SIMD path converts to 565 without the dither here, so its "
                    "dither row is a plain conversion;\n      the dithering anchor is pixman-C.\n");
}
