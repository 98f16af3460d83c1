#include "pixel/MOXAlphaBlend.h"

#include "pixel/MOXAlphaPixel.h"

#include <cstdint>
#include <cstring>

namespace MOX {

namespace {

// Rows go in blocks of 16 pixels. A block that `whole` can give at once
// (images have large transparent and opaque areas) it gives; the others go
// pixel by pixel, in a loop the compiler turns into vector code where it can.
// Both give the same bytes.
constexpr zel_int kBlock = 16;

template <class tPixel, class tWhole>
void BlendInBlocks(zel_uint32* dest, const zel_uint32* src, zel_int len, tPixel pixel, tWhole whole)
{
    zel_int i = 0;
    for (; i + kBlock <= len; i += kBlock) {
        if (whole(dest + i, src + i)) continue;
        for (zel_int k = i; k < i + kBlock; ++k)
            dest[k] = pixel(dest[k], src[k]);
    }
    for (; i < len; ++i)
        dest[i] = pixel(dest[i], src[i]);
}

// The pixels of a block ored together (Any) and anded together (All), two
// at a time in 64-bit words: the compiler keeps the two words in registers,
// where 32-bit ones went to the stack.
struct tBlockBits
{
    zel_uint32 Any, All;
};

tBlockBits BitsOf(const zel_uint32* src)
{
    zel_uint64 any = 0, all = ~zel_uint64(0);
    for (zel_int k = 0; k < kBlock; k += 2) {
        zel_uint64 pair;
        std::memcpy(&pair, src + k, sizeof pair);
        any |= pair;
        all &= pair;
    }
    return {zel_uint32(any) | zel_uint32(any >> 32), zel_uint32(all) & zel_uint32(all >> 32)};
}

bool TransparentBlock(const zel_uint32* src)
{
    return (BitsOf(src).Any & kMOXAlphaMask) == 0;
}

// Transparent sources leave the colour; the alpha becomes 0.
bool ClearAlphaUnderTransparent(zel_uint32* dest, const zel_uint32* src)
{
    if (!TransparentBlock(src)) return false;
    for (zel_int k = 0; k < kBlock; ++k)
        dest[k] &= kMOXColorMask;
    return true;
}

// Blocks of a sprite: transparent ones as `transparent` has them, opaque
// ones blended with the constant weight 255 (which the compiler turns into
// shifts and subtractions in vector registers), the alpha bits of
// `keepAlpha` kept.
template <class tTransparent>
bool SpriteBlock(zel_uint32* dest, const zel_uint32* src, zel_uint32 keepAlpha,
                 tTransparent transparent)
{
    const tBlockBits bits = BitsOf(src);
    if ((bits.Any & kMOXAlphaMask) == 0) {
        transparent(dest);
        return true;
    }
    if ((bits.All & kMOXAlphaMask) != kMOXAlphaMask) return false;
    for (zel_int k = 0; k < kBlock; ++k)
        dest[k] = MOXBlendColor(dest[k], src[k], 255) | (dest[k] & keepAlpha);
    return true;
}

// Transparent sources leave the pixel as it is.
bool KeepUnderTransparent(zel_uint32*, const zel_uint32* src)
{
    return TransparentBlock(src);
}

// An opaque premultiplied source replaces the pixel; an empty one (all four
// channels 0) takes 1 from every colour channel above 0 (floor(c * 255 /
// 256)) and leaves alpha 0.
bool CopyOpaqueOrDarken(zel_uint32* dest, const zel_uint32* src)
{
    const tBlockBits bits = BitsOf(src);
    if ((bits.All & kMOXAlphaMask) == kMOXAlphaMask) {
        // Through a copy of the block, which the compiler moves in vectors
        // where a loop of pixels went one at a time; a destination a few
        // pixels above its own source still takes the pixels one by one from
        // the first upwards, as the loop did.
        zel_uint32 block[kBlock];
        const std::uintptr_t ahead =
                reinterpret_cast<std::uintptr_t>(dest) - reinterpret_cast<std::uintptr_t>(src);
        if (ahead != 0 && ahead < sizeof block) {
            for (zel_int k = 0; k < kBlock; ++k)
                dest[k] = src[k];
        } else {
            std::memcpy(block, src, sizeof block);
            std::memcpy(dest, block, sizeof block);
        }
        return true;
    }
    if (bits.Any != 0) return false;
    for (zel_int k = 0; k < kBlock; ++k) {
        const zel_uint32 d = dest[k] & kMOXColorMask;
        // Bit 7 of each byte set where the byte is not 0.
        const zel_uint32 nonzero = ((d & 0x7F7F7F7F) + 0x7F7F7F7F) | d;
        dest[k] = d - ((nonzero >> 7) & 0x01010101);
    }
    return true;
}

} // namespace

void MOXAlphaBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    BlendInBlocks(
            dest, src, len,
            [](zel_uint32 d, zel_uint32 s) { return MOXBlendColor(d, s, MOXAlphaOf(s)); },
            [](zel_uint32* dest, const zel_uint32* src) {
                return SpriteBlock(dest, src, 0, [](zel_uint32* d) {
                    for (zel_int k = 0; k < kBlock; ++k)
                        d[k] &= kMOXColorMask;
                });
            });
}

void MOXAlphaBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    BlendInBlocks(
            dest, src, len,
            [](zel_uint32 d, zel_uint32 s) {
                return MOXBlendColor(d, s, MOXAlphaOf(s)) | (d & kMOXAlphaMask);
            },
            [](zel_uint32* dest, const zel_uint32* src) {
                return SpriteBlock(dest, src, kMOXAlphaMask, [](zel_uint32*) {});
            });
}

void MOXAlphaBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    BlendInBlocks(
            dest, src, len,
            [opa](zel_uint32 d, zel_uint32 s) { return MOXBlendColor(d, s, MOXOpacityOf(s, opa)); },
            ClearAlphaUnderTransparent);
}

void MOXAlphaBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    BlendInBlocks(
            dest, src, len,
            [opa](zel_uint32 d, zel_uint32 s) {
                return MOXBlendColor(d, s, MOXOpacityOf(s, opa)) | (d & kMOXAlphaMask);
            },
            KeepUnderTransparent);
}

void MOXAlphaBlend_d_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXPlainOnPlain(dest[i], src[i], MOXAlphaOf(src[i]));
}

void MOXAlphaBlend_a_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = src[i], sa = MOXAlphaOf(s);
        dest[i] = MOXPlainOnAdditiveColor(d, s, sa) | (MOXAdditiveAlpha(sa, MOXAlphaOf(d)) << 24);
    }
}

void MOXAlphaBlend_do_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    // Only the low 16 bits of the opacity take part.
    const zel_int o = opa & 0xFFFF;
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXPlainOnPlain(dest[i], src[i], MOXOpacityOf(src[i], o));
}

void MOXAlphaBlend_ao_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = src[i], a = MOXOpacityOf(s, opa);
        dest[i] = MOXPlainOnAdditiveColor(d, s, a) | (MOXAdditiveAlpha(a, MOXAlphaOf(d)) << 24);
    }
}

void MOXAlphaColorMat_portable(zel_uint32* dest, const zel_uint32 color, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 p = dest[i];
        dest[i] = MOXBlendColor(color, p, MOXAlphaOf(p)) | kMOXAlphaMask;
    }
}

void MOXAdditiveAlphaBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    BlendInBlocks(
            dest, src, len,
            [](zel_uint32 d, zel_uint32 s) {
                return MOXAdditiveColor(d, s, 255 - MOXAlphaOf(s)) | (s & kMOXAlphaMask);
            },
            CopyOpaqueOrDarken);
}

void MOXAdditiveAlphaBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = src[i];
        dest[i] = MOXAdditiveColor(d, s, 255 - MOXAlphaOf(s)) | (d & kMOXAlphaMask);
    }
}

void MOXAdditiveAlphaBlend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                      zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 s = MOXScaleAll(src[i], zel_uint32(opa));
        dest[i] = MOXAdditiveColor(dest[i], s, 255 - MOXAlphaOf(s)) | (s & kMOXAlphaMask);
    }
}

void MOXAdditiveAlphaBlend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                          zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = MOXScaleAll(src[i], zel_uint32(opa));
        dest[i] = MOXAdditiveColor(d, s, 255 - MOXAlphaOf(s)) | (d & kMOXAlphaMask);
    }
}

void MOXAdditiveAlphaBlend_a_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = src[i], sa = MOXAlphaOf(s);
        dest[i] = MOXAdditiveColor(d, s, 255 - sa) | (MOXAdditiveAlpha(sa, MOXAlphaOf(d)) << 24);
    }
}

void MOXAdditiveAlphaBlend_ao_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                       zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i], s = MOXScaleAll(src[i], zel_uint32(opa)), sa = MOXAlphaOf(s);
        dest[i] = MOXAdditiveColor(d, s, 255 - sa) | (MOXAdditiveAlpha(sa, MOXAlphaOf(d)) << 24);
    }
}

void MOXConvertAdditiveAlphaToAlpha_portable(zel_uint32* dest, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 p = dest[i];
        const zel_uint8* div = MOXDivisionTable[MOXAlphaOf(p)];
        dest[i] = (p & kMOXAlphaMask) | (zel_uint32(div[(p >> 16) & 0xFF]) << 16) |
                  (zel_uint32(div[(p >> 8) & 0xFF]) << 8) | div[p & 0xFF];
    }
}

void MOXConvertAlphaToAdditiveAlpha_portable(zel_uint32* dest, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 p = dest[i];
        dest[i] = (p & kMOXAlphaMask) | (MOXScaleAll(p, MOXAlphaOf(p)) & kMOXColorMask);
    }
}

void MOXCopyOpaqueImage_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = src[i] | kMOXAlphaMask;
}

void MOXConstAlphaBlend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXBlendColor(dest[i], src[i], zel_uint32(opa));
}

void MOXConstAlphaBlend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                     zel_int opa)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i];
        dest[i] = MOXBlendColor(d, src[i], zel_uint32(opa)) | (d & kMOXAlphaMask);
    }
}

void MOXConstAlphaBlend_d_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                   zel_int opa)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXPlainOnPlain(dest[i], src[i], zel_uint32(opa));
}

void MOXConstAlphaBlend_a_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,
                                   zel_int opa)
{
    const zel_uint32 a = zel_uint32(opa);
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 d = dest[i];
        dest[i] = MOXAdditiveColor(d, src[i], 255 - a) | (MOXAdditiveAlpha(a, MOXAlphaOf(d)) << 24);
    }
}

void MOXConstAlphaBlend_SD_portable(zel_uint32* dest, const zel_uint32* src1,
                                    const zel_uint32* src2, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXBlendColor(src1[i], src2[i], zel_uint32(opa));
}

void MOXConstAlphaBlend_SD_a_portable(zel_uint32* dest, const zel_uint32* src1,
                                      const zel_uint32* src2, zel_int len, zel_int opa)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = MOXBlendAll(src1[i], src2[i], zel_uint32(opa));
}

void MOXConstAlphaBlend_SD_d_portable(zel_uint32* dest, const zel_uint32* src1,
                                      const zel_uint32* src2, zel_int len, zel_int opa)
{
    const zel_int o = opa > 127 ? opa + 1 : opa;
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 s1 = src1[i], s2 = src2[i];
        const zel_int a1 = zel_int(MOXAlphaOf(s1)), a2 = zel_int(MOXAlphaOf(s2));
        const zel_uint32 w = MOXOpacityOnOpacityTable[(a2 * o) >> 8][(a1 * (256 - o)) >> 8];
        // The alpha moves from a1 towards a2; the shift floors a negative step.
        const zel_uint32 alpha = zel_uint32(a1 + (((a2 - a1) * o) >> 8));
        dest[i] = MOXBlendColor(s1, s2, w) | (alpha << 24);
    }
}

} // namespace MOX
