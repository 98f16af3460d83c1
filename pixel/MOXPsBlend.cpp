/*
 * Lays a source row on a destination row in one of sixteen blend modes, pixel by pixel. A mode is
 * a small struct with a static Mix, in most cases built on a per-channel Target, and PsRow is the
 * loop that drives it: it takes the weight from the source alpha, calls Mix and puts the alpha
 * byte in afterwards. A macro near the end stamps out the four forms of each mode except the
 * normal one, which forwards to the alpha blend. The table modes read shared tables, so
 * MOXBuildPsTables must run before them.
 */
#include "pixel/MOXPsBlend.h"

#include "pixel/MOXAlphaBlend.h"
#include "pixel/MOXPixelMath.h"

namespace MOX {

alignas(64) const zel_uint8 MOXPsSoftLightTable[256][256] = {
#include "pixel/MOXPsSoftLightTable.inc"
};
alignas(64) zel_uint8 MOXPsColorDodgeTable[256][256];
alignas(64) zel_uint8 MOXPsColorBurnTable[256][256];
alignas(64) zel_uint8 MOXPsOverlayTable[256][256];

// Until this has run the three writable tables are all zero; the soft light table is constant data
// and needs no step here.
void MOXBuildPsTables()
{
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d) {
            // The comparison also keeps the divisor above 0: at s = 255 no d passes it and the
            // entry is 255. For s = 128, d = 64 the entry is 16320 / 127 = 128.
            MOXPsColorDodgeTable[s][d] = zel_uint8(d < 255 - s ? d * 255 / (255 - s) : 255);
            // At s = 0 the test fails for every d, so nothing is divided by 0. For s = 128, d =
            // 192 the entry is 255 - 16065 / 128 = 130.
            MOXPsColorBurnTable[s][d] = zel_uint8(s > 255 - d ? 255 - (255 - d) * 255 / s : 0);
            // With s = 100, the lower half gives 12800 / 255 = 50 at d = 64 and the upper half 255
            // - 17050 / 255 = 189 at d = 200.
            MOXPsOverlayTable[s][d] =
                    zel_uint8(d < 128 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255);
        }
    }
}

namespace {

// The target of each colour channel, F(s, d), put together in one word.
template <class F>
zel_uint32 EachChannel(zel_uint32 d, zel_uint32 s, F f)
{
    // The top byte of the result is 0. f must return at most 255, or its value runs into the
    // channel above. It takes the source channel first, although the words are passed destination
    // first.
    return (f((s >> 16) & 0xFF, (d >> 16) & 0xFF) << 16) |
           (f((s >> 8) & 0xFF, (d >> 8) & 0xFF) << 8) | f(s & 0xFF, d & 0xFF);
}

// A mode moving the destination towards the target by the weight; Target
// gives the three colour channels' targets (0-255).
template <class tDerived>
struct tWeighted
{
    static constexpr bool kKeepsAlpha = false;
    static zel_uint32 Mix(zel_uint32 d, zel_uint32 s, zel_uint32 a)
    {
        // Fractions go down in both directions: 100 towards 200 at weight 128 gives 150, while 200
        // towards 100 at weight 1 gives 199, because floor(-100 / 256) is -1.
        return MOXBlendColor(d, tDerived::Target(d, s), a);
    }
};

// kSwapped exchanges row and column, which lets hard light read the overlay table with the
// destination choosing the row.
template <const zel_uint8 (&Table)[256][256], bool kSwapped = false>
struct tTableMode : tWeighted<tTableMode<Table, kSwapped>>
{
    static zel_uint32 Target(zel_uint32 d, zel_uint32 s)
    {
        return EachChannel(d, s, [](zel_uint32 sc, zel_uint32 dc) -> zel_uint32 {
            return kSwapped ? Table[dc][sc] : Table[sc][dc];
        });
    }
};

struct tAdd : tWeighted<tAdd>
{
    static zel_uint32 Target(zel_uint32 d, zel_uint32 s)
    {
        // The addition covers the alpha bytes too; the mask drops their sum so that the target
        // holds colour only.
        return MOXAddSaturateAll(d, s) & kMOXColorMask;
    }
};

struct tSub : tWeighted<tSub>
{
    // max(0, s + d - 255) is d less the complement of s, floored at 0.
    static zel_uint32 Target(zel_uint32 d, zel_uint32 s)
    {
        // The channels are unsigned, so the sum is tested before 255 is taken off: 200 and 100
        // give 45, 100 and 100 give 0.
        return EachChannel(d, s, [](zel_uint32 sc, zel_uint32 dc) {
            return sc + dc > 255 ? sc + dc - 255 : 0;
        });
    }
};

struct tMul : tWeighted<tMul>
{
    static zel_uint32 Target(zel_uint32 d, zel_uint32 s)
    {
        // The divisor is 256, so white on white has the target 254.
        return EachChannel(d, s, [](zel_uint32 sc, zel_uint32 dc) { return (sc * dc) >> 8; });
    }
};

// The target can be 256, so the step T - d = s - floor(s d / 256), never
// negative, is formed directly; the result stays below 256.
struct tScreen
{
    static constexpr bool kKeepsAlpha = false;
    static zel_uint32 Mix(zel_uint32 d, zel_uint32 s, zel_uint32 a)
    {
        const zel_uint32 step = EachChannel(
                d, s, [](zel_uint32 sc, zel_uint32 dc) { return sc - ((sc * dc) >> 8); });
        // One addition serves all channels because none can carry: d + step is at most 256, and a
        // weight below 256 takes at least 1 off any step above 0. For s = 200, d = 100, a = 128
        // the step is 200 - 78 = 122, scaled to 61, and the result is 161.
        return (d & kMOXColorMask) + (MOXScaleAll(step, a) & kMOXColorMask);
    }
};

struct tLighten : tWeighted<tLighten>
{
    static zel_uint32 Target(zel_uint32 d, zel_uint32 s)
    {
        return EachChannel(d, s, [](zel_uint32 sc, zel_uint32 dc) { return sc > dc ? sc : dc; });
    }
};

struct tDarken : tWeighted<tDarken>
{
    static zel_uint32 Target(zel_uint32 d, zel_uint32 s)
    {
        return EachChannel(d, s, [](zel_uint32 sc, zel_uint32 dc) { return sc < dc ? sc : dc; });
    }
};

struct tDiff : tWeighted<tDiff>
{
    static zel_uint32 Target(zel_uint32 d, zel_uint32 s)
    {
        // The larger value comes first because an unsigned difference would wrap below 0.
        return EachChannel(
                d, s, [](zel_uint32 sc, zel_uint32 dc) { return sc > dc ? sc - dc : dc - sc; });
    }
};

struct tExclusion : tWeighted<tExclusion>
{
    static zel_uint32 Target(zel_uint32 d, zel_uint32 s)
    {
        // The target stays within a byte: 255 and 1 give 256 - 1 = 255, and 255 and 255 give 510 -
        // 508 = 2.
        return EachChannel(d, s,
                           [](zel_uint32 sc, zel_uint32 dc) { return dc + sc - ((sc * dc) >> 7); });
    }
};

// The 5 modes write F(s', d) with the source scaled by the weight.
struct tColorDodge5
{
    static constexpr bool kKeepsAlpha = false;
    static zel_uint32 Mix(zel_uint32 d, zel_uint32 s, zel_uint32 a)
    {
        return EachChannel(d, MOXScaleAll(s, a), [](zel_uint32 sc, zel_uint32 dc) -> zel_uint32 {
            return MOXPsColorDodgeTable[sc][dc];
        });
    }
};

struct tDiff5
{
    // Makes PsRow carry the destination alpha over even in the forms where kHold is false.
    static constexpr bool kKeepsAlpha = true;
    static zel_uint32 Mix(zel_uint32 d, zel_uint32 s, zel_uint32 a)
    {
        return tDiff::Target(d, MOXScaleAll(s, a));
    }
};

using tOverlay = tTableMode<MOXPsOverlayTable>;
using tHardLight = tTableMode<MOXPsOverlayTable, true>;
using tSoftLight = tTableMode<MOXPsSoftLightTable>;
using tColorDodge = tTableMode<MOXPsColorDodgeTable>;
using tColorBurn = tTableMode<MOXPsColorBurnTable>;

// One row of a mode. A weight of 0 leaves the colour as it is in every mode
// (the dodge table's row 0 is the identity), so such pixels skip the mode.
template <class tMode, bool kOpacity, bool kHold>
void PsRow(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = src[i];
        zel_uint32 a = MOXAlphaOf(s);
        // An opacity of 255 takes a full alpha to 254; only 256 would leave the weight unchanged.
        if constexpr (kOpacity) a = (a * zel_uint32(opa)) >> 8;
        const zel_uint32 alpha = kHold || tMode::kKeepsAlpha ? d & kMOXAlphaMask : 0;
        // The alpha is combined by OR, so Mix has to return a word whose top byte is 0.
        dest[i] = (a == 0 ? d & kMOXColorMask : tMode::Mix(d, s, a)) | alpha;
    }
}

} // namespace

// The normal mode is the alpha blend.
void MOXPsAlphaBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    MOXAlphaBlend_portable(dest, src, len);
}
void MOXPsAlphaBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    MOXAlphaBlend_o_portable(dest, src, len, opa);
}
void MOXPsAlphaBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    MOXAlphaBlend_HDA_portable(dest, src, len);
}
void MOXPsAlphaBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                    zel_int opa)
{
    MOXAlphaBlend_HDA_o_portable(dest, src, len, opa);
}

// The forms without opacity pass 0 for opa, which PsRow does not read when kOpacity is false. The
// mode name must match a struct or alias with a t in front.
#define MOX_PS_DEFINE(mode)                                                                        \
    void MOXPs##mode##Blend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)         \
    {                                                                                              \
        PsRow<t##mode, false, false>(dest, src, len, 0);                                           \
    }                                                                                              \
    void MOXPs##mode##Blend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,       \
                                       zel_int opa)                                                \
    {                                                                                              \
        PsRow<t##mode, true, false>(dest, src, len, opa);                                          \
    }                                                                                              \
    void MOXPs##mode##Blend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)     \
    {                                                                                              \
        PsRow<t##mode, false, true>(dest, src, len, 0);                                            \
    }                                                                                              \
    void MOXPs##mode##Blend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,   \
                                           zel_int opa)                                            \
    {                                                                                              \
        PsRow<t##mode, true, true>(dest, src, len, opa);                                           \
    }
MOX_PS_DEFINE(Add)
MOX_PS_DEFINE(Sub)
MOX_PS_DEFINE(Mul)
MOX_PS_DEFINE(Screen)
MOX_PS_DEFINE(Overlay)
MOX_PS_DEFINE(HardLight)
MOX_PS_DEFINE(SoftLight)
MOX_PS_DEFINE(ColorDodge)
MOX_PS_DEFINE(ColorDodge5)
MOX_PS_DEFINE(ColorBurn)
MOX_PS_DEFINE(Lighten)
MOX_PS_DEFINE(Darken)
MOX_PS_DEFINE(Diff)
MOX_PS_DEFINE(Diff5)
MOX_PS_DEFINE(Exclusion)
#undef MOX_PS_DEFINE

} // namespace MOX
