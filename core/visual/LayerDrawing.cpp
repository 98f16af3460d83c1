// The layer node's drawing operations: each checks that the draw face can
// take it, cuts its area to the drawing clip, picks the blend method the
// face and the operation mode call for, runs one bitmap operation on the
// main or province image and reports exactly the area that changed. An
// error of the bitmap operation passes through with nothing reported.
//
// Opacities reach the bitmap held to 0-255: the pixel routines take no
// other values.

#include "core/visual/LayerIntf.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXComplexRect.h"
#include "core/visual/MOXTextDrawing.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace MOX {

using namespace ZEL;

namespace {

// The operation mode that stands for the source's default one (script
// constant omAuto); the others are the layer types (MOXBlendModes.inc).
constexpr zel_int omAuto = 128;

// A negative opacity ends at 0 here (-20 gives 0, 300 gives 255), so ColorRect, where the sign
// carries a meaning, has to look at it before calling this.
zel_int HeldOpacity(zel_int opacity)
{
    return std::clamp(opacity, 0, 255);
}

// Being noreturn lets MethodOnAlphaOrOpaque end without a return value, and lets the operate
// operations use their optional method right after the check that raises.
[[noreturn]] void RaiseFace(const zel_char* operation)
{
    MOXThrowExceptionMessage(MOXNotDrawableFaceType, tZELString(operation));
}

// The method of the plain-alpha face, else of the opaque one; the others
// raise the face error.
tMOXBltMethod MethodOnAlphaOrOpaque(zel_int face, tMOXBltMethod onAlpha, tMOXBltMethod onOpaque,
                                    const zel_char* operation)
{
    // dfAddAlpha has no entry, so the pile and blend operations raise on it, while the operate
    // ones can serve that face through the layer type table.
    if (face == dfAlpha) return onAlpha;
    if (face == dfOpaque) return onOpaque;
    RaiseFace(operation);
}

// A rectangle with left and right, and top and bottom, in order.
tMOXRect Normalized(tMOXRect r)
{
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

// FillRect asks with an area already cut to the clip, so a request larger than the image matches
// too, provided the clip covers the whole image.
bool WholeBitmap(const tMOXRect& r, const tMOXBaseBitmap& b)
{
    return r.left == 0 && r.top == 0 && r.right == b.GetWidth() && r.bottom == b.GetHeight();
}

} // namespace

// ----- steps

bool tZELNI_BaseLayer::ClipDestPointAndSrcRect(zel_int& dx, zel_int& dy, tMOXRect& rect) const
{
    // In 64 bits: points and rectangles come from scripts unchecked. Each
    // edge only moves inwards, so what is left fits again.
    const auto clipAxis = [](zel_int& d, zel_int& first, zel_int& last, zel_int low, zel_int high) {
        // With d = -10, a source span of 0 to 100 and a clip of 0 to 50, the near end moves in by
        // 10 (start 10, at 0). The 90 pixels left reach 40 past the clip, so end drops to 60, and
        // 50 pixels from source 10 land at 0.
        std::int64_t start = first, end = last, at = d;
        if (at < low) {
            start += low - at;
            at = low;
        }
        // A start that lies at or beyond high loses its whole length or more here, which the next
        // test then finds as nothing left.
        if (at + (end - start) > high) end -= at + (end - start) - high;
        // An empty or reversed source span ends here as well: the rectangle operations treat it as
        // nothing to draw, not as a mirrored copy.
        if (end <= start) return false;
        d = zel_int(at);
        first = zel_int(start);
        last = zel_int(end);
        return true;
    };
    // Both axes work on copies, so a false return leaves the caller's point and rectangle as they
    // were, even when the horizontal axis had already been cut.
    zel_int x = dx, y = dy;
    tMOXRect r = rect;
    if (!clipAxis(x, r.left, r.right, ClipRect.left, ClipRect.right)) return false;
    if (!clipAxis(y, r.top, r.bottom, ClipRect.top, ClipRect.bottom)) return false;
    dx = x;
    dy = y;
    rect = r;
    return true;
}

// Looks the mode up in the layer type table and takes the method that fits this layer's draw face.
// An empty result means the mode cannot be used here; the operate methods turn it into the face
// error under their own name.
std::optional<tMOXBltMethod>
tZELNI_BaseLayer::GetBltMethodForMode(zel_int mode, const tZELNI_BaseLayer* source) const
{
    // The default is the source layer's, not this one's: the picture being drawn decides how it is
    // combined with what lies below.
    if (mode == omAuto && source) mode = source->GetDefaultOperationMode();
    const tMOXLayerTypeInfo* info = MOXFindLayerType(mode);
    if (!info) return std::nullopt;
    switch (info->Blend) {
    case tMOXLayerBlend::None: return std::nullopt;
    case tMOXLayerBlend::KeepingAlpha:
        // The same method on every face, the mask and province ones too.
        if (DrawFace > dfAddAlpha) return std::nullopt;
        return info->MethodOnto(tMOXSurface::Opaque);
    case tMOXLayerBlend::BySurface:
        // A face stands for the surface it draws on.
        switch (DrawFace) {
        case dfOpaque: return info->MethodOnto(tMOXSurface::Opaque);
        case dfAlpha: return info->MethodOnto(tMOXSurface::Alpha);
        case dfAddAlpha: return info->MethodOnto(tMOXSurface::AddAlpha);
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// Checks this layer's image before the source's, so with both missing the error is about this
// layer. Callers rely on it for both: after it returns, they use MainImage without a test of their
// own.
const tMOXBaseBitmap& tZELNI_BaseLayer::RequireSourceImage(const tZELNI_BaseLayer* src) const
{
    RequireImage();
    if (!src->MainImage) MOXThrowExceptionMessage(MOXSourceLayerHasNoImage);
    return *src->MainImage;
}

// ----- fills

void tZELNI_BaseLayer::FillRect(const tMOXRect& rect, zel_uint32 color)
{
    // The cut comes before the image check, so a fill wholly outside the clip returns quietly even
    // on a layer without an image.
    tMOXRect r;
    if (!MOXIntersectRect(&r, rect, ClipRect)) return;
    bool drawn = false;
    switch (DrawFace) {
    case dfAlpha:
    case dfOpaque:
    case dfAddAlpha:
        RequireImage();
        // The top byte of color is the alpha to write and bypasses the colour conversion, which
        // gets the low 24 bits alone. With the alpha held on an opaque face, that byte is dropped
        // and a colour fill at full opacity runs instead.
        if (DrawFace == dfOpaque && HoldAlpha)
            drawn = MainImage->FillColor(r, MOXToActualColor(color & 0xFFFFFF), 255);
        else
            drawn = MainImage->Fill(r, (color & 0xFF000000) | MOXToActualColor(color & 0xFFFFFF));
        break;
    case dfMask:
        RequireImage();
        drawn = MainImage->FillMask(r, color & 0xFF);
        break;
    case dfProvince:
        // The low byte alone counts, so 0x100 is a fill with zero. A non-zero value creates the
        // province image when there is none; zero does not need one, since a missing image already
        // reads as zeros.
        if (const zel_uint32 value = color & 0xFF) {
            if (!ProvinceImage) AllocateProvinceImage();
            drawn = ProvinceImage->Fill(r, value);
        } else if (ProvinceImage && WholeBitmap(r, *ProvinceImage)) {
            // An empty province image is none at all.
            DeallocateProvinceImage();
            drawn = true;
        } else if (ProvinceImage) {
            // Zero over a part of the image has to be written out, as the rest may still hold
            // other values.
            drawn = ProvinceImage->Fill(r, 0);
        }
        break;
    default: return;
    }
    if (drawn) ImageModified = true;
    MarkImageRectDirty(r);
}

// Lays a colour over an area at the given opacity. On the province face it is a plain fill with
// the low byte, left to FillRect for its handling of zero; on the mask face the opacity has no
// effect either.
void tZELNI_BaseLayer::ColorRect(const tMOXRect& rect, zel_uint32 color, zel_int opacity)
{
    if (DrawFace == dfProvince) {
        FillRect(rect, color & 0xFF);
        return;
    }
    tMOXRect r;
    if (!MOXIntersectRect(&r, rect, ClipRect)) return;
    bool drawn = false;
    switch (DrawFace) {
    // The sign picks the operation: 100 blends the colour in at 100, while -100 removes opacity at
    // strength 100. A value such as -1000 is raised to -255 before it is negated, so even the most
    // negative integer can be turned round without overflow. Zero goes the removing way with
    // strength 0.
    case dfAlpha:
        RequireImage();
        // Below 0 the opacity is taken away instead.
        if (opacity <= 0)
            drawn = MainImage->RemoveConstOpacity(r, HeldOpacity(-std::max(opacity, -255)));
        else
            drawn = MainImage->BlendColor(r, MOXToActualColor(color), HeldOpacity(opacity), false);
        break;
    case dfOpaque:
        RequireImage();
        drawn = MainImage->FillColor(r, MOXToActualColor(color), HeldOpacity(opacity));
        break;
    case dfMask:
        RequireImage();
        drawn = MainImage->FillMask(r, color & 0xFF);
        break;
    // The blend is the one of the plain alpha face with its last argument switched on. Taking
    // opacity away has no counterpart here, so a negative value raises an error instead of being
    // held to 0.
    case dfAddAlpha:
        RequireImage();
        if (opacity < 0) MOXThrowExceptionMessage(MOXNegativeOpacityNotSupportedOnThisFace);
        drawn = MainImage->BlendColor(r, MOXToActualColor(color), HeldOpacity(opacity), true);
        break;
    default: return;
    }
    if (drawn) ImageModified = true;
    MarkImageRectDirty(r);
}

// Hands the layer's font to the main image when it has changed since the last time. Without an
// image the flag stays set, so the change is not lost but applied once an image exists and text is
// measured or drawn.
void tZELNI_BaseLayer::ApplyLayerFont()
{
    if (!FontChanged || !MainImage) return;
    FontChanged = false;
    MainImage->SetFont(Font);
}

void tZELNI_BaseLayer::DrawText(zel_int x, zel_int y, const tZELString& text, zel_uint32 color,
                                zel_int opacity, bool antialiased, zel_int shadowLevel,
                                zel_uint32 shadowColor, zel_int shadowWidth, zel_int shadowOfsX,
                                zel_int shadowOfsY)
{
    // The image, the face and the additive-alpha opacity are checked before the text length, so a
    // call that is wrong for this layer raises an error even when the text is empty.
    RequireImage();
    tMOXTextDrawParams p;
    switch (DrawFace) {
    case dfAlpha: p.Method = bltAlphaOnAlpha; break;
    case dfOpaque: p.Method = bltAlpha; break;
    case dfAddAlpha:
        if (opacity < 0) MOXThrowExceptionMessage(MOXNegativeOpacityNotSupportedOnThisFace);
        p.Method = bltAlphaOnAddAlpha;
        break;
    default: RaiseFace(u"drawText");
    }
    // The parameters carry no font of their own, so the image must have the layer's current one
    // before the text routines run.
    ApplyLayerFont();
    if (text.GetLen() == 0) return;
    p.Clip = ClipRect;
    p.X = x;
    p.Y = y;
    p.Color = MOXToActualColor(color);
    p.Opacity = opacity;
    p.HoldAlpha = HoldAlpha;
    p.Antialiased = antialiased;
    p.ShadowLevel = shadowLevel;
    p.ShadowColor = MOXToActualColor(shadowColor);
    p.ShadowWidth = shadowWidth;
    p.ShadowOfsX = shadowOfsX;
    p.ShadowOfsY = shadowOfsY;
    // Collects the areas the text really touched, in image coordinates. It may be made of several
    // rectangles, so gaps between them need not be redrawn.
    tMOXComplexRect region;
    if (text.GetLen() == 1)
        MOXDrawTextSingle(*MainImage, p, text, &region);
    else
        MOXDrawTextMultiple(*MainImage, p, text, &region);
    // Nothing was drawn, for example because the text lies outside the clip; the image then keeps
    // its unmodified state.
    if (region.GetCount() == 0) return;
    ImageModified = true;
    // Layer coordinates are image coordinates plus the image offset: the same shift that
    // MarkImageRectDirty makes for a single rectangle.
    region.Translate(ImageLeft, ImageTop);
    MarkRegionDirty(region);
}

// ----- rectangles

void tZELNI_BaseLayer::CopyRect(zel_int dx, zel_int dy, const tZELNI_BaseLayer* src, tMOXRect rect)
{
    // Point and rectangle are cut together, so from here on the rectangle's size is also the size
    // of the destination area.
    if (!ClipDestPointAndSrcRect(dx, dy, rect)) return;
    bool drawn = false;
    switch (DrawFace) {
    case dfAlpha:
    case dfOpaque:
    case dfMask:
    case dfAddAlpha: {
        const tMOXBaseBitmap& source = RequireSourceImage(src);
        // The mask face asks for plane 2 alone, an opaque face with held alpha for plane 1 alone,
        // and the others for both (1 + 2 = 3), so colour and alpha travel together.
        const zel_int planes = DrawFace == dfMask ? 2 : DrawFace == dfOpaque && HoldAlpha ? 1 : 3;
        drawn = MainImage->CopyRect(dx, dy, source, rect, planes);
        break;
    }
    case dfProvince:
        // The destination gets a province image only when the source has one to copy. If neither
        // layer has one, none is created, as its absence already means zeros.
        if (src->ProvinceImage) {
            if (!ProvinceImage) AllocateProvinceImage();
            drawn = ProvinceImage->CopyRect(dx, dy, *src->ProvinceImage, rect, 3);
        } else {
            // A source without province image stands for one of zeros.
            if (ProvinceImage)
                ProvinceImage->Fill({dx, dy, dx + rect.GetWidth(), dy + rect.GetHeight()}, 0);
            drawn = true;
        }
        break;
    default: return;
    }
    if (drawn) ImageModified = true;
    MarkImageRectDirty({dx, dy, dx + rect.GetWidth(), dy + rect.GetHeight()});
}

// The shared end of the pile, blend and operate rectangle calls. The point and rectangle must
// already be cut by ClipDestPointAndSrcRect: they go to the bitmap as they are, and the dirty area
// is computed from them.
void tZELNI_BaseLayer::DrawRect(zel_int dx, zel_int dy, const tZELNI_BaseLayer* src,
                                const tMOXRect& rect, tMOXBltMethod method, zel_int opacity)
{
    const tMOXBaseBitmap& source = RequireSourceImage(src);
    if (MainImage->OperateRect(dx, dy, source, rect, method, HeldOpacity(opacity), HoldAlpha))
        ImageModified = true;
    MarkImageRectDirty({dx, dy, dx + rect.GetWidth(), dy + rect.GetHeight()});
}

void tZELNI_BaseLayer::PileRect(zel_int dx, zel_int dy, const tZELNI_BaseLayer* src, tMOXRect rect,
                                zel_int opacity)
{
    // Choosing the method comes first, so a face that cannot take the operation raises even if the
    // area would be clipped away. OperateRect works the other way round and returns quietly in
    // that case.
    const tMOXBltMethod method =
            MethodOnAlphaOrOpaque(DrawFace, bltAlphaOnAlpha, bltAlpha, u"pileRect");
    if (!ClipDestPointAndSrcRect(dx, dy, rect)) return;
    DrawRect(dx, dy, src, rect, method, opacity);
}

void tZELNI_BaseLayer::BlendRect(zel_int dx, zel_int dy, const tZELNI_BaseLayer* src, tMOXRect rect,
                                 zel_int opacity)
{
    // The same path as PileRect with the copy methods in place of the alpha ones.
    const tMOXBltMethod method =
            MethodOnAlphaOrOpaque(DrawFace, bltCopyOnAlpha, bltCopy, u"blendRect");
    if (!ClipDestPointAndSrcRect(dx, dy, rect)) return;
    DrawRect(dx, dy, src, rect, method, opacity);
}

void tZELNI_BaseLayer::OperateRect(zel_int dx, zel_int dy, const tZELNI_BaseLayer* src,
                                   tMOXRect rect, zel_int mode, zel_int opacity)
{
    if (!ClipDestPointAndSrcRect(dx, dy, rect)) return;
    // The source is passed along because the mode may be omAuto, which is resolved through the
    // source's default.
    const std::optional<tMOXBltMethod> method = GetBltMethodForMode(mode, src);
    if (!method) RaiseFace(u"operateRect");
    DrawRect(dx, dy, src, rect, *method, opacity);
}

// ----- stretches

bool tZELNI_BaseLayer::ClipStretchDest(const tMOXRect& dest, tMOXRect& clipped) const
{
    // A stretch destination may be given mirrored, with right less than left. It is put in order
    // for this test alone: from 100 to 20 against a clip of 0 to 50 leaves 20 to 50.
    return MOXIntersectRect(&clipped, Normalized(dest), ClipRect);
}

// The bitmap gets the clip and the destination uncut, for two reasons: cutting the destination
// would change the scale, and putting it in order would lose the mirroring. The clipped rectangle
// serves for the dirty area alone. Held alpha is a parameter, not read from the member, because
// StretchCopy needs its own value.
void tZELNI_BaseLayer::DrawStretch(const tMOXRect& dest, const tMOXRect& clipped,
                                   const tZELNI_BaseLayer* src, const tMOXRect& rect,
                                   tMOXBltMethod method, zel_int opacity, bool holdAlpha,
                                   zel_int type)
{
    const tMOXBaseBitmap& source = RequireSourceImage(src);
    if (MainImage->OperateStretch(ClipRect, dest, source, rect, method, HeldOpacity(opacity),
                                  holdAlpha, type))
        ImageModified = true;
    MarkImageRectDirty(clipped);
}

void tZELNI_BaseLayer::StretchCopy(const tMOXRect& dest, const tZELNI_BaseLayer* src,
                                   const tMOXRect& rect, zel_int type)
{
    // An area outside the clip returns before the face is looked at, unlike in StretchPile and
    // StretchBlend, which raise on a wrong face first.
    tMOXRect clipped;
    if (!ClipStretchDest(dest, clipped)) return;
    if (DrawFace != dfAlpha && DrawFace != dfOpaque && DrawFace != dfAddAlpha)
        RaiseFace(u"stretchCopy");
    // Held alpha applies on the opaque face alone. On the alpha faces a copy has to bring the
    // source's alpha with it, whatever HoldAlpha says.
    DrawStretch(dest, clipped, src, rect, bltCopy, 255, DrawFace == dfOpaque && HoldAlpha, type);
}

void tZELNI_BaseLayer::StretchPile(const tMOXRect& dest, const tZELNI_BaseLayer* src,
                                   const tMOXRect& rect, zel_int opacity, zel_int type)
{
    // As in PileRect, the face is checked before the clip.
    const tMOXBltMethod method =
            MethodOnAlphaOrOpaque(DrawFace, bltAlphaOnAlpha, bltAlpha, u"stretchPile");
    tMOXRect clipped;
    if (!ClipStretchDest(dest, clipped)) return;
    DrawStretch(dest, clipped, src, rect, method, opacity, HoldAlpha, type);
}

void tZELNI_BaseLayer::StretchBlend(const tMOXRect& dest, const tZELNI_BaseLayer* src,
                                    const tMOXRect& rect, zel_int opacity, zel_int type)
{
    const tMOXBltMethod method =
            MethodOnAlphaOrOpaque(DrawFace, bltCopyOnAlpha, bltCopy, u"stretchBlend");
    tMOXRect clipped;
    if (!ClipStretchDest(dest, clipped)) return;
    DrawStretch(dest, clipped, src, rect, method, opacity, HoldAlpha, type);
}

void tZELNI_BaseLayer::OperateStretch(const tMOXRect& dest, const tZELNI_BaseLayer* src,
                                      const tMOXRect& rect, zel_int mode, zel_int opacity,
                                      zel_int type)
{
    tMOXRect clipped;
    if (!ClipStretchDest(dest, clipped)) return;
    // Resolved after the clip test, so a mode that does not suit the face goes unnoticed when
    // nothing would be drawn.
    const std::optional<tMOXBltMethod> method = GetBltMethodForMode(mode, src);
    if (!method) RaiseFace(u"operateStretch");
    DrawStretch(dest, clipped, src, rect, *method, opacity, HoldAlpha, type);
}

// ----- affine

void tZELNI_BaseLayer::DrawAffine(const tZELNI_BaseLayer* src, const tMOXRect& rect,
                                  const tMOXAffine& affine, tMOXBltMethod method, zel_int opacity,
                                  bool holdAlpha, zel_int type, bool clear)
{
    // There is no clip test ahead of this, as the outline of the transformed picture is not known
    // here. A missing image therefore raises even if the result would fall outside the clip.
    const tMOXBaseBitmap& source = RequireSourceImage(src);
    // The bitmap cuts to the clip itself and tells what it changed.
    tMOXRect updated = {0, 0, 0, 0};
    const zel_int held = HeldOpacity(opacity);
    // The two calls differ only in how the transformation is given, as a matrix or as points; both
    // fill in the changed area.
    const bool done =
            affine.ByMatrix
                    ? MainImage->OperateAffine(source, rect, affine.Matrix, method, held, ClipRect,
                                               holdAlpha, type, clear, NeutralColor, &updated)
                    : MainImage->OperateAffine(source, rect, affine.Points, method, held, ClipRect,
                                               holdAlpha, type, clear, NeutralColor, &updated);
    // The changed area starts out empty, so a call that succeeds without touching a pixel neither
    // flags the image nor asks for a redraw.
    if (!done || updated.IsEmpty()) return;
    ImageModified = true;
    MarkImageRectDirty(updated);
}

void tZELNI_BaseLayer::AffineCopy(const tZELNI_BaseLayer* src, const tMOXRect& rect,
                                  const tMOXAffine& affine, zel_int type, bool clear)
{
    // The affine copy is the one affine operation that passes clear on; pile, blend and operate
    // pass false, since they combine with the picture already there.
    if (DrawFace != dfAlpha && DrawFace != dfOpaque && DrawFace != dfAddAlpha)
        RaiseFace(u"affineCopy");
    DrawAffine(src, rect, affine, bltCopy, 255, DrawFace == dfOpaque && HoldAlpha, type, clear);
}

void tZELNI_BaseLayer::AffinePile(const tZELNI_BaseLayer* src, const tMOXRect& rect,
                                  const tMOXAffine& affine, zel_int opacity, zel_int type)
{
    const tMOXBltMethod method =
            MethodOnAlphaOrOpaque(DrawFace, bltAlphaOnAlpha, bltAlpha, u"affinePile");
    DrawAffine(src, rect, affine, method, opacity, HoldAlpha, type, false);
}

void tZELNI_BaseLayer::AffineBlend(const tZELNI_BaseLayer* src, const tMOXRect& rect,
                                   const tMOXAffine& affine, zel_int opacity, zel_int type)
{
    const tMOXBltMethod method =
            MethodOnAlphaOrOpaque(DrawFace, bltCopyOnAlpha, bltCopy, u"affineBlend");
    DrawAffine(src, rect, affine, method, opacity, HoldAlpha, type, false);
}

void tZELNI_BaseLayer::OperateAffine(const tZELNI_BaseLayer* src, const tMOXRect& rect,
                                     const tMOXAffine& affine, zel_int mode, zel_int opacity,
                                     zel_int type)
{
    const std::optional<tMOXBltMethod> method = GetBltMethodForMode(mode, src);
    if (!method) RaiseFace(u"operateAffine");
    DrawAffine(src, rect, affine, *method, opacity, HoldAlpha, type, false);
}

// ----- filters

void tZELNI_BaseLayer::DoBoxBlur(zel_int xblur, zel_int yblur)
{
    RequireImage();
    // The negation in 64 bits, held to the int range: INT_MIN has no
    // opposite, and an area that large is refused by its size anyway.
    const auto negated = [](zel_int v) {
        return zel_int(std::clamp<std::int64_t>(-std::int64_t(v), INT32_MIN, INT32_MAX));
    };
    // The blur window reaches equally far to both sides of a pixel: an xblur of 2 gives -2 to 2.
    const tMOXRect area = {negated(xblur), negated(yblur), xblur, yblur};
    const bool drawn = DrawFace == dfAlpha ? MainImage->DoBoxBlurForAlpha(ClipRect, area)
                                           : MainImage->DoBoxBlur(ClipRect, area);
    // A refused or empty blur leaves the image unflagged and nothing to redraw.
    if (!drawn) return;
    ImageModified = true;
    MarkImageRectDirty(ClipRect);
}

void tZELNI_BaseLayer::AdjustGamma(const tMOXGLGammaAdjustData& data)
{
    RequireImage();
    // Additive alpha keeps its colours in a different relation to the alpha than the other faces
    // do, so it needs its own gamma routine.
    if (DrawFace == dfAddAlpha)
        MainImage->AdjustGammaForAdditiveAlpha(data, ClipRect);
    else
        MainImage->AdjustGamma(data, ClipRect);
    ImageModified = true;
    MarkWholeDirty();
}

void tZELNI_BaseLayer::DoGrayScale()
{
    RequireImage();
    MainImage->DoGrayScale(ClipRect);
    ImageModified = true;
    MarkWholeDirty();
}

void tZELNI_BaseLayer::FlipLR()
{
    // Flips the whole image, not the clipped part. The province image is turned with it, so that
    // each province value stays with the pixel it belongs to; the image offset is left alone.
    RequireImage();
    MainImage->FlipLR({0, 0, MainImage->GetWidth(), MainImage->GetHeight()});
    if (ProvinceImage)
        ProvinceImage->FlipLR({0, 0, ProvinceImage->GetWidth(), ProvinceImage->GetHeight()});
    ImageModified = true;
    MarkWholeDirty();
}

void tZELNI_BaseLayer::FlipUD()
{
    // Works like FlipLR, top to bottom, and keeps the province image in step in the same way.
    RequireImage();
    MainImage->FlipUD({0, 0, MainImage->GetWidth(), MainImage->GetHeight()});
    if (ProvinceImage)
        ProvinceImage->FlipUD({0, 0, ProvinceImage->GetWidth(), ProvinceImage->GetHeight()});
    ImageModified = true;
    MarkWholeDirty();
}

} // namespace MOX
