#include "pixel/MOXFill.h"

#include "pixel/MOXPixelMath.h"

#include <cstdint>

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

void MOXFillARGB_portable(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    for (zel_int i = 0; i < len; ++i)
        dest[i] = value;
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
