// The resampler's inner loop: every processor version against the portable
// one (the model) through the differential harness, with lines laid out as
// both passes lay them (along a row and down a block of columns), tap lists
// of every length 0-24 with weights as the filters make them (0, exact
// fractions, normalised ones, tiny ones) and sums that pass 255; sources of
// runs of one pixel and of pixels that differ in one byte, so that bytes the
// same under every tap meet bytes that differ in every position.

#include "pixel/MOXResample.h"
#include "pixel/MOXCPU.h"
#include "tests/pixel/MOXPixelHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

constexpr zel_int kMaxTaps = 24;
constexpr zel_int kLongest = 1100;

struct tShape
{
    const char* Name;
    std::ptrdiff_t OutStep, LineStep, TapStep; // in pixels
    zel_int Span;                              // tap indices 0 .. Span - 1
};

// Along source rows into a block of columns (lines are rows, taps
// neighbours, results a block's row apart) and down a block of columns into
// a destination row (lines are neighbours, taps a row apart).
constexpr tShape kShapes[] = {{"rows", 3, 2, 1, kMaxTaps}, {"block", 1, 1, 17, 12}};

zel_int SourcePixels(const tShape& s)
{
    return zel_int((kLongest - 1) * s.LineStep + (s.Span - 1) * s.TapStep + 1);
}

float RandomWeight(tPixelRandom& rng)
{
    switch (rng.Below(8)) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return float(1 + rng.Below(7)) / 8.0f;
    case 3: return float(rng.Next() >> 8) * 0x1p-24f;                              // below 1
    case 4: return float(rng.Next() >> 8) * std::ldexp(1.0f, -24 - rng.Below(20)); // tiny
    case 5: return 1.0f / float(1 + rng.Below(9));                                 // normalised
    case 6: return float(rng.Next() >> 8) * 0x1p-23f;                              // up to 2
    default: return float(rng.Next() >> 8) * 0x1p-26f;
    }
}

// Runs of one pixel (of lengths 0-40), pixels that differ from their
// neighbour in one byte, and pixels of the case's mix.
void FillSource(zel_uint32* row, zel_int count, tAlphaMix mix, tPixelRandom& rng)
{
    const tAlphaMix pixels = mix == tAlphaMix::Sprite ? tAlphaMix::MixedPairs : mix;
    zel_int i = 0;
    while (i < count) {
        const zel_uint32 p = rng.Pixel(pixels);
        switch (mix == tAlphaMix::Sprite ? rng.Below(3) : rng.Below(6)) {
        case 0: {
            const int length = rng.Below(41);
            for (int k = 0; k < length && i < count; ++k)
                row[i++] = p;
            break;
        }
        case 1: {
            const int length = rng.Below(12);
            const int shift = 8 * rng.Below(4);
            for (int k = 0; k < length && i < count; ++k)
                row[i++] = (p & ~(0xFFu << shift)) | (zel_uint32(rng.Below(256)) << shift);
            break;
        }
        default: row[i++] = p; break;
        }
    }
}

tDifferential Check(const std::string& label, tMOXResampleLines version, const tShape& shape)
{
    tDifferential check;
    check.Name = label + " (" + shape.Name + ")";
    // The lines' results, the source, the taps (index and weight).
    check.Rows = {
            {4, true, 3 * kLongest}, {4, false, SourcePixels(shape)}, {4, false, 2 * kMaxTaps}};
    check.ExtraLengths.resize(101);
    for (zel_int i = 0; i <= 100; ++i)
        check.ExtraLengths[size_t(i)] = 1000 + i;
    check.Mixes = {tAlphaMix::Random, tAlphaMix::Sprite};
    check.Fill = [shape](tRowCase& c, tPixelRandom& rng) {
        zel_uint32* out = c.Row<zel_uint32>(0);
        for (zel_int i = 0; i < 3 * kLongest; ++i)
            out[i] = rng.Next();
        FillSource(c.Row<zel_uint32>(1), SourcePixels(shape), c.Mix, rng);
        auto* taps = c.Row<tMOXResampleTap>(2);
        // Every count 0-24 over the cases, one tap more often.
        c.Opa = rng.Below(8) == 0 ? 1 : rng.Below(kMaxTaps + 1);
        for (zel_int t = 0; t < kMaxTaps; ++t)
            taps[t] = {rng.Below(shape.Span), RandomWeight(rng)};
    };
    const auto call = [shape](tMOXResampleLines lines, const tRowCase& c) {
        lines(c.Row<zel_uint32>(0), shape.OutStep * 4, c.Row<zel_uint32>(1), shape.LineStep * 4,
              shape.TapStep * 4, c.Len, c.Row<tMOXResampleTap>(2), c.Opa);
    };
    check.Run = [call, version](const tRowCase& c) { call(version, c); };
    check.Model = [call](const tRowCase& c) { call(MOXResampleLines_portable, c); };
    return check;
}

TEST(ResampleLines, ProcessorVersionsGiveThePortableBytes)
{
    const tMOXResampleVersions versions = MOXResampleProcessorVersions();
    std::vector<std::pair<std::string, tMOXResampleLines>> checked;
    if (versions.SSE2) checked.push_back({"MOXResampleLines_sse2", versions.SSE2});
    if (versions.AVX2 && MOXCPUHasAVX2())
        checked.push_back({"MOXResampleLines_avx2", versions.AVX2});
    for (const auto& [label, version] : checked)
        for (const tShape& shape : kShapes)
            MOXCheckDifferential(Check(label, version, shape));
}

// The worked cases of the loop itself: rounding half away from zero,
// clamping, a byte the same under every tap kept whatever the weights, the
// one tap of weight 1 among taps of weight 0 giving its pixel, and no taps
// giving 0.
TEST(ResampleLines, RoundsClampsAndKeepsEqualBytes)
{
    struct tCase
    {
        std::vector<zel_uint32> Pixels;
        std::vector<float> Weights;
        zel_uint32 Want;
    };
    const tCase cases[] = {
            {{0x00000001, 0x00000002}, {0.5f, 0.5f}, 0x00000002},        // 1.5 rounds up
            {{0x10203004, 0x10203005}, {0.25f, 0.25f}, 0x10203002},      // equal bytes kept
            {{0xFF0000FF, 0xFE0000FE}, {1.0f, 1.0f}, 0xFF0000FF},        // clamped
            {{0x80808080, 0x80808080}, {0.1f, 0.1f}, 0x80808080},        // one value
            {{0x00000000, 0x00000003}, {0.0f, 0.5f}, 0x00000002},        // 1.5 again
            {{0x00000000, 0x00000001}, {0.0f, 0.49999997f}, 0x00000000}, // below a half
            {{0x11223344, 0xA0B0C0D0, 0x11B05566}, {0.0f, 1.0f, 0.0f}, 0xA0B0C0D0}, // its pixel
            {{0xFF00FF01}, {1.0f}, 0xFF00FF01},
    };
    std::vector<std::pair<std::string, tMOXResampleLines>> all = {
            {"portable", MOXResampleLines_portable}};
    const tMOXResampleVersions versions = MOXResampleProcessorVersions();
    if (versions.SSE2) all.push_back({"sse2", versions.SSE2});
    if (versions.AVX2 && MOXCPUHasAVX2()) all.push_back({"avx2", versions.AVX2});
    for (const auto& [label, lines] : all) {
        for (const tCase& k : cases) {
            std::vector<tMOXResampleTap> taps;
            for (size_t t = 0; t < k.Pixels.size(); ++t)
                taps.push_back({zel_int(t), k.Weights[t]});
            zel_uint32 out[5] = {1, 1, 1, 1, 1};
            // Five lines of the same pixels: a group and one line alone.
            std::vector<zel_uint32> source;
            for (zel_uint32 p : k.Pixels)
                source.insert(source.end(), 5, p);
            lines(out, 4, source.data(), 4, 20, 5, taps.data(), zel_int(taps.size()));
            for (zel_uint32 got : out)
                EXPECT_EQ(got, k.Want) << label << " " << std::hex << k.Pixels[0];
        }
        zel_uint32 out[3] = {1, 1, 1};
        const zel_uint32 source[3] = {5, 6, 7};
        lines(out, 4, source, 4, 4, 3, nullptr, 0);
        EXPECT_EQ(out[0] | out[1] | out[2], 0u) << label;
    }
}

// Lists longer than any the differential draws (reductions by 40 and more
// make them), with taps of weight 0 among the others, in every version
// against a sum written out here.
TEST(ResampleLines, LongListsWithZeroWeights)
{
    tPixelRandom rng(67);
    constexpr zel_int kTaps = 90, kLines = 7;
    std::vector<zel_uint32> source(size_t(kTaps) * kLines);
    for (zel_uint32& p : source)
        p = rng.Below(4) ? rng.Next() : 0x40404040;
    std::vector<tMOXResampleTap> taps;
    for (zel_int t = 0; t < kTaps; ++t)
        taps.push_back({(t * 37) % kTaps, rng.Below(3) ? float(1 + rng.Below(5)) / 256.0f : 0.0f});
    std::vector<std::pair<std::string, tMOXResampleLines>> all = {
            {"portable", MOXResampleLines_portable}};
    const tMOXResampleVersions versions = MOXResampleProcessorVersions();
    if (versions.SSE2) all.push_back({"sse2", versions.SSE2});
    if (versions.AVX2 && MOXCPUHasAVX2()) all.push_back({"avx2", versions.AVX2});
    for (const zel_int count : {kTaps, 64, 65}) {
        std::vector<zel_uint32> want(kLines);
        for (zel_int n = 0; n < kLines; ++n) {
            const zel_uint32* line = source.data() + size_t(n) * kTaps;
            const zel_uint32 first = line[taps[0].Pixel];
            zel_uint32 result = 0;
            for (int b = 0; b < 4; ++b) {
                float sum = 0;
                bool differ = false;
                for (zel_int t = count - 1; t >= 0; --t) {
                    const zel_uint32 byte = (line[taps[t].Pixel] >> (8 * b)) & 0xFF;
                    differ |= byte != ((first >> (8 * b)) & 0xFF);
                    sum = float(double(sum) + double(byte) * double(taps[t].Weight));
                }
                float r = std::trunc(sum);
                if (sum - r >= 0.5f) r += 1;
                const zel_uint32 value =
                        differ ? zel_uint32(std::min(r, 255.0f)) : (first >> (8 * b)) & 0xFF;
                result |= value << (8 * b);
            }
            want[size_t(n)] = result;
        }
        for (const auto& [label, lines] : all) {
            std::vector<zel_uint32> out(kLines, 1);
            lines(out.data(), 4, source.data(), kTaps * 4, 4, kLines, taps.data(), count);
            for (zel_int n = 0; n < kLines; ++n)
                EXPECT_EQ(out[size_t(n)], want[size_t(n)])
                        << label << ", " << count << " taps, line " << n;
        }
    }
}

} // namespace
