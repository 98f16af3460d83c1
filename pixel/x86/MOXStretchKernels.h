// The stretched and affine rows with the arithmetic of the MMX versions,
// written once for any vector width (see MOXAlphaBlendKernels.h for the
// scheme). The traits type S of a file adds to its vector type:
//   Add32, Shr32        32-bit lanes (logical shift)
//   Spread(w, lo, hi)   each 32-bit lane's weight (0-256) in the four 16-bit
//                       lanes of its pixel, for the pixels that Lo and Hi
//                       unpack
//   Gather(at)          the pixels at the lanes' addresses
//   GatherPairs(at, left, right)  the pixel at each address and the next one
//
// What the MMX versions compute, all four channels alike:
//   StretchCopy, LinTransCopy          the sample (the portable bytes)
//   StretchAlphaBlend                  blend(d, s, sa), alpha included
//   StretchConstAlphaBlend,
//   LinTransConstAlphaBlend            blend(d, s, opa), alpha included
//   StretchAdditiveAlphaBlend          min(255, s + d - floor(d sa / 256))
//   InterpStretch...                   the portable sample (horizontal
//                                      fraction not raised, blend_y raised)
//   InterpLinTrans...                  the horizontal fraction not raised
//                                      either, the vertical one raised
//   Interp...ConstAlphaBlend           blend(d, p, opa+)
//   Interp...AdditiveAlphaBlend        min(255, p + d - floor(d pa / 256))
//   Interp...AdditiveAlphaBlend_o      the same with q = floor(p opa+ / 256)
// Integer parts are taken with a logical shift (as unsigned positions),
// except in LinTransCopy and LinTransConstAlphaBlend, which shift
// arithmetically; the positions callers pass are never negative, where the
// two agree.

#pragma once

#include "pixel/x86/MOXAlphaBlendKernels.h"

#include <emmintrin.h>

#include <cstddef>

namespace MOX {
namespace {

// Builds the sampled row functions from two parts: a sampler that fetches or interpolates source
// pixels, and a blend functor that lays them on the destination. The macro at the end chooses
// both, MOXStretchedRow joins them into one kernel, and MOXSampledRow runs it over the row in
// blocks of S::kPixels. Positions are 16.16 fixed point: the integer part selects a pixel, and the
// upper eight fraction bits weight its neighbours when interpolating. Samplers hold only constants
// of the row and work out positions from the pixel index, so a block may start at any pixel, even
// one already done.
template <bool kArithmetic>
inline zel_int MOXIntegerPart(zel_uint32 p)
{
    // Both shifts drop the fraction: 0x00028000 gives 2 either way. They part only when the top
    // bit is set: 0xFFFF0000 gives -1 here and 65535 in the logical branch.
    if constexpr (kArithmetic)
        return static_cast<zel_int>(p) >> 16;
    else
        return static_cast<zel_int>(p >> 16);
}

// Four pairs of pixels: left the first of each, right the second.
inline void MOXPairs4(const zel_uint32* const* at, __m128i& left, __m128i& right)
{
    // Eight bytes are read from an address that needs only pixel alignment: the pixel and its
    // right neighbour. The neighbour must therefore be readable even where its weight turns out to
    // be 0.
    const auto pair = [](const zel_uint32* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    };
    // With pairs (a0 a1) and (b0 b1) this interleaves to a0 b0 a1 b1, so the first pixels of both
    // pairs lie in the lower half and the second ones in the upper half.
    const __m128i firstTwo = _mm_unpacklo_epi32(pair(at[0]), pair(at[1]));
    const __m128i lastTwo = _mm_unpacklo_epi32(pair(at[2]), pair(at[3]));
    // Joining the lower halves gives a0 b0 c0 d0, and joining the upper halves gives a1 b1 c1 d1,
    // in the order of the addresses.
    left = _mm_unpacklo_epi64(firstTwo, lastTwo);
    right = _mm_unpackhi_epi64(firstTwo, lastTwo);
}

// Lanes 0, step, 2 step, ...
template <class S>
typename S::T MOXRamp(zel_uint32 step)
{
    // The alignment suits the widest register used here, 32 bytes, and the array has one lane for
    // each pixel of the vector.
    alignas(32) zel_uint32 lanes[S::kPixels];
    // The unsigned product wraps modulo 2^32, which keeps negative steps right: a step of -65536
    // is 0xFFFF0000, lane 2 becomes 0xFFFE0000, and adding that to a position moves it back by two
    // pixels.
    for (int k = 0; k < S::kPixels; ++k)
        lanes[k] = zel_uint32(k) * step;
    return S::Load(lanes);
}

// Pixels first to first + N - 1 of a row through kernel(first, count, d),
// which samples `count` real pixels (a short row has fewer than N; its other
// lanes may sample pixel `first` again) and returns the row's new pixels.
// Whole vectors, then one vector ending at the row's end whose pixels that
// are already done are written back as they are.
template <class S, class tKernel>
void MOXSampledRow(zel_uint32* dest, zel_int len, const tKernel& kernel)
{
    constexpr zel_int N = S::kPixels;
    // An empty or negative length returns before the destination is touched or anything is
    // sampled.
    if (len <= 0) return;
    if (len < N) {
        // A row shorter than a vector goes through this local copy, so that neither the load nor
        // the store reaches past dest[len - 1]. The zeros give the unused lanes a defined value;
        // their results are dropped.
        alignas(32) zel_uint32 d[N] = {};
        for (zel_int i = 0; i < len; ++i)
            d[i] = dest[i];
        // The count is the real length here, which tells the sampler to keep the addresses of the
        // remaining lanes inside the source.
        S::Store(d, kernel(0, int(len), S::Load(d)));
        for (zel_int i = 0; i < len; ++i)
            dest[i] = d[i];
        return;
    }
    zel_int i = 0;
    for (; i + N <= len; i += N)
        S::Store(dest + i, kernel(i, N, S::Load(dest + i)));
    // Example with N = 4 and len = 10: the loop has done pixels 0 to 7 and left i at 8, so the
    // last vector starts at 6, keeps its first two lanes and writes new pixels 8 and 9.
    if (i < len) {
        const zel_int at = len - N;
        // This load has to come after the loop: the overlapped lanes then hold finished pixels,
        // which Select puts back. Storing the kernel's result for them would blend those pixels a
        // second time. The number kept, i - at, lies between 1 and N - 1.
        const auto d = S::Load(dest + at);
        S::Store(dest + at,
                 tMOXAlphaRows<S>::Select(MOXKeepFirst<S>(int(i - at)), d, kernel(at, N, d)));
    }
}

// ---- Sampling -------------------------------------------------------------------

// A source line: positions start + i step in one row (Stretch), or x and y
// through the image (LinTrans). Address(i) is the pixel of destination
// pixel i.
struct tMOXStretchLine
{
    const zel_uint32* Src;
    // Both are 16.16 fixed point. With Start 0x8000 and Step 0x18000, pixel 3 is at 0x8000 +
    // 0x48000 = 0x50000, which is source pixel 5 with no fraction.
    zel_uint32 Start, Step;
    // Multiplying by the index instead of adding up steps lets the overlapping last vector ask for
    // any position. Unsigned wrapping makes a negative step count backwards.
    zel_uint32 Position(zel_int i) const { return Start + zel_uint32(i) * Step; }
    template <bool kArithmetic>
    const zel_uint32* Address(zel_int i) const
    {
        return Src + MOXIntegerPart<kArithmetic>(Position(i));
    }
};

// Both coordinates advance with every destination pixel, so a line may cross the source at any
// slope. Row and column are found separately and joined only in Address.
struct tMOXLinTransLine
{
    // Kept as a byte pointer because Pitch counts bytes, not pixels.
    const zel_uint8* Base;
    // Signed and of pointer width, so the row offset is multiplied in that type and a negative
    // pitch can step to lower addresses.
    std::ptrdiff_t Pitch;
    zel_uint32 X, Y, StepX, StepY;
    zel_uint32 PositionX(zel_int i) const { return X + zel_uint32(i) * StepX; }
    zel_uint32 PositionY(zel_int i) const { return Y + zel_uint32(i) * StepY; }
    template <bool kArithmetic>
    const zel_uint32* Address(zel_int i) const
    {
        // The row offset is in bytes, so the column is scaled by the 4 bytes of a pixel. With
        // Pitch 256, Y 0x00020000 and X 0x00038000 the address is Base + 2 * 256 + 4 * 3, or 524
        // bytes on.
        return reinterpret_cast<const zel_uint32*>(
                Base + Pitch * MOXIntegerPart<kArithmetic>(PositionY(i)) +
                4 * std::ptrdiff_t(MOXIntegerPart<kArithmetic>(PositionX(i))));
    }
};

// The addresses of pixels first to first + N - 1; lanes from count on take
// pixel first's, which lies inside the source.
template <class S, bool kArithmetic, class tLine>
void MOXAddresses(const tLine& line, zel_int first, int count, const zel_uint32* at[S::kPixels])
{
    // The samplers read through every address, used or not, so lanes beyond the row need a valid
    // one. With first 0, count 3 and four lanes, the lanes take pixels 0, 1, 2 and 0.
    for (int k = 0; k < S::kPixels; ++k)
        at[k] = line.template Address<kArithmetic>(first + (k < count ? k : 0));
}

// Takes the pixel that the integer parts select and ignores the fraction without rounding:
// position 0x1FFFF still gives pixel 1. kArithmetic is passed down to the shift in MOXIntegerPart.
template <class S, bool kArithmetic, class tLine>
struct tMOXNearest
{
    tLine Line;
    typename S::T operator()(zel_int first, int count) const
    {
        const zel_uint32* at[S::kPixels];
        // All addresses are settled before any pixel is read, so Gather needs to know nothing
        // about count.
        MOXAddresses<S, kArithmetic>(Line, first, count, at);
        return S::Gather(at);
    }
};

// blend(top, bottom, g) of blend(left, right, f) in each row, on 16-bit lanes,
// for weights f and g in 32-bit lanes.
template <class S>
typename S::T MOXBilinear(typename S::T left1, typename S::T right1, typename S::T left2,
                          typename S::T right2, typename S::T f, typename S::T g)
{
    using R = tMOXAlphaRows<S>;
    typename S::T fLo, fHi, gLo, gHi;
    // Each weight is needed beside all four channels of its pixel, split between two registers in
    // the same way as Lo and Hi split the pixels. A different split would apply a neighbour's
    // weight.
    S::Spread(f, fLo, fHi);
    S::Spread(g, gLo, gHi);
    // The horizontal blends come first and use the same f in both rows. Because each blend ends in
    // whole numbers, blending vertically first could change the low bits. With f = 128, left 100
    // and right 200 give 150.
    const auto topLo = R::Blend16(S::Lo(left1), S::Lo(right1), fLo);
    const auto topHi = R::Blend16(S::Hi(left1), S::Hi(right1), fHi);
    const auto bottomLo = R::Blend16(S::Lo(left2), S::Lo(right2), fLo);
    const auto bottomHi = R::Blend16(S::Hi(left2), S::Hi(right2), fHi);
    // The second stage weights the top against the bottom: g = 0 keeps the top row and g = 256
    // takes the bottom one. Pack then undoes the Lo and Hi split, so the pixels return to their
    // order.
    return S::Pack(R::Blend16(topLo, bottomLo, gLo), R::Blend16(topHi, bottomHi, gHi));
}

// The fraction bytes of positions, raised or not.
template <class S>
typename S::T MOXFractions(typename S::T positions, bool raised)
{
    // Bits 8 to 15 are the upper half of the fraction; the lower eight bits are dropped. Position
    // 0x00018000 gives 0x80, that is 128 of 256.
    const auto f = S::And(S::Shr32(positions, 8), S::Set32(0xFF));
    // Raising adds 1 from 128 upward, so 127 stays 127, 128 becomes 129 and 255 becomes 256, a
    // full weight. Without it 255 stays just short of full.
    return raised ? S::Add32(f, S::Shr32(f, 7)) : f;
}

// Between the rows src1 and src2 (Line.Src is src1): fraction not raised,
// g = blend_y+ for the whole row.
template <class S>
struct tMOXInterpStretch
{
    tMOXStretchLine Line;
    // Indexed with the same x as Line.Src, so the two rows must match column for column.
    const zel_uint32* Src2;
    // Ramp holds the lanes' offsets from the block's first position, and G the vertical weight.
    // Neither changes along the row, so they are computed once, when the sampler is made.
    typename S::T Ramp, G;
    typename S::T operator()(zel_int first, int count) const
    {
        const zel_uint32* at[S::kPixels];
        const zel_uint32* below[S::kPixels];
        for (int k = 0; k < S::kPixels; ++k) {
            // One column serves both rows, and lanes from count on fall back to the first pixel's
            // column, as in MOXAddresses.
            const zel_int x = MOXIntegerPart<false>(Line.Position(first + (k < count ? k : 0)));
            at[k] = Line.Src + x;
            below[k] = Src2 + x;
        }
        typename S::T left1, right1, left2, right2;
        // Columns x and x + 1 are both read in each row, so a row needs a readable pixel to the
        // right of the last one sampled.
        S::GatherPairs(at, left1, right1);
        S::GatherPairs(below, left2, right2);
        // The ramp also runs on through lanes beyond count, whose fractions then do not belong to
        // their substituted pixels. That does no harm, since MOXSampledRow drops those lanes.
        const auto positions = S::Add32(S::Set32(Line.Position(first)), Ramp);
        // The horizontal fraction stays at most 255, so the right pixel does not get full weight.
        // G needs no raising here: MOXInterpStretchSampler has already done it.
        return MOXBilinear<S>(left1, right1, left2, right2, MOXFractions<S>(positions, false), G);
    }
};

// The 2 x 2 neighbourhood: horizontal fraction not raised, vertical raised.
template <class S>
struct tMOXInterpLinTrans
{
    tMOXLinTransLine Line;
    // One ramp for each axis, since the horizontal and vertical fractions both change from pixel
    // to pixel.
    typename S::T RampX, RampY;
    typename S::T operator()(zel_int first, int count) const
    {
        const zel_uint32* at[S::kPixels];
        const zel_uint32* below[S::kPixels];
        MOXAddresses<S, false>(Line, first, count, at);
        // The lower neighbour lies one pitch further in bytes, hence the casts. That row has to be
        // readable for every sampled pixel, even when the vertical fraction is 0. Starting from
        // the finished addresses carries over the fallback for lanes beyond count.
        for (int k = 0; k < S::kPixels; ++k)
            below[k] = reinterpret_cast<const zel_uint32*>(
                    reinterpret_cast<const zel_uint8*>(at[k]) + Line.Pitch);
        typename S::T left1, right1, left2, right2;
        S::GatherPairs(at, left1, right1);
        S::GatherPairs(below, left2, right2);
        const auto xs = S::Add32(S::Set32(Line.PositionX(first)), RampX);
        const auto ys = S::Add32(S::Set32(Line.PositionY(first)), RampY);
        // The flags differ on purpose of the arithmetic described above: a fraction byte of 255
        // weighs 255 horizontally but 256 vertically, where it takes the bottom row alone. Making
        // them equal would change the output bytes.
        return MOXBilinear<S>(left1, right1, left2, right2, MOXFractions<S>(xs, false),
                              MOXFractions<S>(ys, true));
    }
};

// ---- Laying the sample on the destination ---------------------------------------

template <class S>
struct tMOXSampleCopy
{
    // The destination argument is ignored but stays in the signature, so that MOXStretchedRow can
    // call every blend in the same way.
    typename S::T operator()(typename S::T, typename S::T s) const { return s; }
};

template <class S>
struct tMOXSampleBySourceAlpha
{
    typename S::T operator()(typename S::T d, typename S::T s) const
    {
        // The lower and upper pixels need separate weights, because each pixel is blended by its
        // own alpha. Both sets come from the sample, not from the destination.
        return tMOXAlphaRows<S>::BlendAll(d, s, S::Alpha16(S::Lo(s)), S::Alpha16(S::Hi(s)));
    }
};

template <class S>
struct tMOXSampleByOpacity
{
    // The functor uses the weight as given; raising is up to the maker. The nearest-pixel rows
    // pass opa unchanged, the interpolating rows pass MOXRaised(opa), so an opa of 255 weighs 255
    // in the former and 256 in the latter.
    typename S::T O; // 16-bit lanes
    typename S::T operator()(typename S::T d, typename S::T s) const
    {
        return tMOXAlphaRows<S>::BlendAll(d, s, O, O);
    }
};

template <class S>
struct tMOXSampleAdditive
{
    typename S::T operator()(typename S::T d, typename S::T s) const
    {
        // By the formula at the top, a sample channel of 100 with alpha 128 over a destination of
        // 200 gives 100 + 200 - 100 = 200. With alpha 0 nothing is taken off the destination, and
        // the sum of 300 is held at 255.
        return tMOXAlphaRows<S>::Additive(d, s);
    }
};

template <class S>
struct tMOXSampleScaledAdditive
{
    // Expected in the range 0 to 256, as MOXRaised returns it for an opacity byte.
    typename S::T O; // 16-bit lanes
    typename S::T operator()(typename S::T d, typename S::T s) const
    {
        // Alpha is scaled along with the colours, so a weaker sample also takes less off the
        // destination. The largest product, 255 * 256 = 65280, still fits an unsigned 16-bit lane.
        // An opa of 128 is raised to 129, and a channel of 200 becomes 25800 >> 8 = 100.
        const auto q =
                S::Pack(S::Shr16(S::Mul16(S::Lo(s), O), 8), S::Shr16(S::Mul16(S::Hi(s), O), 8));
        return tMOXAlphaRows<S>::Additive(d, q);
    }
};

template <class S, class tSampler, class tBlend>
void MOXStretchedRow(zel_uint32* dest, zel_int len, const tSampler& sampler, const tBlend& blend)
{
    // The lambda matches the kernel that MOXSampledRow expects: it samples first, then blends over
    // the pixels d handed to it. Capturing by reference is enough, as the kernel is used only
    // during this call.
    MOXSampledRow<S>(dest, len, [&](zel_int first, int count, typename S::T d) {
        return blend(d, sampler(first, count));
    });
}

inline zel_uint32 MOXRaised(zel_int w)
{
    // The scalar counterpart of the raising in MOXFractions, for weights that hold for a whole
    // row. It maps 0 to 255 onto 0 to 256, so that a full byte becomes a full weight and 0 stays
    // 0.
    return zel_uint32(w + (w >> 7));
}

template <class S>
tMOXInterpStretch<S> MOXInterpStretchSampler(const zel_uint32* src1, const zel_uint32* src2,
                                             zel_int blend_y, zel_int srcstart, zel_int srcstep)
{
    // The values follow the field order of tMOXInterpStretch: line, second row, ramp, weight. A
    // blend_y of 0 leaves src1 alone in effect, and 255 is raised to 256, which takes src2 alone.
    return {{src1, zel_uint32(srcstart), zel_uint32(srcstep)},
            src2,
            MOXRamp<S>(zel_uint32(srcstep)),
            S::Set32(MOXRaised(blend_y))};
}

template <class S>
tMOXInterpLinTrans<S> MOXInterpLinTransSampler(const zel_uint32* src, zel_int sx, zel_int sy,
                                               zel_int stepx, zel_int stepy, zel_int srcpitch)
{
    // The two ramps have the same type, so exchanging them would still compile but pair each axis
    // with the other's fractions. Their order must stay that of RampX and RampY.
    return {{reinterpret_cast<const zel_uint8*>(src), srcpitch, zel_uint32(sx), zel_uint32(sy),
             zel_uint32(stepx), zel_uint32(stepy)},
            MOXRamp<S>(zel_uint32(stepx)),
            MOXRamp<S>(zel_uint32(stepy))};
}

inline tMOXLinTransLine MOXLinTransLineOf(const zel_uint32* src, zel_int sx, zel_int sy,
                                          zel_int stepx, zel_int stepy, zel_int srcpitch)
{
    // X, Y and the steps share one type, so only their order here ties them to the right fields.
    // The conversion to unsigned keeps the bits of negative steps, and the position sums rely on
    // that.
    return {reinterpret_cast<const zel_uint8*>(src),
            srcpitch,
            zel_uint32(sx),
            zel_uint32(sy),
            zel_uint32(stepx),
            zel_uint32(stepy)};
}

// floor((a + b) / 2) per byte: the rounded-up average less the bit it added.
template <class S>
typename S::T MOXFloorAverage(typename S::T a, typename S::T b)
{
    // The exclusive or has its lowest bit set just when the sum is odd, which is when the average
    // was rounded up. For 5 and 8 the average is 7, the bit is 1 and the result 6; for 4 and 6 the
    // bit is 0 and 5 stays. An odd sum averages to at least 1, so the subtraction cannot borrow.
    return S::Sub8(S::Avg8(a, b), S::And(S::Xor(a, b), S::Set8(1)));
}

} // namespace
} // namespace MOX

// The exported forms of the templates for one instruction set (the rows the
// EMMX and SSE conditions share are not among them: these slots have MMX
// versions only).
#define MOX_DEFINE_STRETCH_X86(S, isa)                                                             \
    void MOXStretchCopy_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src,            \
                                  zel_int srcstart, zel_int srcstep)                               \
    {                                                                                              \
        const tMOXNearest<S, false, tMOXStretchLine> sampler{                                      \
                {src, zel_uint32(srcstart), zel_uint32(srcstep)}};                                 \
        MOXStretchedRow<S>(dest, len, sampler, tMOXSampleCopy<S>{});                               \
    }                                                                                              \
    void MOXStretchAlphaBlend_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src,      \
                                        zel_int srcstart, zel_int srcstep)                         \
    {                                                                                              \
        const tMOXNearest<S, false, tMOXStretchLine> sampler{                                      \
                {src, zel_uint32(srcstart), zel_uint32(srcstep)}};                                 \
        MOXStretchedRow<S>(dest, len, sampler, tMOXSampleBySourceAlpha<S>{});                      \
    }                                                                                              \
    void MOXStretchConstAlphaBlend_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src, \
                                             zel_int srcstart, zel_int srcstep, zel_int opa)       \
    {                                                                                              \
        const tMOXNearest<S, false, tMOXStretchLine> sampler{                                      \
                {src, zel_uint32(srcstart), zel_uint32(srcstep)}};                                 \
        MOXStretchedRow<S>(dest, len, sampler, tMOXSampleByOpacity<S>{S::Set16(zel_uint32(opa))}); \
    }                                                                                              \
    void MOXStretchAdditiveAlphaBlend_mmx_##isa(zel_uint32* dest, zel_int len,                     \
                                                const zel_uint32* src, zel_int srcstart,           \
                                                zel_int srcstep)                                   \
    {                                                                                              \
        const tMOXNearest<S, false, tMOXStretchLine> sampler{                                      \
                {src, zel_uint32(srcstart), zel_uint32(srcstep)}};                                 \
        MOXStretchedRow<S>(dest, len, sampler, tMOXSampleAdditive<S>{});                           \
    }                                                                                              \
    void MOXLinTransCopy_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src,           \
                                   zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,           \
                                   zel_int srcpitch)                                               \
    {                                                                                              \
        const tMOXNearest<S, true, tMOXLinTransLine> sampler{                                      \
                MOXLinTransLineOf(src, sx, sy, stepx, stepy, srcpitch)};                           \
        MOXStretchedRow<S>(dest, len, sampler, tMOXSampleCopy<S>{});                               \
    }                                                                                              \
    void MOXLinTransConstAlphaBlend_mmx_##isa(                                                     \
            zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx, zel_int sy,          \
            zel_int stepx, zel_int stepy, zel_int srcpitch, zel_int opa)                           \
    {                                                                                              \
        const tMOXNearest<S, true, tMOXLinTransLine> sampler{                                      \
                MOXLinTransLineOf(src, sx, sy, stepx, stepy, srcpitch)};                           \
        MOXStretchedRow<S>(dest, len, sampler, tMOXSampleByOpacity<S>{S::Set16(zel_uint32(opa))}); \
    }                                                                                              \
    void MOXInterpStretchCopy_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src1,     \
                                        const zel_uint32* src2, zel_int blend_y, zel_int srcstart, \
                                        zel_int srcstep)                                           \
    {                                                                                              \
        MOXStretchedRow<S>(dest, len,                                                              \
                           MOXInterpStretchSampler<S>(src1, src2, blend_y, srcstart, srcstep),     \
                           tMOXSampleCopy<S>{});                                                   \
    }                                                                                              \
    void MOXInterpStretchConstAlphaBlend_mmx_##isa(                                                \
            zel_uint32* dest, zel_int len, const zel_uint32* src1, const zel_uint32* src2,         \
            zel_int blend_y, zel_int srcstart, zel_int srcstep, zel_int opa)                       \
    {                                                                                              \
        MOXStretchedRow<S>(dest, len,                                                              \
                           MOXInterpStretchSampler<S>(src1, src2, blend_y, srcstart, srcstep),     \
                           tMOXSampleByOpacity<S>{S::Set16(MOXRaised(opa))});                      \
    }                                                                                              \
    void MOXInterpStretchAdditiveAlphaBlend_mmx_##isa(                                             \
            zel_uint32* dest, zel_int len, const zel_uint32* src1, const zel_uint32* src2,         \
            zel_int blend_y, zel_int srcstart, zel_int srcstep)                                    \
    {                                                                                              \
        MOXStretchedRow<S>(dest, len,                                                              \
                           MOXInterpStretchSampler<S>(src1, src2, blend_y, srcstart, srcstep),     \
                           tMOXSampleAdditive<S>{});                                               \
    }                                                                                              \
    void MOXInterpStretchAdditiveAlphaBlend_o_mmx_##isa(                                           \
            zel_uint32* dest, zel_int len, const zel_uint32* src1, const zel_uint32* src2,         \
            zel_int blend_y, zel_int srcstart, zel_int srcstep, zel_int opa)                       \
    {                                                                                              \
        MOXStretchedRow<S>(dest, len,                                                              \
                           MOXInterpStretchSampler<S>(src1, src2, blend_y, srcstart, srcstep),     \
                           tMOXSampleScaledAdditive<S>{S::Set16(MOXRaised(opa))});                 \
    }                                                                                              \
    void MOXInterpLinTransCopy_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src,     \
                                         zel_int sx, zel_int sy, zel_int stepx, zel_int stepy,     \
                                         zel_int srcpitch)                                         \
    {                                                                                              \
        MOXStretchedRow<S>(dest, len,                                                              \
                           MOXInterpLinTransSampler<S>(src, sx, sy, stepx, stepy, srcpitch),       \
                           tMOXSampleCopy<S>{});                                                   \
    }                                                                                              \
    void MOXInterpLinTransConstAlphaBlend_mmx_##isa(                                               \
            zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx, zel_int sy,          \
            zel_int stepx, zel_int stepy, zel_int srcpitch, zel_int opa)                           \
    {                                                                                              \
        MOXStretchedRow<S>(dest, len,                                                              \
                           MOXInterpLinTransSampler<S>(src, sx, sy, stepx, stepy, srcpitch),       \
                           tMOXSampleByOpacity<S>{S::Set16(MOXRaised(opa))});                      \
    }                                                                                              \
    void MOXInterpLinTransAdditiveAlphaBlend_mmx_##isa(                                            \
            zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx, zel_int sy,          \
            zel_int stepx, zel_int stepy, zel_int srcpitch)                                        \
    {                                                                                              \
        MOXStretchedRow<S>(dest, len,                                                              \
                           MOXInterpLinTransSampler<S>(src, sx, sy, stepx, stepy, srcpitch),       \
                           tMOXSampleAdditive<S>{});                                               \
    }                                                                                              \
    void MOXInterpLinTransAdditiveAlphaBlend_o_mmx_##isa(                                          \
            zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx, zel_int sy,          \
            zel_int stepx, zel_int stepy, zel_int srcpitch, zel_int opa)                           \
    {                                                                                              \
        MOXStretchedRow<S>(dest, len,                                                              \
                           MOXInterpLinTransSampler<S>(src, sx, sy, stepx, stepy, srcpitch),       \
                           tMOXSampleScaledAdditive<S>{S::Set16(MOXRaised(opa))});                 \
    }                                                                                              \
    void MOXFastLinearInterpV2_mmx_##isa(zel_uint32* dest, zel_int len, const zel_uint32* src1,    \
                                         const zel_uint32* src2)                                   \
    {                                                                                              \
        constexpr zel_int N = S::kPixels;                                                          \
        zel_int i = 0;                                                                             \
        for (; i + N <= len; i += N)                                                               \
            S::Store(dest + i, MOXFloorAverage<S>(S::Load(src1 + i), S::Load(src2 + i)));          \
        MOXFastLinearInterpV2_portable(dest + i, len - i, src1 + i, src2 + i);                     \
    }
