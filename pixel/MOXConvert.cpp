/*
 * Turns one row of source pixels into one row of 32-bit pixels or single bytes. Nearly every
 * routine gives a shared loop a small function that computes pixel x directly from the source, so
 * no state passes from pixel to pixel and a row may end in the middle of a packed byte. Neither
 * buffer sizes nor palette lengths are checked; the caller must supply enough of both for the
 * length it asks for.
 */
#include "pixel/MOXConvert.h"

#include "pixel/MOXPixelTables.h"

#include <cstring>

namespace MOX {

namespace {

// Pixel x of a packed row.
inline zel_uint32 Bit(const zel_uint8* src, zel_int x)
{
    // Pixel 10, for example, is in byte 1 and is shifted down by 5.
    return (src[x >> 3] >> (7 - (x & 7))) & 1;
}

inline zel_uint32 Nibble(const zel_uint8* src, zel_int x)
{
    return (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
}

inline zel_uint8 Grey(zel_uint32 b, zel_uint32 g, zel_uint32 r)
{
    // The weights add up to 256, so the result fits a byte, and equal channels give back their own
    // value.
    return static_cast<zel_uint8>((b * 19 + g * 183 + r * 54) >> 8);
}

inline zel_uint32 Widen5(zel_uint32 x)
{
    // The top three bits are repeated at the bottom so that the full range is reached: 31 gives
    // 248 + 7 = 255, and 16 gives 132.
    return (x << 3) + (x >> 2);
}

template <class tDest, class tPixel>
void Each(tDest* dest, zel_int len, tPixel pixel)
{
    // Pixels are written in ascending order, each after its own source has been read, so a row of
    // equal pixel size may be converted in place. A wider destination over the same memory would
    // overwrite source pixels not yet read. A length of 0 or less writes nothing.
    for (zel_int x = 0; x < len; ++x)
        dest[x] = static_cast<tDest>(pixel(x));
}

} // namespace

void MOXBLExpand1BitTo8BitPal_portable(zel_uint8* dest, const zel_uint8* src, zel_int len,
                                       const zel_uint32* palette)
{
    // The palette is indexed with whatever the source holds, so it needs 2 entries here, 16 for
    // the 4-bit forms and 256 for the 8-bit ones.
    Each(dest, len, [&](zel_int x) { return palette[Bit(src, x)] & 0xFF; });
}

void MOXBLExpand1BitTo8Bit_portable(zel_uint8* dest, const zel_uint8* src, zel_int len)
{
    Each(dest, len, [&](zel_int x) { return Bit(src, x); });
}

void MOXBLExpand1BitTo32BitPal_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                        const zel_uint32* palette)
{
    Each(dest, len, [&](zel_int x) { return palette[Bit(src, x)]; });
}

void MOXBLExpand4BitTo8BitPal_portable(zel_uint8* dest, const zel_uint8* src, zel_int len,
                                       const zel_uint32* palette)
{
    Each(dest, len, [&](zel_int x) { return palette[Nibble(src, x)] & 0xFF; });
}

void MOXBLExpand4BitTo8Bit_portable(zel_uint8* dest, const zel_uint8* src, zel_int len)
{
    Each(dest, len, [&](zel_int x) { return Nibble(src, x); });
}

void MOXBLExpand4BitTo32BitPal_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                        const zel_uint32* palette)
{
    Each(dest, len, [&](zel_int x) { return palette[Nibble(src, x)]; });
}

void MOXBLExpand8BitTo8BitPal_portable(zel_uint8* dest, const zel_uint8* src, zel_int len,
                                       const zel_uint32* palette)
{
    Each(dest, len, [&](zel_int x) { return palette[src[x]] & 0xFF; });
}

void MOXBLExpand8BitTo32BitPal_portable(zel_uint32* dest, const zel_uint8* src, zel_int len,
                                        const zel_uint32* palette)
{
    Each(dest, len, [&](zel_int x) { return palette[src[x]]; });
}

void MOXExpand8BitTo32BitGray_portable(zel_uint32* dest, const zel_uint8* src, zel_int len)
{
    // The multiplication copies the grey byte into all three colour channels without a carry.
    Each(dest, len, [&](zel_int x) { return 0xFF000000u + src[x] * 0x010101u; });
}

void MOXBLConvert15BitTo8Bit_portable(zel_uint8* dest, const zel_uint16* src, zel_int len)
{
    Each(dest, len, [&](zel_int x) {
        const zel_uint32 p = src[x];
        // The weights apply to the 5-bit fields directly, with the widening built in: white gives
        // (31 * 270336) >> 15 = 255. Bit 15 is ignored.
        return ((p >> 10 & 0x1F) * 0xE000 + (p >> 5 & 0x1F) * 0x2EC00 + (p & 0x1F) * 0x5400) >> 15;
    });
}

void MOXBLConvert15BitTo32Bit_portable(zel_uint32* dest, const zel_uint16* src, zel_int len)
{
    Each(dest, len, [&](zel_int x) {
        const zel_uint32 p = src[x];
        return 0xFF000000u | (Widen5(p >> 10 & 0x1F) << 16) | (Widen5(p >> 5 & 0x1F) << 8) |
               Widen5(p & 0x1F);
    });
}

void MOXBLConvert24BitTo8Bit_portable(zel_uint8* dest, const zel_uint8* src, zel_int len)
{
    Each(dest, len, [&](zel_int x) {
        // Pixels are read byte by byte, so the source needs no alignment and nothing is read past
        // its last pixel.
        const zel_uint8* p = src + 3 * x;
        return Grey(p[0], p[1], p[2]);
    });
}

void MOXBLConvert24BitTo32Bit_portable(zel_uint32* dest, const zel_uint8* src, zel_int len)
{
    Each(dest, len, [&](zel_int x) {
        const zel_uint8* p = src + 3 * x;
        return 0xFF000000u | (zel_uint32(p[2]) << 16) | (zel_uint32(p[1]) << 8) | p[0];
    });
}

void MOXBLConvert32BitTo8Bit_portable(zel_uint8* dest, const zel_uint32* src, zel_int len)
{
    Each(dest, len, [&](zel_int x) {
        const zel_uint32 p = src[x];
        return Grey(p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF);
    });
}

void MOXBLConvert32BitTo32Bit_NoneAlpha_portable(zel_uint32* dest, const zel_uint32* src,
                                                 zel_int len)
{
    Each(dest, len, [&](zel_int x) { return src[x] | 0xFF000000u; });
}

void MOXBLConvert32BitTo32Bit_MulAddAlpha_portable(zel_uint32* dest, const zel_uint32* src,
                                                   zel_int len)
{
    // The length test keeps a negative length from turning into a huge size_t, and memmove allows
    // the rows to overlap.
    if (len > 0 && dest != src) std::memmove(dest, src, size_t(len) * 4);
}

void MOXBLConvert32BitTo32Bit_AddAlpha_portable(zel_uint32* dest, const zel_uint32* src,
                                                zel_int len)
{
    Each(dest, len, [&](zel_int x) {
        const zel_uint32 p = src[x], a = p >> 24;
        // One table row serves all three channels of the pixel. It is indexed by the full colour
        // byte, so a colour above its alpha needs no separate test.
        const zel_uint8* divide = MOXDivisionTable[a];
        return (p & 0xFF000000u) | (zel_uint32(divide[p >> 16 & 0xFF]) << 16) |
               (zel_uint32(divide[p >> 8 & 0xFF]) << 8) | divide[p & 0xFF];
    });
}

} // namespace MOX
