// Alpha blending rows: worked values, every portable routine against a
// per-channel model of its formula, and every processor version (SSE2 and,
// where the processor has it, AVX2 code) against a model of the MMX
// arithmetic with its pixel grouping and shortcuts.

#include "pixel/MOXAlphaBlend.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXPixelTables.h"
#include "tests/pixel/MOXPixelHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace MOX;
using namespace MOXTest;

namespace {

using tRowRoutine = void (*)(zel_uint32*, const zel_uint32*, zel_int);
using tRowOpaRoutine = void (*)(zel_uint32*, const zel_uint32*, zel_int, zel_int);
using tInPlaceRoutine = void (*)(zel_uint32*, zel_int);
using tColorRoutine = void (*)(zel_uint32*, const zel_uint32, zel_int);
using tTwoSourceRoutine = void (*)(zel_uint32*, const zel_uint32*, const zel_uint32*, zel_int,
                                   zel_int);

// The set-up runs once before the first test of the suite, not before each test, so the tests
// share the initialised routines.
class AlphaBlend : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

// ---- Per-channel models of the portable formulas --------------------------

int Min255(int v)
{
    // Caps the top only; callers pass values that are not negative.
    return std::min(v, 255);
}

// The first index is the source opacity and the second the destination alpha, each 0 to 255. The
// result is the weight of the source colour, not an alpha.
int OO(int sa, int da)
{
    return MOXOpacityOnOpacityTable[sa][da];
}

// The combined alpha, straight from its definition.
int CA(int sa, int da)
{
    // The transparencies multiply: 128 on 128 gives 255 - 127 * 127 / 255 = 255 - 63 = 192. Onto a
    // destination alpha of 0 the result is sa itself.
    return 255 - (255 - sa) * (255 - da) / 255;
}

// Brings 256 down to 255 and leaves 0 to 255 as they are. The sum sa + da - sa * da / 256 can
// reach 256: for 255 and 255 it is 510 - 254.
int Mix(int t)
{
    return t - (t >> 8);
}

// Moves the three colours of d towards s by w and stores alpha untouched, so each caller decides
// whether the result alpha is 0, the destination's or a combined one.
zel_uint32 BlendColor(zel_uint32 d, zel_uint32 s, int w, int alpha)
{
    return Pixel(alpha, BlendChannel(Channel(d, 2), Channel(s, 2), w),
                 BlendChannel(Channel(d, 1), Channel(s, 1), w),
                 BlendChannel(Channel(d, 0), Channel(s, 0), w));
}

// Unlike BlendColor, treats alpha as a fourth channel blended with the same weight.
zel_uint32 BlendAll(zel_uint32 d, zel_uint32 s, int w)
{
    return BlendColor(d, s, w, BlendChannel(Channel(d, 3), Channel(s, 3), w));
}

// Applies f to each colour channel (k = 0 blue, 1 green, 2 red).
template <class F>
zel_uint32 EachColor(int alpha, F f)
{
    return Pixel(alpha, f(2), f(1), f(0));
}

// Each channel is rounded down. A factor of 256 keeps the pixel, while 255 turns a channel of 255
// into 254.
zel_uint32 ScaleAll(zel_uint32 p, int m)
{
    return Pixel(Channel(p, 3) * m / 256, Channel(p, 2) * m / 256, Channel(p, 1) * m / 256,
                 Channel(p, 0) * m / 256);
}

// The table weight lets the source count for more where the destination is transparent. 0x80FF8040
// on 0 gives 0x80FE7F3F: the alpha is CA(128, 0) = 128, and the colours are taken at weight 255,
// so 255 becomes 254.
zel_uint32 PlainOnPlain(zel_uint32 d, zel_uint32 s, int a)
{
    const int da = Channel(d, 3);
    return BlendColor(d, s, OO(a, da), CA(a, da));
}

// The destination colour is already multiplied by its alpha, the source colour is not, so the
// source is multiplied here. The two products are rounded down separately: a = 128, source 255 and
// destination 100 give 127 + 49 = 176.
zel_uint32 PlainOnAdditive(zel_uint32 d, zel_uint32 s, int a)
{
    const int da = Channel(d, 3);
    return EachColor(Mix(a + da - a * da / 256), [&](int k) {
        return Min255(Channel(s, k) * a / 256 + Channel(d, k) * (255 - a) / 256);
    });
}

// A premultiplied source on d: colour min(255, sc + floor(dc (255 - sa) / 256)).
zel_uint32 AdditiveOn(zel_uint32 d, zel_uint32 s, int alpha)
{
    // The source's alpha fades the destination, while the result's alpha is the separate argument.
    // Even with sa = 0 the destination is multiplied by 255 / 256, so 255 becomes 254 and 1
    // becomes 0.
    const int sa = Channel(s, 3);
    return EachColor(
            alpha, [&](int k) { return Min255(Channel(s, k) + Channel(d, k) * (255 - sa) / 256); });
}

using tPixelModel = zel_uint32 (*)(zel_uint32 d, zel_uint32 s, int opa);

// Exactly one of WithOpacity and Plain is set in each entry, and the tests choose the call by
// which one is null. The model takes an opacity in either case and ignores it for Plain routines.
struct tPortableCase
{
    const char* Name;
    tRowOpaRoutine WithOpacity;
    tRowRoutine Plain;
    tPixelModel Model;
};

// The names are more than labels: the sprite test picks its entries by comparing them.
const tPortableCase kPortableCases[] = {
        {"MOXAlphaBlend", nullptr, MOXAlphaBlend_portable,
         [](zel_uint32 d, zel_uint32 s, int) { return BlendColor(d, s, Channel(s, 3), 0); }},
        {"MOXAlphaBlend_HDA", nullptr, MOXAlphaBlend_HDA_portable,
         [](zel_uint32 d, zel_uint32 s, int) {
             // The same colours as the entry above, but the destination alpha is kept instead of
             // cleared.
             return BlendColor(d, s, Channel(s, 3), Channel(d, 3));
         }},
        {"MOXAlphaBlend_o", MOXAlphaBlend_o_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) {
             // The opacity scales the source alpha first, rounding down: alpha 255 at opacity 128
             // gives a weight of 127.
             return BlendColor(d, s, Channel(s, 3) * opa / 256, 0);
         }},
        {"MOXAlphaBlend_HDA_o", MOXAlphaBlend_HDA_o_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) {
             return BlendColor(d, s, Channel(s, 3) * opa / 256, Channel(d, 3));
         }},
        {"MOXAlphaBlend_d", nullptr, MOXAlphaBlend_d_portable,
         [](zel_uint32 d, zel_uint32 s, int) { return PlainOnPlain(d, s, Channel(s, 3)); }},
        {"MOXAlphaBlend_a", nullptr, MOXAlphaBlend_a_portable,
         [](zel_uint32 d, zel_uint32 s, int) { return PlainOnAdditive(d, s, Channel(s, 3)); }},
        {"MOXAlphaBlend_do", MOXAlphaBlend_do_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) {
             // The mask keeps the low 16 bits of the opacity, so it makes no difference for 0 to
             // 65535.
             return PlainOnPlain(d, s, Channel(s, 3) * (opa & 0xFFFF) / 256);
         }},
        {"MOXAlphaBlend_ao", MOXAlphaBlend_ao_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) {
             return PlainOnAdditive(d, s, Channel(s, 3) * opa / 256);
         }},
        {"MOXAdditiveAlphaBlend", nullptr, MOXAdditiveAlphaBlend_portable,
         [](zel_uint32 d, zel_uint32 s, int) { return AdditiveOn(d, s, Channel(s, 3)); }},
        {"MOXAdditiveAlphaBlend_HDA", nullptr, MOXAdditiveAlphaBlend_HDA_portable,
         [](zel_uint32 d, zel_uint32 s, int) { return AdditiveOn(d, s, Channel(d, 3)); }},
        {"MOXAdditiveAlphaBlend_o", MOXAdditiveAlphaBlend_o_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) {
             // A premultiplied source must have its colours and alpha scaled together. The scaled
             // alpha then serves both to fade the destination and as the result's alpha.
             const zel_uint32 scaled = ScaleAll(s, opa);
             return AdditiveOn(d, scaled, Channel(scaled, 3));
         }},
        {"MOXAdditiveAlphaBlend_HDA_o", MOXAdditiveAlphaBlend_HDA_o_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) {
             // The destination is still faded by the scaled source alpha, inside AdditiveOn; only
             // the stored alpha comes from d.
             return AdditiveOn(d, ScaleAll(s, opa), Channel(d, 3));
         }},
        {"MOXAdditiveAlphaBlend_a", nullptr, MOXAdditiveAlphaBlend_a_portable,
         [](zel_uint32 d, zel_uint32 s, int) {
             // The alphas are combined with a division by 256 and Mix, not with CA. Two opaque
             // pixels give 256, which Mix turns into 255.
             const int sa = Channel(s, 3), da = Channel(d, 3);
             return AdditiveOn(d, s, Mix(sa + da - sa * da / 256));
         }},
        {"MOXAdditiveAlphaBlend_ao", MOXAdditiveAlphaBlend_ao_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) {
             const zel_uint32 scaled = ScaleAll(s, opa);
             // Taken from the scaled pixel, so the opacity reaches the combined alpha as well.
             const int sa = Channel(scaled, 3), da = Channel(d, 3);
             return AdditiveOn(d, scaled, Mix(sa + da - sa * da / 256));
         }},
        {"MOXCopyOpaqueImage", nullptr, MOXCopyOpaqueImage_portable,
         [](zel_uint32, zel_uint32 s, int) { return s | 0xFF000000; }},
        {"MOXConstAlphaBlend", MOXConstAlphaBlend_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) { return BlendColor(d, s, opa, 0); }},
        {"MOXConstAlphaBlend_HDA", MOXConstAlphaBlend_HDA_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) { return BlendColor(d, s, opa, Channel(d, 3)); }},
        {"MOXConstAlphaBlend_d", MOXConstAlphaBlend_d_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) { return PlainOnPlain(d, s, opa); }},
        {"MOXConstAlphaBlend_a", MOXConstAlphaBlend_a_portable, nullptr,
         [](zel_uint32 d, zel_uint32 s, int opa) {
             // The source colour is added whole, not multiplied by opa, unlike in PlainOnAdditive.
             // At opacity 0 a white source therefore still turns black into white, as one of the
             // worked values shows.
             const int da = Channel(d, 3);
             return EachColor(Mix(opa + da - opa * da / 256), [&](int k) {
                 return Min255(Channel(s, k) + Channel(d, k) * (255 - opa) / 256);
             });
         }},
};

// Wraps a routine and its model for the differential harness: row 0 is the destination, which both
// write, and row 1 the source. Routines without an opacity are adapted by the caller's lambda,
// which drops the last argument.
tDifferential DestSrcCheck(
        const std::string& name,
        std::function<void(zel_uint32*, const zel_uint32*, zel_int, zel_int)> routine,
        std::function<void(zel_uint32*, const zel_uint32*, zel_int, zel_int, std::uintptr_t)> model)
{
    tDifferential check;
    check.Name = name;
    check.Rows = {{4, true}, {4, false}};
    // Captured by value because the check outlives this function; references to the parameters
    // would dangle.
    check.Run = [routine](const tRowCase& c) {
        routine(c.Row<zel_uint32>(0), c.Row<zel_uint32>(1), c.Len, c.Opa);
    };
    // The model also receives the address of row 0, since the grouped models choose between pairs
    // and single pixels by the destination's alignment.
    check.Model = [model](const tRowCase& c) {
        model(c.Row<zel_uint32>(0), c.Row<zel_uint32>(1), c.Len, c.Opa, c.Address(0));
    };
    return check;
}

// dest = model(s1, s2, opa) for every pixel of a third row.
tDifferential TwoSourceCheck(const std::string& name, tTwoSourceRoutine routine,
                             zel_uint32 (*model)(zel_uint32 s1, zel_uint32 s2, int opa))
{
    tDifferential check;
    check.Name = name;
    check.Rows = {{4, true}, {4, false}, {4, false}};
    // Row 0 is the destination and rows 1 and 2 are the sources, in the order of the routine's
    // parameters.
    check.Run = [routine](const tRowCase& c) {
        routine(c.Row<zel_uint32>(0), c.Row<zel_uint32>(1), c.Row<zel_uint32>(2), c.Len, c.Opa);
    };
    check.Model = [model](const tRowCase& c) {
        for (zel_int i = 0; i < c.Len; ++i)
            c.Row<zel_uint32>(0)[i] =
                    model(c.Row<zel_uint32>(1)[i], c.Row<zel_uint32>(2)[i], c.Opa);
    };
    return check;
}

// Runs each entry of kPortableCases through DestSrcCheck, applying the model pixel by pixel to the
// same kind of row.
TEST_F(AlphaBlend, PortableRoutinesFollowTheirFormulas)
{
    for (const tPortableCase& p : kPortableCases) {
        SCOPED_TRACE(p.Name);
        const tRowOpaRoutine withOpacity = p.WithOpacity;
        const tRowRoutine plain = p.Plain;
        const tPixelModel model = p.Model;
        MOXCheckDifferential(DestSrcCheck(
                p.Name,
                [=](zel_uint32* d, const zel_uint32* s, zel_int len, zel_int opa) {
                    if (withOpacity)
                        withOpacity(d, s, len, opa);
                    else
                        plain(d, s, len);
                },
                [=](zel_uint32* d, const zel_uint32* s, zel_int len, zel_int opa, std::uintptr_t) {
                    // The model reads the old destination pixel before replacing it, so it can
                    // work in place.
                    for (zel_int i = 0; i < len; ++i)
                        d[i] = model(d[i], s[i], opa);
                }));
    }
}

// Routines of other shapes: in place, onto a colour, from two sources.
TEST_F(AlphaBlend, PortableRoutinesOfOtherShapesFollowTheirFormulas)
{
    struct tInPlace
    {
        const char* Name;
        tInPlaceRoutine Routine;
        zel_uint32 (*Model)(zel_uint32 p);
    };
    const tInPlace inPlace[] = {
            {"MOXConvertAdditiveAlphaToAlpha", MOXConvertAdditiveAlphaToAlpha_portable,
             [](zel_uint32 p) {
                 // A zero alpha gives black and avoids the division by zero. Otherwise the colour
                 // is divided by the alpha and capped: 64 at alpha 128 gives 127, while 255 at
                 // alpha 16 would pass 255 and is held there.
                 const int a = Channel(p, 3);
                 return EachColor(
                         a, [&](int k) { return a == 0 ? 0 : Min255(Channel(p, k) * 255 / a); });
             }},
            {"MOXConvertAlphaToAdditiveAlpha", MOXConvertAlphaToAdditiveAlpha_portable,
             [](zel_uint32 p) {
                 // Divides by 256, so 255 at alpha 255 becomes 254 and a round trip through both
                 // conversions doesn't restore the pixel.
                 const int a = Channel(p, 3);
                 return EachColor(a, [&](int k) { return Channel(p, k) * a / 256; });
             }},
    };
    for (const tInPlace& t : inPlace) {
        tDifferential check;
        check.Name = t.Name;
        check.Rows = {{4, true}};
        // There is no source row here, so the filling covers row 0 alone, with the mix of alphas
        // the case asks for.
        check.Fill = [](tRowCase& c, tPixelRandom& rng) {
            for (zel_int i = 0; i < c.Len; ++i)
                c.Row<zel_uint32>(0)[i] = rng.Pixel(c.Mix);
        };
        const auto routine = t.Routine;
        const auto model = t.Model;
        check.Run = [routine](const tRowCase& c) { routine(c.Row<zel_uint32>(0), c.Len); };
        check.Model = [model](const tRowCase& c) {
            for (zel_int i = 0; i < c.Len; ++i)
                c.Row<zel_uint32>(0)[i] = model(c.Row<zel_uint32>(0)[i]);
        };
        MOXCheckDifferential(check);
    }

    tDifferential mat;
    mat.Name = "MOXAlphaColorMat";
    mat.Rows = {{4, true}};
    mat.Fill = [](tRowCase& c, tPixelRandom& rng) {
        for (zel_int i = 0; i < c.Len; ++i)
            c.Row<zel_uint32>(0)[i] = rng.Pixel(c.Mix);
        // The colour is random whatever the mix of the row. Its alpha byte varies too, which shows
        // that the result doesn't depend on it.
        c.Value = rng.Pixel(tAlphaMix::Random);
    };
    mat.Run = [](const tRowCase& c) {
        MOXAlphaColorMat_portable(c.Row<zel_uint32>(0), c.Value, c.Len);
    };
    mat.Model = [](const tRowCase& c) {
        zel_uint32* row = c.Row<zel_uint32>(0);
        // The roles are reversed: the constant colour is the destination, and the row is the
        // source laid over it and then overwritten. The result is opaque whatever the alphas.
        for (zel_int i = 0; i < c.Len; ++i)
            row[i] = BlendColor(c.Value, row[i], Channel(row[i], 3), 255);
    };
    MOXCheckDifferential(mat);

    struct tTwoSource
    {
        const char* Name;
        tTwoSourceRoutine Routine;
        zel_uint32 (*Model)(zel_uint32 s1, zel_uint32 s2, int opa);
    };
    const tTwoSource twoSource[] = {
            {"MOXConstAlphaBlend_SD", MOXConstAlphaBlend_SD_portable,
             [](zel_uint32 s1, zel_uint32 s2, int opa) { return BlendColor(s1, s2, opa, 0); }},
            {"MOXConstAlphaBlend_SD_a", MOXConstAlphaBlend_SD_a_portable,
             [](zel_uint32 s1, zel_uint32 s2, int opa) { return BlendAll(s1, s2, opa); }},
            {"MOXConstAlphaBlend_SD_d", MOXConstAlphaBlend_SD_d_portable,
             [](zel_uint32 s1, zel_uint32 s2, int opa) {
                 // Raising opacities above 127 by one makes 255 count as 256, so the second source
                 // can replace the first completely. 127 stays 127 and 128 becomes 129.
                 const int o = opa > 127 ? opa + 1 : opa;
                 // Each alpha is reduced to its share, o for s2 and 256 - o for s1, before the
                 // table gives the colour weight; neither share can pass 255. The result alpha
                 // moves from a1 to a2, and a2 - a1 may be negative, where plain division would
                 // round towards zero.
                 const int a1 = Channel(s1, 3), a2 = Channel(s2, 3);
                 return BlendColor(s1, s2, OO(a2 * o / 256, a1 * (256 - o) / 256),
                                   a1 + FloorDiv256((a2 - a1) * o));
             }},
    };
    for (const tTwoSource& t : twoSource)
        MOXCheckDifferential(TwoSourceCheck(t.Name, t.Routine, t.Model));
}

// ---- Models of the MMX arithmetic ------------------------------------------

// The MMX order: the first pixel alone when there are more than `threshold`
// pixels and the destination is not 8-byte aligned, then pairs while more
// than `threshold` remain, then single pixels.
template <class tPair, class tSingle>
void GroupedModel(std::uintptr_t destAddress, zel_int len, zel_int threshold, tPair pair,
                  tSingle single)
{
    // For 7 pixels and a threshold of 4, an aligned row goes as pairs 0-1 and 2-3, then singles 4
    // to 6; an unaligned one as single 0, pair 1-2, then singles 3 to 6. The grouping shows in the
    // bytes, because pairs and singles may use different arithmetic.
    zel_int i = 0;
    if (len > threshold && destAddress % 8 != 0) single(i++);
    // With a threshold of 2 or 4 at least three pixels remain here, so a pair never runs past the
    // end of the row.
    while (len - i > threshold) {
        pair(i);
        i += 2;
    }
    while (i < len)
        single(i++);
}

// Rounds the part taken away from the destination, not the part kept, so an empty source leaves d
// unchanged where AdditiveOn would darken it. Alpha is added and capped like the colours.
zel_uint32 AdditiveMMX(zel_uint32 d, zel_uint32 s, int sa)
{
    zel_uint32 r = 0;
    for (int k = 0; k < 4; ++k) {
        const int dk = Channel(d, k);
        r |= zel_uint32(Min255(dk - dk * sa / 256 + Channel(s, k))) << (8 * k);
    }
    return r;
}

using tRowModel = void (*)(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int opa,
                           std::uintptr_t destAddress);

// The pair at i: copied when both sources are opaque, else each pixel by f.
template <class F>
void OpaquePairOr(zel_uint32* d, const zel_uint32* s, zel_int i, F f)
{
    // One opaque source is not enough: it is then blended by f beside its neighbour. Opaque white
    // on black gives 255 when the pair is copied but 254 when it is blended, so the pairing can be
    // seen in the result.
    const bool copy = Channel(s[i], 3) == 255 && Channel(s[i + 1], 3) == 255;
    for (zel_int j = i; j < i + 2; ++j)
        d[j] = copy ? s[j] : f(d[j], s[j]);
}

// Also moves the destination alpha towards the source alpha, where the portable routine stores 0.
zel_uint32 BlendBySourceAlpha(zel_uint32 d, zel_uint32 s)
{
    return BlendAll(d, s, Channel(s, 3));
}

void AlphaBlendMMX(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int, std::uintptr_t at)
{
    GroupedModel(
            at, len, 4, [&](zel_int i) { OpaquePairOr(d, s, i, BlendBySourceAlpha); },
            [&](zel_int i) {
                // A single pixel decides on its own whether to copy, so an opaque source can give
                // another result here than beside a translucent neighbour in a pair.
                d[i] = Channel(s[i], 3) == 255 ? s[i] : BlendBySourceAlpha(d[i], s[i]);
            });
}

// Has no shortcut for opaque sources, since the opacity still applies to them. Pairs and singles
// differ in how they work out the weight.
void AlphaBlendOMMX(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int opa, std::uintptr_t at)
{
    GroupedModel(
            at, len, 2,
            [&](zel_int i) {
                for (zel_int j = i; j < i + 2; ++j)
                    d[j] = BlendAll(d[j], s[j], Channel(s[j], 3) * opa / 256);
            },
            [&](zel_int i) {
                // Multiplies the whole 32-bit pixel, so the colour bits below the alpha can carry
                // into the weight. For 0x55FFFFFF at opacity 3 this gives 1, while the pair
                // formula gives 85 * 3 / 256 = 0.
                const int w = static_cast<int>((zel_uint64(s[i]) * zel_uint64(opa)) >> 32);
                d[i] = BlendAll(d[i], s[i], w);
            });
}

// Takes the pixels one at a time without shortcuts, so the address plays no part. The formula is
// the same as in the portable HDA entry.
void AlphaBlendHDAMMX(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int, std::uintptr_t)
{
    for (zel_int i = 0; i < len; ++i)
        d[i] = BlendColor(d[i], s[i], Channel(s[i], 3), Channel(d[i], 3));
}

// Pairs start at the first pixel whatever the alignment, so GroupedModel doesn't fit. An odd last
// pixel follows the portable formula, with no shortcuts.
void AlphaBlendDMMX(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int, std::uintptr_t)
{
    zel_int i = 0;
    for (; len - i >= 2; i += 2) {
        // A wholly transparent pair leaves the destination as it is. The portable formula would
        // still replace the colour of a transparent destination.
        if (Channel(s[i], 3) == 0 && Channel(s[i + 1], 3) == 0) continue;
        OpaquePairOr(d, s, i, [](zel_uint32 dp, zel_uint32 sp) {
            // The alpha is divided by 256 here and by 255 in CA: a source alpha of 128 on 0 gives
            // 255 - 126 = 129 in a pair but 128 for the last pixel.
            const int sa = Channel(sp, 3), da = Channel(dp, 3);
            return BlendColor(dp, sp, OO(sa, da), 255 - (255 - sa) * (255 - da) / 256);
        });
    }
    if (i < len) d[i] = PlainOnPlain(d[i], s[i], Channel(s[i], 3));
}

// Only pairs have the opaque copy. A single opaque pixel still adds what rounding leaves of the
// destination: 255 - 254 + 100 = 101 for a source channel of 100 on 255.
void AdditiveBlendMMX(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int, std::uintptr_t at)
{
    auto additive = [](zel_uint32 dp, zel_uint32 sp) {
        return AdditiveMMX(dp, sp, Channel(sp, 3));
    };
    GroupedModel(
            at, len, 2, [&](zel_int i) { OpaquePairOr(d, s, i, additive); },
            [&](zel_int i) { d[i] = additive(d[i], s[i]); });
}

void AdditiveBlendOMMX(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int opa, std::uintptr_t)
{
    // Turns 255 into 256, so full opacity leaves the source unscaled; 128 becomes 129, and values
    // up to 127 stay.
    const int o = opa + (opa >> 7);
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 scaled = ScaleAll(s[i], o);
        d[i] = AdditiveMMX(d[i], scaled, Channel(scaled, 3));
    }
}

// The alpha that AdditiveMMX computes is thrown away, and the destination's own is put back.
void AdditiveBlendHDAMMX(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int, std::uintptr_t)
{
    for (zel_int i = 0; i < len; ++i)
        d[i] = (AdditiveMMX(d[i], s[i], Channel(s[i], 3)) & 0x00FFFFFF) | (d[i] & 0xFF000000);
}

// Uses the opacity as the weight without raising it, so 255 doesn't quite reach the source. Alpha
// is blended too, where the portable routine stores 0.
void ConstAlphaBlendMMX(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int opa,
                        std::uintptr_t)
{
    for (zel_int i = 0; i < len; ++i)
        d[i] = BlendAll(d[i], s[i], opa);
}

// The models of every processor version of the dest-source shape.
const std::map<std::string, tRowModel> kProcessorModels = {
        {"MOXAlphaBlend_mmx", AlphaBlendMMX},
        {"MOXAlphaBlend_emmx", AlphaBlendMMX},
        {"MOXAlphaBlend_o_mmx", AlphaBlendOMMX},
        {"MOXAlphaBlend_o_emmx", AlphaBlendOMMX},
        {"MOXAlphaBlend_HDA_mmx", AlphaBlendHDAMMX},
        {"MOXAlphaBlend_HDA_emmx", AlphaBlendHDAMMX},
        {"MOXAlphaBlend_d_mmx", AlphaBlendDMMX},
        {"MOXAlphaBlend_d_emmx", AlphaBlendDMMX},
        {"MOXAdditiveAlphaBlend_mmx", AdditiveBlendMMX},
        {"MOXAdditiveAlphaBlend_emmx", AdditiveBlendMMX},
        {"MOXAdditiveAlphaBlend_a_mmx", AdditiveBlendMMX},
        {"MOXAdditiveAlphaBlend_a_emmx", AdditiveBlendMMX},
        {"MOXAdditiveAlphaBlend_o_mmx", AdditiveBlendOMMX},
        {"MOXAdditiveAlphaBlend_o_emmx", AdditiveBlendOMMX},
        {"MOXAdditiveAlphaBlend_HDA_mmx", AdditiveBlendHDAMMX},
        {"MOXAdditiveAlphaBlend_HDA_emmx", AdditiveBlendHDAMMX},
        {"MOXConstAlphaBlend_mmx", ConstAlphaBlendMMX},
        {"MOXConstAlphaBlend_emmx", ConstAlphaBlendMMX},
};

// Compares the recorded parameter list as text, so the spacing must match exactly. The answer
// decides which function type a routine is cast to; false says only that the list is a different
// one.
bool TakesOpacity(tMOXPixelSlotId slot)
{
    const std::string arguments = MOXPixelSlotList[static_cast<int>(slot)].Arguments;
    return arguments == "(zel_uint32 *,const zel_uint32 *,zel_int,zel_int)";
}

TEST_F(AlphaBlend, ProcessorVersionsFollowTheMMXArithmetic)
{
    int checked = 0;
    for (const tMOXPixelVersion& version : MOXPixelVersions()) {
        const int slot = static_cast<int>(version.Slot);
        // Depends on the numeric order of the slots, so renumbering them means adjusting these
        // ranges. The two-source slot is left out because its routine has other parameters and a
        // test of its own.
        const bool family = slot <= 16 || (slot >= 49 && slot <= 53) || (slot >= 66 && slot <= 68);
        if (!family || version.Slot == tMOXPixelSlotId::MOXConstAlphaBlend_SD) continue;
        const auto model = kProcessorModels.find(version.Name);
        // A version in these ranges without a model ends the test, so adding one means adding an
        // entry to kProcessorModels.
        ASSERT_NE(model, kProcessorModels.end()) << "no model of " << version.Name;
        const bool opacity = TakesOpacity(version.Slot);
        for (const tImplementation& impl : MOXImplementationsOf(version)) {
            SCOPED_TRACE(impl.Label);
            // The routine has a general type here and must be cast back to its real signature
            // before the call; the opacity flag picks which.
            const tMOXAnyRoutine routine = impl.Routine;
            const tRowModel rowModel = model->second;
            MOXCheckDifferential(DestSrcCheck(
                    impl.Label,
                    [=](zel_uint32* d, const zel_uint32* s, zel_int len, zel_int opa) {
                        if (opacity)
                            MOXRoutineAs<tRowOpaRoutine>(routine)(d, s, len, opa);
                        else
                            MOXRoutineAs<tRowRoutine>(routine)(d, s, len);
                    },
                    rowModel));
            ++checked;
        }
    }
#if defined(__i386__) || defined(__x86_64__)
    // The map names 18 versions. The minimum keeps the test from passing when the loop finds
    // little or nothing to check.
    EXPECT_GE(checked, 18);
#endif
}

// The routines that take runs of transparent and opaque sources at once, on
// sprite rows of short and long lengths: the bytes are those of their models.
TEST_F(AlphaBlend, SpriteRowsGiveTheBytesOfTheModels)
{
    // Takes the check by value because it changes it. The 101 consecutive lengths leave every
    // possible remainder for groups of 2 to 64 pixels, which exercises the ends of long runs.
    auto sprite = [](tDifferential check) {
        for (zel_int len = 1000; len <= 1100; ++len)
            check.ExtraLengths.push_back(len);
        check.Mixes = {tAlphaMix::Sprite};
        MOXCheckDifferential(check);
    };
    for (const tPortableCase& p : kPortableCases) {
        const std::string name = p.Name;
        if (name != "MOXAlphaBlend" && name != "MOXAlphaBlend_HDA" &&
            name != "MOXAdditiveAlphaBlend")
            continue;
        SCOPED_TRACE(name);
        const tRowRoutine plain = p.Plain;
        const tPixelModel model = p.Model;
        sprite(DestSrcCheck(
                name,
                [=](zel_uint32* d, const zel_uint32* s, zel_int len, zel_int) { plain(d, s, len); },
                [=](zel_uint32* d, const zel_uint32* s, zel_int len, zel_int opa, std::uintptr_t) {
                    for (zel_int i = 0; i < len; ++i)
                        d[i] = model(d[i], s[i], opa);
                }));
    }
#if defined(__i386__) || defined(__x86_64__)
    for (const char* name :
         {"MOXAlphaBlend_mmx", "MOXAlphaBlend_emmx", "MOXAlphaBlend_o_mmx", "MOXAlphaBlend_o_emmx",
          "MOXAlphaBlend_HDA_mmx", "MOXAlphaBlend_HDA_emmx", "MOXAdditiveAlphaBlend_mmx",
          "MOXAdditiveAlphaBlend_emmx"}) {
        // A name that isn't found ends the test here, before the pointer is used.
        const tMOXPixelVersion* version = MOXFindVersion(name);
        ASSERT_NE(version, nullptr);
        const bool opacity = TakesOpacity(version->Slot);
        for (const tImplementation& impl : MOXImplementationsOf(*version)) {
            SCOPED_TRACE(impl.Label);
            const tMOXAnyRoutine routine = impl.Routine;
            sprite(DestSrcCheck(
                    impl.Label,
                    [=](zel_uint32* d, const zel_uint32* s, zel_int len, zel_int opa) {
                        if (opacity)
                            MOXRoutineAs<tRowOpaRoutine>(routine)(d, s, len, opa);
                        else
                            MOXRoutineAs<tRowRoutine>(routine)(d, s, len);
                    },
                    kProcessorModels.at(name)));
        }
    }
#endif
}

// Rows in one buffer: the destination the source itself, below it (each
// pixel reads a source not yet written) or a group of 16 pixels or more
// above it (each reads what an earlier pixel wrote); the bytes are those of
// the models taking the pixels in order on the same buffer.
TEST_F(AlphaBlend, ProcessorVersionsOnRowsSharingTheirMemory)
{
#if defined(__i386__) || defined(__x86_64__)
    tPixelRandom rng(67);
    const tAlphaMix runs[] = {tAlphaMix::Transparent, tAlphaMix::Random, tAlphaMix::Opaque};
    for (const char* name :
         {"MOXAlphaBlend_mmx", "MOXAlphaBlend_o_mmx", "MOXAdditiveAlphaBlend_mmx"}) {
        const tMOXPixelVersion* version = MOXFindVersion(name);
        ASSERT_NE(version, nullptr);
        const bool opacity = TakesOpacity(version->Slot);
        const tRowModel model = kProcessorModels.at(name);
        // The lengths go up one by one to 80, then in steps of 137 to 1039.
        for (const tImplementation& impl : MOXImplementationsOf(*version))
            for (zel_int len = 1; len <= 1040; len += len < 80 ? 1 : 137)
                for (const int above : {-5, -1, 0, 16, 21, 40})
                    for (const int phase : {0, 1}) {
                        // The index of the source's first pixel. It leaves at least 8 pixels
                        // before the lower row: with above = -5 and phase 0 the source starts at
                        // 13 and the destination at 8. The phase moves both by one pixel and so
                        // changes their alignment to 8 bytes.
                        const int at = 8 + phase + std::max(0, -above);
                        std::vector<zel_uint32> ours(size_t(at + std::max(0, above) + len + 8));
                        for (size_t i = 0; i < ours.size();) {
                            // Fills the buffer with runs of 1 to 24 pixels of one kind, so that
                            // shortcuts begin and end at varying places within a group.
                            const tAlphaMix mix = runs[rng.Below(3)];
                            for (int run = 1 + rng.Below(24); run > 0 && i < ours.size(); --run)
                                ours[i++] = rng.Pixel(mix);
                        }
                        // Copied before the routine runs, so both sides start from the same bytes.
                        std::vector<zel_uint32> expected = ours;
                        const zel_int opa = rng.Opacity();
                        zel_uint32* dest = ours.data() + at + above;
                        if (opacity)
                            MOXRoutineAs<tRowOpaRoutine>(impl.Routine)(dest, ours.data() + at, len,
                                                                       opa);
                        else
                            MOXRoutineAs<tRowRoutine>(impl.Routine)(dest, ours.data() + at, len);
                        // Gets the address of the routine's destination, not of its own: the two
                        // buffers may be aligned differently, and the model must group pixels as
                        // the routine did.
                        model(expected.data() + at + above, expected.data() + at, len, opa,
                              reinterpret_cast<std::uintptr_t>(dest));
                        // Compares whole buffers, so a write before or after the row is found as
                        // well.
                        const auto differ =
                                std::mismatch(ours.begin(), ours.end(), expected.begin());
                        // The pixel in the message counts from the start of the destination; a
                        // negative number lies before it.
                        ASSERT_TRUE(differ.first == ours.end())
                                << impl.Label << ": length " << len << ", destination " << above
                                << " pixels above the source, opa " << opa << ", pixel "
                                << (differ.first - ours.begin()) - (at + above);
                    }
    }
#endif
}

// The model is BlendAll, so alpha is mixed like the colours, while the portable routine of the
// same shape stores 0.
TEST_F(AlphaBlend, ProcessorTwoSourceBlendMixesAllFourChannels)
{
    for (const char* name : {"MOXConstAlphaBlend_SD_mmx", "MOXConstAlphaBlend_SD_emmx"}) {
#if !defined(__i386__) && !defined(__x86_64__)
        GTEST_SKIP() << "no processor versions here";
#endif
        const tMOXPixelVersion* version = MOXFindVersion(name);
        ASSERT_NE(version, nullptr);
        for (const tImplementation& impl : MOXImplementationsOf(*version))
            MOXCheckDifferential(TwoSourceCheck(
                    impl.Label, MOXRoutineAs<tTwoSourceRoutine>(impl.Routine),
                    [](zel_uint32 s1, zel_uint32 s2, int opa) { return BlendAll(s1, s2, opa); }));
    }
}

// ---- Worked values -----------------------------------------------------------

struct tWorkedValue
{
    const char* What;
    tRowOpaRoutine Routine;
    zel_uint32 Dest;
    zel_uint32 Src;
    zel_int Opa;
    zel_uint32 Expected;
};

// Gives a routine without opacity the four-parameter signature, so that both kinds fit into one
// table of worked values.
template <tRowRoutine R>
void NoOpacity(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int)
{
    R(d, s, len);
}

TEST_F(AlphaBlend, WorkedValues)
{
    // The first value shows the rounding: 0 + 255 * 255 / 256 = 254, so white arrives as 0xFE. In
    // the third, both alphas are 0 and the table weight is still 255, which takes 0x10 to 16 + 223
    // = 0xEF.
    const tWorkedValue cases[] = {
            {"opaque white on opaque black, no copy", NoOpacity<MOXAlphaBlend_portable>, 0xFF000000,
             0xFFFFFFFF, 0, 0x00FEFEFE},
            {"the destination alpha kept under a transparent source",
             NoOpacity<MOXAlphaBlend_HDA_portable>, 0x7F123456, 0x00FFFFFF, 0, 0x7F123456},
            {"a transparent source still replaces the colour of a transparent destination",
             NoOpacity<MOXAlphaBlend_d_portable>, 0x00102030, 0x00F0E0D0, 0, 0x00EFDFCF},
            {"onto a transparent destination the alpha is the source's",
             NoOpacity<MOXAlphaBlend_d_portable>, 0x00000000, 0x80FF8040, 0, 0x80FE7F3F},
            {"an empty additive source darkens by 255/256",
             NoOpacity<MOXAdditiveAlphaBlend_portable>, 0xFFFF8001, 0x00000000, 0, 0x00FE7F00},
            {"white additive source at opacity 0 onto black", MOXConstAlphaBlend_a_portable,
             0x40000000, 0x00FFFFFF, 0, 0x40FFFFFF},
            {"opaque copy", NoOpacity<MOXCopyOpaqueImage_portable>, 0x11111111, 0x00123456, 0,
             0xFF123456},
    };
    for (const tWorkedValue& c : cases) {
        zel_uint32 d = c.Dest;
        c.Routine(&d, &c.Src, 1, c.Opa);
        EXPECT_EQ(d, c.Expected) << c.What << std::hex << ": got 0x" << d << ", expected 0x"
                                 << c.Expected;
    }
}

TEST_F(AlphaBlend, ProcessorVersionsCopyOpaqueSourcesAndKeepEmptyOnes)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    // On the same inputs the portable routines give 0x00FEFEFE and 0x00FE7F00, as in the worked
    // values. Here the copy and the other rounding keep the pixels exact.
    const struct
    {
        const char* Version;
        zel_uint32 Dest, Src, Expected;
    } cases[] = {
            {"MOXAlphaBlend_mmx", 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
            {"MOXAlphaBlend_emmx", 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
            {"MOXAdditiveAlphaBlend_mmx", 0xFFFF8001, 0x00000000, 0xFFFF8001},
            {"MOXAdditiveAlphaBlend_emmx", 0xFFFF8001, 0x00000000, 0xFFFF8001},
    };
    for (const auto& c : cases) {
        const tMOXPixelVersion* version = MOXFindVersion(c.Version);
        ASSERT_NE(version, nullptr);
        for (const tImplementation& impl : MOXImplementationsOf(*version)) {
            // A row of one pixel and a row of eight, so that both a pixel
            // alone and whole pairs are seen.
            for (zel_int len : {1, 8}) {
                zel_uint32 dest[8], src[8];
                std::fill(dest, dest + 8, c.Dest);
                std::fill(src, src + 8, c.Src);
                // For the threshold of 4, eight pixels from an aligned address go as two pairs and
                // four singles.
                MOXRoutineAs<tRowRoutine>(impl.Routine)(dest, src, len);
                for (zel_int i = 0; i < len; ++i)
                    EXPECT_EQ(dest[i], c.Expected) << impl.Label << ", length " << len;
            }
        }
    }
}

TEST_F(AlphaBlend, ConversionsBetweenAlphaForms)
{
    // In the third case 0x20 at alpha 16 gives 32 * 255 / 16 = 510, which is capped, while 0x10
    // gives exactly 255.
    const struct
    {
        tInPlaceRoutine Routine;
        zel_uint32 Pixel, Expected;
    } cases[] = {
            {MOXConvertAdditiveAlphaToAlpha_portable, 0x00405060, 0x00000000},
            {MOXConvertAdditiveAlphaToAlpha_portable, 0x80404040, 0x807F7F7F},
            {MOXConvertAdditiveAlphaToAlpha_portable, 0x10FF2010, 0x10FFFFFF},
            {MOXConvertAlphaToAdditiveAlpha_portable, 0xFFFFFFFF, 0xFFFEFEFE},
            {MOXConvertAlphaToAdditiveAlpha_portable, 0x00FFFFFF, 0x00000000},
    };
    for (const auto& c : cases) {
        zel_uint32 p = c.Pixel;
        c.Routine(&p, 1);
        EXPECT_EQ(p, c.Expected) << std::hex << "0x" << c.Pixel;
    }
}

TEST_F(AlphaBlend, TwoSourcePlainAlphaRaisesOpacitiesAbove127)
{
    // With opa 128 the second source counts 129/256 (alpha floor(255 * 129 /
    // 256) = 128), with 127 only 127/256 (floor(255 * 127 / 256) = 126).
    const zel_uint32 s1 = 0x00000000, s2 = 0xFFFFFFFF;
    zel_uint32 d = 0;
    MOXConstAlphaBlend_SD_d_portable(&d, &s1, &s2, 1, 128);
    // Only the alpha byte is compared; the colours are covered by the two-source check against the
    // model.
    EXPECT_EQ(d >> 24, 128u);
    MOXConstAlphaBlend_SD_d_portable(&d, &s1, &s2, 1, 127);
    EXPECT_EQ(d >> 24, 126u);
}

TEST_F(AlphaBlend, NothingHappensForLengthsOfZeroOrLess)
{
    // Translucent sources avoid the shortcuts for empty and opaque pixels, so a pixel processed by
    // mistake would change the destination.
    const zel_uint32 src[2] = {0x80FFFFFF, 0x80FFFFFF};
    for (zel_int len : {0, -1, -100}) {
        // One destination serves all the routines of a length, so a failure tells the length but
        // not the routine.
        zel_uint32 dest[2] = {0x12345678, 0x9ABCDEF0};
        for (const tPortableCase& p : kPortableCases) {
            if (p.Plain)
                p.Plain(dest, src, len);
            else
                p.WithOpacity(dest, src, len, 200);
        }
        for (const tMOXPixelVersion& version : MOXPixelVersions()) {
            // Versions with other parameter lists are passed over, because neither cast below
            // would match them.
            if (!TakesOpacity(version.Slot) &&
                std::string(MOXPixelSlotList[static_cast<int>(version.Slot)].Arguments) !=
                        "(zel_uint32 *,const zel_uint32 *,zel_int)")
                continue;
            for (const tImplementation& impl : MOXImplementationsOf(version)) {
                if (TakesOpacity(version.Slot))
                    MOXRoutineAs<tRowOpaRoutine>(impl.Routine)(dest, src, len, 200);
                else
                    MOXRoutineAs<tRowRoutine>(impl.Routine)(dest, src, len);
            }
        }
        EXPECT_EQ(dest[0], 0x12345678u);
        EXPECT_EQ(dest[1], 0x9ABCDEF0u);
    }
}

} // namespace
