// The layer node's input side: hit testing, the input events to the script
// object, the default key reactions, the enabled states and the focus
// chain. The manager decides which layer gets an event; the node sends it.

#include "core/visual/LayerIntf.h"

#include "core/base/EventIntf.h"
#include "core/visual/BaseWindow.h"

#include <initializer_list>
#include <vector>

namespace MOX {

using namespace ZEL;

namespace {

// Turns points, keys and state changes into events for the script object and answers from the
// layer tree. A hit search goes down through the children, front-most first, and ends with the
// layer's own pixel test and script test. Where the script may change an answer, the code stores a
// default in a work field, sends the event at once and reads the field back after it. Requests
// about focus, modal state, capture and pointer are passed on to the manager and have no effect
// without one.
constexpr zel_uint32 kShift = 1, kAlt = 2, kCtrl = 4;
constexpr zel_uint32 kModifiers = kShift | kAlt | kCtrl;
constexpr zel_uint32 kVkTab = 9, kVkReturn = 13, kVkEscape = 27, kVkLeft = 37, kVkUp = 38,
                     kVkRight = 39, kVkDown = 40;

// A layer as an event argument: its object, void without one.
tZELVariant LayerValue(const tZELNI_BaseLayer* layer)
{
    iZELDispatch2* owner = layer ? layer->GetOwner() : nullptr;
    return owner ? tZELVariant(owner, owner) : tZELVariant();
}

} // namespace

// Without a loader the result is 0, which GetEffectiveCursor reads as no cursor of the layer's
// own, so the layer then takes the cursor of its parents.
zel_int MOXLoadCursorFromStorage(const tZELString& name)
{
    tMOXWindowOverrides overrides;
    MOXGetOverrides(overrides);
    return overrides.CursorLoader ? overrides.CursorLoader(name) : 0;
}

// ----- hit testing

bool tZELNI_BaseLayer::HitTestPixel(zel_int x, zel_int y) const
{
    // Type 0 compares the main image's alpha with the threshold, type 1 looks into the province
    // image, and other types take the point as it is.
    if (HitType == 0) {
        // Without an image the layer counts as having alpha 0: a threshold of 0 hits anywhere in
        // the rectangle, a threshold of 1 nowhere.
        if (!MainImage)
            return x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight() && HitThreshold < 1;
        // The image has its own offset within the layer: with ImageLeft at -10, x = 5 reads column
        // 15. Points beside the image miss, even inside the layer.
        const zel_int ix = x - ImageLeft, iy = y - ImageTop;
        if (ix < 0 || iy < 0 || ix >= MainImage->GetWidth() || iy >= MainImage->GetHeight())
            return false;
        // An alpha is 0 to 255: thresholds outside need no pixel.
        if (HitThreshold > 255) return false;
        if (HitThreshold <= 0) return true;
        // The top byte is the alpha: a pixel of 0x80FFFFFF gives 128, which hits at threshold 128
        // and misses at 129.
        return static_cast<zel_int>(MainImage->GetPixel(ix, iy) >> 24) >= HitThreshold;
    }
    if (HitType == 1) {
        if (!ProvinceImage) return false;
        const zel_int ix = x - ImageLeft, iy = y - ImageTop;
        if (ix < 0 || iy < 0 || ix >= ProvinceImage->GetWidth() || iy >= ProvinceImage->GetHeight())
            return false;
        // Province value 0 stands for no hit; other values hit, whatever the main image shows
        // there.
        return ProvinceImage->GetPixel(ix, iy) != 0;
    }
    // No bounds are checked here. FindFrontLayerAt rejects points outside the rectangle before it
    // gets this far, but a direct caller gets true for them too.
    return true;
}

// The script is asked only about points that passed the pixel test. It can therefore turn a hit
// into a miss, but not a miss into a hit.
bool tZELNI_BaseLayer::HitTest(zel_int x, zel_int y)
{
    const bool hit = HitTestPixel(x, y);
    if (!hit || !Owner || Shutdown) return hit;
    // Must be set before the event: a handler that stores nothing leaves the hit standing, and a
    // value from an earlier test must not leak in.
    HitTestWork = true;
    const tZELVariant args[] = {tZELVariant(static_cast<zel_int32>(x)),
                                tZELVariant(static_cast<zel_int32>(y)), tZELVariant(true)};
    // Made once: the search sends it for every candidate hit.
    static const tZELString* const name = new tZELString(u"onHitTest");
    MOXPostEvent(Owner, Owner, *name, 0, MOX_EVENT_IMMEDIATE, 3, args);
    return HitTestWork;
}

// Rebuilds the grid only when its stamp, the layer's size or the child count no longer match.
// Hidden children are left out and the others are kept by their position in the list, so changes
// of visibility, order or rectangle have to invalidate the grid.
const tMOXHitGrid& tZELNI_BaseLayer::GetChildrenHitGrid()
{
    if (!HitGrid.IsCurrent(HitGridStamp, GetWidth(), GetHeight(), Children.GetCount())) {
        const zel_int count = Children.GetActualCount();
        HitGrid.Begin(GetWidth(), GetHeight(), count);
        for (zel_int i = 0; i < count; ++i)
            if (const tZELNI_BaseLayer* child = Children[i]; child->Visible)
                HitGrid.Add(child->Rect, i);
        HitGrid.Finish(HitGridStamp, count);
    }
    return HitGrid;
}

// Tries the children from position `from` down to 0, since later ones lie in front; a `from` of -1
// tries none. True means that the point is taken, even where `layer` comes back null. Slots
// emptied during the walk read as null and are skipped.
bool tZELNI_BaseLayer::FindInChildrenFrom(const tObjectListSafeLockHolder<tZELNI_BaseLayer>& walk,
                                          zel_int from, zel_int x, zel_int y,
                                          const tZELNI_BaseLayer* exclude, bool includeDisabled,
                                          tZELNI_BaseLayer*& layer)
{
    for (zel_int i = from; i >= 0; --i)
        if (tZELNI_BaseLayer* child = walk[i]) {
            // Most children miss the point; tell so before the call.
            const tMOXRect& r = child->Rect;
            // Right and bottom are exclusive: a child from 10 to 20 holds x = 19 but not x = 20.
            if (!child->Visible || x < r.left || y < r.top || x >= r.right || y >= r.bottom)
                continue;
            if (child->FindFrontLayerAt(x, y, exclude, includeDisabled, layer)) return true;
        }
    return false;
}

// Takes the point in the parent's coordinates. True ends the search: a disabled layer under the
// point gives null in `layer` and still hides what lies behind it, unless includeDisabled is set.
// False leaves `layer` untouched. An excluded layer is skipped itself, but its children are
// searched.
bool tZELNI_BaseLayer::FindFrontLayerAt(zel_int x, zel_int y, const tZELNI_BaseLayer* exclude,
                                        bool includeDisabled, tZELNI_BaseLayer*& layer)
{
    if (!Visible) return false;
    // From here on the point is relative to this layer: at Left 100, x = 130 becomes 30, which is
    // what the children's rectangles are measured in.
    x -= Rect.left;
    y -= Rect.top;
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return false;
    // The lock alone: a search changes no order, and handlers that change
    // the tree mark the order stale themselves.
    if (Children.GetCount() > 0) {
        if (Children.IsLocked()) {
            // A walk over the children runs this search from a handler:
            // the lock shows the children as that walk sees them.
            tObjectListSafeLockHolder<tZELNI_BaseLayer> walk(Children);
            if (FindInChildrenFrom(walk, walk.GetCount() - 1, x, y, exclude, includeDisabled,
                                   layer))
                return true;
        } else {
            // Only the children whose rectangles hold the point, front-most
            // first, from the grid. Handlers run inside the recursion; once
            // one changes the children the grid no longer tells, and the
            // rest are walked as they are then.
            const tMOXHitGrid& grid = GetChildrenHitGrid();
            // Taken along with the grid. While it stays the same, the grid, the cell and its item
            // range remain usable; once it differs they must not be read again.
            const zel_uint32 stamp = HitGridStamp;
            const zel_int cell = grid.GetCell(x, y);
            zel_int k = grid.CellBegin(cell);
            const zel_int end = grid.CellEnd(cell);
            // Looks for a first match before locking, so a point that no child holds costs no
            // lock.
            while (k < end && !grid.GetItem(k).Contains(x, y))
                ++k;
            if (k < end) {
                tObjectListSafeLockHolder<tZELNI_BaseLayer> walk(Children);
                // The place from which the plain walk would resume. It starts at the front-most
                // child, before any child has been tried.
                zel_int next = walk.GetCount() - 1;
                for (;;) {
                    // Checked before the grid is read in this round, because the recursion below
                    // may have run a handler that changed the children.
                    if (HitGridStamp != stamp) {
                        if (FindInChildrenFrom(walk, next, x, y, exclude, includeDisabled, layer))
                            return true;
                        // The plain walk has covered the rest of the children, so only this
                        // layer's own test is left.
                        break;
                    }
                    if (k == end) break;
                    const tMOXHitGrid::tItem& item = grid.GetItem(k++);
                    if (!item.Contains(x, y)) continue;
                    // Set before the recursion: after the child at position 5 a plain walk resumes
                    // at 4, so positions already passed are not tried again.
                    next = item.Position - 1;
                    if (walk[item.Position]->FindFrontLayerAt(x, y, exclude, includeDisabled,
                                                              layer))
                        return true;
                }
            }
        }
    }
    // The layer itself comes after its children because they are drawn over it.
    if (this == exclude || !HitTest(x, y)) return false;
    layer = includeDisabled || IsNodeEnabled() ? this : nullptr;
    return true;
}

// The point is converted to the primary layer's coordinates and the manager does the search, so
// the layer found need not be one of this layer's descendants.
tZELNI_BaseLayer* tZELNI_BaseLayer::GetLayerAt(zel_int x, zel_int y, bool includeDisabled,
                                               bool excludeSelf)
{
    if (!Manager) return nullptr;
    ToPrimary(x, y);
    return Manager->FindLayerAt(x, y, includeDisabled, excludeSelf ? this : nullptr);
}

// ----- enabled and focusable states

bool tZELNI_BaseLayer::IsDisabledByMode() const
{
    if (!Manager) return false;
    tZELNI_BaseLayer* modal = Manager->GetCurrentModal();
    // While a modal layer is set, only that layer and its descendants escape this; its own
    // ancestors count as disabled too.
    return modal && modal != this && !HasAncestor(modal);
}

// One disabled ancestor is enough to disable the node, whatever its own flag says.
bool tZELNI_BaseLayer::IsNodeEnabled() const
{
    for (const tZELNI_BaseLayer* l = this; l; l = l->Parent)
        if (!l->Enabled) return false;
    return !IsDisabledByMode();
}

bool tZELNI_BaseLayer::IsNodeFocusable() const
{
    if (!Focusable) return false;
    // Unlike the enabled state, this also needs visibility: a layer under a hidden parent can be
    // enabled and still take no focus.
    for (const tZELNI_BaseLayer* l = this; l; l = l->Parent)
        if (!l->Visible || !l->Enabled) return false;
    return !IsDisabledByMode();
}

void tZELNI_BaseLayer::SetEnabled(bool enabled)
{
    if (Enabled == enabled) return;
    if (!Manager) {
        Enabled = enabled;
        return;
    }
    // An own reference, because handlers run below may invalidate this layer, which resets Manager
    // before the watch has ended.
    tZELRef<iMOXLayerNodeManager> manager = tZELRef<iMOXLayerNodeManager>::Retain(Manager.Get());
    // The flag has to change between begin and end, so that the states before and after can
    // differ. The end must also be reached when something throws, hence the catch below.
    manager->BeginEnabledWatch();
    try {
        Enabled = enabled;
        if (!enabled) {
            // The flag is already off here, so whatever checks the layer while its input state is
            // dropped finds it disabled.
            manager->DropInputStateWithin(this);
            manager->ReleaseCaptureIfWithin(this);
        }
    } catch (...) {
        manager->EndEnabledWatch();
        throw;
    }
    manager->EndEnabledWatch();
}

void tZELNI_BaseLayer::SetFocusable(bool focusable)
{
    if (Focusable == focusable) return;
    const bool before = IsNodeFocusable();
    Focusable = focusable;
    // Focus moves only if this change made the layer unfocusable. The flag is already cleared, so
    // the search cannot come back to this layer; without another candidate or a choice by the
    // script, null is passed on. IsFocused has made sure that Manager is set.
    if (before && !IsNodeFocusable() && IsFocused()) Manager->MoveFocus(GetNextFocusable(), true);
}

// First half of a pair: stores the state of the whole subtree in EnabledWork, with which
// NotifyNodeEnabledState later compares. It must run before the change.
void tZELNI_BaseLayer::SaveNodeEnabledState()
{
    EnabledWork = IsNodeEnabled();
    tChildrenWalk walk(*this);
    for (zel_int i = 0; i < walk.GetCount(); ++i)
        if (tZELNI_BaseLayer* child = walk[i]) child->SaveNodeEnabledState();
}

// Sends an event only where the effective state differs from the stored one. When an enabled
// parent is disabled, an enabled child gets onNodeDisabled as well, while a child whose own flag
// was already off gets nothing.
void tZELNI_BaseLayer::NotifyNodeEnabledState()
{
    const bool now = IsNodeEnabled();
    if (Owner && !Shutdown && now != EnabledWork) {
        MOXPostEvent(Owner, Owner, tZELString(now ? u"onNodeEnabled" : u"onNodeDisabled"), 0,
                     MOX_EVENT_IMMEDIATE, 0, nullptr);
    }
    // Handlers may add or remove children meanwhile, so the walk is a locked one and its slots may
    // be null.
    tChildrenWalk walk(*this);
    for (zel_int i = 0; i < walk.GetCount(); ++i)
        if (tZELNI_BaseLayer* child = walk[i]) child->NotifyNodeEnabledState();
}

// ----- events

namespace {

// The common way out for the events below. It drops them without a script object or after
// shutdown, so the Fire methods need no checks of their own.
void Send(iZELDispatch2* owner, bool shutdown, const zel_char* name, zel_uint32 flags,
          std::initializer_list<tZELVariant> args)
{
    if (!owner || shutdown) return;
    const std::vector<tZELVariant> list(args);
    MOXPostEvent(owner, owner, tZELString(name), 0, MOX_EVENT_IMMEDIATE | flags,
                 static_cast<zel_uint>(list.size()), list.data());
}

// Widens to 64 bits, so an unsigned 0xFFFFFFFF reaches the script as 4294967295 and not as -1.
tZELVariant Int(zel_int64 value)
{
    return tZELVariant(value);
}

} // namespace

void tZELNI_BaseLayer::FireClick(zel_int x, zel_int y)
{
    Send(Owner, Shutdown, u"onClick", 0, {Int(x), Int(y)});
}

void tZELNI_BaseLayer::FireDoubleClick(zel_int x, zel_int y)
{
    Send(Owner, Shutdown, u"onDoubleClick", 0, {Int(x), Int(y)});
}

void tZELNI_BaseLayer::FireMouseDown(zel_int x, zel_int y, zel_int button, zel_uint32 shift)
{
    Send(Owner, Shutdown, u"onMouseDown", 0, {Int(x), Int(y), Int(button), Int(shift)});
}

void tZELNI_BaseLayer::FireMouseUp(zel_int x, zel_int y, zel_int button, zel_uint32 shift)
{
    Send(Owner, Shutdown, u"onMouseUp", 0, {Int(x), Int(y), Int(button), Int(shift)});
}

void tZELNI_BaseLayer::FireMouseMove(zel_int x, zel_int y, zel_uint32 shift)
{
    // Marked discardable, unlike the button, wheel and key events.
    Send(Owner, Shutdown, u"onMouseMove", MOX_EVENT_DISCARDABLE, {Int(x), Int(y), Int(shift)});
}

void tZELNI_BaseLayer::FireMouseEnter()
{
    Send(Owner, Shutdown, u"onMouseEnter", 0, {});
}

void tZELNI_BaseLayer::FireMouseLeave()
{
    Send(Owner, Shutdown, u"onMouseLeave", 0, {});
}

void tZELNI_BaseLayer::FireMouseWheel(zel_uint32 shift, zel_int delta, zel_int x, zel_int y)
{
    Send(Owner, Shutdown, u"onMouseWheel", 0, {Int(shift), Int(delta), Int(x), Int(y)});
}

void tZELNI_BaseLayer::FireKeyDown(zel_uint32 key, zel_uint32 shift)
{
    Send(Owner, Shutdown, u"onKeyDown", 0, {Int(key), Int(shift), tZELVariant(true)});
}

void tZELNI_BaseLayer::FireKeyUp(zel_uint32 key, zel_uint32 shift)
{
    Send(Owner, Shutdown, u"onKeyUp", 0, {Int(key), Int(shift), tZELVariant(true)});
}

void tZELNI_BaseLayer::FireKeyPress(zel_char key)
{
    // The zero ends the string, so the script receives the key as a text of one code unit.
    const zel_char text[2] = {key, 0};
    Send(Owner, Shutdown, u"onKeyPress", 0, {tZELVariant(text), tZELVariant(true)});
}

void tZELNI_BaseLayer::FireFocus(tZELNI_BaseLayer* previous, bool forward)
{
    Send(Owner, Shutdown, u"onFocus", 0, {LayerValue(previous), tZELVariant(forward)});
}

void tZELNI_BaseLayer::FireBlur(tZELNI_BaseLayer* next)
{
    Send(Owner, Shutdown, u"onBlur", 0, {LayerValue(next)});
}

// Returns the layer that shall take the focus. This layer is the default; a handler can put
// another one or none into FocusWork, so callers must go on with the result and not with the layer
// they asked.
tZELNI_BaseLayer* tZELNI_BaseLayer::FireBeforeFocus(tZELNI_BaseLayer* previous, bool forward)
{
    FocusWork = this;
    Send(Owner, Shutdown, u"onBeforeFocus", 0,
         {LayerValue(this), LayerValue(previous), tZELVariant(forward)});
    return FocusWork;
}

// ----- default key reactions

void tZELNI_BaseLayer::DefaultKeyDown(zel_uint32 key, zel_uint32 shift)
{
    if (!Manager) return;
    // Other bits in the shift state are ignored when the modifiers are compared.
    const zel_uint32 mods = shift & kModifiers;
    if ((key == kVkTab || key == kVkRight || key == kVkDown) && mods == 0) {
        Manager->FocusNext();
        return;
    }
    // Tab goes back with Shift alone, Left and Up with any modifiers; Right and Down above need
    // none pressed.
    if ((key == kVkTab && mods == kShift) || key == kVkLeft || key == kVkUp) {
        Manager->FocusPrevious();
        return;
    }
    // Return and Escape go up one level as an event to the parent, provided that the parent is
    // enabled.
    if ((key == kVkReturn || key == kVkEscape) && mods == 0 && Parent && Parent->IsNodeEnabled())
        Parent->FireKeyDown(key, shift);
}

void tZELNI_BaseLayer::DefaultKeyUp(zel_uint32 key, zel_uint32 shift)
{
    if (!Manager) return;
    // Same condition as for the key down, so the parent can get both halves of a key stroke.
    if ((key == kVkReturn || key == kVkEscape) && (shift & kModifiers) == 0 && Parent &&
        Parent->IsNodeEnabled())
        Parent->FireKeyUp(key, shift);
}

void tZELNI_BaseLayer::DefaultKeyPress(zel_char key)
{
    if (!Manager) return;
    // The characters for Return and Escape; a character carries no shift state to check.
    if ((key == 13 || key == 27) && Parent && Parent->IsNodeEnabled()) Parent->FireKeyPress(key);
}

// ----- focus chain

namespace {

// Walks from the neighbour of the layer round the overall order; the walk
// ends where it began, so the layer itself is tried last.
template <typename Step>
tZELNI_BaseLayer* SearchFocusable(tZELNI_BaseLayer* layer, Step step)
{
    tZELNI_BaseLayer* start = step(layer);
    // A layer that is alone in the order is not returned, even if it could take the focus; in a
    // longer order it can be, as the last one tried.
    if (!start || start == layer) return nullptr;
    tZELNI_BaseLayer* l = start;
    do {
        // Being focusable is not enough: layers that stay out of the focus chain are passed over
        // here, though they can still be focused directly.
        if (l->IsNodeFocusable() && l->GetJoinFocusChain()) return l;
        l = step(l);
    } while (l && l != start);
    return nullptr;
}

} // namespace

tZELNI_BaseLayer* tZELNI_BaseLayer::SearchNextFocusable()
{
    return SearchFocusable(this, [](tZELNI_BaseLayer* l) { return l->NextInOverallOrder(true); });
}

tZELNI_BaseLayer* tZELNI_BaseLayer::SearchPrevFocusable()
{
    return SearchFocusable(this, [](tZELNI_BaseLayer* l) { return l->PrevInOverallOrder(true); });
}

// The search gives a proposal in FocusWork, which the script may replace during the event. Callers
// get what stands there afterwards, possibly null.
tZELNI_BaseLayer* tZELNI_BaseLayer::GetNextFocusable()
{
    FocusWork = SearchNextFocusable();
    // A found layer without a script object would reach the handler as void, just like no layer at
    // all, so no event is sent for it.
    if (!FocusWork || FocusWork->Owner)
        Send(Owner, Shutdown, u"onSearchNextFocusable", 0, {LayerValue(FocusWork)});
    return FocusWork;
}

tZELNI_BaseLayer* tZELNI_BaseLayer::GetPrevFocusable()
{
    FocusWork = SearchPrevFocusable();
    if (!FocusWork || FocusWork->Owner)
        Send(Owner, Shutdown, u"onSearchPrevFocusable", 0, {LayerValue(FocusWork)});
    return FocusWork;
}

// Depth first, the layer before its children and the children in list order. With ignoreJoin,
// layers outside the focus chain count as well.
tZELNI_BaseLayer* tZELNI_BaseLayer::FindFirstFocusable(bool ignoreJoin)
{
    if (IsNodeFocusable() && (ignoreJoin || JoinFocusChain)) return this;
    const zel_int count = Children.GetActualCount();
    for (zel_int i = 0; i < count; ++i)
        if (tZELNI_BaseLayer* found = Children[i]->FindFirstFocusable(ignoreJoin)) return found;
    return nullptr;
}

bool tZELNI_BaseLayer::Focus(bool forward)
{
    return Manager && Manager->MoveFocus(this, forward);
}

bool tZELNI_BaseLayer::IsFocused() const
{
    return Manager && Manager->GetFocusedLayer() == this;
}

tZELNI_BaseLayer* tZELNI_BaseLayer::FocusPrev()
{
    return Manager ? Manager->FocusPrevious() : nullptr;
}

tZELNI_BaseLayer* tZELNI_BaseLayer::FocusNext()
{
    return Manager ? Manager->FocusNext() : nullptr;
}

void tZELNI_BaseLayer::SetMode()
{
    if (Manager) Manager->PushModal(this);
}

void tZELNI_BaseLayer::RemoveMode()
{
    if (Manager) Manager->RemoveModal(this);
}

void tZELNI_BaseLayer::ReleaseCapture()
{
    if (Manager) Manager->ReleaseCapture();
}

// ----- pointer, hint, attention point and input method

void tZELNI_BaseLayer::SetCursorByNumber(zel_int cursor)
{
    // The unsigned field keeps negative numbers intact: -1 is stored as 0xFFFFFFFF and comes back
    // as -1 in GetEffectiveCursor.
    Cursor = static_cast<zel_uint32>(cursor);
    // Cursor 0 means none of its own, so the manager gets the number found up the parents and not
    // the one just set.
    if (Manager) Manager->RequestLayerCursor(this, GetEffectiveCursor());
}

void tZELNI_BaseLayer::SetCursorByStorage(const tZELString& name)
{
    SetCursorByNumber(MOXLoadCursorFromStorage(name));
}

zel_int tZELNI_BaseLayer::GetCursorX() const
{
    zel_int x = 0, y = 0;
    // An unknown pointer position also gives 0, which callers cannot tell from the layer's left
    // edge.
    if (!Manager || !Manager->GetWindowCursorPos(x, y)) return 0;
    FromPrimary(x, y);
    return x;
}

zel_int tZELNI_BaseLayer::GetCursorY() const
{
    zel_int x = 0, y = 0;
    if (!Manager || !Manager->GetWindowCursorPos(x, y)) return 0;
    FromPrimary(x, y);
    return y;
}

void tZELNI_BaseLayer::SetCursorY(zel_int y)
{
    // The x comes from CursorXWork and not from the pointer's present place, so it must have been
    // stored before this call.
    SetCursorPos(CursorXWork, y);
}

void tZELNI_BaseLayer::SetCursorPos(zel_int x, zel_int y)
{
    if (!Manager) return;
    ToPrimary(x, y);
    Manager->SetWindowCursorPos(x, y);
}

void tZELNI_BaseLayer::SetHint(const tZELString& hint)
{
    // A hint of its own ends the following of the parent's hint; otherwise GetEffectiveHint would
    // pass over the new text.
    ShowParentHint = false;
    Hint = hint;
    if (Manager) Manager->RequestLayerHint(this, Hint);
}

void tZELNI_BaseLayer::SetAttentionLeft(zel_int left)
{
    AttentionLeft = left;
    if (Manager) Manager->NotifyAttentionChanged(this);
}

void tZELNI_BaseLayer::SetAttentionTop(zel_int top)
{
    AttentionTop = top;
    if (Manager) Manager->NotifyAttentionChanged(this);
}

// Sets both coordinates before a single notice, so the manager is not told of a half-moved point.
void tZELNI_BaseLayer::SetAttentionPos(zel_int left, zel_int top)
{
    AttentionLeft = left;
    AttentionTop = top;
    if (Manager) Manager->NotifyAttentionChanged(this);
}

void tZELNI_BaseLayer::SetUseAttention(bool use)
{
    UseAttention = use;
    if (Manager) Manager->NotifyAttentionChanged(this);
}

void tZELNI_BaseLayer::SetImeMode(zel_int mode)
{
    ImeMode = static_cast<zel_uint8>(mode);
    if (Manager) Manager->NotifyImeModeChanged(this);
}

zel_int tZELNI_BaseLayer::GetEffectiveCursor() const
{
    // The nearest layer with a cursor wins: a layer with 0 under a parent with 5 gives 5. Only
    // when the whole chain has 0 is the result 0.
    for (const tZELNI_BaseLayer* l = this; l; l = l->Parent)
        if (l->Cursor != 0) return static_cast<zel_int>(l->Cursor);
    return 0;
}

const tZELString& tZELNI_BaseLayer::GetEffectiveHint() const
{
    const tZELNI_BaseLayer* l = this;
    // Climbs only while the layers follow their parent, so the first one that does not, or the
    // root, supplies the text.
    while (l->ShowParentHint && l->Parent)
        l = l->Parent;
    return l->Hint;
}

} // namespace MOX
