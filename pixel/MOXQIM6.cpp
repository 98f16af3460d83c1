/*
 * Decodes the residuals and pixel rows of QIM6 images in portable code and puts bounds checks in
 * front of the routines in use. A Golomb decoder fills the band buffer one channel at a time, the
 * residual words of that buffer then feed the line decoder, and each row is predicted from the row
 * above and the pixel to the left. The two lookup tables are shared by the table-scan decoders and
 * have to be built before any of them runs. The bounded entry points reject bad sizes before
 * anything is written.
 */
#include "pixel/MOXQIM.h"
#include "pixel/MOXQIMKernels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__i386__) || defined(__x86_64__)
#include "pixel/x86/MOXDecodeX86.h"
#define MOX_QIM_X86 1
#endif

namespace MOX {

// Indexed by the next twelve stream bits. An entry is the position of the lowest one bit plus 1,
// and 0 means that all twelve are zero and the scan has to move on.
alignas(64) zel_uint8 MOXQIM6BitPositionTable[4096];
// The row is the running sum, which the decoder caps at 1023, and the column is its countdown from
// 3 to 0, so neither index leaves the table.
alignas(64) zel_uint8 MOXQIM6GolombKTable[1024][4];

// Must run before a table-scan decode: with the entries still 0, the scan would find no one bit
// and never end.
void MOXBuildQIM6BitPositionTable()
{
    MOXQIM6BitPositionTable[0] = 0;
    for (int i = 1; i < 4096; ++i) {
        int bit = 0;
        // Ends for each i from 1 up, since some bit is set. For i = 40 (binary 101000) it stops at
        // bit 3, and 4 is stored.
        while (!(i & (1 << bit)))
            ++bit;
        MOXQIM6BitPositionTable[i] = static_cast<zel_uint8>(bit + 1);
    }
}

// Each column lists k in rising order, each value repeated as often as its count says, so a larger
// running sum never selects a smaller k.
void MOXBuildQIM6GolombTable()
{
    for (int n = 0; n < 4; ++n) {
        int row = 0;
        for (int k = 0; k <= 8; ++k)
            for (int c = 0; c < MOXQIM6GolombKCounts[n][k] && row < 1024; ++c)
                MOXQIM6GolombKTable[row++][n] = static_cast<zel_uint8>(k);
        if (row != 1024) {
            // The counts are fixed; a column that does not fill the table
            // is a fault of this program.
            std::fprintf(stderr, "QIM6 Golomb table: column %d ends at row %d\n", n, row);
            std::abort();
        }
    }
}

namespace {

// ---- Golomb decoders -------------------------------------------------------------

template <bool Bounded>
tMOXQIMStatus GolombForFirst(zel_int8* band, zel_int count, const zel_uint8* stream, size_t size)
{
    // The word store also zeroes bytes 1-3 of each word, so this channel has to be decoded before
    // the other three or it would wipe them.
    return MOXDecodeGolomb<tMOXTableScan, tMOXNoPrefetch, Bounded, tMOXWordStore>(band, count,
                                                                                  stream, size);
}

template <bool Bounded>
tMOXQIMStatus GolombChannel(zel_int8* channel, zel_int count, const zel_uint8* stream, size_t size)
{
    // The byte store touches one byte in four and leaves the channels decoded earlier as they are.
    return MOXDecodeGolomb<tMOXTableScan, tMOXNoPrefetch, Bounded, tMOXByteStore>(channel, count,
                                                                                  stream, size);
}

struct tBoundedGolomb
{
    // Cast to a common function pointer type so that it can be compared with the routine in a
    // slot; it is not called through this type.
    tMOXAnyRoutine Routine;
    tMOXQIM6GolombBoundedRoutine Bounded;
};

#define MOX_BOUNDED_GOLOMB(routine, bounded)                                                       \
    {                                                                                              \
        reinterpret_cast<tMOXAnyRoutine>(routine), bounded                                         \
    }

// Each version of the two slots with its bounded code.
const tBoundedGolomb kBoundedGolombs[] = {
        MOX_BOUNDED_GOLOMB(MOXQIM6DecodeGolombValuesForFirst_portable, GolombForFirst<true>),
        MOX_BOUNDED_GOLOMB(MOXQIM6DecodeGolombValues_portable, GolombChannel<true>),
#if MOX_QIM_X86
#define MOX_BOUNDED_GOLOMB_X86(suffix)                                                             \
    MOX_BOUNDED_GOLOMB(MOXQIM6DecodeGolombValuesForFirst_##suffix,                                 \
                       MOXQIM6DecodeGolombValuesForFirstBounded_##suffix),                         \
            MOX_BOUNDED_GOLOMB(MOXQIM6DecodeGolombValues_##suffix,                                 \
                               MOXQIM6DecodeGolombValuesBounded_##suffix)
        MOX_BOUNDED_GOLOMB_X86(x86),
        MOX_BOUNDED_GOLOMB_X86(mmx_sse2),
        MOX_BOUNDED_GOLOMB_X86(emmx_sse2),
#undef MOX_BOUNDED_GOLOMB_X86
#endif
};

#undef MOX_BOUNDED_GOLOMB

// A routine that is not in the table gets the portable bounded decoder, so the caller always has
// something to call.
tMOXQIM6GolombBoundedRoutine BoundedGolombOfSlot(tMOXAnyRoutine routine,
                                                 tMOXQIM6GolombBoundedRoutine portable)
{
    const tMOXQIM6GolombBoundedRoutine bounded = MOXQIM6BoundedGolombOf(routine);
    return bounded ? bounded : portable;
}

// ---- Line decoding ---------------------------------------------------------------

using tBlockDecoder = void (*)(const zel_uint32* prev, zel_uint32* cur, zel_int w,
                               const zel_uint32* residual, ptrdiff_t step, zel_uint32& left,
                               zel_uint32& upperLeft);

// One block of w pixels under filter code F: transform F >> 1, the average
// predictor for odd F, the median edge detector for even F.
template <int F>
void DecodeBlock(const zel_uint32* prev, zel_uint32* cur, zel_int w, const zel_uint32* residual,
                 ptrdiff_t step, zel_uint32& left, zel_uint32& upperLeft)
{
    // Local copies: a store to cur could alias the two references, which would force them to be
    // read again for each pixel.
    zel_uint32 l = left, ul = upperLeft;
    for (zel_int k = 0; k < w; ++k, residual += step) {
        const zel_uint32 u = prev[k];
        // F runs from 0 to 31, so F >> 1 picks one of the 16 transforms. F = 5 gives transform 2
        // with the average predictor.
        const zel_uint32 r = MOXTransformResidual<(F >> 1)>(*residual);
        const zel_uint32 p = (F & 1) ? MOXAverageBytes(l, u) : MOXMedianEdge(l, u, ul);
        const zel_uint32 x = MOXAddBytes(p, r);
        cur[k] = x;
        // The finished pixel, not the residual, predicts the next one, so pixels must be decoded
        // from left to right.
        l = x;
        ul = u;
    }
    // Handed back because prediction runs on across the block border, even when the next block
    // uses another filter.
    left = l;
    upperLeft = ul;
}

template <int... F>
constexpr std::array<tBlockDecoder, 32> BlockDecoders(std::integer_sequence<int, F...>)
{
    return {DecodeBlock<F>...};
}
// Indexed directly by the filter byte, so a code above 31 must be turned away before the lookup.
constexpr std::array<tBlockDecoder, 32> kBlockDecoders =
        BlockDecoders(std::make_integer_sequence<int, 32>());

// Whether the line decoder's arguments keep every read inside the band buffer
// and every write inside the row.
bool LineFitsBand(zel_int width, zel_int first, zel_int limit, zel_int skip,
                  const zel_uint32* residuals, zel_int oddSkip, tMOXQIM6Band band)
{
    if (width < 0 || first < 0) return false;
    if (limit <= first) return true;
    // At most the blocks that the width needs, a partial one included: width 20 allows 3. The sum
    // is 64-bit so that a width near the type's limit cannot overflow.
    if (limit > (zel_int64(width) + 7) / 8) return false;
    // The residuals' distance from the band buffer in words, without pointer
    // arithmetic across objects.
    const std::intptr_t bytes = reinterpret_cast<std::intptr_t>(residuals) -
                                reinterpret_cast<std::intptr_t>(band.Words);
    if (!band.Words || bytes % 4 != 0) return false;
    const zel_int64 base = bytes / 4;
    const zel_int64 count = static_cast<zel_int64>(band.Count);
    for (zel_int b = first; b < limit; ++b) {
        // The last block may be narrower: for width 20, block 2 has 20 - 16 = 4 pixels.
        const zel_int64 w = std::min<zel_int64>(8, zel_int64(width) - 8 * zel_int64(b));
        // Follows MOXBlockResidualsOf. Direction does not matter, as both directions read the same
        // w words. With base 0, skip 8, oddSkip 2 and w 8, block 1 starts at 8 + 16 = 24 and needs
        // a count of at least 32.
        zel_int64 lowest = base + zel_int64(skip) * b;
        if (b & 1) lowest += zel_int64(oddSkip) * w;
        if (lowest < 0 || lowest + w > count) return false;
    }
    return true;
}

} // namespace

// The unbounded reader ignores the size and loads four bytes at a time, so the memory just past
// the stream must be readable. Runs are still cut at count.
void MOXQIM6DecodeGolombValuesForFirst_portable(zel_int8* band, zel_int count, zel_uint8* stream)
{
    (void)GolombForFirst<false>(band, count, stream, 0);
}

void MOXQIM6DecodeGolombValues_portable(zel_int8* channel, zel_int count, zel_uint8* stream)
{
    (void)GolombChannel<false>(channel, count, stream, 0);
}

// Returns null for a routine that is not listed, which BoundedGolombOfSlot relies on.
tMOXQIM6GolombBoundedRoutine MOXQIM6BoundedGolombOf(tMOXAnyRoutine routine)
{
    for (const tBoundedGolomb& g : kBoundedGolombs)
        if (g.Routine == routine) return g.Bounded;
    return nullptr;
}

tMOXQIMStatus MOXQIM6DecodeGolombValuesForFirstBounded(zel_int8* band, size_t bandWords,
                                                       zel_int count, const zel_uint8* stream,
                                                       size_t size)
{
    if (count <= 0) return tMOXQIMStatus::Ok;
    // Each value takes one word of the band. The cast is sound because counts of 0 and below have
    // already returned.
    if (static_cast<size_t>(count) > bandWords) return tMOXQIMStatus::Overflow;
    const auto decode =
            BoundedGolombOfSlot(reinterpret_cast<tMOXAnyRoutine>(MOXQIM6DecodeGolombValuesForFirst),
                                GolombForFirst<true>);
    return decode(band, count, stream, size);
}

tMOXQIMStatus MOXQIM6DecodeGolombValuesBounded(zel_int8* band, size_t bandWords, int channel,
                                               zel_int count, const zel_uint8* stream, size_t size)
{
    // Checked before the count, so a bad channel gives Overflow even when there is nothing to
    // decode.
    if (channel < 0 || channel > 3) return tMOXQIMStatus::Overflow;
    if (count <= 0) return tMOXQIMStatus::Ok;
    if (static_cast<size_t>(count) > bandWords) return tMOXQIMStatus::Overflow;
    const auto decode = BoundedGolombOfSlot(
            reinterpret_cast<tMOXAnyRoutine>(MOXQIM6DecodeGolombValues), GolombChannel<true>);
    // Value j lands in byte 4 * j + channel of the band.
    return decode(band + channel, count, stream, size);
}

void MOXQIM6DecodeLineGeneric_portable(zel_uint32* prev, zel_uint32* cur, zel_int width,
                                       zel_int firstBlock, zel_int blockLimit, zel_uint8* filters,
                                       zel_int skip, zel_uint32* residuals, zel_uint32 initial,
                                       zel_int oddSkip, zel_int direction)
{
    if (blockLimit <= firstBlock) return;
    zel_uint32 left = initial, upperLeft = initial;
    if (firstBlock > 0) {
        // Starting mid-row needs the pixels before it already decoded: firstBlock 2 takes cur[15]
        // and prev[15] as its neighbours.
        left = cur[8 * firstBlock - 1];
        upperLeft = prev[8 * firstBlock - 1];
    }
    const bool forward = direction & 1;
    for (zel_int b = firstBlock; b < blockLimit; ++b) {
        const zel_int w = std::min(8, width - 8 * b);
        if (w <= 0) return;
        const zel_uint8 f = filters[b];
        // Keeps the table index in range; the rest of the row stays as it was.
        if (f > 31) return;
        // A backward block of 8 starts at its eighth residual and steps by -1, while the pixels
        // are still written from left to right.
        const tMOXBlockResiduals at = MOXBlockResidualsOf(b, w, skip, oddSkip, forward);
        kBlockDecoders[f](prev + 8 * b, cur + 8 * b, w, residuals + at.First, at.Step, left,
                          upperLeft);
    }
}

void MOXQIM6DecodeLine_portable(zel_uint32* prev, zel_uint32* cur, zel_int width, zel_int blocks,
                                zel_uint8* filters, zel_int skip, zel_uint32* residuals,
                                zel_uint32 initial, zel_int oddSkip, zel_int direction)
{
    MOXQIM6DecodeLineGeneric(prev, cur, width, 0, blocks, filters, skip, residuals, initial,
                             oddSkip, direction);
}

tMOXQIMStatus MOXQIM6DecodeLineGenericBounded(zel_uint32* prev, zel_uint32* cur, zel_int width,
                                              zel_int firstBlock, zel_int blockLimit,
                                              zel_uint8* filters, zel_int skip,
                                              zel_uint32* residuals, zel_uint32 initial,
                                              zel_int oddSkip, zel_int direction, tMOXQIM6Band band)
{
    // The check comes first, so on Overflow the row is untouched.
    if (!LineFitsBand(width, firstBlock, blockLimit, skip, residuals, oddSkip, band))
        return tMOXQIMStatus::Overflow;
    MOXQIM6DecodeLineGeneric(prev, cur, width, firstBlock, blockLimit, filters, skip, residuals,
                             initial, oddSkip, direction);
    return tMOXQIMStatus::Ok;
}

// Takes whole blocks only: width 20 allows 2, and the last 4 pixels can go through
// MOXQIM6DecodeLineGenericBounded with firstBlock 2.
tMOXQIMStatus MOXQIM6DecodeLineBounded(zel_uint32* prev, zel_uint32* cur, zel_int width,
                                       zel_int blocks, zel_uint8* filters, zel_int skip,
                                       zel_uint32* residuals, zel_uint32 initial, zel_int oddSkip,
                                       zel_int direction, tMOXQIM6Band band)
{
    // The processor versions decode whole blocks without looking at the width.
    if (blocks > width / 8) return tMOXQIMStatus::Overflow;
    if (!LineFitsBand(width, 0, blocks, skip, residuals, oddSkip, band))
        return tMOXQIMStatus::Overflow;
    MOXQIM6DecodeLine(prev, cur, width, blocks, filters, skip, residuals, initial, oddSkip,
                      direction);
    return tMOXQIMStatus::Ok;
}

} // namespace MOX
