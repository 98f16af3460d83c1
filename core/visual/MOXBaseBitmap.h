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

#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

#include "core/visual/MOXBitmap.h"
#include "core/visual/MOXFont.h"
#include "core/visual/MOXRect.h"
#include "core/visual/MOXScanLines.h"
#include "pixel/MOXColorAdjust.h"
#include "script/runtime/ZELRef.h"

namespace MOX {

class tMOXComplexRect;
class tMOXPrerenderedFont;

// How OperateRect (and the stretched and affine blends) put a source on a
// target: the methods of MOXBlendModes.inc, which gives each its meaning.
enum tMOXBltMethod : zel_int8
{
#define MOX_BLT_METHOD(name, value, cost, routines) blt##name = value,
#include "core/visual/MOXBlendModes.inc"
};

namespace MOXBlendModeRows {

inline constexpr zel_int8 kBltMethodValues[] = {
#define MOX_BLT_METHOD(name, value, cost, routines) blt##name,
#include "core/visual/MOXBlendModes.inc"
};

// Whether the rows number themselves 0, 1, 2... in order: the tables made
// from them are indexed by the numbers.
template <typename T, std::size_t N>
constexpr bool NumberedInOrder(const T (&values)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (std::size_t(values[i]) != i) return false;
    return true;
}

} // namespace MOXBlendModeRows

inline constexpr int kMOXBltMethodCount = int(std::size(MOXBlendModeRows::kBltMethodValues));
static_assert(MOXBlendModeRows::NumberedInOrder(MOXBlendModeRows::kBltMethodValues));

// The methods keep their numbers: an edit of the table that moves one stops
// the build here.
static_assert(bltCopy == 0 && bltCopyOnAlpha == 1 && bltAlpha == 2 && bltAlphaOnAlpha == 3 &&
              bltAdd == 4 && bltSub == 5 && bltMul == 6 && bltDodge == 7 && bltDarken == 8 &&
              bltLighten == 9 && bltScreen == 10 && bltAddAlpha == 11 &&
              bltAddAlphaOnAddAlpha == 12 && bltAddAlphaOnAlpha == 13 && bltAlphaOnAddAlpha == 14 &&
              bltCopyOnAddAlpha == 15);
static_assert(bltPsNormal == 16 && bltPsAdditive == 17 && bltPsSubtractive == 18 &&
              bltPsMultiplicative == 19 && bltPsScreen == 20 && bltPsOverlay == 21 &&
              bltPsHardLight == 22 && bltPsSoftLight == 23 && bltPsColorDodge == 24 &&
              bltPsColorDodge5 == 25 && bltPsColorBurn == 26 && bltPsLighten == 27 &&
              bltPsDarken == 28 && bltPsDifference == 29 && bltPsDifference5 == 30 &&
              bltPsExclusion == 31 && kMOXBltMethodCount == 32);

// How the stretched and affine blends sample their source. The low 4 bits
// pick the filter: stNearest the nearest pixel, any other bilinear sampling
// (and, for stLinear and stCubic, the resampler where a stretch allows it).
// stRefNoClip may be added to any: bilinear neighbours at the source
// rectangle's edge then come from the pixels beyond it, not from the edge.
enum tMOXBBStretchType : zel_int
{
    stNearest = 0,
    stFastLinear = 1,
    stLinear = 2,
    stCubic = 3,
    stRefNoClip = 0x10,
};

// A point of an affine blend, in the target's pixel-centre coordinates:
// pixel (i, j) stands for the point (i, j).
struct tMOXPointD
{
    zel_real x;
    zel_real y;
};

// An affine blend's matrix: a source point (u, v), in source pixels from the
// centre of the source rectangle's top-left pixel, maps to
// (a u + c v + tx, b u + d v + ty).
struct tMOXAffineMatrix
{
    zel_real a, b, c, d, tx, ty;
};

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

    // ----- fonts (MOXBitmapText.cpp)

    // A new description; made into a system font before the next text
    // operation.
    void SetFont(const tMOXFont& font);
    // Brings the system font, the pre-rendered binding, the ascent and the
    // hash up to date and puts the font into the glyph source's canvases.
    // The buffer becomes this bitmap's own.
    void ApplyFont();
    const tMOXLogFont& GetLogFont() const { return LogFont; }
    zel_int GetAscentOfsX() const { return AscentOfsX; }
    zel_int GetAscentOfsY() const { return AscentOfsY; }
    zel_uint32 GetFontHash() const { return FontHash; }
    tMOXPrerenderedFont* GetPrerenderedFont() const { return PrerenderedFont.Get(); }
    // Binds the applied font to a pre-rendered font file, or unbinds it.
    void MapPrerenderedFont(const ZEL::tZELString& storage);
    void UnmapPrerenderedFont();
    // Shows the face dialog (MOXFontSelect.h) with the applied font as the
    // reference; true, with the chosen face in face, when the user chose.
    bool SelectFont(zel_uint32 flags, const ZEL::tZELString& caption, ZEL::tZELString& face,
                    const ZEL::tZELString& prompt, const ZEL::tZELString& sampleText);
    // Appends the installed faces that pass the flags, with the applied font
    // as the reference.
    void GetFontList(zel_uint32 flags, std::vector<ZEL::tZELString>& list);

    // Measures with the applied font; the last text measured is kept.
    zel_int GetTextWidth(const ZEL::tZELString& text);
    zel_int GetTextHeight(const ZEL::tZELString& text);
    zel_real GetEscWidthX(const ZEL::tZELString& text);
    zel_real GetEscWidthY(const ZEL::tZELString& text);
    zel_real GetEscHeightX(const ZEL::tZELString& text);
    zel_real GetEscHeightY(const ZEL::tZELString& text);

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
    ZEL::tZELRef<tMOXPrerenderedFont> PrerenderedFont;
    // The extents of the last text measured.
    zel_int TextWidth = 0;
    zel_int TextHeight = 0;
    ZEL::tZELString CachedText;

private:
    void UpdateTextExtent(const ZEL::tZELString& text);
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

    // SetSize keeping the image, then the strips that became new filled
    // with the raw value through Fill: right of the old width over the new
    // height, then below the old height under the old width.
    void SetSizeWithFill(zel_int width, zel_int height, zel_uint32 value);

    // Single pixels. Outside the bitmap they raise MOXOutOfRectangle; the
    // colour and mask setters need 32 bits (MOXInvalidOperationFor8BPP,
    // checked first). The setters unshare the buffer and answer true.
    [[nodiscard]] zel_uint32 GetPixel(zel_int x, zel_int y) const;
    bool SetPixel(zel_int x, zel_int y, zel_uint32 value);
    bool SetMainPixel(zel_int x, zel_int y, zel_uint32 color);
    bool SetMaskPixel(zel_int x, zel_int y, zel_uint32 alpha);

    // The rectangle operations clip to the bitmap first and answer false,
    // touching nothing, when nothing is left; only then do those that need
    // 32 bits raise MOXInvalidOperationFor8BPP. Opacities and levels of 0
    // answer false too; others are held to 0-255.
    //
    // The raw value: an ARGB word, or its low byte on 8 bits.
    bool Fill(tMOXRect rect, zel_uint32 value);
    // The colour's low 24 bits, alpha kept; below 255 a blend by opacity.
    bool FillColor(tMOXRect rect, zel_uint32 color, zel_int opacity);
    // The colour over a plain-alpha (or, additive, premultiplied) image; at
    // 255 the colour with alpha 255 either way.
    bool BlendColor(tMOXRect rect, zel_uint32 color, zel_int opacity, bool additive);
    // Alpha lowered by level (255: made 0).
    bool RemoveConstOpacity(tMOXRect rect, zel_int level);
    // Alpha set to the value's low byte, colour kept.
    bool FillMask(tMOXRect rect, zel_uint32 value);

    // Copies rect of src to (x, y): planes 1 the colour, 2 the alpha, 3
    // both; an 8-bit target copies whole bytes. The rectangle is clipped to
    // the source, then to this bitmap. A whole bitmap of the same size and
    // depth is shared instead of copied. src may be this bitmap, overlapping
    // or not. Depths must agree (MOXInvalidOperationFor8BPP). Other planes
    // copy nothing and answer true.
    bool CopyRect(zel_int x, zel_int y, const tMOXBaseBitmap& src, tMOXRect rect,
                  zel_int planes = 3);
    // Blends rect of src onto (x, y) by method with an opacity; holdAlpha
    // keeps this bitmap's alpha where the method allows. A plain copy
    // (bltCopy, 255, alpha not held) is CopyRect, on 8 bits as well; every
    // other blend needs two 32-bit bitmaps. Methods outside 0-31 draw
    // nothing and answer false.
    bool OperateRect(zel_int x, zel_int y, const tMOXBaseBitmap& src, tMOXRect rect, zel_int method,
                     zel_int opacity, bool holdAlpha);

    // Blends rect of src stretched onto dest (a reversed side mirrors) by
    // method, opacity and stretch type, inside clip. Equal sizes inside the
    // clip are OperateRect; an opaque plain copy of stLinear or stCubic inside
    // the clip goes to the resampler; everything else is an affine blend. An
    // empty side of either rectangle answers false. A source rectangle that
    // leaves src raises MOXOutOfRectangle; either bitmap of 8 bits raises
    // MOXInvalidOperationFor8BPP once the clip holds something.
    bool OperateStretch(tMOXRect clip, tMOXRect dest, const tMOXBaseBitmap& src, tMOXRect rect,
                        zel_int method, zel_int opacity, bool holdAlpha, zel_int type);
    // Blends rect of src onto the parallelogram whose corners are the images
    // of the rectangle's top-left, top-right and bottom-left corners (points),
    // or of its pixels under a matrix, inside clip. With clear, the clip
    // outside the image is filled with clearValue (its colour alone when
    // alpha is held). updated, when given, receives the rectangle that
    // changed: the clip with clear, else the drawn rows and columns and one
    // column more on the right. False when nothing was drawn or cleared:
    // the image lies wholly outside the clip, or its points are degenerate
    // (collinear, not finite, or beyond 2^22 pixels). Only bltCopy and
    // bltAddAlpha without held alpha sample bilinearly; the colour blends and
    // the Ps methods draw nothing but still clear. Errors as OperateStretch.
    bool OperateAffine(const tMOXBaseBitmap& src, tMOXRect rect, const tMOXPointD (&points)[3],
                       zel_int method, zel_int opacity, tMOXRect clip, bool holdAlpha, zel_int type,
                       bool clear = false, zel_uint32 clearValue = 0, tMOXRect* updated = nullptr);
    bool OperateAffine(const tMOXBaseBitmap& src, tMOXRect rect, const tMOXAffineMatrix& matrix,
                       zel_int method, zel_int opacity, tMOXRect clip, bool holdAlpha, zel_int type,
                       bool clear = false, zel_uint32 clearValue = 0, tMOXRect* updated = nullptr);

    // Each pixel of rect becomes the mean of the pixels around it within
    // area, offsets (left, top, right, bottom) all inclusive, those outside
    // the bitmap not counted; ForAlpha weighs the colours by their plain
    // alpha. The area must hold (0, 0) (MOXBoxBlurAreaMustContainCenterPixel)
    // and fewer than 16,777,216 pixels
    // (MOXBoxBlurAreaMustBeSmallerThan16Million); 32 bits only. False, with
    // nothing changed, for an empty rect or an area of zeros. The cost per
    // pixel does not grow with the area.
    bool DoBoxBlur(tMOXRect rect, tMOXRect area);
    bool DoBoxBlurForAlpha(tMOXRect rect, tMOXRect area);

    // The rows (FlipUD) or each row (FlipLR) of rect in reverse order. The
    // rectangle must lie within the bitmap (MOXSrcRectOutOfBitmap).
    void FlipUD(tMOXRect rect);
    void FlipLR(tMOXRect rect);
    // The colours of rect made grey; nothing on 8 bits.
    void DoGrayScale(tMOXRect rect);
    // The colours of rect through gamma, floor and ceiling per channel, for
    // plain or premultiplied alpha; 32 bits only. The identity leaves the
    // bitmap as it is, shared or not.
    void AdjustGamma(const tMOXGLGammaAdjustData& data, tMOXRect rect);
    void AdjustGammaForAdditiveAlpha(const tMOXGLGammaAdjustData& data, tMOXRect rect);

    // The whole image from premultiplied to plain alpha and back; 32 bits
    // only.
    void ConvertAddAlphaToAlpha();
    void ConvertAlphaToAddAlpha();

private:
    // Clips the rectangle to this bitmap; false when nothing is left.
    bool ClipToSelf(tMOXRect& rect) const;
    // The start of the level operations (colour fills and blends, opacity
    // removal): the result when nothing is to be drawn, else nothing, with
    // the rectangle clipped and the level clamped to 255.
    std::optional<bool> StartLevelOperation(tMOXRect& rect, zel_int& level) const;
    // Clips a source rectangle to src and its place (x, y) to this bitmap;
    // false when nothing is left.
    bool ClipCopy(zel_int& x, zel_int& y, const tMOXBaseBitmap& src, tMOXRect& rect) const;
};

} // namespace MOX
