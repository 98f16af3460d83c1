/*
 * Keeps a bitmap's pixel buffer shared by reference count until a write needs its own. Reads use
 * the current buffer directly, while GetScanLineForWrite goes through Independ, which copies when
 * the count is not 1. Independ, Recreate, SetSize and Share prepare the next buffer first, then
 * hand it to Replace, which swaps it in and marks the font for reapplying.
 */
#include "core/visual/MOXBaseBitmap.h"

#include "core/visual/MOXBitmapMemory.h"
#include "core/visual/MOXGlyphCache.h"
#include "core/visual/MOXPrerenderedFont.h"

#include <algorithm>
#include <cstring>

namespace MOX {

using ZEL::tZELRef;

tMOXNativeBaseBitmap::tMOXNativeBaseBitmap(zel_int width, zel_int height, zel_int bpp)
    : Font(MOXGetDefaultFont()), LogFont(MOXGetDefaultLogFont())
{
    MOXRaisePendingBitmapGuardError();
    Bitmap = tZELRef<tMOXBitmap>::Adopt(new tMOXBitmap(width, height, bpp));
    // Acquired last: if a step above throws, the destructor does not run and could not release it.
    MOXAcquireFontCanvases();
}

tMOXNativeBaseBitmap::tMOXNativeBaseBitmap(const tMOXNativeBaseBitmap& other)
    : Font(other.Font), LogFont(MOXGetDefaultLogFont()),
      Bitmap(tZELRef<tMOXBitmap>::Retain(other.Bitmap.Get()))
{
    MOXAcquireFontCanvases();
}

tMOXNativeBaseBitmap::~tMOXNativeBaseBitmap()
{
    // Reset by hand because the member destructors would run only after the canvases are released.
    Bitmap.Reset();
    PrerenderedFont.Reset();
    MOXReleaseFontCanvases();
}

const void* tMOXNativeBaseBitmap::GetScanLine(zel_int row) const
{
    MOXRaisePendingBitmapGuardError();
    return Bitmap->GetScanLine(row);
}

void* tMOXNativeBaseBitmap::GetScanLineForWrite(zel_int row)
{
    Independ();
    return Bitmap->GetScanLine(row);
}

void tMOXNativeBaseBitmap::Replace(tZELRef<tMOXBitmap> buffer)
{
    Bitmap = std::move(buffer);
    FontChanged = true;
    // Checked after the swap, so a caller that catches the error finds the new buffer already in
    // place.
    MOXRaisePendingBitmapGuardError();
}

void tMOXNativeBaseBitmap::Independ()
{
    MOXRaisePendingBitmapGuardError();
    if (Bitmap->GetRefCount() == 1) return;
    Replace(tZELRef<tMOXBitmap>::Adopt(new tMOXBitmap(*Bitmap.Get())));
}

void tMOXNativeBaseBitmap::IndependNoCopy()
{
    MOXRaisePendingBitmapGuardError();
    if (Bitmap->GetRefCount() != 1) Recreate();
}

void tMOXNativeBaseBitmap::Recreate()
{
    Recreate(GetWidth(), GetHeight(), GetBPP());
}

void tMOXNativeBaseBitmap::Recreate(zel_int width, zel_int height, zel_int bpp)
{
    MOXRaisePendingBitmapGuardError();
    Replace(tZELRef<tMOXBitmap>::Adopt(new tMOXBitmap(width, height, bpp)));
}

void tMOXNativeBaseBitmap::SetSize(zel_int width, zel_int height, bool keepImage)
{
    MOXRaisePendingBitmapGuardError();
    if (width == GetWidth() && height == GetHeight()) return;
    tZELRef<tMOXBitmap> buffer =
            tZELRef<tMOXBitmap>::Adopt(new tMOXBitmap(width, height, GetBPP()));
    if (keepImage) {
        // Only the overlap is copied: 100x50 to 60x80 at 32 bits copies 60 * 4 = 240 bytes in each
        // of 50 rows.
        const size_t bytes = size_t(std::min(width, GetWidth())) * size_t(GetBPP() / 8);
        const zel_int rows = std::min(height, GetHeight());
        for (zel_int row = 0; row < rows; ++row)
            std::memcpy(buffer->GetScanLine(row), Bitmap->GetScanLine(row), bytes);
    }
    Replace(std::move(buffer));
}

bool tMOXNativeBaseBitmap::Assign(const tMOXNativeBaseBitmap& other)
{
    return Share(other, true);
}

bool tMOXNativeBaseBitmap::AssignBitmap(const tMOXNativeBaseBitmap& other)
{
    return Share(other, false);
}

bool tMOXNativeBaseBitmap::Share(const tMOXNativeBaseBitmap& other, bool withFont)
{
    MOXRaisePendingBitmapGuardError();
    // With the buffer already shared, even Assign stops here and leaves a differing font as it
    // was.
    if (&other == this || other.Bitmap.Get() == Bitmap.Get()) return false;
    if (withFont) Font = other.Font;
    Replace(tZELRef<tMOXBitmap>::Retain(other.Bitmap.Get()));
    return true;
}

} // namespace MOX
