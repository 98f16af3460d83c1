// The drawable bitmap: a pixel buffer (MOXBitmap.h) shared copy-on-write
// with other bitmaps, and the font that text operations apply to it. Every
// write path reaches the pixels through GetScanLineForWrite or after
// Independ or IndependNoCopy, so a shared buffer is never changed. The whole
// engine passes bitmaps as tMOXBaseBitmap; all of it runs on the GUI thread.
//
// A damaged guard met while a buffer goes is raised by the next operation
// here that may raise (MOXBitmapMemory.h); Assign, AssignBitmap, Recreate,
// SetSize and Independ raise it at once when the buffer they dropped was the
// damaged one.

#pragma once

#include "core/visual/MOXBitmap.h"
#include "core/visual/MOXFont.h"
#include "core/visual/MOXScanLines.h"
#include "script/runtime/ZELRef.h"

namespace MOX {

class tMOXNativeBaseBitmap
{
public:
    // A new buffer of the size and depth (8 or 32 bits); the default font.
    tMOXNativeBaseBitmap(zel_int width, zel_int height, zel_int bpp);
    // Shares the other's buffer and copies its font description; the system
    // font is made again before the next text operation.
    tMOXNativeBaseBitmap(const tMOXNativeBaseBitmap& other);
    tMOXNativeBaseBitmap& operator=(const tMOXNativeBaseBitmap&) = delete;
    virtual ~tMOXNativeBaseBitmap();

    zel_int GetWidth() const { return Bitmap->GetWidth(); }
    zel_int GetHeight() const { return Bitmap->GetHeight(); }
    zel_int GetBPP() const { return Bitmap->GetBPP(); }
    bool Is32BPP() const { return GetBPP() == 32; }
    // The signed distance from a row to the next one down: negative.
    zel_int GetPitch() const { return Bitmap->GetPitchStep(); }

    // A row for reading, shared or not; a row outside 0 to the height - 1
    // raises MOXScanLineRangeOver.
    const void* GetScanLine(zel_int row) const;
    // A row for writing: the buffer becomes this bitmap's own first.
    void* GetScanLineForWrite(zel_int row);

    // Makes a shared buffer this bitmap's own by copying it.
    void Independ();
    // Makes a shared buffer this bitmap's own without copying its pixels,
    // before an operation that writes every pixel.
    void IndependNoCopy();
    // A fresh buffer (pixels undefined) of the same or of a new size and
    // depth.
    void Recreate();
    void Recreate(zel_int width, zel_int height, zel_int bpp);
    // A buffer of the new size and the same depth; with keepImage the
    // top-left pixels both sizes share are copied. Nothing at the same size.
    void SetSize(zel_int width, zel_int height, bool keepImage = true);
    // Shares the other's buffer (Assign also takes its font); false, with
    // nothing changed, for this bitmap or one sharing its buffer already.
    bool Assign(const tMOXNativeBaseBitmap& other);
    bool AssignBitmap(const tMOXNativeBaseBitmap& other);

    // The buffer, for inspection (counts, header).
    const tMOXBitmap& GetBitmap() const { return *Bitmap.Get(); }

    const tMOXFont& GetFont() const { return Font; }
    // The font must be applied again before the next text operation: true
    // after construction and after every change of the buffer or the font.
    bool GetFontChanged() const { return FontChanged; }

protected:
    tMOXFont Font;
    bool FontChanged = true;
    // The pre-rendered font mapping generation when the font was applied.
    zel_int FontMappingStamp = -1;
    tMOXLogFont LogFont{};
    // From a character cell's origin to its baseline, for the rotated font.
    zel_int AscentOfsX = 0;
    zel_int AscentOfsY = 0;
    zel_real RadianAngle = 0;
    zel_uint32 FontHash = 0;
    // The extents of the last text measured.
    zel_int TextWidth = 0;
    zel_int TextHeight = 0;
    ZEL::tZELString CachedText;

private:
    // Holds the new buffer in place of the old and raises a damage that the
    // old one's release met.
    void Replace(ZEL::tZELRef<tMOXBitmap> buffer);
    bool Share(const tMOXNativeBaseBitmap& other, bool withFont);

    ZEL::tZELRef<tMOXBitmap> Bitmap;
};

class tMOXBaseBitmap : public tMOXNativeBaseBitmap, public iMOXScanLines
{
public:
    tMOXBaseBitmap(zel_int width, zel_int height, zel_int bpp)
        : tMOXNativeBaseBitmap(width, height, bpp)
    {}
    tMOXBaseBitmap(const tMOXBaseBitmap& other) : tMOXNativeBaseBitmap(other) {}
    ~tMOXBaseBitmap() override = default;

    zel_int GetWidth() const override { return tMOXNativeBaseBitmap::GetWidth(); }
    zel_int GetHeight() const override { return tMOXNativeBaseBitmap::GetHeight(); }
    const void* GetScanLine(zel_int row) const override
    {
        return tMOXNativeBaseBitmap::GetScanLine(row);
    }
    void* GetScanLineForWrite(zel_int row) override
    {
        return tMOXNativeBaseBitmap::GetScanLineForWrite(row);
    }
    zel_int GetPitch() const override { return tMOXNativeBaseBitmap::GetPitch(); }
};

} // namespace MOX
