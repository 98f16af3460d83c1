// The layer node: the engine-side state of one script object of the class
// "Layer". A window's picture is a tree of them under one primary layer,
// which the tree's manager (LayerSeams.h) holds; every other node has a
// parent and sits in its parent's children list, back-most first.
//
// Coordinates: a layer's Rect is in its parent's coordinates; local
// coordinates start at the layer's top-left corner; image coordinates are
// local ones minus (ImageLeft, ImageTop), which are never positive, so the
// main image always covers the whole layer.
//
// Every change of what a layer shows reports a rectangle or region in local
// coordinates (MarkRectDirty and its relatives). The report travels up
// through the parents, is added on its way to the cache region of every
// cached ancestor, and reaches the manager's update region only when the
// layer and all its ancestors are visible. A transient report says that the
// layer's own pixels did not change, only what is shown of them; it touches
// no cache.
//
// Walks over children that may run script code or call the manager hold the
// children list's lock (MOXObjectList.h), so handlers may add and remove
// layers while the walk goes on. GUI thread only.

#pragma once

#include "core/base/MOXColor.h"
#include "core/base/MOXCompactHook.h"
#include "core/base/MOXContinuousHook.h"
#include "core/visual/LayerSeams.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXComplexRect.h"
#include "core/visual/MOXDrawable.h"
#include "core/visual/MOXHitGrid.h"
#include "core/visual/MOXLayerTypes.h"
#include "core/visual/MOXObjectList.h"
#include "core/visual/MOXTempBitmapHolder.h"
#include "core/visual/TransIntf.h"
#include "script/runtime/ZELClosureRef.h"
#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELRef.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace MOX {

class tZELNI_Font;

// Drawing faces, the values of the script constants df...; dfAuto only as
// the face asked for, never as the face drawn on.
enum tMOXDrawFace : zel_uint8
{
    dfAlpha = 0,
    dfOpaque = 1,
    dfMask = 2,
    dfProvince = 3,
    dfAddAlpha = 4,
    dfAuto = 128,
};

// The name a dump prints for a layer type; "unknown" outside 0 to 28.
[[nodiscard]] const zel_char* MOXGetLayerTypeName(zel_int type);
// The neutral colour a type change picks.
[[nodiscard]] zel_uint32 MOXGetLayerTypeNeutralColor(zel_int type);

// Where an affine drawing puts its source: three points or a matrix
// (MOXBaseBitmap.h).
struct tMOXAffine
{
    bool ByMatrix = false;
    tMOXPointD Points[3] = {};
    tMOXAffineMatrix Matrix = {};
};

// Puts rect of source at (x, y) of target as a layer of pieceType with the
// opacity onto a surface of targetType: the blend method and whether the
// target keeps its alpha come from one table. Types without a method
// (ltBinder, ltEffect, ltFilter and unknown ones) draw nothing.
void MOXBlendPieceOnto(tMOXBaseBitmap& target, zel_int targetType, zel_int x, zel_int y,
                       const tMOXBaseBitmap& source, const tMOXRect& rect, zel_int pieceType,
                       zel_int opacity);

// The band height for splitting a piece of this width while composing:
// narrow pieces get tall bands, wide ones short.
[[nodiscard]] zel_int MOXGetCompositionBandHeight(zel_int width);

// The rows (top, bottom) of the bands of a piece from top to bottom, in the
// order ComposeRegion composes them in split mode 1 (top down), 2
// (interlaced: every other band, then the rest) or 3 (top down when counter
// is odd, bottom up when it is even; counter then goes up by one). The
// bands do not overlap.
[[nodiscard]] std::vector<std::pair<zel_int, zel_int>>
MOXGetCompositionBands(zel_int mode, zel_int top, zel_int bottom, zel_int band,
                       zel_uint32& counter);

class tZELNI_BaseLayer : public ZEL::tZELNativeInstance,
                         public iMOXCompactEventCallback,
                         public tMOXDrawable
{
public:
    tZELNI_BaseLayer();
    ~tZELNI_BaseLayer() override;
    tZELNI_BaseLayer(const tZELNI_BaseLayer&) = delete;
    tZELNI_BaseLayer& operator=(const tZELNI_BaseLayer&) = delete;

    // Arguments: the window object, then the parent layer or void. Without a
    // parent the layer becomes the primary layer of a new tree of the window.
    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    void Invalidate() override;
    // Frees the cache bitmap nobody asks for at levels of 10 and more.
    void OnCompact(zel_int level) override;

    // The class ID of "Layer", and the node of a script object of it (null
    // for any other object).
    [[nodiscard]] static zel_int32 GetClassID();
    [[nodiscard]] static tZELNI_BaseLayer* FromObject(ZEL::iZELDispatch2* object);

    // ----- tree
    ZEL::iZELDispatch2* GetOwner() const { return Owner; }
    const ZEL::tZELClosureRef& GetActionOwner() const { return ActionOwner; }
    bool IsShutdown() const { return Shutdown; }
    iMOXLayerNodeManager* GetManager() const { return Manager.Get(); }
    tZELNI_BaseLayer* GetParent() const { return Parent; }
    // The children, back-most first, nulls squeezed out.
    zel_int GetChildrenCount() { return Children.GetActualCount(); }
    tZELNI_BaseLayer* GetChildAt(zel_int index) { return Children[index]; }
    tObjectList<tZELNI_BaseLayer>& GetChildrenList() { return Children; }

    // Raises MOXCannotSetParentSelf, MOXInvalidParam for a descendant of
    // this layer, MOXCannotMoveToUnderOtherPrimaryLayer for another tree.
    void SetParent(tZELNI_BaseLayer* parent);
    void Detach();
    // From this layer up, the first whose parent is the given layer.
    [[nodiscard]] tZELNI_BaseLayer* FindAncestorBelow(const tZELNI_BaseLayer* layer) const;
    // Whether the layer is a proper ancestor of this one.
    [[nodiscard]] bool HasAncestor(const tZELNI_BaseLayer* layer) const;
    // The Array of the children's objects (borrowed), rebuilt when stale.
    [[nodiscard]] ZEL::iZELDispatch2* GetChildrenArray();

    const ZEL::tZELString& GetName() const { return Name; }
    void SetName(const ZEL::tZELString& name) { Name = name; }

    // ----- state
    bool GetVisible() const { return Visible; }
    void SetVisible(bool visible);
    zel_int GetOpacity() const { return Opacity; }
    // Held to 0-255.
    void SetOpacity(zel_int opacity);
    [[nodiscard]] bool IsPrimary() const;
    // Whether every ancestor is visible.
    [[nodiscard]] bool AncestorsVisible() const;
    // A child appeared, went, moved, resized or changed its visibility or
    // opacity: the counts and regions built from the children go stale.
    void NotifyChildrenChanged();
    zel_int CountVisibleChildren();
    zel_int GetVisibleChildCount() const { return VisibleChildCount; }

    zel_int GetType() const { return Type; }
    zel_int GetDisplayType() const { return DisplayType; }
    void SetType(zel_int type);
    zel_int GetFace() const { return Face; }
    void SetFace(zel_int face);
    zel_int GetDrawFace() const { return DrawFace; }
    void UpdateDrawFace();
    void UpdateDrawFaceUpwards();
    // The operation mode that omAuto stands for with this layer as source.
    [[nodiscard]] zel_int GetDefaultOperationMode() const;
    zel_uint32 GetNeutralColor() const { return NeutralColor; }
    void SetNeutralColor(zel_uint32 color) { NeutralColor = color; }
    zel_uint32 GetTypeNeutralColor() const { return TypeNeutralColor; }
    bool GetHoldAlpha() const { return HoldAlpha; }
    void SetHoldAlpha(bool hold) { HoldAlpha = hold; }
    bool GetImageModified() const { return ImageModified; }
    void SetImageModified(bool modified) { ImageModified = modified; }
    zel_int GetHitType() const { return HitType; }
    zel_int GetHitThreshold() const { return HitThreshold; }
    bool GetEnabled() const { return Enabled; }
    bool GetFocusable() const { return Focusable; }
    bool GetJoinFocusChain() const { return JoinFocusChain; }
    bool GetShowParentHint() const { return ShowParentHint; }
    bool GetFontChanged() const { return FontChanged; }
    const tMOXFont& GetFont() const { return Font; }

    // ----- the font (LayerFont.cpp). Setters change the description only
    // and mark it changed; the next text operation hands it to the main
    // image (ApplyLayerFont).
    const ZEL::tZELString& GetFontFace() const { return Font.Face; }
    zel_int GetFontHeight() const { return Font.Height; }
    zel_int GetFontAngle() const { return Font.Angle; }
    bool GetFontBold() const { return (Font.Flags & MOX_FONT_BOLD) != 0; }
    bool GetFontItalic() const { return (Font.Flags & MOX_FONT_ITALIC) != 0; }
    bool GetFontUnderline() const { return (Font.Flags & MOX_FONT_UNDERLINE) != 0; }
    bool GetFontStrikeout() const { return (Font.Flags & MOX_FONT_STRIKEOUT) != 0; }
    // Case counts; an equal name changes nothing.
    void SetFontFace(const ZEL::tZELString& face);
    // Stored without its sign.
    void SetFontHeight(zel_int height);
    // Stored in 0 to 3599; any other value than the stored one marks the
    // font changed, even when it comes to the same angle.
    void SetFontAngle(zel_int angle);
    void SetFontBold(bool bold) { SetFontFlag(MOX_FONT_BOLD, bold); }
    void SetFontItalic(bool italic) { SetFontFlag(MOX_FONT_ITALIC, italic); }
    void SetFontUnderline(bool underline) { SetFontFlag(MOX_FONT_UNDERLINE, underline); }
    void SetFontStrikeout(bool strikeout) { SetFontFlag(MOX_FONT_STRIKEOUT, strikeout); }
    // Text metrics with the layer's font. These and the operations below
    // raise MOXUnsupportedLayerType with the script member's name on a layer
    // without a main image.
    zel_int GetTextWidth(const ZEL::tZELString& text);
    zel_int GetTextHeight(const ZEL::tZELString& text);
    zel_real GetEscWidthX(const ZEL::tZELString& text);
    zel_real GetEscWidthY(const ZEL::tZELString& text);
    zel_real GetEscHeightX(const ZEL::tZELString& text);
    zel_real GetEscHeightY(const ZEL::tZELString& text);
    // The face dialog; true, with the chosen face stored, when the user
    // chose one.
    bool DoUserFontSelect(zel_uint32 flags, const ZEL::tZELString& caption,
                          const ZEL::tZELString& prompt, const ZEL::tZELString& sampleText);
    void GetFontList(zel_uint32 flags, std::vector<ZEL::tZELString>& list);
    void MapPrerenderedFont(const ZEL::tZELString& storage);
    void UnmapPrerenderedFont();
    // The layer's Font object (borrowed), made on the first request.
    [[nodiscard]] ZEL::iZELDispatch2* GetFontObject();
    // Every Font object viewing this layer is listed here while it does, so
    // that the layer's end can invalidate them all.
    void AddFontView(tZELNI_Font* view);
    void RemoveFontView(tZELNI_Font* view);

    // ----- input (LayerInput.cpp). Events go to the owner at once and are
    // skipped without owner or after shutdown.
    void SetHitType(zel_int type) { HitType = static_cast<zel_uint8>(type); }
    void SetHitThreshold(zel_int threshold) { HitThreshold = threshold; }
    // A local point against the hit type and threshold.
    [[nodiscard]] bool HitTestPixel(zel_int x, zel_int y) const;
    // The pixel test, then "onHitTest", whose handler may turn a hit into a
    // miss (SetHitTestWork) but never a miss into a hit.
    [[nodiscard]] bool HitTest(zel_int x, zel_int y);
    void SetHitTestWork(bool hit) { HitTestWork = hit; }
    // The front-most layer at (x, y) in the parent's coordinates; found
    // with a null layer when a disabled layer swallows the point.
    bool FindFrontLayerAt(zel_int x, zel_int y, const tZELNI_BaseLayer* exclude,
                          bool includeDisabled, tZELNI_BaseLayer*& layer);
    // The front-most layer of the tree at (x, y) in this layer's
    // coordinates (Layer.getLayerAt); none without a manager, when this
    // layer is excluded and would be the answer, or when a disabled layer
    // swallows the point unless disabled ones are included.
    [[nodiscard]] tZELNI_BaseLayer* GetLayerAt(zel_int x, zel_int y, bool includeDisabled,
                                               bool excludeSelf);
    // The children's rectangles as the front-most search sees them, brought
    // up to date (tests).
    const tMOXHitGrid& GetChildrenHitGrid();
    // The current modal layer is neither this layer nor an ancestor.
    [[nodiscard]] bool IsDisabledByMode() const;
    [[nodiscard]] bool IsNodeEnabled() const;
    [[nodiscard]] bool IsNodeFocusable() const;
    void SetEnabled(bool enabled);
    void SetFocusable(bool focusable);
    void SetJoinFocusChain(bool join) { JoinFocusChain = join; }
    zel_int GetImeMode() const { return ImeMode; }
    bool GetUseAttention() const { return UseAttention; }
    zel_int GetAttentionLeft() const { return AttentionLeft; }
    zel_int GetAttentionTop() const { return AttentionTop; }
    void SaveNodeEnabledState();
    // "onNodeEnabled" or "onNodeDisabled" wherever the state changed since
    // the save, pre-order.
    void NotifyNodeEnabledState();

    void FireClick(zel_int x, zel_int y);
    void FireDoubleClick(zel_int x, zel_int y);
    void FireMouseDown(zel_int x, zel_int y, zel_int button, zel_uint32 shift);
    void FireMouseUp(zel_int x, zel_int y, zel_int button, zel_uint32 shift);
    void FireMouseMove(zel_int x, zel_int y, zel_uint32 shift);
    void FireMouseEnter();
    void FireMouseLeave();
    // x and y stay in primary-layer coordinates.
    void FireMouseWheel(zel_uint32 shift, zel_int delta, zel_int x, zel_int y);
    void FireKeyDown(zel_uint32 key, zel_uint32 shift);
    void FireKeyUp(zel_uint32 key, zel_uint32 shift);
    void FireKeyPress(zel_char key);
    void FireFocus(tZELNI_BaseLayer* previous, bool forward);
    void FireBlur(tZELNI_BaseLayer* next);
    // The layer that takes the focus instead of this one (SetFocusWork).
    tZELNI_BaseLayer* FireBeforeFocus(tZELNI_BaseLayer* previous, bool forward);
    void SetFocusWork(tZELNI_BaseLayer* layer) { FocusWork = layer; }
    // The key events' default reactions: Tab, Right and Down move the focus
    // forward, Shift+Tab, Left and Up back; Return and Esc go to an enabled
    // parent.
    void DefaultKeyDown(zel_uint32 key, zel_uint32 shift);
    void DefaultKeyUp(zel_uint32 key, zel_uint32 shift);
    void DefaultKeyPress(zel_char key);

    // The focus chain over the overall order, with wrap-around; this layer
    // itself is tried last.
    [[nodiscard]] tZELNI_BaseLayer* SearchNextFocusable();
    [[nodiscard]] tZELNI_BaseLayer* SearchPrevFocusable();
    // The search, then "onSearchNextFocusable" / "onSearchPrevFocusable",
    // whose handler may name another layer.
    tZELNI_BaseLayer* GetNextFocusable();
    tZELNI_BaseLayer* GetPrevFocusable();
    // Pre-order over this subtree.
    [[nodiscard]] tZELNI_BaseLayer* FindFirstFocusable(bool ignoreJoin);
    bool Focus(bool forward);
    [[nodiscard]] bool IsFocused() const;
    // The layer that took the focus, or null.
    tZELNI_BaseLayer* FocusPrev();
    tZELNI_BaseLayer* FocusNext();
    void SetMode();
    void RemoveMode();
    void ReleaseCapture();
    void SetCursorByNumber(zel_int cursor);
    // The number the cursor loader gives the storage.
    void SetCursorByStorage(const ZEL::tZELString& name);
    zel_int GetCursor() const { return static_cast<zel_int>(Cursor); }
    // The mouse position in local coordinates, 0 without a manager.
    [[nodiscard]] zel_int GetCursorX() const;
    [[nodiscard]] zel_int GetCursorY() const;
    // Setting x alone only stores it; y moves the pointer to both.
    void SetCursorX(zel_int x) { CursorXWork = x; }
    void SetCursorY(zel_int y);
    void SetCursorPos(zel_int x, zel_int y);
    // Switches showing the parent's hint off.
    void SetHint(const ZEL::tZELString& hint);
    const ZEL::tZELString& GetHint() const { return Hint; }
    void SetShowParentHint(bool show) { ShowParentHint = show; }
    void SetAttentionLeft(zel_int left);
    void SetAttentionTop(zel_int top);
    void SetAttentionPos(zel_int left, zel_int top);
    void SetUseAttention(bool use);
    void SetImeMode(zel_int mode);
    // The first non-zero cursor from this layer up; 0: the default one.
    [[nodiscard]] zel_int GetEffectiveCursor() const;
    // The hint of the first layer from this one up that does not show its
    // parent's (or of the root).
    [[nodiscard]] const ZEL::tZELString& GetEffectiveHint() const;

    // ----- geometry
    const tMOXRect& GetRect() const { return Rect; }
    zel_int GetLeft() const { return Rect.left; }
    zel_int GetTop() const { return Rect.top; }
    zel_int GetWidth() const { return Rect.right - Rect.left; }
    zel_int GetHeight() const { return Rect.bottom - Rect.top; }
    // The primary layer stays at (0, 0) (MOXCannotMovePrimary).
    void SetLeft(zel_int left);
    void SetTop(zel_int top);
    void SetPosition(zel_int left, zel_int top);
    // Negative sizes raise MOXInvalidParam before anything changes.
    void SetWidth(zel_int width);
    void SetHeight(zel_int height);
    void SetSize(zel_int width, zel_int height);
    void SetBounds(const tMOXRect& rect);
    void ToLocal(tMOXRect& rect) const;
    void ToPrimary(zel_int& x, zel_int& y) const;
    void FromPrimary(zel_int& x, zel_int& y) const;

    // The area one source alone covers, and the rest, for composition.
    void ComputeRegions();
    bool GetRegionsValid() const { return RegionsValid; }
    tMOXComplexRect& GetSingleSourceRegion() { return SingleSourceRegion; }
    tMOXComplexRect& GetMultiSourceRegion() { return MultiSourceRegion; }

    // One log line for this layer, then the children one level deeper.
    void DumpStructure(zel_int level = 0);
    // The text of this layer's dump line.
    [[nodiscard]] ZEL::tZELString GetDumpLine(zel_int level);

    // ----- order
    zel_int GetOrderIndex();
    // Raise MOXCannotMovePrimaryOrSiblingless without a parent.
    void SetOrderIndex(zel_int index);
    void BringToBack();
    void BringToFront();
    // Raise MOXCannotMovePrimaryOrSiblingless, then (the parent's absolute
    // order mode already off) MOXCannotMoveNextToSelfOrNotSiblings.
    void MoveBefore(tZELNI_BaseLayer* other);
    void MoveBehind(tZELNI_BaseLayer* other);
    [[nodiscard]] zel_int GetAbsoluteOrderIndex();
    void SetAbsoluteOrderIndex(zel_int index);
    bool GetAbsoluteOrderMode() const { return AbsoluteOrderMode; }
    void SetAbsoluteOrderMode(bool on);
    zel_int GetOverallOrderIndex();
    tZELNI_BaseLayer* PrevInOverallOrder(bool wrap);
    tZELNI_BaseLayer* NextInOverallOrder(bool wrap);
    // Numbers this subtree in pre-order from counter, appending to list; the
    // manager's rebuild of its overall list.
    void NumberOverallOrder(zel_int& counter, std::vector<tZELNI_BaseLayer*>& list);
    // Swaps the places of this layer and the target in the tree, with their
    // children when keepChildren is false.
    void Exchange(tZELNI_BaseLayer* target, bool keepChildren);

    // ----- images
    tMOXBaseBitmap* GetMainImage() const { return MainImage.get(); }
    tMOXBaseBitmap* GetProvinceImage() const { return ProvinceImage.get(); }
    bool GetCanHaveImage() const { return CanHaveImage; }
    bool HasImage() const { return MainImage != nullptr; }
    // Raises MOXLayerCannotHaveImage for a type without image.
    void SetHasImage(bool has);
    void AllocateImage();
    void DeallocateImage();
    void AllocateProvinceImage();
    void DeallocateProvinceImage();
    void InitImage();

    // The image operations below raise MOXNotDrawableLayerType without a
    // main image; offsets that leave part of the layer without image raise
    // MOXInvalidImagePosition, sizes of 0 or less
    // MOXCannotCreateEmptyLayerImage.
    zel_int GetImageLeft() const;
    zel_int GetImageTop() const;
    void SetImageLeft(zel_int left);
    void SetImageTop(zel_int top);
    void SetImagePosition(zel_int left, zel_int top);
    zel_int GetImageWidth() const;
    zel_int GetImageHeight() const;
    void SetImageWidth(zel_int width);
    void SetImageHeight(zel_int height);
    void SetImageSize(zel_int width, zel_int height);
    void FitLayerToImageSize(zel_int width, zel_int height);
    void FitImageToLayer();
    void ResizeImages(zel_int width, zel_int height);

    // Loads the main image (and a province companion) through the image
    // loader; answers the meta-information Dictionary with one reference, or
    // null. A failed load keeps the image, size and offsets the layer had.
    [[nodiscard]] ZEL::iZELDispatch2* LoadImages(const ZEL::tZELString& name, zel_uint32 key);
    void LoadProvinceImage(const ZEL::tZELString& name);
    void SaveLayerImage(const ZEL::tZELString& name, const ZEL::tZELString& type);
    void AssignImages(tZELNI_BaseLayer* source);
    // Shares the bitmap's pixels as the main image; raises the internal
    // error unless a main image of the same size exists.
    void CopyImageFromBitmap(const tMOXBaseBitmap& bitmap);
    void IndependMainImage(bool copy);
    void IndependProvinceImage(bool copy);
    // Plain to premultiplied alpha or back, by the draw face and the face
    // the pixels are in now.
    void ConvertType(zel_int from);

    // Pixels in image coordinates. Reads outside the image raise
    // MOXOutOfRectangle (the province read answers 0); writes outside the
    // clip do nothing.
    [[nodiscard]] zel_uint32 GetMainPixel(zel_int x, zel_int y) const;
    void SetMainPixel(zel_int x, zel_int y, zel_uint32 color);
    [[nodiscard]] zel_uint32 GetMaskPixel(zel_int x, zel_int y) const;
    void SetMaskPixel(zel_int x, zel_int y, zel_uint32 value);
    [[nodiscard]] zel_uint32 GetProvincePixel(zel_int x, zel_int y) const;
    void SetProvincePixel(zel_int x, zel_int y, zel_uint32 value);
    const void* GetMainImageBuffer() const;
    void* GetMainImageBufferForWrite();
    zel_int GetMainImageBufferPitch() const;
    const void* GetProvinceImageBuffer() const;
    void* GetProvinceImageBufferForWrite();
    zel_int GetProvinceImageBufferPitch() const;

    // ----- cache bitmap
    bool GetCached() const { return Cached; }
    void SetCached(bool cached);
    void AddCacheRequest();
    void ReleaseCacheRequest();
    void AllocateCacheBitmap();
    void ResizeCacheBitmap();
    void FreeCacheBitmap();
    void CompactCache();
    zel_int GetCacheRequestCount() const { return CacheRequestCount; }
    tMOXBaseBitmap* GetCacheBitmap() const { return CacheBitmap.get(); }
    tMOXComplexRect& GetCacheDirtyRegion() { return CacheDirtyRegion; }
    bool IsCompactHookRegistered() const { return CompactHookRegistered; }

    // ----- clip (image coordinates; require an image)
    const tMOXRect& GetClipRect() const { return ClipRect; }
    void ResetClip();
    void SetClip(zel_int left, zel_int top, zel_int width, zel_int height);

    // ----- drawing (LayerDrawing.cpp; image coordinates)
    // The destination point and source rectangle of a copy cut to the clip;
    // false when nothing is left.
    [[nodiscard]] bool ClipDestPointAndSrcRect(zel_int& dx, zel_int& dy, tMOXRect& rect) const;
    // The blend method for an operation mode (omOpaque 1 to omPsExclusion
    // 28) on the draw face; omAuto (128) stands for the source's default
    // mode. Nothing for modes without a method on this face.
    [[nodiscard]] std::optional<tMOXBltMethod>
    GetBltMethodForMode(zel_int mode, const tZELNI_BaseLayer* source = nullptr) const;
    void FillRect(const tMOXRect& rect, zel_uint32 color);
    void ColorRect(const tMOXRect& rect, zel_uint32 color, zel_int opacity);
    // Text at (x, y) with the layer's font, drawn by the face's method; the
    // drawn region is marked dirty.
    void DrawText(zel_int x, zel_int y, const ZEL::tZELString& text, zel_uint32 color,
                  zel_int opacity, bool antialiased, zel_int shadowLevel, zel_uint32 shadowColor,
                  zel_int shadowWidth, zel_int shadowOfsX, zel_int shadowOfsY);
    // Hands a changed font to the main image; without one the change waits.
    void ApplyLayerFont();
    void CopyRect(zel_int dx, zel_int dy, const tZELNI_BaseLayer* src, tMOXRect rect);
    void PileRect(zel_int dx, zel_int dy, const tZELNI_BaseLayer* src, tMOXRect rect,
                  zel_int opacity);
    void BlendRect(zel_int dx, zel_int dy, const tZELNI_BaseLayer* src, tMOXRect rect,
                   zel_int opacity);
    void OperateRect(zel_int dx, zel_int dy, const tZELNI_BaseLayer* src, tMOXRect rect,
                     zel_int mode, zel_int opacity);
    // A destination whose right is left of its left (or bottom above top)
    // mirrors the source.
    void StretchCopy(const tMOXRect& dest, const tZELNI_BaseLayer* src, const tMOXRect& rect,
                     zel_int type);
    void StretchPile(const tMOXRect& dest, const tZELNI_BaseLayer* src, const tMOXRect& rect,
                     zel_int opacity, zel_int type);
    void StretchBlend(const tMOXRect& dest, const tZELNI_BaseLayer* src, const tMOXRect& rect,
                      zel_int opacity, zel_int type);
    void OperateStretch(const tMOXRect& dest, const tZELNI_BaseLayer* src, const tMOXRect& rect,
                        zel_int mode, zel_int opacity, zel_int type);
    // The affine forms: three destination points or a matrix (tMOXAffine).
    void AffineCopy(const tZELNI_BaseLayer* src, const tMOXRect& rect, const tMOXAffine& affine,
                    zel_int type, bool clear);
    void AffinePile(const tZELNI_BaseLayer* src, const tMOXRect& rect, const tMOXAffine& affine,
                    zel_int opacity, zel_int type);
    void AffineBlend(const tZELNI_BaseLayer* src, const tMOXRect& rect, const tMOXAffine& affine,
                     zel_int opacity, zel_int type);
    void OperateAffine(const tZELNI_BaseLayer* src, const tMOXRect& rect, const tMOXAffine& affine,
                       zel_int mode, zel_int opacity, zel_int type);
    void DoBoxBlur(zel_int xblur, zel_int yblur);
    void AdjustGamma(const tMOXGLGammaAdjustData& data);
    void DoGrayScale();
    void FlipLR();
    void FlipUD();

    // ----- update marking (local coordinates)
    void MarkRectDirty(const tMOXRect& rect, bool transient = false);
    void MarkRegionDirty(tMOXComplexRect& region, bool transient = false);
    // A rectangle clipped to the layer first (Layer.update).
    void MarkAreaDirty(const tMOXRect& rect, bool transient = false);
    void MarkWholeDirty(bool transient = false);
    // The layer's place in its parent, past this layer's own cache.
    void MarkAreaDirtyInParent();
    void MarkChildrenDirty(bool transient = false);
    // One step of a report up the tree: from child to its parent.
    static void PropagateDirtyRegion(tZELNI_BaseLayer* parent, tZELNI_BaseLayer* child,
                                     tMOXComplexRect& region, bool reachesRoot, bool childVisible,
                                     bool transient);
    // A transition that uses this layer as its source shows the change too.
    void ForwardDirtyRegionToTransDest(tMOXComplexRect& region);
    void ForwardDirtyRectToTransDest(const tMOXRect& rect);

    // ----- composition (LayerComposition.cpp)
    // Layer.callOnPaint: "onPaint" goes to the owner before the next
    // composition, once.
    bool GetCallOnPaint() const { return CallOnPaint; }
    void SetCallOnPaint(bool call) { CallOnPaint = call; }
    // The primary layer composes the manager's update region into the draw
    // device, between the device's start and end of a pass.
    void ComposeForDrawDevice(tMOXDrawable* drawable);
    // Composes region (local coordinates, emptied) into drawable, after the
    // paint events; no covered area is left out.
    void ComposeRegionWithEvents(tMOXComplexRect& region, tMOXDrawable* drawable);
    void ComposeRegion(tMOXComplexRect& region, tMOXDrawable* drawable);
    // Sends the asked-for "onPaint" events, parents before children.
    void FirePaintEvents();
    void FinishTransitionSteps();
    // rect in the parent's coordinates.
    void ComposePiece(tMOXDrawable* drawable, const tMOXRect& rect, bool visibleCheck);
    // Each layer's part hidden by fully opaque layers drawn after it; area
    // is in the parent's coordinates, read and written.
    void ComputeExclusionRect(tMOXRect& area, bool parentVisible);
    const tMOXRect& GetExclusionRect() const { return ExclusionRect; }
    // The own image (or the neutral fill) of rect (local coordinates) at
    // (x, y) of bitmap; the Excluding form leaves the covered part out when
    // composing for the screen.
    void CopyOwnPiece(tMOXBaseBitmap& bitmap, zel_int x, const tMOXRect& rect, zel_int y);
    void CopyOwnPieceExcluding(tMOXBaseBitmap& bitmap, zel_int x, const tMOXRect& rect, zel_int y);
    // The composed picture of a cached layer (own image and children) in
    // local coordinates, brought up to date in rect; null for an uncached
    // layer.
    [[nodiscard]] const tMOXBaseBitmap* BuildCompleteImage(const tMOXRect& rect);
    [[nodiscard]] const tMOXBaseBitmap* BuildWholeCompleteImage();
    // Copies rect of src's composed picture (children included) to (dx, dy)
    // of the image.
    void PiledCopy(zel_int dx, zel_int dy, tZELNI_BaseLayer* src, tMOXRect rect);

    // ----- transitions (LayerTransition.cpp)
    // Starts the named transition from this layer's picture to the
    // source's (none: 0 x 0); options are the script's options object and
    // its context. Raises and starts nothing on any failure.
    void BeginTransition(const ZEL::tZELString& name, bool withChildren,
                         const ZEL::tZELVariantClosure& options, tZELNI_BaseLayer* source);
    // Ends a running transition at once (Layer.stopTransition).
    void StopTransition() { FinishTransition(); }
    void FinishTransition();
    // FinishTransition, or only a note while the engine breathes; the end
    // then comes with the next clock step.
    void RequestTransitionFinish();
    // The clock step of a transition driven by the continuous hook.
    void OnTransitionTick(zel_uint64 tick);
    // The "callback" option's answer, or the tick count without one.
    [[nodiscard]] zel_uint64 GetTransitionTime();
    bool GetInTransition() const { return InTransition; }
    bool GetTransFinishPending() const { return TransFinishPending; }
    tZELNI_BaseLayer* GetTransSrc() const { return TransSrc; }
    tZELNI_BaseLayer* GetTransDest() const { return TransDest; }
    // The transition's output for rect (image coordinates) of the own image
    // at (x, y) of bitmap.
    void TransitionOwnPiece(tMOXBaseBitmap& bitmap, zel_int x, zel_int y, const tMOXRect& rect);

    // The layer as the drawable of its children.
    tMOXBaseBitmap* GetDrawTargetBitmap(const tMOXRect& rect, tMOXRect& target) override;
    zel_uint8 GetTargetLayerType() override;
    void DrawCompleted(const tMOXRect& dest, tMOXBaseBitmap* bitmap, const tMOXRect& clip,
                       zel_uint8 type, zel_int opacity) override;

protected:
    // Holds the children's lock for a walk that may run script code; when
    // it ends, the numbering of the children and the overall order go stale.
    class tChildrenWalk
    {
    public:
        explicit tChildrenWalk(tZELNI_BaseLayer& layer) : Layer(layer), Lock(layer.Children) {}
        ~tChildrenWalk();
        zel_int GetCount() const { return Lock.GetCount(); }
        tZELNI_BaseLayer* operator[](zel_int index) const { return Lock[index]; }

    private:
        tZELNI_BaseLayer& Layer;
        tObjectListSafeLockHolder<tZELNI_BaseLayer> Lock;
    };

private:
    void SetFontFlag(zel_uint32 flag, bool on);
    // The main image for a font operation of the script member named, with
    // the layer's font handed to it.
    tMOXBaseBitmap& RequireFontImage(const zel_char* member);
    // Invalidates and lets go of every Font object viewing this layer.
    void ReleaseFontViews();
    // The children's geometry or order changed: the grid of their
    // rectangles is stale.
    void InvalidateHitGrid() { ++HitGridStamp; }
    // The front-most search over the children at a local point, from the
    // child at position from down, as the lock shows them now.
    bool FindInChildrenFrom(const tObjectListSafeLockHolder<tZELNI_BaseLayer>& walk, zel_int from,
                            zel_int x, zel_int y, const tZELNI_BaseLayer* exclude,
                            bool includeDisabled, tZELNI_BaseLayer*& layer);
    void AddChild(tZELNI_BaseLayer* child);
    void RemoveChild(tZELNI_BaseLayer* child);
    void InvalidateChildrenOrder();
    void InvalidateOverallOrder();
    void RenumberChildren();
    void MoveChild(zel_int from, zel_int to);
    void MoveChildToAbsolute(zel_int from, zel_int absoluteIndex);
    // Directly in front of (behind false) or behind the sibling.
    void MoveNextTo(tZELNI_BaseLayer* other, bool behind);
    void SetPositionChecked(zel_int left, zel_int top);
    void SetSizeChecked(zel_int width, zel_int height, bool setWidth, bool setHeight);
    void RequireImage() const;
    void CheckImageWidth(zel_int width) const;
    void CheckImageHeight(zel_int height) const;
    void FitLayerToImageWidth(zel_int width);
    void FitLayerToImageHeight(zel_int height);
    void LoadProvinceInto(const ZEL::tZELString& name);
    bool InsideClip(zel_int x, zel_int y) const;
    void MarkPixelDirty(zel_int x, zel_int y);
    void MarkImageRectDirty(tMOXRect rect);
    static void UniteCacheDirty(tMOXComplexRect& cache, tMOXComplexRect& region);
    const tMOXBaseBitmap& RequireSourceImage(const tZELNI_BaseLayer* src) const;
    [[nodiscard]] bool ClipStretchDest(const tMOXRect& dest, tMOXRect& clipped) const;
    void DrawRect(zel_int dx, zel_int dy, const tZELNI_BaseLayer* src, const tMOXRect& rect,
                  tMOXBltMethod method, zel_int opacity);
    void DrawStretch(const tMOXRect& dest, const tMOXRect& clipped, const tZELNI_BaseLayer* src,
                     const tMOXRect& rect, tMOXBltMethod method, zel_int opacity, bool holdAlpha,
                     zel_int type);
    void DrawAffine(const tZELNI_BaseLayer* src, const tMOXRect& rect, const tMOXAffine& affine,
                    tMOXBltMethod method, zel_int opacity, bool holdAlpha, zel_int type,
                    bool clear);

    ZEL::iZELDispatch2* Owner = nullptr;
    ZEL::tZELClosureRef ActionOwner;
    bool Shutdown = false;
    bool CompactHookRegistered = false;
    ZEL::tZELRef<iMOXLayerNodeManager> Manager;
    tZELNI_BaseLayer* Parent = nullptr;
    tObjectList<tZELNI_BaseLayer> Children;
    ZEL::tZELString Name;
    bool Visible = false;
    zel_int Opacity = 255;
    zel_int OrderIndex = 0;
    zel_int OverallOrderIndex = 0;
    bool AbsoluteOrderMode = false;
    zel_int AbsoluteOrderIndex = 0;
    bool ChildrenOrderValid = false;
    zel_int VisibleChildCount = -1;
    ZEL::tZELRef<ZEL::iZELDispatch2> ChildrenArray;
    ZEL::tZELRef<ZEL::iZELDispatch2> ChildrenArrayClear;
    bool ChildrenArrayValid = false;
    zel_uint8 Type = ltAlpha;
    zel_uint8 DisplayType = ltAlpha;
    tMOXRect Rect = {0, 0, 32, 32};
    bool RegionsValid = false;
    tMOXComplexRect SingleSourceRegion;
    tMOXComplexRect MultiSourceRegion;
    // Before the images: they share the holder's bitmap.
    tMOXTempBitmapHolderRef TempBitmaps;
    std::unique_ptr<tMOXBaseBitmap> MainImage;
    bool CanHaveImage = true;
    std::unique_ptr<tMOXBaseBitmap> ProvinceImage;
    zel_uint32 NeutralColor = 0xFFFFFF;
    zel_uint32 TypeNeutralColor = 0xFFFFFF;
    zel_int ImageLeft = 0;
    zel_int ImageTop = 0;
    zel_uint8 HitType = 0;
    zel_int HitThreshold = 16;
    bool HitTestWork = false;
    // The children's visible rectangles for the front-most search, valid
    // while built with the current stamp.
    tMOXHitGrid HitGrid;
    zel_uint32 HitGridStamp = 0;
    bool Enabled = true;
    bool EnabledWork = false;
    bool Focusable = false;
    bool JoinFocusChain = true;
    tZELNI_BaseLayer* FocusWork = nullptr;
    zel_int AttentionLeft = 0;
    zel_int AttentionTop = 0;
    bool UseAttention = false;
    zel_uint8 ImeMode = 0;
    zel_uint32 Cursor = 0;
    zel_int CursorXWork = 0;
    ZEL::tZELString Hint;
    bool ShowParentHint = true;
    std::unique_ptr<tMOXBaseBitmap> CacheBitmap;
    zel_uint32 CacheRequestCount = 0;
    bool Cached = false;
    zel_uint8 DrawFace = dfAlpha;
    zel_uint8 Face = dfAuto;
    bool HoldAlpha = false;
    bool ImageModified = true;
    tMOXRect ClipRect = {0, 0, 32, 32};
    tMOXFont Font;
    bool FontChanged = true;
    ZEL::tZELRef<ZEL::iZELDispatch2> FontObject;
    std::vector<tZELNI_Font*> FontViews;
    tMOXComplexRect CacheDirtyRegion;

    // Composition state; all but CallOnPaint and ExclusionRect mean
    // something only while ComposePiece runs on the layer.
    bool CallOnPaint = false;
    bool InPaint = false;
    // Set while a layer without image lets its children draw straight into
    // its own drawable.
    bool PassThrough = false;
    // Whether this composition goes to the screen, where covered pixels may
    // be left out; never into a cache or a complete image, which must hold
    // every pixel when what covered them moves away.
    bool ExcludeCovered = false;
    // The transition state. A source layer only knows its destination
    // (TransDest); both pointers are cleared before either layer goes.
    bool InTransition = false;
    bool TransWithChildren = false;
    bool TransSelfUpdate = false;
    bool TransFinishPending = false;
    bool TransHasCallback = false;
    ZEL::tZELClosureRef TransCallback;
    zel_uint64 TransTime = 0;
    zel_int TransType = 0;
    zel_int TransUpdateType = 0;
    tMOXPluginRef<iMOXDivisibleTransHandler> TransHandler;
    tZELNI_BaseLayer* TransSrc = nullptr;
    tZELNI_BaseLayer* TransDest = nullptr;
    ZEL::tZELRef<ZEL::iZELDispatch2> TransDestObject;
    ZEL::tZELRef<ZEL::iZELDispatch2> TransSrcObject;
    // Made on first use, rebound to a bitmap for every piece.
    ZEL::tZELRef<tMOXScanLineProviderForBaseBitmap> TransDestProvider;
    ZEL::tZELRef<tMOXScanLineProviderForBaseBitmap> TransSrcProvider;

    // Stands between a transition with children and the drawable its
    // pieces would have gone to, and puts each piece through the handler.
    class tTransDrawable final : public tMOXDrawable
    {
    public:
        tMOXBaseBitmap* GetDrawTargetBitmap(const tMOXRect& rect, tMOXRect& target) override;
        zel_uint8 GetTargetLayerType() override;
        void DrawCompleted(const tMOXRect& dest, tMOXBaseBitmap* bitmap, const tMOXRect& clip,
                           zel_uint8 type, zel_int opacity) override;

        tZELNI_BaseLayer* Owner = nullptr;
        tMOXBaseBitmap* Target = nullptr;
        tMOXRect TargetRect = {0, 0, 0, 0};
        tMOXDrawable* Next = nullptr;
        // The whole composed pictures of both layers (tutWholeImages).
        const tMOXBaseBitmap* TransSrcImage = nullptr;
        const tMOXBaseBitmap* TransSrc2Image = nullptr;
    };
    tTransDrawable TransDrawable;
    // The clock hook: passes each continuous tick to the transition.
    class tTransIdleCallback final : public iMOXContinuousEventCallback
    {
    public:
        void OnContinuousCallback(zel_uint64 tick) override { Owner->OnTransitionTick(tick); }
        tZELNI_BaseLayer* Owner = nullptr;
    };
    tTransIdleCallback TransIdleCallback;
    tMOXDrawable* CurrentDrawable = nullptr;
    tMOXBaseBitmap* CurrentTarget = nullptr;
    // Local coordinates minus CurrentTarget's.
    zel_int TargetOffsetX = 0, TargetOffsetY = 0;
    // Where the piece of the child being composed lands in CurrentTarget,
    // the top-left of that piece in the child's coordinates, and the
    // child's position (requests passed through are moved by it).
    tMOXRect ChildTargetRect = {0, 0, 0, 0};
    zel_int ChildOffsetX = 0, ChildOffsetY = 0;
    zel_int ChildLeft = 0, ChildTop = 0;
    tMOXRect ExclusionRect = {0, 0, 0, 0};
    // The part of the current piece the children already drew.
    tMOXComplexRect DrawnRegion;

private:
    // A transition without children runs: the own image goes through the
    // handler.
    bool TransitionOwnImage() const
    {
        return InTransition && !TransWithChildren && TransHandler.Get() != nullptr;
    }
    void StepTransition();
    void EndTransitionStep();
    void ReleaseTransitionProviders();
    bool PassesStraightThrough() const;
    void ComposeCached(tMOXDrawable* drawable, const tMOXRect& piece);
    void ComposeWithChildren(tMOXDrawable* drawable, const tMOXRect& piece);
    void ComposeChild(tZELNI_BaseLayer* child, const tMOXRect& piece, bool exclude);
    void DrawOwnPiece(tMOXDrawable* drawable, const tMOXRect& dest, const tMOXRect& src);
};

// The platform layer: the class object of "Layer" makes one for every
// script object; it adds nothing to the node.
class tZELNI_Layer : public tZELNI_BaseLayer
{};

} // namespace MOX
