// The layer node's tree, state, geometry, regions, dump and lifecycle. Its
// order lives in LayerOrder.cpp, its images in LayerImages.cpp, its update
// marking in LayerUpdate.cpp.

#include "core/visual/LayerIntf.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXStartup.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace MOX {

using namespace ZEL;

namespace {

// The unit that MOXInternalError names.
constexpr const zel_char* kLayerIntfUnit = u"core/visual/LayerIntf";
// Goes with the unit name into the internal error that GetChildrenArray throws when the array has
// no usable clear method.
constexpr zel_int kClearMethodLine = 616;

// Above this many visible children an image layer's multi-source region is
// their bounding box.
constexpr zel_int kRegionChildLimit = 30;
// From this many visible children on a layer without image has no
// single-source region.
constexpr zel_int kSingleSourceChildLimit = 10;

// A type without an entry gives false, so SetType does not take an unknown number for a type
// without image.
bool HasNoImage(zel_int type)
{
    const tMOXLayerTypeInfo* info = MOXFindLayerType(type);
    return info && info->Blend == tMOXLayerBlend::None;
}

// A child with opacity 0 counts as hidden: it adds nothing to the picture and must not cut into
// the regions.
bool IsShownChild(const tZELNI_BaseLayer* child)
{
    return child && child->GetVisible() && child->GetOpacity() != 0;
}

void AppendNumber(std::u16string& out, zel_int value)
{
    for (char c : std::to_string(value))
        out.push_back(static_cast<char16_t>(c));
}

// A pointer as the system's "%p" writes it: upper-case hexadecimal digits,
// as many as the pointer has.
void AppendPointer(std::u16string& out, const void* pointer)
{
    const auto value = reinterpret_cast<std::uintptr_t>(pointer);
    // Starts at the highest four bits and keeps leading zeros: with 64-bit pointers the first
    // shift is 60 and 16 digits come out.
    for (int shift = static_cast<int>(sizeof value * 8) - 4; shift >= 0; shift -= 4)
        out.push_back(u"0123456789ABCDEF"[(value >> shift) & 0xF]);
}

} // namespace

const zel_char* MOXGetLayerTypeName(zel_int type)
{
    const tMOXLayerTypeInfo* info = MOXFindLayerType(type);
    return info ? info->DumpName : u"unknown";
}

zel_uint32 MOXGetLayerTypeNeutralColor(zel_int type)
{
    const tMOXLayerTypeInfo* info = MOXFindLayerType(type);
    return info ? info->NeutralColor : 0xFFFFFF;
}

// Null stands for any object that is not a usable layer window: none given, another class, or a
// window that does not implement the layer interface. Construct turns it into an exception.
iMOXLayerWindow* MOXGetLayerWindow(iZELDispatch2* object)
{
    if (!object) return nullptr;
    static const zel_int32 windowClass = ZELRegisterNativeClass(u"Window");
    iZELNativeInstance* instance = nullptr;
    if (object->AccessNativeInstance(ZEL_NIR_GET, windowClass, &instance) < 0 || !instance)
        return nullptr;
    return dynamic_cast<iMOXLayerWindow*>(instance);
}

// ----- construction and lifecycle

tZELNI_BaseLayer::tZELNI_BaseLayer()
{
    HoldAlpha = MOXGetSubsystemSettings().LayerHoldAlphaDefault;
    UpdateDrawFace();
    InitImage();
    // Needs the image that InitImage has just made, so it has to stay behind that call.
    Font = MainImage->GetFont();
}

tZELNI_BaseLayer::~tZELNI_BaseLayer()
{
    // A node that goes without its invalidation still lets go of its
    // transitions, quietly.
    Shutdown = true;
    TransType = transSimple;
    FinishTransition();
    if (TransDest) {
        TransDest->TransType = transSimple;
        TransDest->FinishTransition();
    }
    ReleaseTransitionProviders();
    // The hook was registered with this object's address; left in place, it would be called on a
    // destroyed node.
    if (CompactHookRegistered) MOXRemoveCompactEventHook(this);
    ReleaseFontViews();
}

zel_int32 tZELNI_BaseLayer::GetClassID()
{
    static const zel_int32 id = ZELRegisterNativeClass(u"Layer");
    return id;
}

tZELNI_BaseLayer* tZELNI_BaseLayer::FromObject(iZELDispatch2* object)
{
    if (!object) return nullptr;
    iZELNativeInstance* instance = nullptr;
    // A failed call means that the object is no layer, which callers get as null just like a
    // missing object.
    if (object->AccessNativeInstance(ZEL_NIR_GET, GetClassID(), &instance) < 0) return nullptr;
    return static_cast<tZELNI_BaseLayer*>(instance);
}

// Takes the window and the parent. With a parent the layer joins that layer's tree and shares its
// manager; with void or a null object it becomes the primary layer of a new manager, which is tied
// to the window.
zel_int tZELNI_BaseLayer::Construct(zel_int numparams, tZELVariant** params, iZELDispatch2* objthis)
{
    if (numparams < 2) return ZEL_R_BAD_PARAM_COUNT;
    Owner = objthis;

    iMOXLayerWindow* window = nullptr;
    if (params[0]->Type() == vtObject) window = MOXGetLayerWindow(params[0]->AsObjectNoAddRef());
    if (!window) MOXThrowExceptionMessage(MOXSpecifyWindow);

    tZELNI_BaseLayer* parent = nullptr;
    if (params[1]->Type() == vtObject) {
        if (iZELDispatch2* object = params[1]->AsObjectNoAddRef()) {
            parent = FromObject(object);
            // An object that is not a layer is an error and not taken for a missing parent, which
            // would silently make a primary layer.
            if (!parent) MOXThrowExceptionMessage(MOXSpecifyLayer);
        }
    }

    if (parent) {
        // Must come before SetParent, which refuses a parent whose manager differs from this
        // layer's.
        Manager = tZELRef<iMOXLayerNodeManager>::Retain(parent->Manager.Get());
        SetParent(parent);
    } else {
        Manager = tZELRef<iMOXLayerNodeManager>::Adopt(window->CreateLayerManager());
        Manager->AttachPrimaryLayer(this);
        try {
            Manager->RegisterWithWindow();
        } catch (...) {
            // A tree the window's device refuses leaves no manager and no
            // primary state behind.
            Manager->DetachPrimaryLayer();
            Manager.Reset();
            throw;
        }
        Type = DisplayType = ltOpaque;
        NeutralColor = TypeNeutralColor = 0xFFFFFFFF;
        UpdateDrawFace();
        // With threshold 0 the primary layer takes any point inside its image whatever the alpha,
        // so it catches what no layer in front has claimed.
        HitThreshold = 0;
    }

    // Kept until Invalidate releases it.
    ActionOwner = tZELClosureRef::Retain(params[0]->AsObjectClosureNoAddRef());
    return ZEL_R_OK;
}

// Takes the node out of the tree and frees its resources in a fixed order: events and transitions
// first, then the manager's ties, then parent and children, and the images last. The native object
// itself lives on until its destructor runs.
void tZELNI_BaseLayer::Invalidate()
{
    // Set first: from here on Send drops this layer's events, and Detach takes no new reference to
    // the object.
    Shutdown = true;
    FinishTransition();
    if (TransDest) TransDest->FinishTransition();
    ReleaseTransitionProviders();
    if (Owner) MOXCancelSourceEvents(Owner);

    // IsPrimary asks the manager, so this has to happen before Manager is reset.
    if (IsPrimary()) {
        Manager->DetachPrimaryLayer();
        Manager->UnregisterFromWindow();
    }
    // Detach therefore gives no leaving notice for this layer; the parent's RemoveChild still
    // drops the input state through the parent's own manager.
    Manager.Reset();
    Detach();

    {
        tChildrenWalk walk(*this);
        // Children are let go, not destroyed: they lose their parent but keep their manager.
        for (zel_int i = 0; i < walk.GetCount(); ++i)
            if (tZELNI_BaseLayer* child = walk[i]) child->Detach();
    }
    // Children that handlers added during the walk must not keep a pointer
    // to this node either.
    while (Children.GetActualCount() > 0) {
        tZELNI_BaseLayer* child = Children[0];
        // An entry that already names another parent only leaves this list; detaching it would
        // tear it out of its new place.
        if (child->Parent == this)
            child->Detach();
        else
            Children.Remove(child);
        InvalidateHitGrid();
    }
    ChildrenArrayValid = false;
    ChildrenOrderValid = false;
    InvalidateHitGrid();
    HitGrid.Clear();

    DeallocateImage();
    FreeCacheBitmap();
    ReleaseFontViews();

    ActionOwner.Reset();
    ChildrenArrayClear.Reset();
    ChildrenArray.Reset();

    if (CompactHookRegistered) {
        MOXRemoveCompactEventHook(this);
        // Cleared so that the destructor does not remove the hook a second time.
        CompactHookRegistered = false;
    }
    // Repeated, because the steps above may have posted further events after the first cancelling.
    if (Owner) MOXCancelSourceEvents(Owner);
}

void tZELNI_BaseLayer::OnCompact(zel_int level)
{
    // Milder levels leave the cache alone.
    if (level < MOX_COMPACT_DEACTIVATE) return;
    CompactCache();
}

tZELNI_BaseLayer::tChildrenWalk::~tChildrenWalk()
{
    // Handlers may have changed the children during the walk, so its end marks the order stale
    // without checking. Code that cannot change the order uses the plain lock holder and avoids
    // this cost.
    Layer.ChildrenOrderValid = false;
    Layer.InvalidateOverallOrder();
}

// ----- tree

void tZELNI_BaseLayer::SetParent(tZELNI_BaseLayer* parent)
{
    // The checks come before any change, so a refused call leaves the layer where it was. A null
    // parent passes them and only takes the layer out of its tree.
    if (parent == this) MOXThrowExceptionMessage(MOXCannotSetParentSelf);
    if (parent && parent->Manager.Get() != Manager.Get())
        MOXThrowExceptionMessage(MOXCannotMoveToUnderOtherPrimaryLayer);
    // A descendant as parent would close a cycle that every walk would
    // follow for ever.
    if (parent && parent->HasAncestor(this)) MOXThrowExceptionMessage(MOXInvalidParam);

    if (Parent) Detach();
    // Set before AddChild, so that what AddChild triggers already finds the child linked to its
    // new parent.
    Parent = parent;
    if (parent) parent->AddChild(this);
}

void tZELNI_BaseLayer::Detach()
{
    // Leaving drops the manager's roles, whose reference may be the last
    // one to this layer's object: the object stays until the layer is out.
    const tZELRef<iZELDispatch2> keep = tZELRef<iZELDispatch2>::Retain(Shutdown ? nullptr : Owner);
    // Has to happen while the layer still hangs in the tree; afterwards there is no way up to the
    // area it covered.
    MarkWholeDirty();
    if (Manager) Manager->NotifyLayerLeaving(this);
    if (Parent) {
        // Parent is cleared only after the removal, so the child can still be followed up to this
        // parent while its input state is dropped.
        Parent->RemoveChild(this);
        Parent = nullptr;
    }
}

void tZELNI_BaseLayer::AddChild(tZELNI_BaseLayer* child)
{
    NotifyChildrenChanged();
    Children.AddUnique(child);
    if (AbsoluteOrderMode) {
        const zel_int count = Children.GetActualCount();
        // In absolute order mode the new child goes in front of the former last one: if that has
        // index 7, the child gets 8. A first child keeps the index it had.
        if (count > 1) child->AbsoluteOrderIndex = Children[count - 2]->GetAbsoluteOrderIndex() + 1;
    }
    ChildrenArrayValid = false;
    ChildrenOrderValid = false;
    InvalidateHitGrid();
    InvalidateOverallOrder();
}

void tZELNI_BaseLayer::RemoveChild(tZELNI_BaseLayer* child)
{
    // Done before the child leaves the list, while the subtree still belongs to this tree.
    if (Manager) Manager->DropInputStateWithin(child);
    NotifyChildrenChanged();
    Children.Remove(child);
    ChildrenArrayValid = false;
    ChildrenOrderValid = false;
    InvalidateHitGrid();
    InvalidateOverallOrder();
}

void tZELNI_BaseLayer::InvalidateOverallOrder()
{
    if (Manager) Manager->InvalidateOverallOrder();
}

// Gives the layer on the way up, this one included, that is a direct child of `layer`. In a chain
// A, B, C, asking C for A gives B, and asking B for A gives B itself. The result is null if
// `layer` is not above this one; a null `layer` gives the root.
tZELNI_BaseLayer* tZELNI_BaseLayer::FindAncestorBelow(const tZELNI_BaseLayer* layer) const
{
    for (const tZELNI_BaseLayer* l = this; l; l = l->Parent)
        if (l->Parent == layer) return const_cast<tZELNI_BaseLayer*>(l);
    return nullptr;
}

// A layer is not its own ancestor, so callers that accept the layer itself have to compare it
// separately.
bool tZELNI_BaseLayer::HasAncestor(const tZELNI_BaseLayer* layer) const
{
    for (const tZELNI_BaseLayer* l = Parent; l; l = l->Parent)
        if (l == layer) return true;
    return false;
}

// Hands out one array object that is refilled when stale, so a script that keeps it sees later
// contents after the next call. The layer holds the reference; the caller gets the bare pointer.
iZELDispatch2* tZELNI_BaseLayer::GetChildrenArray()
{
    if (!ChildrenArray) {
        tZELRef<iZELDispatch2> array = tZELRef<iZELDispatch2>::Adopt(ZELCreateArrayObject());
        tZELVariant clear;
        const zel_int hr = array->GetMember(0, u"clear", nullptr, &clear, array.Get());
        if (hr < 0 || clear.Type() != vtObject || !clear.AsObjectNoAddRef())
            MOXThrowExceptionMessage(MOXInternalError, kLayerIntfUnit, kClearMethodLine);
        ChildrenArrayClear = tZELRef<iZELDispatch2>::Retain(clear.AsObjectNoAddRef());
        // Stored only once the clear method is known, so a failure above leaves nothing half made
        // and the next call tries again.
        ChildrenArray = std::move(array);
    }
    if (!ChildrenArrayValid) {
        iZELDispatch2* array = ChildrenArray.Get();
        // Emptied first: going from five children to three would otherwise leave two old entries
        // at the end.
        if (const zel_int hr =
                    ChildrenArrayClear->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, array);
            hr < 0)
            ZELThrowFromResultCode(hr);
        const zel_int count = Children.GetActualCount();
        for (zel_int i = 0; i < count; ++i) {
            iZELDispatch2* owner = Children[i]->Owner;
            const tZELVariant value(owner, owner);
            if (const zel_int hr = array->SetMemberByIndex(ZEL_F_CREATE, i, &value, array); hr < 0)
                ZELThrowFromResultCode(hr);
        }
        // Set after the last entry, so an exception during the refill leaves the array marked
        // stale.
        ChildrenArrayValid = true;
    }
    return ChildrenArray.Get();
}

// ----- state

void tZELNI_BaseLayer::SetVisible(bool visible)
{
    if (Visible == visible) return;
    if (!visible && IsPrimary()) MOXThrowExceptionMessage(MOXCannotSetPrimaryInvisible);
    if (!visible) {
        // The area is marked while the layer is visible in both directions: before hiding, and
        // after showing.
        MarkWholeDirty();
        Visible = false;
    } else {
        Visible = true;
        MarkWholeDirty();
    }
    // The parent caches the number of shown children and its regions, and both depend on this
    // flag.
    if (Parent) Parent->NotifyChildrenChanged();
    // A hidden layer must not keep input roles such as the focus; they are dropped once the flag
    // is off, so checks see it as hidden.
    if (!visible && Manager) Manager->DropInputStateWithin(this);
}

void tZELNI_BaseLayer::SetOpacity(zel_int opacity)
{
    // Opacities outside 0-255 would reach the blend tables in composition.
    opacity = std::clamp(opacity, 0, 255);
    if (Opacity == opacity) return;
    // The primary layer must stay fully opaque. The clamp comes before this check, so a request
    // for 300 counts as 255 and does not throw.
    if (opacity != 255 && IsPrimary()) MOXThrowExceptionMessage(MOXCannotSetPrimaryInvisible);
    Opacity = opacity;
    if (Parent) Parent->NotifyChildrenChanged();
    MarkWholeDirty();
}

bool tZELNI_BaseLayer::IsPrimary() const
{
    return Manager && Manager->GetPrimaryLayer() == this;
}

// Looks at the ancestors only; the layer's own flag is left to the caller.
bool tZELNI_BaseLayer::AncestorsVisible() const
{
    for (const tZELNI_BaseLayer* l = Parent; l; l = l->Parent)
        if (!l->Visible) return false;
    return true;
}

void tZELNI_BaseLayer::NotifyChildrenChanged()
{
    // -1 means not counted; ComputeRegions counts again when it finds it.
    VisibleChildCount = -1;
    RegionsValid = false;
    InvalidateHitGrid();
    if (Manager) Manager->SetExclusionStale();
}

zel_int tZELNI_BaseLayer::CountVisibleChildren()
{
    const zel_int count = Children.GetActualCount();
    zel_int shown = 0;
    for (zel_int i = 0; i < count; ++i)
        if (IsShownChild(Children[i])) ++shown;
    VisibleChildCount = shown;
    return shown;
}

// Switches to a type and brings image, colours, draw face and regions in line with it. Types
// without image give theirs up and are shown as binder; the other known ones get an image if they
// lack one.
void tZELNI_BaseLayer::SetType(zel_int type)
{
    if (Type == static_cast<zel_uint8>(type)) return;
    Type = static_cast<zel_uint8>(type);
    if (HasNoImage(type)) {
        NeutralColor = TypeNeutralColor = 0xFFFFFF;
        DisplayType = ltBinder;
        CanHaveImage = false;
        DeallocateImage();
    } else if (type > 0 && type < kMOXLayerTypeCount) {
        // A number that fits neither branch is stored in Type alone; DisplayType, the colours and
        // the image stay as they were.
        NeutralColor = TypeNeutralColor = MOXGetLayerTypeNeutralColor(type);
        DisplayType = static_cast<zel_uint8>(type);
        CanHaveImage = true;
        AllocateImage();
    }
    UpdateDrawFaceUpwards();
    RegionsValid = false;
    // The parent's regions and the covered areas depend on the type.
    if (Parent)
        Parent->NotifyChildrenChanged();
    else if (Manager)
        Manager->SetExclusionStale();
    MarkWholeDirty();
}

void tZELNI_BaseLayer::SetFace(zel_int face)
{
    Face = static_cast<zel_uint8>(face);
    UpdateDrawFace();
}

// A face set explicitly wins; only dfAuto follows the surface of DisplayType. It must therefore
// run again after a change of either field.
void tZELNI_BaseLayer::UpdateDrawFace()
{
    if (Face != dfAuto) {
        DrawFace = Face;
        return;
    }
    switch (MOXGetLayerTypeSurface(DisplayType)) {
    case tMOXSurface::Alpha: DrawFace = dfAlpha; break;
    case tMOXSurface::AddAlpha: DrawFace = dfAddAlpha; break;
    case tMOXSurface::Opaque: DrawFace = dfOpaque; break;
    }
}

void tZELNI_BaseLayer::UpdateDrawFaceUpwards()
{
    for (tZELNI_BaseLayer* l = this; l; l = l->Parent)
        l->UpdateDrawFace();
}

zel_int tZELNI_BaseLayer::GetDefaultOperationMode() const
{
    // A display type that cannot serve as a blend operation falls back to opaque.
    return MOXLayerTypeBlends(DisplayType) ? DisplayType : zel_int(ltOpaque);
}

// ----- geometry

void tZELNI_BaseLayer::SetLeft(zel_int left)
{
    if (left == Rect.left) return;
    // The primary layer is the origin of all coordinates, so 0 is the only position it accepts.
    if (left != 0 && IsPrimary()) MOXThrowExceptionMessage(MOXCannotMovePrimary);
    SetPositionChecked(left, Rect.top);
}

void tZELNI_BaseLayer::SetTop(zel_int top)
{
    if (top == Rect.top) return;
    if (top != 0 && IsPrimary()) MOXThrowExceptionMessage(MOXCannotMovePrimary);
    SetPositionChecked(Rect.left, top);
}

void tZELNI_BaseLayer::SetPosition(zel_int left, zel_int top)
{
    if (left == Rect.left && top == Rect.top) return;
    if ((left != 0 || top != 0) && IsPrimary()) MOXThrowExceptionMessage(MOXCannotMovePrimary);
    SetPositionChecked(left, top);
}

void tZELNI_BaseLayer::SetPositionChecked(zel_int left, zel_int top)
{
    const bool visible = Visible;
    // Marks the old place, and the call at the end marks the new one. Moving a layer of width 100
    // from 0 to 50 needs both 0 to 100 and 50 to 150 redrawn.
    if (visible) MarkAreaDirtyInParent();
    // Width and height are read from the old rectangle before the new one is assigned, so the size
    // survives the move.
    Rect = {left, top, left + GetWidth(), top + GetHeight()};
    if (Parent) Parent->NotifyChildrenChanged();
    if (visible) MarkAreaDirtyInParent();
}

void tZELNI_BaseLayer::SetWidth(zel_int width)
{
    SetSizeChecked(width, GetHeight(), true, false);
}

void tZELNI_BaseLayer::SetHeight(zel_int height)
{
    SetSizeChecked(GetWidth(), height, false, true);
}

void tZELNI_BaseLayer::SetSize(zel_int width, zel_int height)
{
    SetSizeChecked(width, height, true, true);
}

// The flags name the sides the caller asked for, and only those are checked for a negative value.
// The order matters: old area, new rectangle, images, new area.
void tZELNI_BaseLayer::SetSizeChecked(zel_int width, zel_int height, bool setWidth, bool setHeight)
{
    // A negative size would reach the images and the regions.
    if ((setWidth && width < 0) || (setHeight && height < 0))
        MOXThrowExceptionMessage(MOXInvalidParam);
    if (width == GetWidth() && height == GetHeight()) return;
    MarkWholeDirty();
    Rect.right = Rect.left + width;
    Rect.bottom = Rect.top + height;
    InvalidateHitGrid();
    if (Parent) Parent->NotifyChildrenChanged();
    RegionsValid = false;
    // Reads the new size, so it has to follow the change of the rectangle.
    FitImageToLayer();
    ResizeCacheBitmap();
    MarkWholeDirty();
    // Comes last, so the manager finds image, cache and rectangle already at the new size.
    if (IsPrimary()) Manager->NotifyPrimaryResized();
}

void tZELNI_BaseLayer::SetBounds(const tMOXRect& rect)
{
    const zel_int width = rect.right - rect.left;
    const zel_int height = rect.bottom - rect.top;
    // Checked before the move, so a refused size does not leave the layer at a new position with
    // its old size.
    if (width < 0 || height < 0) MOXThrowExceptionMessage(MOXInvalidParam);
    if (rect.left != Rect.left || rect.top != Rect.top) SetPosition(rect.left, rect.top);
    SetSize(width, height);
}

void tZELNI_BaseLayer::ToLocal(tMOXRect& rect) const
{
    // Takes a rectangle in the parent's coordinates: with the layer at Left 100, a span of 120 to
    // 150 becomes 20 to 50.
    rect.left -= Rect.left;
    rect.right -= Rect.left;
    rect.top -= Rect.top;
    rect.bottom -= Rect.top;
}

void tZELNI_BaseLayer::ToPrimary(zel_int& x, zel_int& y) const
{
    // Stops before the root, whose own position is not added. For a layer at 10 inside one at 100
    // under the root, x = 5 becomes 115.
    for (const tZELNI_BaseLayer* l = this; l && l->Parent; l = l->Parent) {
        x += l->Rect.left;
        y += l->Rect.top;
    }
}

// Reverses ToPrimary exactly, so the two must skip the same layer.
void tZELNI_BaseLayer::FromPrimary(zel_int& x, zel_int& y) const
{
    for (const tZELNI_BaseLayer* l = this; l && l->Parent; l = l->Parent) {
        x -= l->Rect.left;
        y -= l->Rect.top;
    }
}

// Splits the layer's area into a part drawn from a single source and a part that needs several,
// with no overlap between them. Child rectangles are already in this layer's coordinates and only
// need clipping to its size.
void tZELNI_BaseLayer::ComputeRegions()
{
    SingleSourceRegion.Clear();
    MultiSourceRegion.Clear();
    const tMOXRect whole = {0, 0, GetWidth(), GetHeight()};
    if (VisibleChildCount == -1) CountVisibleChildren();
    const zel_int count = Children.GetActualCount();

    if (MainImage) {
        // With an image the layer itself is the single source, except where shown children lie
        // over it.
        SingleSourceRegion.Unite(whole);
        if (VisibleChildCount <= kRegionChildLimit) {
            for (zel_int i = 0; i < count; ++i) {
                tMOXRect r;
                if (IsShownChild(Children[i]) && MOXIntersectRect(&r, Children[i]->Rect, whole))
                    MultiSourceRegion.Unite(r);
            }
        } else {
            bool any = false;
            // The box also takes in gaps: children at 0 to 10 and 50 to 60 make 0 to 60
            // multi-source. That only costs composition work, as no child area is missed.
            tMOXRect bound = {0, 0, 0, 0};
            for (zel_int i = 0; i < count; ++i) {
                if (!IsShownChild(Children[i])) continue;
                const tMOXRect& r = Children[i]->Rect;
                if (!any)
                    bound = r;
                else
                    bound = {std::min(bound.left, r.left), std::min(bound.top, r.top),
                             std::max(bound.right, r.right), std::max(bound.bottom, r.bottom)};
                any = true;
            }
            if (any && MOXIntersectRect(&bound, bound, whole)) MultiSourceRegion.Unite(bound);
        }
        SingleSourceRegion.Subtract(MultiSourceRegion);
    } else {
        // Without an image the area starts as multi-source, and only what one suitable child
        // covers alone is taken out again.
        MultiSourceRegion.Unite(whole);
        if (VisibleChildCount < kSingleSourceChildLimit) {
            // single: where exactly one opaque child of this layer's type
            // covers the layer; multi: where more than one child, or one
            // that cannot stand alone, draws.
            tMOXComplexRect& single = SingleSourceRegion;
            tMOXComplexRect multi;
            for (zel_int i = 0; i < count; ++i) {
                tZELNI_BaseLayer* child = Children[i];
                tMOXRect r;
                if (!IsShownChild(child) || !MOXIntersectRect(&r, child->Rect, whole)) continue;
                // Only such a child can stand for the layer unchanged: same display type and
                // nothing showing through.
                if (child->DisplayType == DisplayType && child->Opacity == 255) {
                    // p is where the child meets an area so far covered once, q where it meets one
                    // already shared. With children at 0 to 60 and 40 to 100, the second gives p =
                    // 40 to 60, which turns multi, and 60 to 100 alone. Single ends as 0 to 40 and
                    // 60 to 100.
                    tMOXComplexRect p(single);
                    p.Intersect(r);
                    tMOXComplexRect q(multi);
                    q.Intersect(r);
                    single.Subtract(p);
                    tMOXComplexRect alone;
                    alone.Unite(r);
                    alone.Subtract(p);
                    alone.Subtract(q);
                    multi.Unite(p);
                    multi.Unite(q);
                    single.Unite(alone);
                } else {
                    // A translucent child or one of another type needs blending, so its whole
                    // rectangle is multi-source, also where it is the only child.
                    multi.Unite(r);
                    single.Subtract(r);
                }
            }
        }
        // Keeps the two regions apart. Places that no child covers stay multi-source.
        MultiSourceRegion.Subtract(SingleSourceRegion);
    }
    RegionsValid = true;
}

// ----- dump

tZELString tZELNI_BaseLayer::GetDumpLine(zel_int level)
{
    // Two spaces for each level; a negative level counts as 0.
    std::u16string line(2 * static_cast<size_t>(std::max(level, 0)), u' ');
    if (Name.IsEmpty())
        line += u"<noname>";
    else
        line += Name.c_str();
    line += u" (object 0x";
    AppendPointer(line, Owner);
    line += u") (native 0x";
    AppendPointer(line, this);
    line += u") (";
    AppendNumber(line, Rect.left);
    line += u',';
    AppendNumber(line, Rect.top);
    line += u")-(";
    AppendNumber(line, Rect.right);
    line += u',';
    AppendNumber(line, Rect.bottom);
    line += u") (";
    AppendNumber(line, GetWidth());
    line += u'x';
    AppendNumber(line, GetHeight());
    line += Visible ? u") visible" : u") invisible";
    line += u" index=";
    AppendNumber(line, GetAbsoluteOrderIndex());
    // The mark p shows that a province image exists.
    if (ProvinceImage) line += u" p";
    line += u' ';
    line += MOXGetLayerTypeName(Type);
    return tZELString(line.c_str());
}

// Writes the layer before its children, one level deeper for them, so the indentation shows the
// tree.
void tZELNI_BaseLayer::DumpStructure(zel_int level)
{
    MOXAddLog(GetDumpLine(level));
    tChildrenWalk walk(*this);
    for (zel_int i = 0; i < walk.GetCount(); ++i)
        if (tZELNI_BaseLayer* child = walk[i]) child->DumpStructure(level + 1);
}

} // namespace MOX
