/*
 * Decodes QIM5 data in two steps: Slide expands a compressed stream into channel bytes, and
 * Compose turns the channel rows into pixels. One Slide template serves both the trusting slot
 * routine and the bounded reader. The ring and its position belong to the caller, who passes the
 * returned position into the next call so that references can reach back into earlier streams. The
 * bounded entry looks up the checked counterpart of whichever version the slot holds.
 */
#include "pixel/MOXQIM.h"

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#include "pixel/x86/MOXDecodeX86.h"
// Left undefined on other processors, where the #if below takes it as 0.
#define MOX_QIM_X86 1
#endif

namespace MOX {

namespace {

// LZSS as the format defines it, one byte at a time through the ring. A flag
// word f holds the current flag byte with eight bits set above it, so that
// bit 8 clears in front of the ninth item and a new flag byte is read. Each
// byte of a reference is read from the ring before the ring is written, so a
// reference may overlap the bytes it writes.
template <bool Bounded>
tMOXQIM5SlideResult Slide(zel_uint8* out, size_t capacity, const zel_uint8* in, size_t size,
                          zel_uint8* ring, zel_int position)
{
    zel_uint32 r = static_cast<zel_uint32>(position) & 4095;
    zel_uint32 f = 0;
    size_t i = 0, o = 0;
    // Captures by reference, so each return reports the bytes written and the ring position
    // reached at that moment.
    auto result = [&](tMOXQIMStatus status) { return tMOXQIM5SlideResult{status, o, zel_int(r)}; };
    while (i < size) {
        f >>= 1;
        // The first pass always loads a flag byte, since f starts at 0. Flag bits left over when
        // the input ends are ignored.
        if (!(f & 0x100)) f = in[i++] | 0xFF00u;
        if (f & 1) {
            // i never exceeds size here, so the subtraction cannot wrap.
            if (Bounded && size - i < 2) return result(tMOXQIMStatus::Truncated);
            const zel_uint32 b0 = in[i], b1 = in[i + 1];
            i += 2;
            // p is an absolute ring index, not a distance back. The bytes 34 F2 05 (hex) give p =
            // 0x234 and n = 18 + 5 = 23; without the extra byte lengths run from 3 to 17.
            zel_uint32 p = b0 | ((b1 & 0x0F) << 8);
            size_t n = (b1 >> 4) + 3;
            if (n == 18) {
                if (Bounded && i >= size) return result(tMOXQIMStatus::Truncated);
                n += in[i++];
            }
            // Tested for the whole reference before the first byte is copied, so a failure leaves
            // no partial item in out or the ring. o stays at or below capacity, which keeps the
            // difference from wrapping.
            if (Bounded && n > capacity - o) return result(tMOXQIMStatus::Overflow);
            for (; n > 0; --n) {
                const zel_uint8 c = ring[p];
                p = (p + 1) & 4095;
                ring[r] = c;
                r = (r + 1) & 4095;
                out[o++] = c;
            }
        } else {
            // A stream that stops right after a flag byte ends here as Truncated, not Ok.
            if (Bounded && i >= size) return result(tMOXQIMStatus::Truncated);
            if (Bounded && o == capacity) return result(tMOXQIMStatus::Overflow);
            const zel_uint8 c = in[i++];
            ring[r] = c;
            r = (r + 1) & 4095;
            out[o++] = c;
        }
    }
    return result(tMOXQIMStatus::Ok);
}

tMOXQIM5SlideResult SlideBounded(zel_uint8* out, size_t capacity, const zel_uint8* in, size_t size,
                                 zel_uint8* ring, zel_int position)
{
    return Slide<true>(out, capacity, in, size, ring, position);
}

template <int Channels>
void Compose(zel_uint8* dest, const zel_uint8* prev, zel_uint8* const* channels, zel_int width)
{
    // The sums restart at 0 for each row. prev is read for every pixel, so the first row of an
    // image needs a row above it as well.
    zel_uint8 s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (zel_int x = 0; x < width; ++x) {
        const zel_uint8 green = channels[1][x];
        // Green is added per pixel and therefore accumulates in blue and red: differences of blue
        // 1 and green 2 under a previous pixel of 10, 10 give blue 13 and green 12.
        s0 = zel_uint8(s0 + channels[0][x] + green);
        s1 = zel_uint8(s1 + green);
        s2 = zel_uint8(s2 + channels[2][x] + green);
        zel_uint8* d = dest + 4 * x;
        const zel_uint8* p = prev + 4 * x;
        d[0] = zel_uint8(s0 + p[0]);
        d[1] = zel_uint8(s1 + p[1]);
        d[2] = zel_uint8(s2 + p[2]);
        if constexpr (Channels == 4) {
            s3 = zel_uint8(s3 + channels[3][x]);
            d[3] = zel_uint8(s3 + p[3]);
        } else {
            d[3] = 0xFF;
        }
    }
}

struct tBoundedSlide
{
    tMOXAnyRoutine Routine;
    tMOXQIM5SlideBoundedRoutine Bounded;
};

// Each version of the slot with its bounded code.
const tBoundedSlide kBoundedSlides[] = {
        {reinterpret_cast<tMOXAnyRoutine>(MOXQIM5DecompressSlide_portable), SlideBounded},
#if MOX_QIM_X86
        {reinterpret_cast<tMOXAnyRoutine>(MOXQIM5DecompressSlide_x86),
         MOXQIM5DecompressSlideBounded_x86},
#endif
};

} // namespace

zel_int MOXQIM5DecompressSlide_portable(zel_uint8* out, const zel_uint8* in, zel_int size,
                                        zel_uint8* ring, zel_int position)
{
    // A negative size would become a huge size_t below. The position comes back unmasked in this
    // case.
    if (size <= 0) return position;
    return Slide<false>(out, SIZE_MAX, in, size_t(size), ring, position).RingPosition;
}

void MOXQIM5ComposeColors3To4_portable(zel_uint8* dest, const zel_uint8* prev,
                                       zel_uint8* const* channels, zel_int width)
{
    Compose<3>(dest, prev, channels, width);
}

void MOXQIM5ComposeColors4To4_portable(zel_uint8* dest, const zel_uint8* prev,
                                       zel_uint8* const* channels, zel_int width)
{
    Compose<4>(dest, prev, channels, width);
}

// Compares addresses, so a routine that is not in the list gives nullptr.
tMOXQIM5SlideBoundedRoutine MOXQIM5BoundedSlideOf(tMOXAnyRoutine routine)
{
    for (const tBoundedSlide& s : kBoundedSlides)
        if (s.Routine == routine) return s.Bounded;
    return nullptr;
}

tMOXQIM5SlideResult MOXQIM5DecompressSlideBounded(zel_uint8* out, size_t capacity,
                                                  const zel_uint8* in, size_t size, zel_uint8* ring,
                                                  zel_int position)
{
    tMOXQIM5SlideBoundedRoutine bounded =
            MOXQIM5BoundedSlideOf(reinterpret_cast<tMOXAnyRoutine>(MOXQIM5DecompressSlide));
    // A slot holding a routine unknown to the list is read with the portable bounded code.
    if (!bounded) bounded = SlideBounded;
    // The mask gives every version a start inside the 4096-byte ring.
    return bounded(out, capacity, in, size, ring, position & 4095);
}

} // namespace MOX
