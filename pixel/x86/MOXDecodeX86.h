// The processor versions of the image-decoding routines (QIM5, QIM6, row
// conversions and dithers), named as MOXPixelX86.h describes. The _x86
// versions use the instructions every processor has (a bit scan among them);
// the others reproduce the arithmetic of the MMX and SSE versions with SSE2.
// The decoders come with their bounded code (MOXQIM.h), version by version.

#pragma once

#include "pixel/MOXQIM.h"

namespace MOX {

// LZSS straight into the output, which serves as the window; the ring is
// read only for references that reach before this call's output and is
// brought up to date at the end. Same output, ring and result as the portable
// version for every input.
zel_int MOXQIM5DecompressSlide_x86(zel_uint8* out, const zel_uint8* in, zel_int size,
                                   zel_uint8* ring, zel_int position);
tMOXQIM5SlideResult MOXQIM5DecompressSlideBounded_x86(zel_uint8* out, size_t capacity,
                                                      const zel_uint8* in, size_t size,
                                                      zel_uint8* ring, zel_int position);

// Four and sixteen pixels a step; nothing read beyond the width.
void MOXQIM5ComposeColors3To4_mmx_sse2(zel_uint8* dest, const zel_uint8* prev,
                                       zel_uint8* const* channels, zel_int width);
void MOXQIM5ComposeColors4To4_mmx_sse2(zel_uint8* dest, const zel_uint8* prev,
                                       zel_uint8* const* channels, zel_int width);

// Golomb decoders that find one bits with a bit scan (_x86), fill zero runs
// with vector stores (_mmx) and prefetch the stream (_emmx). They give the
// portable version's bytes for every stream.
#define MOX_GOLOMB_X86(suffix)                                                                     \
    void MOXQIM6DecodeGolombValuesForFirst_##suffix(zel_int8* band, zel_int count,                 \
                                                    zel_uint8* stream);                            \
    void MOXQIM6DecodeGolombValues_##suffix(zel_int8* channel, zel_int count, zel_uint8* stream);  \
    tMOXQIMStatus MOXQIM6DecodeGolombValuesForFirstBounded_##suffix(                               \
            zel_int8* band, zel_int count, const zel_uint8* stream, size_t size);                  \
    tMOXQIMStatus MOXQIM6DecodeGolombValuesBounded_##suffix(zel_int8* channel, zel_int count,      \
                                                            const zel_uint8* stream, size_t size);
MOX_GOLOMB_X86(x86)
MOX_GOLOMB_X86(mmx_sse2)
MOX_GOLOMB_X86(emmx_sse2)
#undef MOX_GOLOMB_X86

// Whole blocks of eight pixels; the predictors with saturating subtraction
// (_mmx) or byte minimum, maximum and average (_sse).
void MOXQIM6DecodeLine_mmx_sse2(zel_uint32* prev, zel_uint32* cur, zel_int width, zel_int blocks,
                                zel_uint8* filters, zel_int skip, zel_uint32* residuals,
                                zel_uint32 initial, zel_int oddSkip, zel_int direction);
void MOXQIM6DecodeLine_sse_sse2(zel_uint32* prev, zel_uint32* cur, zel_int width, zel_int blocks,
                                zel_uint8* filters, zel_int skip, zel_uint32* residuals,
                                zel_uint32 initial, zel_int oddSkip, zel_int direction);

// Sixteen pixels a step, the same bytes as the portable version.
void MOXBLConvert24BitTo32Bit_mmx_sse2(zel_uint32* dest, const zel_uint8* src, zel_int len);

// The dither pattern of the MMX versions: groups of four pixels whose
// columns run on into the next row of thresholds.
void MOXDither32BitTo16Bit565_mmx_sse2(zel_uint16* dest, const zel_uint32* src, zel_int len,
                                       zel_int x, zel_int y);
void MOXDither32BitTo16Bit555_mmx_sse2(zel_uint16* dest, const zel_uint32* src, zel_int len,
                                       zel_int x, zel_int y);

} // namespace MOX
