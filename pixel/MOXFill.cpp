#include "pixel/MOXFill.h"

#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelMath.h"
#include "pixel/MOXPixelOverrides.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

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

// Rows up to this length are filled here in straight-line stores: the
// library's call would cost more than its wider stores save.
constexpr zel_int kInlineFill = 64;

// Pixels p[0] to p[K - 1] = value, in one run the compiler can widen.
template <int K>
inline void FillRun(zel_uint32* p, zel_uint32 value)
{
    for (int k = 0; k < K; ++k)
        p[k] = value;
}
} // namespace

zel_int MOXLargeFillPixels()
{
    tMOXPixelOverrides overrides;
    MOXGetOverrides(overrides);
    if (overrides.LargeFillPixels > 0) return overrides.LargeFillPixels;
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

void MOXFillARGB_portable(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    if (len <= 0) return;
    // Longer rows go to the library, whose fills write with the widest
    // stores the processor has, which the baseline cannot name: memset for
    // a pixel of four equal bytes (clears to black or white), wmemset where a
    // wide character has the pixel's size.
    if (len > kInlineFill) {
        if ((value & 0xFF) * 0x01010101u == value) {
            std::memset(dest, int(value & 0xFF), std::size_t(len) * 4);
            return;
        }
        if constexpr (sizeof(wchar_t) == sizeof(zel_uint32)) {
            wchar_t wide;
            std::memcpy(&wide, &value, sizeof wide);
            std::wmemset(reinterpret_cast<wchar_t*>(dest), wide, std::size_t(len));
            return;
        }
    }
    // Runs of the same pixel from both ends of the row, overlapping in the
    // middle (writing a pixel twice gives it the same value): straight-line
    // stores up to 64 pixels, then 32 a pass from a 16-byte boundary on.
    // Compilers turn each run into the widest stores the target has.
    zel_uint32* const end = dest + len;
    if (len < 4) {
        dest[0] = value;
        end[-1] = value;
        if (len == 3) dest[1] = value;
        return;
    }
    if (len <= 8) {
        FillRun<4>(dest, value);
        FillRun<4>(end - 4, value);
        return;
    }
    if (len <= 16) {
        FillRun<8>(dest, value);
        FillRun<8>(end - 8, value);
        return;
    }
    if (len <= 32) {
        FillRun<16>(dest, value);
        FillRun<16>(end - 16, value);
        return;
    }
    FillRun<32>(dest, value);
    if (len > 64) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(dest + 32);
        zel_uint32* p = (address & 3) == 0 ? dest + 32 - (address & 15) / 4 : dest + 32;
        for (; end - p > 32; p += 32)
            FillRun<32>(p, value);
    }
    FillRun<32>(end - 32, value);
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
