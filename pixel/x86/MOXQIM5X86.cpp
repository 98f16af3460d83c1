// LZSS of the x86 version, as an LZ77 decoder: the output is the window.
//
// A reference names a ring position p while the ring stands at r, so it
// copies from D = (r - p) mod 4096 bytes back (4096 when p = r: the ring's
// old contents); reading each byte before writing it makes the copy the
// usual forward LZ77 copy at distance D. Bytes less than D into this call's
// output lie in the ring, which this call has not written yet, so they are
// read there. The ring gets the last 4096 output bytes at the end. The flag
// byte carries a sentinel bit at 0x100, and a reference's two bytes are read
// as one little-endian word (position = word & 0x0FFF, length = (word >> 12)
// + 3). Plain code: it runs on every processor.

#include "pixel/x86/MOXDecodeX86.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace MOX {

namespace {

inline void Copy8(zel_uint8* d, const zel_uint8* s)
{
    std::uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
}

inline void Copy4(zel_uint8* d, const zel_uint8* s)
{
    std::uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
}

// n bytes from distance bytes back, as a byte-by-byte forward copy would give
// them; writes nothing past d + n.
inline void CopyBack(zel_uint8* d, size_t distance, size_t n)
{
    const zel_uint8* s = d - distance;
    if (distance >= 8 || distance >= n) {
        // Every byte read lies at least eight bytes (or all n bytes) behind
        // the one written, so eight at a time reads only final bytes; the
        // last eight overlap the ones before, rewriting them unchanged.
        if (n >= 8) {
            size_t k = 0;
            for (; k + 8 <= n; k += 8)
                Copy8(d + k, s + k);
            if (k < n) Copy8(d + n - 8, s + n - 8);
        } else if (n >= 4) {
            Copy4(d, s);
            Copy4(d + n - 4, s + n - 4);
        } else {
            for (size_t k = 0; k < n; ++k)
                d[k] = s[k];
        }
    } else if (distance == 1) {
        std::memset(d, *s, n);
    } else {
        for (size_t k = 0; k < n; ++k)
            d[k] = s[k];
    }
}

// n bytes of the ring from position p on, wrapping at 4096.
inline void CopyFromRing(zel_uint8* d, const zel_uint8* ring, zel_uint32 p, size_t n)
{
    const size_t first = std::min<size_t>(n, 4096 - p);
    std::memcpy(d, ring + p, first);
    std::memcpy(d + first, ring, n - first);
}

// The last (up to) 4096 output bytes into the ring, output byte t at ring
// position (start + t) mod 4096.
void UpdateRing(zel_uint8* ring, zel_uint32 start, const zel_uint8* out, size_t written)
{
    const size_t keep = std::min<size_t>(written, 4096);
    if (keep == 0) return;
    const size_t from = written - keep;
    const zel_uint32 at = static_cast<zel_uint32>((start + from) & 4095);
    const size_t first = std::min<size_t>(keep, 4096 - at);
    std::memcpy(ring + at, out + from, first);
    std::memcpy(ring, out + from + first, keep - first);
}

template <bool Bounded>
tMOXQIM5SlideResult Slide(zel_uint8* out, size_t capacity, const zel_uint8* in, size_t size,
                          zel_uint8* ring, zel_int position)
{
    const zel_uint32 r0 = static_cast<zel_uint32>(position) & 4095;
    zel_uint32 flags = 1;
    size_t i = 0, o = 0;
    tMOXQIMStatus status = tMOXQIMStatus::Ok;
    while (i < size) {
        if (flags == 1) flags = in[i++] | 0x100u;
        const bool reference = flags & 1;
        flags >>= 1;
        if (reference) {
            if (Bounded && size - i < 2) {
                status = tMOXQIMStatus::Truncated;
                break;
            }
            const zel_uint32 word = in[i] | (zel_uint32(in[i + 1]) << 8);
            i += 2;
            const zel_uint32 p = word & 0x0FFF;
            size_t n = (word >> 12) + 3;
            if (n == 18) {
                if (Bounded && i >= size) {
                    status = tMOXQIMStatus::Truncated;
                    break;
                }
                n += in[i++];
            }
            if (Bounded && n > capacity - o) {
                status = tMOXQIMStatus::Overflow;
                break;
            }
            size_t distance = (r0 + o - p) & 4095;
            if (distance == 0) distance = 4096;
            if (o >= distance) {
                CopyBack(out + o, distance, n);
            } else {
                const size_t fromRing = std::min(n, distance - o);
                CopyFromRing(out + o, ring, p, fromRing);
                if (n > fromRing) CopyBack(out + o + fromRing, distance, n - fromRing);
            }
            o += n;
        } else {
            if (Bounded && i >= size) {
                status = tMOXQIMStatus::Truncated;
                break;
            }
            if (Bounded && o == capacity) {
                status = tMOXQIMStatus::Overflow;
                break;
            }
            out[o++] = in[i++];
        }
    }
    UpdateRing(ring, r0, out, o);
    return {status, o, zel_int((r0 + o) & 4095)};
}

} // namespace

zel_int MOXQIM5DecompressSlide_x86(zel_uint8* out, const zel_uint8* in, zel_int size,
                                   zel_uint8* ring, zel_int position)
{
    if (size <= 0) return position;
    return Slide<false>(out, SIZE_MAX, in, size_t(size), ring, position).RingPosition;
}

tMOXQIM5SlideResult MOXQIM5DecompressSlideBounded_x86(zel_uint8* out, size_t capacity,
                                                      const zel_uint8* in, size_t size,
                                                      zel_uint8* ring, zel_int position)
{
    return Slide<true>(out, capacity, in, size, ring, position);
}

} // namespace MOX
