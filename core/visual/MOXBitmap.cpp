/*
 * Builds, copies and frees a reference-counted pixel buffer and finds its rows. Both constructors
 * go through Allocate, which takes the header block, then the pixel block, and fills in the header
 * from the padded width. GetScanLine later turns a row number into an address from the pitch and
 * height stored there. A process-wide hook record, swapped as a whole, lets a callback run before
 * a new buffer is made.
 */
#include "core/visual/MOXBitmap.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXBitmapMemory.h"

#include <cstring>

namespace MOX {

namespace {

tMOXBitmapHooks Hooks;

} // namespace

tMOXBitmapHooks MOXExchangeOverrides(tMOXBitmapHooks hooks)
{
    const tMOXBitmapHooks old = Hooks;
    Hooks = hooks;
    return old;
}

void MOXGetOverrides(tMOXBitmapHooks& record)
{
    record = Hooks;
}

// The header came from this same global memory in Allocate, so it must go back there and not to
// delete.
void tMOXBitmap::tGlobalFree::operator()(tMOXBitmapInfo* info) const
{
    MOXGetGlobalMemory().Free(info);
}

tMOXBitmap::tMOXBitmap(zel_int width, zel_int height, zel_int bpp)
{
    if (Hooks.InitWindowOptions) Hooks.InitWindowOptions();
    Allocate(width, height, bpp);
}

tMOXBitmap::tMOXBitmap(const tMOXBitmap& other)
{
    Allocate(other.Width, other.Height, other.GetBPP());
    // Allocate has just made blocks of the same sizes, so both copies fit; the 8-bit palette comes
    // along, as BitmapInfoSize covers it.
    std::memcpy(BitmapInfo.get(), other.BitmapInfo.get(), static_cast<size_t>(BitmapInfoSize));
    if (Bits)
        std::memcpy(Bits, other.Bits, static_cast<size_t>(other.BitmapInfo->bmiHeader.biSizeImage));
    PitchBytes = other.PitchBytes;
    PitchStep = other.PitchStep;
}

tMOXBitmap::~tMOXBitmap()
{
    (void)MOXReleaseBitmapBits(Bits);
}

void tMOXBitmap::Allocate(zel_int width, zel_int height, zel_int bpp)
{
    const bool eight = bpp == 8;
    BitmapInfoSize =
            eight ? zel_int(sizeof(tMOXBitmapInfo)) : zel_int(sizeof(tMOXBitmapInfoHeader));
    BitmapInfo.reset(
            static_cast<tMOXBitmapInfo*>(MOXGetGlobalMemory().Alloc(size_t(BitmapInfoSize), true)));
    if (!BitmapInfo)
        MOXThrowExceptionMessage(MOXCannotAllocateBitmapBits, u"allocating BITMAPINFOHEADER",
                                 ZEL::tZELString(BitmapInfoSize));
    Width = width;
    Height = height;

    // In 64 bits, so that no side from a file can wrap the size; the block
    // refuses what is out of range before anything is stored.
    const zel_int64 padded = eight ? ((zel_int64(width) - 1) & ~zel_int64(15)) + 16
                                   : ((zel_int64(width) - 1) & ~zel_int64(3)) + 4;
    // Width 5 at 32 bits pads to 8 pixels, a pitch of 32 bytes; width 17 at 8 bits pads to 32
    // bytes.
    const zel_int64 pitch = eight ? padded : padded * 4;
    const zel_int64 size = pitch * zel_int64(height);
    Bits = MOXAllocBitmapBits(size, width, height);

    PitchBytes = static_cast<zel_int>(pitch);
    PitchStep = -PitchBytes;
    tMOXBitmapInfoHeader& header = BitmapInfo->bmiHeader;
    header.biSize = sizeof(tMOXBitmapInfoHeader);
    header.biWidth = static_cast<zel_int32>(padded);
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = eight ? 8 : 32;
    header.biCompression = 0;
    header.biSizeImage = static_cast<zel_uint32>(size);
    if (eight) {
        for (int i = 0; i < 256; ++i) {
            const zel_uint8 grey = static_cast<zel_uint8>(i);
            BitmapInfo->bmiColors[i] = {grey, grey, grey, 0};
        }
    }
}

void* tMOXBitmap::GetScanLine(zel_int row) const
{
    if (row < 0 || row >= Height)
        MOXThrowExceptionMessage(MOXScanLineRangeOver, ZEL::tZELString(row), Height - 1);
    // With height 10, row 0 lies 9 pitches past Bits and row 9 at Bits itself.
    return static_cast<zel_uint8*>(Bits) + ptrdiff_t(PitchBytes) * (Height - 1 - row);
}

} // namespace MOX
