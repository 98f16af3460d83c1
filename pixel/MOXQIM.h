// The line primitives of the engine's own lossless image format in its two
// forms, QIM5 and QIM6.
//
// QIM5 stores each channel of a band of rows as a stream compressed with a
// sliding window (LZSS over a 4096-byte ring that the reader keeps for the
// whole image); the channel bytes are differences along the row and against
// the row above, with green added into blue and red. QIM6 cuts the image into
// bands of up to eight rows and blocks eight pixels wide; every block names a
// filter (a predictor and a colour transform, code 0-31) and the prediction
// residuals of a band's channel are coded with an adaptive Golomb code in
// alternating runs of zero and non-zero values.
//
// The slots (MOXPixelRoutines.h) hold the routines as plug-ins know them; they
// trust their input, as their exported contract says. Image data is outside
// input, so the image readers call the bounded forms below instead: they take
// the sizes of every buffer and stream, never read or write outside them, and
// say what went wrong. Each bounded form runs the arithmetic of the version
// that the routine's slot holds, so it gives that version's bytes.

#pragma once

#include "pixel/MOXPixelRoutines.h"

#include <cstddef>

namespace MOX {

// ---- Portable versions ---------------------------------------------------------

// LZSS through the ring: decodes the stream into out and appends every output
// byte at the ring position, which wraps at 4096; returns the position after
// the last byte. The size is tested before each flag step only, so a stream
// that does not end after an item decodes one more from the bytes beyond it;
// out must hold everything the stream describes.
zel_int MOXQIM5DecompressSlide_portable(zel_uint8* out, const zel_uint8* in, zel_int size,
                                        zel_uint8* ring, zel_int position);
// One row of pixels from three (blue, green, red) or four channel rows: the
// running sums of the channel bytes, green added into blue and red, plus the
// previous row's pixel, each byte modulo 256. Alpha 0xFF for three channels.
void MOXQIM5ComposeColors3To4_portable(zel_uint8* dest, const zel_uint8* prev,
                                       zel_uint8* const* channels, zel_int width);
void MOXQIM5ComposeColors4To4_portable(zel_uint8* dest, const zel_uint8* prev,
                                       zel_uint8* const* channels, zel_int width);

// The residuals of one channel of one band: ForFirst writes whole words (the
// residual in byte 0, zero in bytes 1-3), the other one byte per value at a
// stride of four. The stream is read by 32-bit words and so up to four bytes
// (five for an escape) beyond its last bit; runs are cut at the value count.
void MOXQIM6DecodeGolombValuesForFirst_portable(zel_int8* band, zel_int count, zel_uint8* stream);
void MOXQIM6DecodeGolombValues_portable(zel_int8* channel, zel_int count, zel_uint8* stream);
// One row of a band from its residuals (the arguments: MOXPixelSlots.inc).
// DecodeLine is DecodeLineGeneric through its slot from block 0.
void MOXQIM6DecodeLineGeneric_portable(zel_uint32* prev, zel_uint32* cur, zel_int width,
                                       zel_int firstBlock, zel_int blockLimit, zel_uint8* filters,
                                       zel_int skip, zel_uint32* residuals, zel_uint32 initial,
                                       zel_int oddSkip, zel_int direction);
void MOXQIM6DecodeLine_portable(zel_uint32* prev, zel_uint32* cur, zel_int width, zel_int blocks,
                                zel_uint8* filters, zel_int skip, zel_uint32* residuals,
                                zel_uint32 initial, zel_int oddSkip, zel_int direction);

// ---- Tables ------------------------------------------------------------------------

// Entry i: 1 + the index of the lowest set bit of i (0-11), 0 for i = 0.
extern zel_uint8 MOXQIM6BitPositionTable[4096];
// The Golomb parameter k (0-8) by running sum a (0-1023) and countdown n (0-3).
extern zel_uint8 MOXQIM6GolombKTable[1024][4];
// How many rows of column n of the k table hold k = 0, 1, ... 8.
inline constexpr zel_uint16 MOXQIM6GolombKCounts[4][9] = {
        {3, 7, 15, 27, 63, 108, 223, 448, 130},
        {3, 5, 13, 24, 51, 95, 192, 384, 257},
        {2, 5, 12, 21, 39, 86, 155, 320, 384},
        {2, 3, 9, 18, 33, 61, 129, 258, 511},
};

namespace MOXQIMDetail {
struct tMOXLowBitMasks
{
    zel_uint32 Entries[33];
    constexpr tMOXLowBitMasks() : Entries()
    {
        for (int i = 0; i < 32; ++i)
            Entries[i] = (zel_uint32(1) << i) - 1;
        Entries[32] = ~zel_uint32(0);
    }
};
inline constexpr tMOXLowBitMasks kLowBitMasks{};
} // namespace MOXQIMDetail

// Entry i: 2^i - 1; entry 32 all bits.
inline constexpr const zel_uint32 (&MOXQIM6LowBitMasks)[33] = MOXQIMDetail::kLowBitMasks.Entries;

void MOXBuildQIM6BitPositionTable();
void MOXBuildQIM6GolombTable();

// ---- Bounded forms for outside data ---------------------------------------------

enum class tMOXQIMStatus
{
    Ok,
    Truncated, // the input ends inside an item
    Overflow,  // the data describes more than its buffer holds
    Corrupt,   // the data breaks the format's rules
};

struct tMOXQIM5SlideResult
{
    tMOXQIMStatus Status;
    size_t Written;       // bytes written to out, all of whole items
    zel_int RingPosition; // the ring position after the last byte written
};

// LZSS with an end: reads nothing past size bytes of input and writes
// nothing past capacity bytes of output. An item cut off by the input's end
// gives Truncated, one that would pass the capacity Overflow; in both cases
// the output and the ring hold the whole items before it.
[[nodiscard]] tMOXQIM5SlideResult MOXQIM5DecompressSlideBounded(zel_uint8* out, size_t capacity,
                                                                const zel_uint8* in, size_t size,
                                                                zel_uint8* ring, zel_int position);

// The Golomb decoders within a band buffer of bandWords words and a stream of
// size bytes. A count above bandWords gives Overflow before anything is
// written; a stream that ends before count values Truncated, one whose runs
// pass the count or whose run length has 32 leading zeros Corrupt. Running
// sums are held below 1024 (values above the format's 255 make them grow).
[[nodiscard]] tMOXQIMStatus
MOXQIM6DecodeGolombValuesForFirstBounded(zel_int8* band, size_t bandWords, zel_int count,
                                         const zel_uint8* stream, size_t size);
// Channel 0-3 of the band buffer.
[[nodiscard]] tMOXQIMStatus MOXQIM6DecodeGolombValuesBounded(zel_int8* band, size_t bandWords,
                                                             int channel, zel_int count,
                                                             const zel_uint8* stream, size_t size);

// The band buffer that a row's residuals must lie in.
struct tMOXQIM6Band
{
    const zel_uint32* Words;
    size_t Count;
};

// The line decoders, after checking that every residual word they would
// read lies in the band buffer, that the blocks lie within the width (whole
// blocks only for DecodeLine) and that the arguments are not negative;
// Overflow, with nothing written, when not.
[[nodiscard]] tMOXQIMStatus MOXQIM6DecodeLineGenericBounded(zel_uint32* prev, zel_uint32* cur,
                                                            zel_int width, zel_int firstBlock,
                                                            zel_int blockLimit, zel_uint8* filters,
                                                            zel_int skip, zel_uint32* residuals,
                                                            zel_uint32 initial, zel_int oddSkip,
                                                            zel_int direction, tMOXQIM6Band band);
[[nodiscard]] tMOXQIMStatus
MOXQIM6DecodeLineBounded(zel_uint32* prev, zel_uint32* cur, zel_int width, zel_int blocks,
                         zel_uint8* filters, zel_int skip, zel_uint32* residuals,
                         zel_uint32 initial, zel_int oddSkip, zel_int direction, tMOXQIM6Band band);

// The bounded code of each version, for tests and fuzzers that compare them:
// the bounded form of a routine that a slot can hold (portable or processor
// version), or nullptr for a routine this family does not have.
using tMOXQIM5SlideBoundedRoutine = tMOXQIM5SlideResult (*)(zel_uint8* out, size_t capacity,
                                                            const zel_uint8* in, size_t size,
                                                            zel_uint8* ring, zel_int position);
using tMOXQIM6GolombBoundedRoutine = tMOXQIMStatus (*)(zel_int8* dest, zel_int count,
                                                       const zel_uint8* stream, size_t size);
tMOXQIM5SlideBoundedRoutine MOXQIM5BoundedSlideOf(tMOXAnyRoutine routine);
tMOXQIM6GolombBoundedRoutine MOXQIM6BoundedGolombOf(tMOXAnyRoutine routine);

} // namespace MOX
