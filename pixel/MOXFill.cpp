#include "pixel/MOXFill.h"

#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelMath.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace MOX {

namespace {

// Walks the row in the direction that reads every source pixel before a
// write can reach it: backwards when the destination lies above the source.
template <class tOp>
void CopyChannels(zel_uint32* dest, const zel_uint32* src, zel_int len, tOp op)
{
    if (reinterpret_cast<std::uintptr_t>(dest) > reinterpret_cast<std::uintptr_t>(src)) {
        for (zel_int i = len - 1; i >= 0; --i)
            dest[i] = op(dest[i], src[i]);
    } else {
        for (zel_int i = 0; i < len; ++i)
            dest[i] = op(dest[i], src[i]);
    }
}

} // namespace

namespace {
std::atomic<zel_int> gLargeFillPixels{0};
} // namespace

zel_int MOXLargeFillPixels()
{
    if (const zel_int set = gLargeFillPixels.load(std::memory_order_relaxed)) return set;
    static const zel_int pixels = [] {
        zel_uint64 bytes = MOXCPULastLevelCacheBytes();
        // Nothing told, or nothing believable.
        if (bytes < (zel_uint64(256) << 10)) bytes = zel_uint64(8) << 20;
        // Some processors (and virtual machines) tell the cache of the whole
        // package, of which one core's share is far less.
        if (bytes > (zel_uint64(32) << 20)) bytes = zel_uint64(32) << 20;
        return zel_int(bytes / 2 / 4);
    }();
    return pixels;
}

void MOXSetLargeFillPixels(zel_int pixels)
{
    gLargeFillPixels.store(pixels > 0 ? pixels : 0, std::memory_order_relaxed);
}

void MOXFillARGB_portable(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    if (len <= 0) return;
    // Two pixels a store from an 8-byte boundary on.
    if ((reinterpret_cast<std::uintptr_t>(dest) & 7) != 0) {
        *dest++ = value;
        --len;
    }
    const zel_uint64 pair = value | (zel_uint64(value) << 32);
    const zel_int pairs = len / 2;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(dest);
    for (zel_int i = 0; i < pairs; ++i)
        std::memcpy(bytes + 8 * size_t(i), &pair, 8);
    if (len & 1) dest[len - 1] = value;
}

void MOXFillARGB_NC_portable(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    MOXFillARGB_portable(dest, len, value);
}

void MOXFillColor_portable(zel_uint32* dest, zel_int len, zel_uint32 color)
{
    const zel_uint32 c = color & kMOXColorMask;
    for (zel_int i = 0; i < len; ++i)
        dest[i] = (dest[i] & kMOXAlphaMask) | c;
}

void MOXFillMask_portable(zel_uint32* dest, zel_int len, zel_uint32 mask)
{
    const zel_uint32 a = mask << 24;
    for (zel_int i = 0; i < len; ++i)
        dest[i] = (dest[i] & kMOXColorMask) | a;
}

void MOXCopyMask_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    CopyChannels(dest, src, len, [](zel_uint32 d, zel_uint32 s) {
        return (s & kMOXAlphaMask) | (d & kMOXColorMask);
    });
}

void MOXCopyColor_portable(zel_uint32* dest, const zel_uint32* src, zel_int len)
{
    CopyChannels(dest, src, len, [](zel_uint32 d, zel_uint32 s) {
        return (d & kMOXAlphaMask) | (s & kMOXColorMask);
    });
}

void MOXBindMaskToMain_portable(zel_uint32* dest, const zel_uint8* src, zel_int len)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = (dest[i] & kMOXColorMask) | (zel_uint32(src[i]) << 24);
}

void MOXMakeAlphaFromKey_portable(zel_uint32* dest, zel_int len, zel_uint32 key)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 c = dest[i] & kMOXColorMask;
        dest[i] = c == key ? c : c | kMOXAlphaMask;
    }
}

} // namespace MOX
