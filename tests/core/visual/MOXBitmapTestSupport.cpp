/*
 * Gives the drawing tests their images, their comparisons and the table behind the pixel routine
 * spies. FillRandom and Premultiply write through GetScanLineForWrite, so they detach a bitmap
 * from its sharers first, while Bytes and Digest only read. All four go row by row and skip the
 * padding, whose content has no meaning.
 */
#include "tests/core/visual/MOXBitmapTestSupport.h"

#include "core/msg/MOXMessages.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace MOXTest {

// The slot list is expanded once per slot, so the table follows the list's order. The position
// must equal the index in MOXPixelSlotList: it selects the name a spy counts, and tSpies installs
// entry i in slot i.
const tMOXAnyRoutine tSpies::kSpies[kMOXPixelSlotCount] = {
#define MOX_PIXEL_SLOT(pos, name, result, args, text)                                              \
    reinterpret_cast<tMOXAnyRoutine>(&tSpies::tSpy<pos, decltype(name)>::Call),
#include "pixel/MOXPixelSlots.inc"
#undef MOX_PIXEL_SLOT
};

tMOXAnyRoutine SlotNamed(const std::string& name)
{
    for (const tMOXPixelSlotInfo& slot : MOXPixelSlotList)
        if (name == slot.Name) return slot.Get();
    // Not fatal: the test is marked as failed but goes on with a null routine.
    ADD_FAILURE() << "no slot " << name;
    return nullptr;
}

void FillRandom(tMOXBaseBitmap& b, zel_uint32 seed)
{
    std::mt19937 rng(seed);
    for (zel_int y = 0; y < b.GetHeight(); ++y) {
        zel_uint8* row = static_cast<zel_uint8*>(b.GetScanLineForWrite(y));
        for (zel_int i = 0; i < b.GetWidth() * (b.GetBPP() / 8); i += 4) {
            const zel_uint32 word = rng();
            // The last word of a row may be cut. Seven 8-bit pixels take 4 bytes and then 3, so
            // nothing is written past the visible width.
            std::memcpy(row + i, &word, size_t(std::min(4, b.GetWidth() * (b.GetBPP() / 8) - i)));
        }
    }
}

void Premultiply(tMOXBaseBitmap& b)
{
    for (zel_int y = 0; y < b.GetHeight(); ++y) {
        zel_uint32* row = static_cast<zel_uint32*>(b.GetScanLineForWrite(y));
        for (zel_int x = 0; x < b.GetWidth(); ++x) {
            const zel_uint32 p = row[x], a = p >> 24;
            zel_uint32 q = a << 24;
            for (int s = 0; s < 24; s += 8)
                q |= ((((p >> s) & 0xFF) * a + 127) / 255) << s;
            row[x] = q;
        }
    }
}

std::vector<zel_uint8> Bytes(const tMOXBaseBitmap& b)
{
    std::vector<zel_uint8> bytes;
    const size_t n = size_t(b.GetWidth()) * size_t(b.GetBPP() / 8);
    for (zel_int y = 0; y < b.GetHeight(); ++y) {
        const zel_uint8* row = static_cast<const zel_uint8*>(b.GetScanLine(y));
        bytes.insert(bytes.end(), row, row + n);
    }
    return bytes;
}

zel_uint64 Digest(const tMOXBaseBitmap& b)
{
    // Each step mixes in a whole pixel, not a byte, so the result differs from a bytewise hash of
    // the same data. The size is not included.
    zel_uint64 h = 14695981039346656037ull;
    for (zel_int y = 0; y < b.GetHeight(); ++y) {
        const zel_uint32* row = static_cast<const zel_uint32*>(b.GetScanLine(y));
        for (zel_int x = 0; x < b.GetWidth(); ++x)
            h = (h ^ row[x]) * 1099511628211ull;
    }
    return h;
}

tMOXBaseBitmap Copy(const tMOXBaseBitmap& b)
{
    tMOXBaseBitmap copy(b);
    // The copy constructor only shares the buffer; this is what separates the two.
    copy.Independ();
    return copy;
}

bool Shared(const tMOXBaseBitmap& a, const tMOXBaseBitmap& b)
{
    return &a.GetBitmap() == &b.GetBitmap();
}

std::string For8BPP()
{
    return U8(MOXInvalidOperationFor8BPP.GetText());
}
std::string Outside()
{
    return U8(MOXOutOfRectangle.GetText());
}

} // namespace MOXTest
