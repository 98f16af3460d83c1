// Coverage maps, constant colour and opacity removal: worked values, every
// portable routine against a per-channel model, the processor versions
// against the MMX arithmetic with its pairs, and coverage bytes above 64 in
// every 65-level routine.

#include "pixel/MOXColorMap.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXPixelTables.h"
#include "pixel/x86/MOXRowWayHint.h"
#include "tests/pixel/MOXBlendModeChecks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

class ColorMap : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

using tMapRoutine = void (*)(zel_uint32*, const zel_uint8*, zel_int, zel_uint32);
using tMapOpaRoutine = void (*)(zel_uint32*, const zel_uint8*, zel_int, zel_uint32, zel_int);
using tConstRoutine = void (*)(zel_uint32*, zel_int, zel_uint32, zel_int);

int Cov65(int c)
{
    return std::min(c, 64);
}

int Mix(int t)
{
    return t - (t >> 8);
}

int Blend64(int d, int s, int c)
{
    return d + FloorShift((s - d) * c, 6);
}

// The colour map models: coverage c, colour `color`, opacity opa.
using tMapModel = zel_uint32 (*)(zel_uint32 d, int c, zel_uint32 color, int opa);

zel_uint32 OnPlain(zel_uint32 d, zel_uint32 color, int share, int alpha)
{
    return FourChannels([&](int k) {
        return k == 3 ? alpha : BlendChannel(Channel(d, k), Channel(color, k), share);
    });
}

zel_uint32 OnAdditive(zel_uint32 d, zel_uint32 color, int scaledNumerator, int divisor, int o)
{
    // channel = min(255, floor(cc u / divisor) + floor(dc (255 - o) / 256)).
    return FourChannels([&](int k) {
        if (k == 3) return Mix(o + Channel(d, 3) - o * Channel(d, 3) / 256);
        return std::min(255, Channel(color, k) * scaledNumerator / divisor +
                                     Channel(d, k) * (255 - o) / 256);
    });
}

struct tMapCase
{
    const char* Name;
    tMapModel Model;
};

const tMapCase kMapCases[] = {
        {"MOXApplyColorMap",
         [](zel_uint32 d, int c, zel_uint32 color, int) { return OnPlain(d, color, c, 0); }},
        {"MOXApplyColorMap_o", [](zel_uint32 d, int c, zel_uint32 color,
                                  int opa) { return OnPlain(d, color, c * opa / 256, 0); }},
        {"MOXApplyColorMap65",
         [](zel_uint32 d, int c, zel_uint32 color, int) {
             return FourChannels([&](int k) {
                 return k == 3 ? 0 : Blend64(Channel(d, k), Channel(color, k), Cov65(c));
             });
         }},
        {"MOXApplyColorMap65_o",
         [](zel_uint32 d, int c, zel_uint32 color, int opa) {
             return FourChannels([&](int k) {
                 return k == 3 ? 0
                               : Blend64(Channel(d, k), Channel(color, k), Cov65(c) * opa / 256);
             });
         }},
        {"MOXApplyColorMap_HDA", [](zel_uint32 d, int c, zel_uint32 color,
                                    int) { return OnPlain(d, color, c, Channel(d, 3)); }},
        {"MOXApplyColorMap_HDA_o",
         [](zel_uint32 d, int c, zel_uint32 color, int opa) {
             return OnPlain(d, color, c * opa / 256, Channel(d, 3));
         }},
        {"MOXApplyColorMap65_HDA",
         [](zel_uint32 d, int c, zel_uint32 color, int) {
             return FourChannels([&](int k) {
                 return k == 3 ? Channel(d, 3)
                               : Blend64(Channel(d, k), Channel(color, k), Cov65(c));
             });
         }},
        {"MOXApplyColorMap65_HDA_o",
         [](zel_uint32 d, int c, zel_uint32 color, int opa) {
             return FourChannels([&](int k) {
                 return k == 3 ? Channel(d, 3)
                               : Blend64(Channel(d, k), Channel(color, k), Cov65(c) * opa / 256);
             });
         }},
        {"MOXApplyColorMap_d",
         [](zel_uint32 d, int c, zel_uint32 color, int) {
             const int da = Channel(d, 3);
             return OnPlain(d, color, MOXOpacityOnOpacityTable[c][da],
                            MOXCombinedAlphaTable[c][da]);
         }},
        {"MOXApplyColorMap65_d",
         [](zel_uint32 d, int c, zel_uint32 color, int) {
             const int da = Channel(d, 3);
             return OnPlain(d, color, MOXOpacityOnOpacityTable65[Cov65(c)][da],
                            MOXCombinedAlphaTable65[Cov65(c)][da]);
         }},
        {"MOXApplyColorMap_a", [](zel_uint32 d, int c, zel_uint32 color,
                                  int) { return OnAdditive(d, color, c, 256, c); }},
        {"MOXApplyColorMap65_a",
         [](zel_uint32 d, int c, zel_uint32 color, int) {
             const int u = Cov65(c);
             return OnAdditive(d, color, u, 64, 4 * u - (4 * u >> 8));
         }},
        {"MOXApplyColorMap_do",
         [](zel_uint32 d, int c, zel_uint32 color, int opa) {
             const int r = c * opa / 256, da = Channel(d, 3);
             return OnPlain(d, color, MOXOpacityOnOpacityTable[r][da],
                            MOXCombinedAlphaTable[r][da]);
         }},
        {"MOXApplyColorMap65_do",
         [](zel_uint32 d, int c, zel_uint32 color, int opa) {
             const int r = Cov65(c * opa / 256), da = Channel(d, 3);
             return OnPlain(d, color, MOXOpacityOnOpacityTable65[r][da],
                            MOXCombinedAlphaTable65[r][da]);
         }},
        {"MOXApplyColorMap_ao",
         [](zel_uint32 d, int c, zel_uint32 color, int opa) {
             const int u = c * opa / 256;
             return OnAdditive(d, color, u, 256, u);
         }},
        {"MOXApplyColorMap65_ao",
         [](zel_uint32 d, int c, zel_uint32 color, int opa) {
             const int u = Cov65(c) * opa / 256;
             return OnAdditive(d, color, u, 64, 4 * u);
         }},
};

bool TakesOpacity(const std::string& name)
{
    return name.find("_o") != std::string::npos || name.find("_do") != std::string::npos ||
           name.find("_ao") != std::string::npos;
}

// A coverage row: all 0, all full (255, or 64 for 65 levels), mixed pairs of
// 0, full and anything, or any byte; a few bytes above 64 in the 65-level
// maps.
void FillCoverage(tRowCase& c, tPixelRandom& rng, bool levels65)
{
    zel_uint32* dest = c.Row<zel_uint32>(0);
    zel_uint8* cov = c.Row<zel_uint8>(1);
    const int full = levels65 && rng.Below(2) ? 64 : 255;
    // Opaque destinations a third of the time, as text on opaque layers.
    const tAlphaMix destinations = rng.Below(3) == 0 ? tAlphaMix::Opaque : tAlphaMix::Random;
    for (zel_int i = 0; i < c.Len; ++i) {
        dest[i] = rng.Pixel(destinations);
        int v = 0;
        switch (c.Mix) {
        case tAlphaMix::Transparent: v = 0; break;
        case tAlphaMix::Opaque: v = full; break;
        case tAlphaMix::MixedPairs: {
            const int kind = rng.Below(3);
            v = kind == 0 ? 0 : kind == 1 ? full : rng.Below(levels65 ? 65 : 256);
            break;
        }
        case tAlphaMix::Random:
            v = rng.Below(8) == 0 ? rng.Below(256) : rng.Below(levels65 ? 65 : 256);
            break;
        case tAlphaMix::Sprite: {
            // Glyph-like runs: blank, an edge, solid, an edge.
            const int phase = int(i % 16);
            v = phase < 6 ? 0 : phase == 6 || phase == 15 ? rng.Below(levels65 ? 65 : 256) : full;
            break;
        }
        }
        cov[i] = zel_uint8(v);
    }
    c.Opa = rng.Opacity();
    c.Value = rng.Pixel(tAlphaMix::Random);
}

template <class tRun, class tModel>
tDifferential CoverageCheck(const std::string& name, tRun run, tModel model)
{
    tDifferential check;
    check.Name = name;
    // Lengths past four vectors of eight add nothing but time.
    check.MaxLen = 35;
    check.Rows = {{4, true}, {1, false}};
    const bool levels65 = name.find("65") != std::string::npos;
    check.Fill = [levels65](tRowCase& c, tPixelRandom& rng) { FillCoverage(c, rng, levels65); };
    check.Run = [run](const tRowCase& c) {
        run(c.Row<zel_uint32>(0), c.Row<zel_uint8>(1), c.Len, c.Value, c.Opa);
    };
    check.Model = [model](const tRowCase& c) {
        model(c.Row<zel_uint32>(0), c.Row<zel_uint8>(1), c.Len, c.Value, c.Opa, c.Address(0));
    };
    return check;
}

void CallMap(MOX::tMOXAnyRoutine routine, bool opacity, zel_uint32* d, const zel_uint8* c,
             zel_int len, zel_uint32 color, zel_int opa)
{
    if (opacity)
        MOXRoutineAs<tMapOpaRoutine>(routine)(d, c, len, color, opa);
    else
        MOXRoutineAs<tMapRoutine>(routine)(d, c, len, color);
}

TEST_F(ColorMap, PortableMapsFollowTheirFormulas)
{
    for (const tMapCase& m : kMapCases) {
        const auto routine = MOXFindSlotRoutine(m.Name);
        const bool opacity = TakesOpacity(m.Name);
        const tMapModel model = m.Model;
        MOXCheckDifferential(CoverageCheck(
                m.Name,
                [=](zel_uint32* d, const zel_uint8* c, zel_int len, zel_uint32 color, zel_int opa) {
                    CallMap(routine, opacity, d, c, len, color, opa);
                },
                [=](zel_uint32* d, const zel_uint8* c, zel_int len, zel_uint32 color, zel_int opa,
                    std::uintptr_t) {
                    for (zel_int i = 0; i < len; ++i)
                        d[i] = model(d[i], c[i], color, opa);
                }));
    }
}

// ---- The MMX arithmetic ----------------------------------------------------------

zel_uint32 Map65MMX(zel_uint32 d, int c, zel_uint32 color)
{
    return FourChannels([&](int k) { return Blend64(Channel(d, k), Channel(color, k), Cov65(c)); });
}

zel_uint32 Map65AMMX(zel_uint32 d, int c, zel_uint32 color)
{
    const int u = Cov65(c);
    return FourChannels([&](int k) {
        const int dx = Channel(d, k), sx = k == 3 ? 256 : Channel(color, k);
        return std::min(255, dx - dx * u / 64 + sx * u / 64);
    });
}

using tMapRowModel = void (*)(zel_uint32* d, const zel_uint8* c, zel_int len, zel_uint32 color,
                              zel_int opa, std::uintptr_t at);

const std::map<std::string, tMapRowModel> kMapModels = {
        {"MOXApplyColorMap65",
         [](zel_uint32* d, const zel_uint8* c, zel_int len, zel_uint32 color, zel_int,
            std::uintptr_t) {
             for (zel_int i = 0; i < len; ++i)
                 d[i] = Map65MMX(d[i], c[i], color);
         }},
        {"MOXApplyColorMap65_d",
         [](zel_uint32* d, const zel_uint8* c, zel_int len, zel_uint32 color, zel_int,
            std::uintptr_t) {
             const tMapModel portable = kMapCases[9].Model;
             zel_int i = 0;
             for (; len - i >= 2; i += 2) {
                 if (c[i] == 0 && c[i + 1] == 0) continue;
                 const bool full = c[i] == 255 && c[i + 1] == 255;
                 for (zel_int j = i; j < i + 2; ++j)
                     d[j] = full ? color | 0xFF000000 : portable(d[j], c[j], color, 0);
             }
             if (i < len) d[i] = portable(d[i], c[i], color, 0);
         }},
        {"MOXApplyColorMap65_a",
         [](zel_uint32* d, const zel_uint8* c, zel_int len, zel_uint32 color, zel_int,
            std::uintptr_t at) {
             zel_int i = 0;
             if (len > 2 && at % 8 != 0) d[i] = Map65AMMX(d[i], c[i], color), ++i;
             for (; len - i > 2; i += 2) {
                 const bool full = c[i] == 255 && c[i + 1] == 255;
                 for (zel_int j = i; j < i + 2; ++j)
                     d[j] = full ? color : Map65AMMX(d[j], c[j], color);
             }
             for (; i < len; ++i)
                 d[i] = Map65AMMX(d[i], c[i], color);
         }},
};

TEST_F(ColorMap, ProcessorMapsFollowTheMMXArithmetic)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    for (const auto& [slot, model] : kMapModels) {
        for (const char* suffix : {"_mmx", "_emmx"}) {
            const tMOXPixelVersion* version = MOXFindVersion(slot + suffix);
            ASSERT_NE(version, nullptr);
            for (const tImplementation& impl : MOXImplementationsOf(*version)) {
                const auto routine = impl.Routine;
                MOXCheckDifferential(CoverageCheck(
                        impl.Label,
                        [=](zel_uint32* d, const zel_uint8* c, zel_int len, zel_uint32 color,
                            zel_int opa) { CallMap(routine, false, d, c, len, color, opa); },
                        model));
            }
        }
    }
}

// The processor versions of MOXApplyColorMap65_d compute the tables' share
// and alpha: every coverage byte on every destination alpha, in pairs that
// take no shortcut, on mixed and on opaque destinations, and on opaque ones
// in pairs of the same byte; on destinations of alphas 0 and 255 alone
// (whole vectors of 0, of 255 and of both), also in pairs of the same byte;
// and beside pixels of coverage 0 on every alpha, 0 and 255 among them.
TEST_F(ColorMap, ProcessorMap65DComputesEveryTableEntry)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    const tMapModel model = kMapCases[9].Model;
    ASSERT_STREQ(kMapCases[9].Name, "MOXApplyColorMap65_d");
    const zel_uint32 color = 0x5A13C4E7;
    const tMOXPixelVersion* version = MOXFindVersion("MOXApplyColorMap65_d_mmx");
    ASSERT_NE(version, nullptr);
    for (const tImplementation& impl : MOXImplementationsOf(*version)) {
        const auto map = MOXRoutineAs<tMapRoutine>(impl.Routine);
        for (const int form : {0, 1, 2, 3, 4, 5}) {
            // 0: mixed alphas; 1: opaque; 2: opaque, and pairs of the same
            // byte (which take the pairs' shortcuts); 3: alphas 0 and 255,
            // in runs of 16 pixels of 255, of 0 and of both in turn; 4: the
            // same in pairs of the same byte; 5: mixed alphas, each pixel's
            // pair a pixel of coverage 0 on alpha 37k (mod 256).
            const bool same = form == 2 || form == 4;
            const auto alphaOf = [form](int k, int other) -> zel_uint32 {
                if (form == 0) return other ? 17 : zel_uint32(k);
                if (form == 5) return other ? zel_uint32(k * 37 % 256) : zel_uint32(k);
                if (form < 3) return 255;
                const int run = (k / 8) % 3;
                return run == 0 ? 255 : run == 1 ? 0 : ((k + other) % 2) * 255;
            };
            for (int c = 0; c < 256; ++c) {
                // Pixel 2k: coverage c on alpha k; pixel 2k + 1: coverage 1.
                std::vector<zel_uint32> row(512), want(512);
                std::vector<zel_uint8> cov(512);
                for (int k = 0; k < 256; ++k) {
                    const zel_uint32 rgb = (zel_uint32(k) * 0x9E3779B1u) >> 8;
                    row[2 * k] = (alphaOf(k, 0) << 24) | rgb;
                    row[2 * k + 1] = (alphaOf(k, 1) << 24) | (rgb ^ 0x00FF00FF);
                    cov[2 * k] = zel_uint8(c);
                    cov[2 * k + 1] = same ? zel_uint8(c) : form == 5 ? 0 : 1;
                }
                for (int i = 0; i < 512; ++i)
                    want[i] = (same || form == 5) && c == 0 ? row[i]
                              : same && c == 255            ? color | 0xFF000000
                                                            : model(row[i], cov[i], color, 0);
                map(row.data(), cov.data(), 512, color);
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ(row[i], want[i])
                            << impl.Label << " coverage " << int(cov[i]) << " pixel " << i;
            }
        }
    }
}

// A row of MOXApplyColorMap65_d at `offset` whose stretches of `stretch`
// pixels differ, from the kind `first` on: coverage 0-64 on mixed alphas and
// on opaque pixels, bytes above 64 among them (pairs of 255 too), pairs of
// two bytes 0 on alpha 0 beside single bytes 0, and opaque pixels between
// runs of coverage 0 over pixels that are not, so that the parts of a row
// that the processor versions take in different ways lie side by side at
// every length and offset.
void MakeMap65DRow(tPixelRandom& rng, zel_int len, zel_int offset, int first, zel_int stretch,
                   std::vector<zel_uint32>& row, std::vector<zel_uint8>& cov)
{
    row.assign(size_t(len + offset), 0);
    cov.assign(size_t(len + offset), 0);
    for (zel_int i = 0; i < len; ++i) {
        const int kind = (first + i / stretch) % 6;
        zel_uint32& d = row[size_t(offset + i)];
        zel_uint8& c = cov[size_t(offset + i)];
        d = rng.Pixel(kind == 1 || kind == 5 ? tAlphaMix::Opaque : tAlphaMix::Random);
        c = zel_uint8(rng.Below(3) == 0 ? 0 : rng.Below(65));
        if (kind == 2 && rng.Below(40) == 0) c = zel_uint8(65 + rng.Below(191));
        if (kind == 3 && i % 37 < 2) c = 255;
        if (kind == 4) {
            d &= rng.Below(2) ? 0x00FFFFFF : 0xFFFFFFFF;
            c = i % 6 < 3 ? 0 : c;
        }
        // Text on an opaque layer with holes: runs of coverage 0 over
        // pixels that are not opaque.
        if (kind == 5 && (i + len) % 48 < 24) {
            d &= 0x7FFFFFFF;
            c = 0;
        }
    }
}

// Rows of MOXApplyColorMap65_d from MakeMap65DRow, `count` of them from
// `len` pixels on, one more each (from `from` again past `to`); the bytes
// are those of the MMX arithmetic with its pairs.
void CheckMap65DRows(zel_int from, zel_int to, int count, zel_int stretch, std::uint32_t seed)
{
    const tMapRowModel model = kMapModels.at("MOXApplyColorMap65_d");
    const tMOXPixelVersion* version = MOXFindVersion("MOXApplyColorMap65_d_mmx");
    ASSERT_NE(version, nullptr);
    tPixelRandom rng(seed);
    std::vector<zel_uint32> row, want;
    std::vector<zel_uint8> cov;
    for (const tImplementation& impl : MOXImplementationsOf(*version)) {
        const auto map = MOXRoutineAs<tMapRoutine>(impl.Routine);
        for (int n = 0; n < count; ++n) {
            const zel_int len = from + n % (to - from + 1), offset = len % 8;
            MakeMap65DRow(rng, len, offset, int(len % 6), stretch, row, cov);
            want = row;
            model(want.data() + offset, cov.data() + offset, len, 0x5A13C4E7, 0, 0);
            map(row.data() + offset, cov.data() + offset, len, 0x5A13C4E7);
            for (zel_int i = 0; i < len; ++i)
                ASSERT_EQ(row[size_t(offset + i)], want[size_t(offset + i)])
                        << impl.Label << " length " << len << " pixel " << i;
        }
    }
}

// Long rows whose stretches of 300 pixels differ.
TEST_F(ColorMap, ProcessorMap65DTakesLongRowsOfEveryKind)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    CheckMap65DRows(1000, 1040, 41, 300, 65);
}

// Rows of less than a piece take one way for the whole row, chosen from its
// first group: every length 1-127, six rows each, whose kinds change every 12
// pixels.
TEST_F(ColorMap, ProcessorMap65DTakesShortRowsOfEveryKind)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    CheckMap65DRows(1, 127, 127 * 6, 12, 67);
}

// The SSE2 version takes the vectors of a row of 128 pixels or more either
// by a test of each or from their mask, as timing the rows before showed
// cheaper, and the other way for 128 rows in every 4096: rows enough to take
// both, whatever the timings.
TEST_F(ColorMap, ProcessorMap65DTakesRowsEitherWay)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    CheckMap65DRows(120, 400, 4400, 40, 66);
}

// The choice between the two ways on made-up timings. Rows follows the hint
// for a number of rows whose ways cost `plain` and `other` cycles (a
// function of the row, to make one slow), and counts the rows of the other.
struct tWayRun
{
    std::uint64_t Word;
    int Other = 0;
};

template <class tCost>
tWayRun FollowRows(std::uint64_t h, int rows, const tCost& cost)
{
    using H = tMOXRowWayHint;
    tWayRun run{h};
    for (int i = 0; i < rows; ++i) {
        const H::tWay way =
                H::Special(run.Word) ? H::Way(run.Word) : H::tWay{H::OtherCheaper(run.Word), false};
        run.Other += way.Other;
        run.Word = H::After(run.Word, way, cost(i, way.Other));
    }
    return run;
}

TEST(RowWayHint, ATimedRowMovesItsWaysBound)
{
    using H = tMOXRowWayHint;
    struct tCase
    {
        unsigned Bound, Cycles, Next;
    } cases[] = {
            {H::kUnknown, 75, 75}, // the first timing is taken as it is
            {80, 50, 50},          // faster rows at once
            {80, 81, 81},          // slower ones up to a sixteenth and one
            {80, 400, 86},
            {H::kUnknown, 1u << 20, H::kUnknown - 1}, // never back to unknown
            {H::kUnknown - 1, 1u << 20, H::kUnknown - 1},
    };
    for (const tCase& c : cases) {
        for (const bool other : {false, true}) {
            // The row before a timed one of the plain way; the other bound 33.
            const std::uint64_t h =
                    std::uint64_t(17 * H::kEvery + H::kPeriod) << 32 |
                    (other ? std::uint64_t(c.Bound) << 16 | 33 : std::uint64_t(33) << 16 | c.Bound);
            const std::uint64_t next = H::After(h, {other, true}, c.Cycles);
            SCOPED_TRACE(testing::Message() << c.Bound << " " << c.Cycles << " " << other);
            EXPECT_EQ(H::Bound(next, other), c.Next);
            EXPECT_EQ(H::Bound(next, !other), 33u);
            EXPECT_EQ(H::Row(next), H::Row(h) + 1);
            // An untimed row moves no bound.
            EXPECT_EQ(H::After(h, {other, false}, c.Cycles) & 0xFFFFFFFF, h & 0xFFFFFFFF);
        }
    }
}

TEST(RowWayHint, RowsTakeTheWayTimingShowsCheaper)
{
    using H = tMOXRowWayHint;
    const int period = int(H::kPeriod), trial = int(H::kTrial);
    const auto costs = [](unsigned plain, unsigned other) {
        return [=](int, bool o) { return o ? other : plain; };
    };
    // The start takes the plain way up to the first trial.
    const tWayRun start = FollowRows(H::kStart, int(32 * H::kEvery), costs(100, 60));
    EXPECT_EQ(start.Other, 0);
    // Over a period after the first trial: the other way in the cheaper
    // case, only in trials when it is dearer or not cheaper by an eighth.
    struct tCase
    {
        unsigned Plain, Other;
        int Rows;
    } cases[] = {{100, 60, period - trial},
                 {60, 100, trial},
                 {100, 95, trial},
                 {100, 80, period - trial}};
    for (const tCase& c : cases) {
        const tWayRun first = FollowRows(start.Word, period, costs(c.Plain, c.Other));
        const tWayRun second = FollowRows(first.Word, period, costs(c.Plain, c.Other));
        EXPECT_EQ(second.Other, c.Rows) << c.Plain << " " << c.Other;
    }
    // The rows drawn again are learnt: the plain way turns cheaper, and
    // after its next trial the rows take it again.
    const tWayRun masked = FollowRows(start.Word, 2 * period, costs(100, 60));
    const tWayRun learnt = FollowRows(masked.Word, 2 * period, costs(40, 60));
    EXPECT_EQ(FollowRows(learnt.Word, period, costs(40, 60)).Other, trial);
    // A timed row slowed tenfold by other work (the first after the trial)
    // does not turn the rows.
    ASSERT_EQ(H::Row(masked.Word) % H::kPeriod, 0u);
    const tWayRun slowed = FollowRows(masked.Word, period, [trial](int i, bool o) {
        return (o ? 60u : 100u) * (i == trial ? 10u : 1u);
    });
    EXPECT_EQ(slowed.Other, period - trial);
}

// ---- Constant colour and opacity removal ---------------------------------------------

struct tConstCase
{
    const char* Name;
    zel_uint32 (*Model)(zel_uint32 d, zel_uint32 color, int opa);
};

const tConstCase kConstCases[] = {
        {"MOXConstColorAlphaBlend",
         [](zel_uint32 d, zel_uint32 color, int opa) {
             return FourChannels([&](int k) {
                 return k == 3 ? Channel(d, 3)
                               : (Channel(d, k) * (255 - opa) + Channel(color, k) * opa) / 256;
             });
         }},
        {"MOXConstColorAlphaBlend_d",
         [](zel_uint32 d, zel_uint32 color, int opa) {
             const int da = Channel(d, 3);
             return OnPlain(d, color, MOXOpacityOnOpacityTable[opa][da],
                            255 - (255 - da) * (255 - opa) / 256);
         }},
        {"MOXConstColorAlphaBlend_a", [](zel_uint32 d, zel_uint32 color,
                                         int opa) { return OnAdditive(d, color, opa, 256, opa); }},
        {"MOXRemoveConstOpacity",
         [](zel_uint32 d, zel_uint32, int opa) {
             return (d & 0x00FFFFFF) | (zel_uint32(Channel(d, 3) * (255 - opa) / 256) << 24);
         }},
};

const std::map<std::string, zel_uint32 (*)(zel_uint32 d, zel_uint32 color, int opa)>
        kConstProcessorModels = {
                {"MOXConstColorAlphaBlend_mmx", kConstCases[0].Model},
                {"MOXConstColorAlphaBlend_d_mmx",
                 [](zel_uint32 d, zel_uint32 color, int opa) {
                     const int da = Channel(d, 3);
                     return OnPlain(d, color, MOXOpacityOnOpacityTable[opa][da],
                                    MOXCombinedAlphaTable[opa][da]);
                 }},
                {"MOXConstColorAlphaBlend_a_mmx",
                 [](zel_uint32 d, zel_uint32 color, int opa) {
                     const int o = opa + (opa >> 7);
                     return FourChannels([&](int k) {
                         const int dx = Channel(d, k);
                         const int sx = k == 3 ? std::min(o, 255) : Channel(color, k) * o / 256;
                         return std::min(255, dx - dx * o / 256 + sx);
                     });
                 }},
};

tDifferential ConstCheck(const std::string& name, MOX::tMOXAnyRoutine routine, bool remove,
                         zel_uint32 (*model)(zel_uint32, zel_uint32, int))
{
    tDifferential check;
    check.Name = name;
    check.Rows = {{4, true}};
    check.Run = [=](const tRowCase& c) {
        if (remove)
            MOXRoutineAs<void (*)(zel_uint32*, zel_int, zel_int)>(routine)(c.Row<zel_uint32>(0),
                                                                           c.Len, c.Opa);
        else
            MOXRoutineAs<tConstRoutine>(routine)(c.Row<zel_uint32>(0), c.Len, c.Value, c.Opa);
    };
    check.Model = [=](const tRowCase& c) {
        zel_uint32* d = c.Row<zel_uint32>(0);
        for (zel_int i = 0; i < c.Len; ++i)
            d[i] = model(d[i], c.Value, c.Opa);
    };
    return check;
}

TEST_F(ColorMap, ConstantColourFollowsItsFormulas)
{
    for (const tConstCase& t : kConstCases)
        MOXCheckDifferential(ConstCheck(t.Name, MOXFindSlotRoutine(t.Name),
                                        std::string(t.Name) == "MOXRemoveConstOpacity", t.Model));
#if defined(__i386__) || defined(__x86_64__)
    for (const auto& [name, model] : kConstProcessorModels) {
        const tMOXPixelVersion* version = MOXFindVersion(name);
        ASSERT_NE(version, nullptr);
        for (const tImplementation& impl : MOXImplementationsOf(*version))
            MOXCheckDifferential(ConstCheck(impl.Label, impl.Routine, false, model));
    }
#endif
}

TEST_F(ColorMap, OpacityRemovalThroughCoverage)
{
    const struct
    {
        const char* Name;
        bool Strength;
        int (*Alpha)(int da, int c, int strength);
    } cases[] = {
            {"MOXRemoveOpacity", false, [](int da, int c, int) { return da * (255 - c) / 256; }},
            {"MOXRemoveOpacity_o", true,
             [](int da, int c, int s) {
                 const int r = s > 127 ? s + 1 : s;
                 return da * (65535 - r * c) / 65536;
             }},
            {"MOXRemoveOpacity65", false,
             [](int da, int c, int) { return da * (64 - Cov65(c)) / 64; }},
            {"MOXRemoveOpacity65_o", true,
             [](int da, int c, int s) {
                 const int r = s > 127 ? s + 1 : s;
                 return da * (16384 - r * Cov65(c)) / 16384;
             }},
    };
    for (const auto& t : cases) {
        const auto routine = MOXFindSlotRoutine(t.Name);
        const bool strength = t.Strength;
        const auto alpha = t.Alpha;
        MOXCheckDifferential(CoverageCheck(
                t.Name,
                [=](zel_uint32* d, const zel_uint8* c, zel_int len, zel_uint32, zel_int opa) {
                    if (strength)
                        MOXRoutineAs<void (*)(zel_uint32*, const zel_uint8*, zel_int, zel_int)>(
                                routine)(d, c, len, opa);
                    else
                        MOXRoutineAs<void (*)(zel_uint32*, const zel_uint8*, zel_int)>(routine)(
                                d, c, len);
                },
                [=](zel_uint32* d, const zel_uint8* c, zel_int len, zel_uint32, zel_int opa,
                    std::uintptr_t) {
                    for (zel_int i = 0; i < len; ++i)
                        d[i] = (d[i] & 0x00FFFFFF) |
                               (zel_uint32(alpha(Channel(d[i], 3), c[i], opa)) << 24);
                }));
    }
}

// ---- Worked values --------------------------------------------------------------------

TEST_F(ColorMap, WorkedValues)
{
    const struct
    {
        const char* Name;
        zel_uint32 Dest;
        zel_uint8 Coverage;
        zel_uint32 Color;
        zel_int Opa;
        zel_uint32 Expected;
    } cases[] = {
            {"MOXApplyColorMap65", 0xFF102030, 64, 0x80C0A090, 0, 0x00C0A090},
            {"MOXApplyColorMap65", 0xFF102030, 0, 0x80C0A090, 0, 0x00102030},
            {"MOXApplyColorMap", 0xFF000000, 255, 0x00FFFFFF, 0, 0x00FEFEFE},
            {"MOXApplyColorMap65_a", 0x00102030, 64, 0x00C0A090, 0, 0xFFC0A090},
            // Row 63 of the 65-level tables: opa 255 turns coverage 64 into 63.
            // (row 64 would give alpha 255).
            {"MOXApplyColorMap65_do", 0x00000000, 64, 0x00FFFFFF, 255, 0xFCFEFEFE},
            {"MOXRemoveOpacity", 0xFF123456, 0, 0, 0, 0xFE123456},
            {"MOXRemoveOpacity65", 0xFF123456, 0, 0, 0, 0xFF123456},
            {"MOXRemoveOpacity65", 0xFF123456, 64, 0, 0, 0x00123456},
            {"MOXRemoveOpacity_o", 0xFF123456, 255, 0, 255, 0x00123456},
    };
    for (const auto& c : cases) {
        zel_uint32 d = c.Dest;
        const std::string name = c.Name;
        const auto routine = MOXFindSlotRoutine(name);
        if (name.rfind("MOXRemoveOpacity", 0) == 0) {
            if (name.find("_o") != std::string::npos)
                MOXRoutineAs<void (*)(zel_uint32*, const zel_uint8*, zel_int, zel_int)>(routine)(
                        &d, &c.Coverage, 1, c.Opa);
            else
                MOXRoutineAs<void (*)(zel_uint32*, const zel_uint8*, zel_int)>(routine)(
                        &d, &c.Coverage, 1);
        } else {
            CallMap(routine, TakesOpacity(name), &d, &c.Coverage, 1, c.Color, c.Opa);
        }
        EXPECT_EQ(d, c.Expected) << name << std::hex << ": 0x" << d;
    }

    const struct
    {
        const char* Name;
        zel_uint32 Dest, Color;
        zel_int Opa;
        zel_uint32 Expected;
    } constant[] = {
            {"MOXConstColorAlphaBlend", 0xFF808080, 0x00FFFFFF, 0, 0xFF7F7F7F},
            {"MOXConstColorAlphaBlend", 0x12000000, 0x00FFFFFF, 255, 0x12FEFEFE},
            {"MOXConstColorAlphaBlend_a_mmx", 0x40102030, 0x00C0A090, 255, 0xFFC0A090},
            {"MOXRemoveConstOpacity", 0xFF123456, 0, 0, 0xFE123456},
            {"MOXRemoveConstOpacity", 0xFF123456, 0, 255, 0x00123456},
    };
    for (const auto& c : constant) {
        const std::string name = c.Name;
        std::vector<MOX::tMOXAnyRoutine> routines;
        if (name.find("_mmx") == std::string::npos) {
            routines.push_back(MOXFindSlotRoutine(name));
        } else {
#if defined(__i386__) || defined(__x86_64__)
            for (const tImplementation& impl : MOXImplementationsOf(*MOXFindVersion(name)))
                routines.push_back(impl.Routine);
#endif
        }
        for (const auto routine : routines) {
            zel_uint32 d = c.Dest;
            if (name == "MOXRemoveConstOpacity")
                MOXRoutineAs<void (*)(zel_uint32*, zel_int, zel_int)>(routine)(&d, 1, c.Opa);
            else
                MOXRoutineAs<tConstRoutine>(routine)(&d, 1, c.Color, c.Opa);
            EXPECT_EQ(d, c.Expected) << name << std::hex << ": 0x" << d;
        }
    }
}

// Glyph data is outside input: every byte of a coverage row, in every
// 65-level routine, portable or not, stays inside the tables (under
// AddressSanitizer the rows are exactly as long as they say).
TEST_F(ColorMap, CoverageBytesAbove64StayInBounds)
{
    std::vector<std::pair<std::string, MOX::tMOXAnyRoutine>> routines;
    for (const tMOXPixelSlotInfo& slot : MOXPixelSlotList) {
        const std::string name = slot.Name;
        if (name.find("ColorMap65") != std::string::npos) routines.push_back({name, slot.Get()});
    }
    for (const tMOXPixelVersion& version : MOXPixelVersions())
        if (std::string(version.Name).find("ColorMap65") != std::string::npos)
            for (const tImplementation& impl : MOXImplementationsOf(version))
                routines.push_back({impl.Label, impl.Routine});
    ASSERT_GE(routines.size(), 8u);
    for (const auto& [name, routine] : routines) {
        for (zel_int len : {1, 2, 3, 7, 64, 255}) {
            std::vector<zel_uint32> dest(size_t(len), 0x00000000);
            std::vector<zel_uint8> cov(static_cast<size_t>(len));
            for (zel_int i = 0; i < len; ++i)
                cov[size_t(i)] = zel_uint8(65 + (i * 37) % 191);
            CallMap(routine, TakesOpacity(name), dest.data(), cov.data(), len, 0x80FFFFFF, 255);
            // Above 64 counts as full coverage (the opacity and table forms
            // only need to stay in bounds).
            bool full = true;
            for (const char* part : {"_o", "_ao", "_do", "_d"})
                full = full && name.find(part) == std::string::npos;
            for (zel_int i = 0; full && i < len; ++i)
                EXPECT_EQ(dest[size_t(i)] & 0x00FFFFFF, 0x00FFFFFFu) << name << " at " << i;
        }
    }
}

} // namespace
