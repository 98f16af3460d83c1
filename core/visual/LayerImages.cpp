// The layer node's images: the 32-bit main image and the 8-bit province
// image, their offsets and sizes, loading, saving and sharing, pixel and
// buffer access, the drawing clip and the cache bitmap of a cached layer.

#include "core/visual/LayerIntf.h"

#include "core/base/MOXStartup.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/GraphicsLoaderIntf.h"
#include "core/visual/MOXLoadBMP.h"

#include <algorithm>

namespace MOX {

using namespace ZEL;

namespace {

// These two are arguments of the internal error in CopyImageFromBitmap. Being constants, they do
// not follow the code when it moves.
constexpr const zel_char* kLayerImagesUnit = u"core/visual/LayerIntf";
constexpr zel_int kBitmapSizeLine = 2140;

} // namespace

void tZELNI_BaseLayer::RequireImage() const
{
    if (!MainImage) MOXThrowExceptionMessage(MOXNotDrawableLayerType);
}

// ----- creating and freeing

void tZELNI_BaseLayer::AllocateImage()
{
    // An existing image is kept with its pixels and offset; the steps below then merely bring
    // clip, province image and font back in line with it. A new image has the layer's size, so its
    // offset has to be 0.
    if (!MainImage) {
        ImageLeft = ImageTop = 0;
        // Built and filled in a local first: if either step throws, the layer is still without an
        // image rather than with an unfilled one.
        auto image = std::make_unique<tMOXBaseBitmap>(GetWidth(), GetHeight(), 32);
        image->Fill({0, 0, GetWidth(), GetHeight()}, NeutralColor);
        MainImage = std::move(image);
    }
    ResetClip();
    // The province image must have the main image's size, as both are addressed with the same
    // coordinates and clip.
    if (ProvinceImage)
        ProvinceImage->SetSizeWithFill(MainImage->GetWidth(), MainImage->GetHeight(), 0);
    // The new bitmap does not have the layer's font yet; the flag makes ApplyLayerFont set it
    // before the next text operation.
    FontChanged = true;
    ImageModified = true;
}

void tZELNI_BaseLayer::DeallocateImage()
{
    // The province image goes with the main one. Offset and clip keep their old values, which
    // AllocateImage sets anew.
    MainImage.reset();
    ProvinceImage.reset();
    ImageModified = true;
}

void tZELNI_BaseLayer::AllocateProvinceImage()
{
    // Follows the main image, which may be larger than the layer; the layer's own size is used
    // when there is no main image.
    const zel_int width = MainImage ? MainImage->GetWidth() : GetWidth();
    const zel_int height = MainImage ? MainImage->GetHeight() : GetHeight();
    if (ProvinceImage) {
        ProvinceImage->SetSizeWithFill(width, height, 0);
    } else {
        auto image = std::make_unique<tMOXBaseBitmap>(width, height, 8);
        image->Fill({0, 0, width, height}, 0);
        ProvinceImage = std::move(image);
    }
    ImageModified = true;
}

void tZELNI_BaseLayer::DeallocateProvinceImage()
{
    ProvinceImage.reset();
    ImageModified = true;
}

void tZELNI_BaseLayer::InitImage()
{
    // Replaces the picture with the initial bitmap, through Assign if an image exists. The size
    // may change with it, so the clip is reset afterwards.
    const tMOXBaseBitmap& initial = TempBitmaps->GetInitialBitmap();
    if (MainImage)
        MainImage->Assign(initial);
    else
        MainImage = std::make_unique<tMOXBaseBitmap>(initial);
    FontChanged = true;
    ResetClip();
    ImageModified = true;
}

void tZELNI_BaseLayer::SetHasImage(bool has)
{
    // Only switching on can be refused; a layer that cannot have an image may still be told to
    // have none.
    if (has && !CanHaveImage) MOXThrowExceptionMessage(MOXLayerCannotHaveImage);
    if (has)
        AllocateImage();
    else
        DeallocateImage();
    NotifyChildrenChanged();
    MarkWholeDirty();
}

// ----- offsets

zel_int tZELNI_BaseLayer::GetImageLeft() const
{
    RequireImage();
    return ImageLeft;
}

zel_int tZELNI_BaseLayer::GetImageTop() const
{
    RequireImage();
    return ImageTop;
}

void tZELNI_BaseLayer::SetImageLeft(zel_int left)
{
    RequireImage();
    if (left == ImageLeft) return;
    // The image has to cover the layer. With an image 300 wide on a layer of 200, the offset may
    // run from -100 to 0: at -101 the image would end at 199 and leave a column bare, and above 0
    // it would leave a gap on the left.
    if (left > 0 || left + MainImage->GetWidth() < GetWidth())
        MOXThrowExceptionMessage(MOXInvalidImagePosition);
    ImageLeft = left;
    MarkWholeDirty();
}

void tZELNI_BaseLayer::SetImageTop(zel_int top)
{
    RequireImage();
    if (top == ImageTop) return;
    if (top > 0 || top + MainImage->GetHeight() < GetHeight())
        MOXThrowExceptionMessage(MOXInvalidImagePosition);
    ImageTop = top;
    MarkWholeDirty();
}

void tZELNI_BaseLayer::SetImagePosition(zel_int left, zel_int top)
{
    RequireImage();
    if (left == ImageLeft && top == ImageTop) return;
    // Both sides are checked before either is stored, so a refused position changes nothing.
    if (left > 0 || top > 0 || left + MainImage->GetWidth() < GetWidth() ||
        top + MainImage->GetHeight() < GetHeight())
        MOXThrowExceptionMessage(MOXInvalidImagePosition);
    ImageLeft = left;
    ImageTop = top;
    MarkWholeDirty();
}

// ----- sizes

zel_int tZELNI_BaseLayer::GetImageWidth() const
{
    RequireImage();
    return MainImage->GetWidth();
}

zel_int tZELNI_BaseLayer::GetImageHeight() const
{
    RequireImage();
    return MainImage->GetHeight();
}

// Sizes reach the bitmaps only when positive.
void tZELNI_BaseLayer::CheckImageWidth(zel_int width) const
{
    if (width <= 0) MOXThrowExceptionMessage(MOXCannotCreateEmptyLayerImage);
}

void tZELNI_BaseLayer::CheckImageHeight(zel_int height) const
{
    if (height <= 0) MOXThrowExceptionMessage(MOXCannotCreateEmptyLayerImage);
}

// Gives both images the same new size, filling with the neutral colour or with zeros, and brings
// clip and cache in line. It does not touch layer size or offset; the Fit methods see to those.
void tZELNI_BaseLayer::ResizeImages(zel_int width, zel_int height)
{
    CheckImageWidth(width);
    CheckImageHeight(height);
    if (MainImage) MainImage->SetSizeWithFill(width, height, NeutralColor);
    if (ProvinceImage) ProvinceImage->SetSizeWithFill(width, height, 0);
    // ResetClip raises without a main image, and a layer may have a province image alone.
    if (MainImage) ResetClip();
    ImageModified = true;
    ResizeCacheBitmap();
}

// Prepares the layer for an image of the given width: a layer wider than that is narrowed to it,
// but a smaller one is not widened.
void tZELNI_BaseLayer::FitLayerToImageWidth(zel_int width)
{
    if (width < GetWidth()) {
        ImageLeft = 0;
        SetWidth(width);
    }
    // Pulls the offset in when the image's right edge would fall inside the layer. On a layer of
    // 200 with an offset of -100, a width of 250 would end at 150, so the offset becomes -50.
    if (width + ImageLeft < GetWidth()) ImageLeft = GetWidth() - width;
}

void tZELNI_BaseLayer::FitLayerToImageHeight(zel_int height)
{
    if (height < GetHeight()) {
        ImageTop = 0;
        SetHeight(height);
    }
    if (height + ImageTop < GetHeight()) ImageTop = GetHeight() - height;
}

void tZELNI_BaseLayer::FitLayerToImageSize(zel_int width, zel_int height)
{
    CheckImageWidth(width);
    CheckImageHeight(height);
    // Both sides shrink in one step: one side at a time would stretch the
    // image to the other side's old size in between, unsharing its pixels.
    if (width < GetWidth()) ImageLeft = 0;
    if (height < GetHeight()) ImageTop = 0;
    // Taking the smaller value on each side means the layer can shrink here but not grow.
    SetSize(std::min(width, GetWidth()), std::min(height, GetHeight()));
    if (width + ImageLeft < GetWidth()) ImageLeft = GetWidth() - width;
    if (height + ImageTop < GetHeight()) ImageTop = GetHeight() - height;
    // Comes last, when layer size and offset already suit the new image size. LoadImages and
    // AssignImages call with the size the main image already has; for them this step brings
    // province image, clip and cache along.
    ResizeImages(width, height);
}

void tZELNI_BaseLayer::SetImageWidth(zel_int width)
{
    RequireImage();
    if (width == MainImage->GetWidth()) return;
    // Checked ahead of the fitting, so a width of 0 or less raises before the layer itself has
    // been resized.
    CheckImageWidth(width);
    FitLayerToImageWidth(width);
    ResizeImages(width, MainImage->GetHeight());
}

void tZELNI_BaseLayer::SetImageHeight(zel_int height)
{
    RequireImage();
    if (height == MainImage->GetHeight()) return;
    CheckImageHeight(height);
    FitLayerToImageHeight(height);
    ResizeImages(MainImage->GetWidth(), height);
}

void tZELNI_BaseLayer::SetImageSize(zel_int width, zel_int height)
{
    RequireImage();
    if (width != MainImage->GetWidth() || height != MainImage->GetHeight())
        FitLayerToImageSize(width, height);
}

// The opposite direction to the FitLayer methods: the layer's size is given and the image follows.
// It grows when too small and is not cut when larger.
void tZELNI_BaseLayer::FitImageToLayer()
{
    if (!MainImage) return;
    if (MainImage->GetWidth() < GetWidth()) ResizeImages(GetWidth(), MainImage->GetHeight());
    // With an image of 300 at offset -100, a layer widened to 280 would see the image end at 200;
    // the offset moves to -20 so that the right edges meet.
    if (MainImage->GetWidth() + ImageLeft < GetWidth()) {
        ImageLeft = GetWidth() - MainImage->GetWidth();
        MarkWholeDirty();
    }
    if (MainImage->GetHeight() < GetHeight()) ResizeImages(MainImage->GetWidth(), GetHeight());
    if (MainImage->GetHeight() + ImageTop < GetHeight()) {
        ImageTop = GetHeight() - MainImage->GetHeight();
        MarkWholeDirty();
    }
}

// ----- loading and saving

void tZELNI_BaseLayer::LoadProvinceInto(const tZELString& name)
{
    // Both images must exist: the callers allocate the province image first. The main image's size
    // is passed as the wanted one and checked again afterwards, since a province of another size
    // would not line up with the pixels.
    const zel_int width = MainImage->GetWidth();
    const zel_int height = MainImage->GetHeight();
    MOXLoadGraphic(ProvinceImage.get(), name, 0, width, height, glmPalettized, nullptr, nullptr);
    if (ProvinceImage->GetWidth() != width || ProvinceImage->GetHeight() != height)
        MOXThrowExceptionMessage(MOXProvinceSizeMismatch, name);
}

iZELDispatch2* tZELNI_BaseLayer::LoadImages(const tZELString& name, zel_uint32 key)
{
    RequireImage();
    // What the layer shows now comes back when any step fails, the main
    // image included: a loaded picture without its province, or of a size
    // the layer already took, is not what the script asked for.
    const tMOXBaseBitmap oldImage(*MainImage);
    const tMOXRect oldRect = Rect;
    const zel_int oldLeft = ImageLeft;
    const zel_int oldTop = ImageTop;
    // Tells the handler how far the load came: until the loader has returned, this method has not
    // changed the layer's size or offset, so there is no size to put back.
    bool mainLoaded = false;

    tZELRef<iZELDispatch2> metainfo;
    try {
        tZELString province;
        iZELDispatch2* loaded = nullptr;
        MOXLoadGraphic(MainImage.get(), name, key, 0, 0, glmNormal, &province, &loaded);
        // Held by the reference at once, so that a failure in a later step lets the object go; on
        // success Leak passes it on to the caller.
        metainfo.Reset(loaded);
        mainLoaded = true;
        // The main image already has the new size here; this makes the layer, its offset, the clip
        // and the cache follow.
        FitLayerToImageSize(MainImage->GetWidth(), MainImage->GetHeight());
        if (!province.IsEmpty()) {
            AllocateProvinceImage();
            LoadProvinceInto(province);
        } else {
            // The old province image described the previous picture and would not match the new
            // one.
            DeallocateProvinceImage();
        }
    } catch (...) {
        ProvinceImage.reset();
        if (mainLoaded) {
            MainImage->Assign(oldImage);
            // Restores the size but keeps the position the layer has now. As Rect is written
            // directly, the parent, the regions and the cache have to be brought up to date by
            // hand below.
            Rect.right = Rect.left + (oldRect.right - oldRect.left);
            Rect.bottom = Rect.top + (oldRect.bottom - oldRect.top);
            ImageLeft = oldLeft;
            ImageTop = oldTop;
            if (Parent) Parent->NotifyChildrenChanged();
            RegionsValid = false;
            ResizeCacheBitmap();
        }
        ImageModified = true;
        // Has to follow the restoring, as the clip is taken from the main image's current size.
        ResetClip();
        MarkWholeDirty();
        throw;
    }
    ImageModified = true;
    ResetClip();
    MarkWholeDirty();
    return metainfo.Leak();
}

void tZELNI_BaseLayer::LoadProvinceImage(const tZELString& name)
{
    RequireImage();
    // The loader writes into an existing bitmap, so one is made ready first. If loading fails it
    // is dropped, and the layer is left without a province image.
    AllocateProvinceImage();
    try {
        LoadProvinceInto(name);
    } catch (...) {
        ProvinceImage.reset();
        ImageModified = true;
        throw;
    }
    ImageModified = true;
}

void tZELNI_BaseLayer::SaveLayerImage(const tZELString& name, const tZELString& type)
{
    RequireImage();
    MOXSaveAsBMP(name, type, MainImage.get());
}

// ----- sharing

void tZELNI_BaseLayer::AssignImages(tZELNI_BaseLayer* source)
{
    bool changed = false;
    if (source->MainImage) {
        if (MainImage) {
            // Assign tells whether the image really became another one; if not, the resizing and
            // redrawing below can be skipped.
            changed = MainImage->Assign(*source->MainImage);
        } else {
            MainImage = std::make_unique<tMOXBaseBitmap>(*source->MainImage);
            changed = true;
        }
        FontChanged = true;
    } else {
        DeallocateImage();
        changed = true;
    }
    if (source->ProvinceImage) {
        // Assign stands on the left of the or because it must run in either case: with changed
        // first, a changed main image would keep the province image from being copied.
        if (ProvinceImage)
            changed = ProvinceImage->Assign(*source->ProvinceImage) || changed;
        else
            ProvinceImage = std::make_unique<tMOXBaseBitmap>(*source->ProvinceImage);
    } else {
        ProvinceImage.reset();
    }
    if (changed && MainImage) FitLayerToImageSize(MainImage->GetWidth(), MainImage->GetHeight());
    ImageModified = true;
    if (MainImage) ResetClip();
    if (changed) MarkWholeDirty();
}

void tZELNI_BaseLayer::CopyImageFromBitmap(const tMOXBaseBitmap& bitmap)
{
    // The sizes must match exactly, which is why clip, offset, province image and layer size need
    // no adjusting afterwards.
    if (!MainImage || bitmap.GetWidth() != MainImage->GetWidth() ||
        bitmap.GetHeight() != MainImage->GetHeight())
        MOXThrowExceptionMessage(MOXInternalError, kLayerImagesUnit, kBitmapSizeLine);
    if (MainImage->AssignBitmap(bitmap)) {
        ImageModified = true;
        MarkWholeDirty();
    }
}

// Gives the main image pixels of its own if it shares them with another. Without copy the old
// contents are not carried over, so that form suits a caller about to overwrite the whole image.
void tZELNI_BaseLayer::IndependMainImage(bool copy)
{
    if (!MainImage) return;
    if (copy)
        MainImage->Independ();
    else
        MainImage->IndependNoCopy();
}

void tZELNI_BaseLayer::IndependProvinceImage(bool copy)
{
    if (!ProvinceImage) return;
    if (copy)
        ProvinceImage->Independ();
    else
        ProvinceImage->IndependNoCopy();
}

// Rewrites the pixels after a change between plain and additive alpha. DrawFace must already be
// the new face, while from is the old one; other pairs raise before anything is changed.
void tZELNI_BaseLayer::ConvertType(zel_int from)
{
    if (DrawFace == dfAddAlpha && from == dfAlpha) {
        if (MainImage) MainImage->ConvertAlphaToAddAlpha();
    } else if (DrawFace == dfAlpha && from == dfAddAlpha) {
        if (MainImage) MainImage->ConvertAddAlphaToAlpha();
    } else {
        MOXThrowExceptionMessage(MOXCannotConvertLayerTypeUsingGivenDirection);
    }
    ImageModified = true;
    MarkWholeDirty();
}

// ----- pixels and buffers

bool tZELNI_BaseLayer::InsideClip(zel_int x, zel_int y) const
{
    // Right and bottom are exclusive: a clip of 0 to 100 takes x from 0 to 99. An empty clip
    // contains no pixel.
    return x >= ClipRect.left && y >= ClipRect.top && x < ClipRect.right && y < ClipRect.bottom;
}

void tZELNI_BaseLayer::MarkPixelDirty(zel_int x, zel_int y)
{
    MarkImageRectDirty({x, y, x + 1, y + 1});
}

// Turns image coordinates into layer ones: with the image at -30, columns 40 to 60 of the image
// are 10 to 30 of the layer.
void tZELNI_BaseLayer::MarkImageRectDirty(tMOXRect rect)
{
    rect.left += ImageLeft;
    rect.right += ImageLeft;
    rect.top += ImageTop;
    rect.bottom += ImageTop;
    MarkRectDirty(rect);
}

zel_uint32 tZELNI_BaseLayer::GetMainPixel(zel_int x, zel_int y) const
{
    RequireImage();
    return MainImage->GetPixel(x, y);
}

void tZELNI_BaseLayer::SetMainPixel(zel_int x, zel_int y, zel_uint32 color)
{
    RequireImage();
    // A write outside the clip is dropped without an error, while the matching read does not look
    // at the clip.
    if (!InsideClip(x, y)) return;
    MainImage->SetMainPixel(x, y, MOXToActualColor(color));
    ImageModified = true;
    MarkPixelDirty(x, y);
}

zel_uint32 tZELNI_BaseLayer::GetMaskPixel(zel_int x, zel_int y) const
{
    RequireImage();
    // The mask is the top byte of a 32-bit pixel: 0x80FF0000 gives 0x80.
    return MainImage->GetPixel(x, y) >> 24;
}

void tZELNI_BaseLayer::SetMaskPixel(zel_int x, zel_int y, zel_uint32 value)
{
    RequireImage();
    if (!InsideClip(x, y)) return;
    MainImage->SetMaskPixel(x, y, value);
    ImageModified = true;
    MarkPixelDirty(x, y);
}

zel_uint32 tZELNI_BaseLayer::GetProvincePixel(zel_int x, zel_int y) const
{
    // Zero is the value of a missing province image and of points outside it, so callers need not
    // ask whether there is one.
    if (!ProvinceImage || x < 0 || y < 0 || x >= ProvinceImage->GetWidth() ||
        y >= ProvinceImage->GetHeight())
        return 0;
    return ProvinceImage->GetPixel(x, y);
}

void tZELNI_BaseLayer::SetProvincePixel(zel_int x, zel_int y, zel_uint32 value)
{
    // Allocated before the clip test, so even a write that is then dropped leaves the layer with a
    // province image of zeros.
    if (!ProvinceImage) AllocateProvinceImage();
    if (!InsideClip(x, y)) return;
    ProvinceImage->SetPixel(x, y, value);
    ImageModified = true;
    MarkPixelDirty(x, y);
}

const void* tZELNI_BaseLayer::GetMainImageBuffer() const
{
    return MainImage ? MainImage->GetScanLine(0) : nullptr;
}

void* tZELNI_BaseLayer::GetMainImageBufferForWrite()
{
    if (!MainImage) return nullptr;
    // Writes through the pointer cannot be noticed here, so the image counts as modified from now
    // on. No area is marked dirty: that is left to whoever writes.
    ImageModified = true;
    return MainImage->GetScanLineForWrite(0);
}

zel_int tZELNI_BaseLayer::GetMainImageBufferPitch() const
{
    return MainImage ? MainImage->GetPitch() : 0;
}

const void* tZELNI_BaseLayer::GetProvinceImageBuffer() const
{
    return ProvinceImage ? ProvinceImage->GetScanLine(0) : nullptr;
}

void* tZELNI_BaseLayer::GetProvinceImageBufferForWrite()
{
    // Unlike the main image's buffer, a missing province buffer is created on request instead of
    // giving null.
    if (!ProvinceImage) AllocateProvinceImage();
    ImageModified = true;
    return ProvinceImage->GetScanLineForWrite(0);
}

zel_int tZELNI_BaseLayer::GetProvinceImageBufferPitch() const
{
    return ProvinceImage ? ProvinceImage->GetPitch() : 0;
}

// ----- clip

void tZELNI_BaseLayer::ResetClip()
{
    // Has to run after a change of image size, since the drawing operations trust the clip to lie
    // within the image.
    RequireImage();
    ClipRect = {0, 0, MainImage->GetWidth(), MainImage->GetHeight()};
}

void tZELNI_BaseLayer::SetClip(zel_int left, zel_int top, zel_int width, zel_int height)
{
    RequireImage();
    ClipRect.left = std::max(left, 0);
    ClipRect.top = std::max(top, 0);
    // Keeps right from falling below left. On an image 100 wide, a clip from 120 with width 50 has
    // its right edge cut to 100 and raised to 120, which is an empty clip; one from -10 with width
    // 50 becomes 0 to 40.
    ClipRect.right = std::max(std::min(left + width, MainImage->GetWidth()), ClipRect.left);
    ClipRect.bottom = std::max(std::min(top + height, MainImage->GetHeight()), ClipRect.top);
}

// ----- cache bitmap

void tZELNI_BaseLayer::SetCached(bool cached)
{
    // The property holds at most one request, so setting the same value twice must not count
    // twice.
    if (Cached == cached) return;
    Cached = cached;
    if (cached)
        AddCacheRequest();
    else
        ReleaseCacheRequest();
}

// Requests are counted, so the cache stays while one is open, whoever made it. The compact hook is
// registered with the first request and not again.
void tZELNI_BaseLayer::AddCacheRequest()
{
    ++CacheRequestCount;
    if (!CompactHookRegistered) {
        MOXAddCompactEventHook(this);
        CompactHookRegistered = true;
    }
    AllocateCacheBitmap();
}

void tZELNI_BaseLayer::AllocateCacheBitmap()
{
    if (CacheBitmap)
        CacheBitmap->SetSize(GetWidth(), GetHeight());
    else
        CacheBitmap = std::make_unique<tMOXBaseBitmap>(GetWidth(), GetHeight(), 32);
    // The bitmap's contents do not match the layer after creation or resizing, so the whole area
    // is put down for redrawing.
    tMOXComplexRect whole;
    whole.Unite({0, 0, GetWidth(), GetHeight()});
    UniteCacheDirty(CacheDirtyRegion, whole);
}

void tZELNI_BaseLayer::ReleaseCacheRequest()
{
    // A release without an open request is ignored, which keeps the count from falling below zero.
    if (CacheRequestCount == 0) return;
    // Depending on the setting, the last release frees the bitmap at once or leaves it for
    // CompactCache, so that a new request soon after can use it again.
    if (--CacheRequestCount == 0 && MOXGetSubsystemSettings().LayerFreeCacheAtOnce)
        FreeCacheBitmap();
}

// The cache holds the composed layer in local coordinates: it follows the
// layer's size, with an image or without one.
void tZELNI_BaseLayer::ResizeCacheBitmap()
{
    if (CacheBitmap) CacheBitmap->SetSize(GetWidth(), GetHeight());
    tMOXComplexRect whole;
    whole.Unite({0, 0, GetWidth(), GetHeight()});
    UniteCacheDirty(CacheDirtyRegion, whole);
}

void tZELNI_BaseLayer::FreeCacheBitmap()
{
    CacheBitmap.reset();
}

void tZELNI_BaseLayer::CompactCache()
{
    // A cache with open requests is still in use and stays.
    if (CacheRequestCount == 0) FreeCacheBitmap();
}

} // namespace MOX
