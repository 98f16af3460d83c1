// The script class "Layer": one table of members in their order of
// registration. Each row names the member, its kind, the fewest arguments it
// takes and the body that converts its arguments and calls one operation of
// the layer node. One template per kind wraps the bodies: it finds the node
// of the this object (ZEL_R_NATIVE_CLASS_CRASH without one) and refuses too
// few arguments (ZEL_R_BAD_PARAM_COUNT) before the body runs, so a refused
// call changes nothing. Default event methods check their counts themselves:
// without an action owner they forward nothing and need fewer.

#include "core/visual/LayerClass.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXClassFactories.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXMemberTable.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "pixel/MOXColorAdjust.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELRef.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

namespace MOX {

using namespace ZEL;

namespace {

// The one id that ties script objects to their nodes: the class registers under it, and both With
// and CallConstructor look the node up by it, so these must agree or a call finds no layer.
zel_int32 LayerClassID()
{
    return tZELNI_BaseLayer::GetClassID();
}

// A layer as a result: its object with itself as context, or an object
// value holding null.
tZELVariant LayerValue(const tZELNI_BaseLayer* layer)
{
    // A missing layer gives null as both object and context, so a script can compare the result
    // with null instead of meeting a void value.
    iZELDispatch2* owner = layer ? layer->GetOwner() : nullptr;
    return tZELVariant(owner, owner);
}

// The node of a layer argument: a non-object raises the conversion error,
// a null object or one of another class MOXSpecifyLayer.
tZELNI_BaseLayer* ToLayer(const tZELVariant& value)
{
    // The pointer is borrowed from the argument. Callers use the returned node without a null
    // test, so they rely on the throw below not coming back.
    tZELNI_BaseLayer* layer = tZELNI_BaseLayer::FromObject(value.AsObjectNoAddRef());
    if (!layer) MOXThrowExceptionMessage(MOXSpecifyLayer);
    return layer;
}

// The layer a focus search settles on: void and null name none.
tZELNI_BaseLayer* ToFocusLayer(const tZELVariant& value)
{
    // Void has to be tested before the object conversion, which raises an error for anything that
    // is not an object. A number or a string still raises.
    if (value.Type() == vtVoid) return nullptr;
    if (!value.AsObjectNoAddRef()) return nullptr;
    return ToLayer(value);
}

// The cast drops high bits rather than clamping. Colour arguments depend on that: 0xFFFFFFFF
// arrives as -1, and the later cast to zel_uint32 restores the full word.
zel_int ToInt(const tZELVariant& value)
{
    return static_cast<zel_int>(value.AsInteger());
}

// left + extent without overflow: far-off rectangles clip to nothing anyway.
zel_int Edge(zel_int left, zel_int extent)
{
    // The sum is made in 64 bits because an overflow in zel_int would be undefined. A left of
    // 2147483000 and an extent of 1000 give 2147484000, which is clamped to 2147483647. A negative
    // extent passes unchanged and puts the edge before the left.
    const zel_int64 edge = zel_int64{left} + extent;
    return static_cast<zel_int>(std::clamp<zel_int64>(edge, std::numeric_limits<zel_int>::min(),
                                                      std::numeric_limits<zel_int>::max()));
}

// One call of a method: the node, the result (null when the caller wants
// none) and the arguments, with the conversions of the member table.
struct tCall
{
    // The wrapper has found this node before it builds the call, so bodies use it without a null
    // test.
    tZELNI_BaseLayer* L;
    tZELVariant* R;
    // The number of entries that may be read in P. The accessors without a default do not compare
    // their index with it: the row's minimum in kMembers, or a check in the body, has to cover
    // each index they use.
    zel_int N;
    tZELVariant** P;
    // The script object the method was called on; Forward names it in the event it builds.
    iZELDispatch2* This;

    // An optional argument counts when it is there and not void.
    bool Given(zel_int i) const { return i < N && P[i]->Type() != vtVoid; }
    zel_int Int(zel_int i) const { return ToInt(*P[i]); }
    // A void argument counts as left out, so a script can skip one and still give a later one:
    // colorRect with void as its sixth argument gets the opacity 255.
    zel_int Int(zel_int i, zel_int def) const { return Given(i) ? Int(i) : def; }
    // Keeps the low eight bits of a given value, so 256 becomes 0 and -1 becomes 255. The default
    // is returned as it is, without the mask.
    zel_int Byte(zel_int i, zel_int def) const { return Given(i) ? Int(i) & 0xFF : def; }
    bool Bool(zel_int i) const { return static_cast<bool>(*P[i]); }
    bool Bool(zel_int i, bool def) const { return Given(i) ? Bool(i) : def; }
    zel_real Real(zel_int i) const { return P[i]->AsReal(); }
    tZELString Str(zel_int i) const { return tZELString(*P[i]); }
    tZELNI_BaseLayer* Layer(zel_int i) const { return ToLayer(*P[i]); }
    // Left, top, width, height from argument i on.
    tMOXRect Rect(zel_int i) const
    {
        // One declaration converts the four in the order the script wrote them, so the first bad
        // argument is the one that raises. Arguments 10, 20, 30, 40 become the edges {10, 20, 40,
        // 60}.
        const zel_int l = Int(i), t = Int(i + 1), w = Int(i + 2), h = Int(i + 3);
        return {l, t, Edge(l, w), Edge(t, h)};
    }
    // The hold-alpha flag scripts used to pass at argument i: ignored with a
    // warning that names the member and the flag's place from 1.
    void Deprecated(zel_int i, const zel_char* member) const
    {
        // A void placeholder stays silent. For index 8 the warning says place 9.
        if (!Given(i)) return;
        MOXAddLog(MOXFormatMessage(MOXHoldDestinationAlphaParameterIsNowDeprecated,
                                   tZELString(member), tZELString(static_cast<zel_int>(i + 1))));
    }
    // Reads seven arguments from i on, the flag and six numbers. With i = 5 that is up to index
    // 11, which is why the affine rows require twelve arguments.
    tMOXAffine Affine(zel_int i) const
    {
        tMOXAffine affine;
        affine.ByMatrix = Bool(i);
        // All six are converted before the flag is looked at, so both forms need the same number
        // of arguments and raise in the same order.
        const zel_real a = Real(i + 1), b = Real(i + 2), c = Real(i + 3), d = Real(i + 4),
                       e = Real(i + 5), f = Real(i + 6);
        if (affine.ByMatrix)
            affine.Matrix = {a, b, c, d, e, f};
        else {
            // In the form without a matrix the six numbers pair up as x and y of three points.
            affine.Points[0] = {a, b};
            affine.Points[1] = {c, d};
            affine.Points[2] = {e, f};
        }
        return affine;
    }
    // The value is worked out by the caller before the null test, so an operation whose result
    // nobody wants, such as a focus move, still takes place.
    template <typename T>
    void Result(T&& value) const
    {
        if (R) *R = std::forward<T>(value);
    }
};

using tMember = tMOXMember<tCall, tZELNI_BaseLayer>;
using tBody = tMember::tBody;
using tGetter = tMember::tGetter;
using tSetter = tMember::tSetter;

constexpr zel_int OK = ZEL_R_OK;

// ----- default event methods

struct tEventInfo
{
    const zel_char* Name;
    // Serves three ends: the arguments Forward demands when there is an owner, the number of
    // dictionary members it fills, and the minimum that E puts into the table row.
    zel_int Count;
    // The names in argument order. The size 4 is also the stride MemberName multiplies by, so an
    // event with a fifth member needs both changed.
    const zel_char* Members[4];
};

// The values index kEvents, so both lists must keep the same order. evCount has to stay last
// because it sizes the arrays.
enum tEvent : zel_int
{
    evHitTest,
    evClick,
    evDoubleClick,
    evMouseDown,
    evMouseUp,
    evMouseMove,
    evMouseEnter,
    evMouseLeave,
    evBlur,
    evFocus,
    evNodeEnabled,
    evNodeDisabled,
    evKeyDown,
    evKeyUp,
    evKeyPress,
    evMouseWheel,
    evSearchPrevFocusable,
    evSearchNextFocusable,
    evBeforeFocus,
    evPaint,
    evTransitionCompleted,
    evCount,
};

// The array has a fixed size, so a forgotten row would leave a null name at the end instead of
// stopping the build. onHitTest lists no member names because its body answers without Forward;
// its 3 is the count that body checks.
constexpr tEventInfo kEvents[evCount] = {
        {u"onHitTest", 3, {}},
        {u"onClick", 2, {u"x", u"y"}},
        {u"onDoubleClick", 2, {u"x", u"y"}},
        {u"onMouseDown", 4, {u"x", u"y", u"button", u"shift"}},
        {u"onMouseUp", 4, {u"x", u"y", u"button", u"shift"}},
        {u"onMouseMove", 3, {u"x", u"y", u"shift"}},
        {u"onMouseEnter", 0, {}},
        {u"onMouseLeave", 0, {}},
        {u"onBlur", 1, {u"focused"}},
        {u"onFocus", 2, {u"blurred", u"direction"}},
        {u"onNodeEnabled", 0, {}},
        {u"onNodeDisabled", 0, {}},
        {u"onKeyDown", 3, {u"key", u"shift", u"process"}},
        {u"onKeyUp", 3, {u"key", u"shift", u"process"}},
        {u"onKeyPress", 2, {u"key", u"process"}},
        {u"onMouseWheel", 4, {u"shift", u"delta", u"x", u"y"}},
        {u"onSearchPrevFocusable", 1, {u"layer"}},
        {u"onSearchNextFocusable", 1, {u"layer"}},
        {u"onBeforeFocus", 3, {u"layer", u"blurred", u"direction"}},
        {u"onPaint", 0, {}},
        {u"onTransitionCompleted", 2, {u"dest", u"src"}},
};

// The dictionary members' names, made once: events come often.
const tZELString& MemberName(zel_int event, zel_int index)
{
    // The array is built at the first event and not deleted, so the references handed out stay
    // valid until the process ends, even while other static objects are being destroyed.
    static tZELString* const names = [] {
        // Four slots for each event, used or not: evClick is 1, so its "y" sits at 1 * 4 + 1 = 5.
        // Slots beyond an event's count keep empty strings and are not asked for by Forward.
        auto* made = new tZELString[evCount * 4];
        for (zel_int e = 0; e < evCount; ++e)
            for (zel_int i = 0; i < kEvents[e].Count; ++i)
                made[e * 4 + i] = tZELString(kEvents[e].Members[i]);
        return made;
    }();
    return names[event * 4 + index];
}

// Hands the event to "action" of the layer's action owner with a dictionary
// of its arguments; nothing without an owner. The owner's answer becomes the
// method's result; its result code does not count.
zel_int Forward(tCall& c, zel_int event)
{
    const tZELClosureRef& owner = c.L->GetActionOwner();
    // This comes before the count check on purpose: without an owner even a call with too few
    // arguments succeeds, and the bodies with a default reaction then apply their own smaller
    // minimum.
    if (!owner) return OK;
    const tEventInfo& info = kEvents[event];
    // Guards the reads of c.P[i] in the loop, which runs over the event's full count whatever the
    // script passed.
    if (c.N < info.Count) return ZEL_R_BAD_PARAM_COUNT;

    const tZELRef<iZELDispatch2> dict = MOXCreateEventObject(info.Name, c.This, c.This);
    for (zel_int i = 0; i < info.Count; ++i) {
        const tZELString& name = MemberName(event, i);
        const zel_int hr = dict->SetMember(ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY, name.c_str(),
                                           name.GetHint(), c.P[i], dict.Get());
        // Giving up here means the owner never hears of the event. The negative code also makes
        // OnKey, OnKeyPress and OnFocusSearch return before their default reaction.
        if (hr < 0) return hr;
    }
    // The handler may end the layer, and with it the owner reference.
    const tZELRef<iZELDispatch2> object = tZELRef<iZELDispatch2>::Retain(owner.GetObject());
    // From here on the call uses these two references and no longer touches owner, which refers to
    // storage inside the layer.
    const tZELRef<iZELDispatch2> callThis = tZELRef<iZELDispatch2>::Retain(owner.GetCallThis());
    // The dictionary is its own context, and it is the single argument that "action" receives.
    tZELVariant value(dict.Get(), dict.Get());
    tZELVariant* args[] = {&value};
    const tZELString& action = MOXGetActionName();
    (void)object->CallMember(0, action.c_str(), action.GetHint(), c.R, 1, args, callThis.Get());
    // Only the result code is ignored. An exception raised by the handler is not caught here, so
    // it leaves the event method and the default reaction behind it does not run.
    return OK;
}

// A table body receives nothing but the call, so the event number is fixed as a template argument
// and each event gets a function of its own.
template <zel_int Event>
zel_int ForwardOnly(tCall& c)
{
    return Forward(c, Event);
}

// Unlike the other events this one is not forwarded, even when the layer has an action owner.
zel_int OnHitTest(tCall& c)
{
    if (c.N < kEvents[evHitTest].Count) return ZEL_R_BAD_PARAM_COUNT;
    // The third argument carries the verdict, hence the count of three. It is stored in the node
    // and the method's result stays unset; x and y are not read.
    c.L->SetHitTestWork(c.Bool(2));
    return OK;
}

// "process" false: the handler took the key, the default reaction stays out.
template <zel_int Event, void (tZELNI_BaseLayer::*Default)(zel_uint32, zel_uint32)>
zel_int OnKey(tCall& c)
{
    // The owner hears of the key before the default reaction. With an owner Forward demands all
    // three arguments; without one it passes and the two checks below decide.
    if (const zel_int hr = Forward(c, Event); hr < 0) return hr;
    // The count is tested first because P[2] may not exist. Calling onKeyDown(13, 0) on a layer
    // without an owner skips this line and runs the default reaction.
    if (c.N >= 3 && !c.Bool(2)) return OK;
    // Protects the reads of key and shift for calls that came through Forward without an owner.
    if (c.N < 2) return ZEL_R_BAD_PARAM_COUNT;
    (c.L->*Default)(static_cast<zel_uint32>(c.Int(0)), static_cast<zel_uint32>(c.Int(1)));
    return OK;
}

zel_int OnKeyPress(tCall& c)
{
    // The same order as in OnKey, with the arguments one place earlier: the key is 0 and "process"
    // is 1, so one argument is enough without an owner.
    if (const zel_int hr = Forward(c, evKeyPress); hr < 0) return hr;
    if (c.N >= 2 && !c.Bool(1)) return OK;
    if (c.N < 1) return ZEL_R_BAD_PARAM_COUNT;
    const tZELString key = c.Str(0);
    // Only the first character counts: "ab" passes 'a'. An empty string passes the character 0
    // rather than being refused.
    c.L->DefaultKeyPress(key.IsEmpty() ? zel_char{0} : key.c_str()[0]);
    return OK;
}

template <zel_int Event>
zel_int OnFocusSearch(tCall& c)
{
    // Shared by the two searches and onBeforeFocus. With an owner onBeforeFocus needs its three
    // arguments; without one the layer alone is enough.
    if (const zel_int hr = Forward(c, Event); hr < 0) return hr;
    if (c.N < 1) return ZEL_R_BAD_PARAM_COUNT;
    // Void and null are stored as no layer, so a script can turn the search down. An object that
    // is not a layer raises before the node changes.
    c.L->SetFocusWork(ToFocusLayer(*c.P[0]));
    return OK;
}

// ----- methods

zel_int Finalize(tCall&)
{
    // There is nothing to release here; the row gives scripts a "finalize" they can call on the
    // class.
    return OK;
}

zel_int Construct(tCall&)
{
    return OK; // never called: the constructor row has its own wrapper
}

// The operation is a template argument, so every row gets its own plain function that fits the
// table's body type. Surplus arguments are ignored.
template <void (tZELNI_BaseLayer::*Op)()>
zel_int Method0(tCall& c)
{
    (c.L->*Op)();
    return OK;
}

template <void (tZELNI_BaseLayer::*Op)(zel_int, zel_int)>
zel_int Method2(tCall& c)
{
    // Both conversions finish, first argument first, before the node is called, so a bad second
    // argument leaves the layer unchanged.
    const zel_int a = c.Int(0), b = c.Int(1);
    (c.L->*Op)(a, b);
    return OK;
}

// Null and objects of other classes raise in the conversion, so the operation receives an existing
// layer.
template <void (tZELNI_BaseLayer::*Op)(tZELNI_BaseLayer*)>
zel_int LayerMethod(tCall& c)
{
    (c.L->*Op)(c.Layer(0));
    return OK;
}

template <zel_uint32 (tZELNI_BaseLayer::*Op)(zel_int, zel_int) const>
zel_int GetPixel(tCall& c)
{
    const zel_int x = c.Int(0), y = c.Int(1);
    // The whole 32-bit word, never negative.
    c.Result(zel_int64{(c.L->*Op)(x, y)});
    return OK;
}

template <void (tZELNI_BaseLayer::*Op)(zel_int, zel_int, zel_uint32)>
zel_int SetPixel(tCall& c)
{
    const zel_int x = c.Int(0), y = c.Int(1);
    // Going through zel_int keeps the 32 bits: 0xFF000000 turns negative for a moment and is the
    // same word again after the cast.
    const auto value = static_cast<zel_uint32>(c.Int(2));
    (c.L->*Op)(x, y, value);
    return OK;
}

// With no argument, or a void one, the operation gets true; a script has to pass false explicitly
// to get the other behaviour.
template <void (tZELNI_BaseLayer::*Op)(bool)>
zel_int Independ(tCall& c)
{
    (c.L->*Op)(c.Bool(0, true));
    return OK;
}

zel_int SaveLayerImage(tCall& c)
{
    const tZELString name = c.Str(0);
    // A void type also means "bmp". Both strings are ready before the node starts to save.
    const tZELString type = c.Given(1) ? c.Str(1) : tZELString(u"bmp");
    c.L->SaveLayerImage(name, type);
    return OK;
}

zel_int LoadImages(tCall& c)
{
    const tZELString name = c.Str(0);
    // A key left out and a void one reach the loader as the same fixed value, so the node cannot
    // tell them apart.
    const auto key = static_cast<zel_uint32>(c.Int(1, 0x1FFFFFFF));
    // Adopt takes over the reference that comes with the dictionary without adding one, so it is
    // released when this body returns. Retain here would leak a dictionary at each load.
    const tZELRef<iZELDispatch2> meta = tZELRef<iZELDispatch2>::Adopt(c.L->LoadImages(name, key));
    // The context stays null here, whereas layers are returned with themselves as context.
    c.Result(tZELVariant(meta.Get(), nullptr));
    return OK;
}

zel_int LoadProvinceImage(tCall& c)
{
    c.L->LoadProvinceImage(c.Str(0));
    return OK;
}

zel_int GetLayerAt(tCall& c)
{
    const zel_int x = c.Int(0), y = c.Int(1);
    // Scripts pass excludeSelf third and includeDisabled fourth, but the node takes them the other
    // way round. Both are bool, so the compiler would not notice a swap in the call below.
    const bool excludeSelf = c.Bool(2, false), includeDisabled = c.Bool(3, false);
    c.Result(LayerValue(c.L->GetLayerAt(x, y, includeDisabled, excludeSelf)));
    return OK;
}

// Position and size only with exactly four arguments, the size given.
zel_int SetPos(tCall& c)
{
    // setPos(10, 20, 100, 50) sets the bounds {10, 20, 110, 70} in one step. Three arguments,
    // five, or a void width or height only move the layer, without an error.
    if (c.N == 4 && c.Given(2) && c.Given(3))
        c.L->SetBounds(c.Rect(0));
    else
        c.L->SetPosition(c.Int(0), c.Int(1));
    return OK;
}

zel_int SetSizeToImageSize(tCall& c)
{
    c.L->SetSize(c.L->GetImageWidth(), c.L->GetImageHeight());
    return OK;
}

zel_int SetClip(tCall& c)
{
    // The table row has minimum 0 for the sake of this form, so one to three arguments have to be
    // refused below.
    if (c.N == 0) {
        c.L->ResetClip();
        return OK;
    }
    if (c.N < 4) return ZEL_R_BAD_PARAM_COUNT;
    // The node wants width and height here, not edges, so Rect, which adds them to left and top,
    // would be wrong.
    const zel_int l = c.Int(0), t = c.Int(1), w = c.Int(2), h = c.Int(3);
    c.L->SetClip(l, t, w, h);
    return OK;
}

zel_int FillRect(tCall& c)
{
    // The rectangle is converted before the colour, in the script's order, and both before
    // anything is drawn.
    const tMOXRect rect = c.Rect(0);
    c.L->FillRect(rect, static_cast<zel_uint32>(c.Int(4)));
    return OK;
}

zel_int ColorRect(tCall& c)
{
    const tMOXRect rect = c.Rect(0);
    const auto color = static_cast<zel_uint32>(c.Int(4));
    c.L->ColorRect(rect, color, c.Int(5, 255));
    return OK;
}

zel_int DrawText(tCall& c)
{
    // Every argument goes into a local in turn, since the order in which function arguments are
    // evaluated is not fixed. A bad one then raises in the script's order and before any drawing.
    const zel_int x = c.Int(0), y = c.Int(1);
    const tZELString text = c.Str(2);
    const auto color = static_cast<zel_uint32>(c.Int(3));
    const zel_int opacity = c.Int(4, 255);
    const bool antialiased = c.Bool(5, true);
    // With just the four required arguments the text is drawn at opacity 255, antialiased, and the
    // five shadow values are all 0.
    const zel_int shadowLevel = c.Int(6, 0);
    const auto shadowColor = static_cast<zel_uint32>(c.Int(7, 0));
    const zel_int shadowWidth = c.Int(8, 0), shadowX = c.Int(9, 0), shadowY = c.Int(10, 0);
    c.L->DrawText(x, y, text, color, opacity, antialiased, shadowLevel, shadowColor, shadowWidth,
                  shadowX, shadowY);
    return OK;
}

// dest left, dest top, source, source left, top, width, height.
struct tRectArgs
{
    // The position in the destination, which has no size of its own: the operations take the
    // extent from the source rectangle.
    zel_int X, Y;
    tZELNI_BaseLayer* Source;
    // Holds edges, not width and height, because tCall::Rect has already added them.
    tMOXRect Rect;
};

// Reads the arguments 0 to 6, which sets the minimum of seven for every row that uses it. The
// source is checked before its rectangle, so a wrong layer is reported first.
tRectArgs RectArgs(const tCall& c)
{
    const zel_int x = c.Int(0), y = c.Int(1);
    tZELNI_BaseLayer* source = c.Layer(2);
    return {x, y, source, c.Rect(3)};
}

zel_int PiledCopy(tCall& c)
{
    const tRectArgs a = RectArgs(c);
    c.L->PiledCopy(a.X, a.Y, a.Source, a.Rect);
    return OK;
}

zel_int CopyRect(tCall& c)
{
    const tRectArgs a = RectArgs(c);
    c.L->CopyRect(a.X, a.Y, a.Source, a.Rect);
    return OK;
}

template <void (tZELNI_BaseLayer::*Op)(zel_int, zel_int, const tZELNI_BaseLayer*, tMOXRect,
                                       zel_int)>
zel_int RectBlend(tCall& c, const zel_char* member)
{
    // The name passed in serves only the warning. Index 8 is the old flag, reported as place 9; it
    // is looked at after the other conversions and does not change what is drawn.
    const tRectArgs a = RectArgs(c);
    const zel_int opacity = c.Int(7, 255);
    c.Deprecated(8, member);
    (c.L->*Op)(a.X, a.Y, a.Source, a.Rect, opacity);
    return OK;
}

zel_int PileRect(tCall& c)
{
    return RectBlend<&tZELNI_BaseLayer::PileRect>(c, u"Layer.pileRect");
}

zel_int BlendRect(tCall& c)
{
    return RectBlend<&tZELNI_BaseLayer::BlendRect>(c, u"Layer.blendRect");
}

zel_int OperateRect(tCall& c)
{
    const tRectArgs a = RectArgs(c);
    // The mode is cut to eight bits, so 261 acts as 5; the opacity is passed whole. The mode takes
    // a place of its own, which moves opacity and the old flag one further than in RectBlend.
    const zel_int mode = c.Byte(7, 128), opacity = c.Int(8, 255);
    c.Deprecated(9, u"Layer.operateRect");
    c.L->OperateRect(a.X, a.Y, a.Source, a.Rect, mode, opacity);
    return OK;
}

// dest left, top, width, height, source, source left, top, width, height.
struct tStretchArgs
{
    // Both rectangles are held as edges, so a scale has to be worked out from right minus left,
    // not from right alone.
    tMOXRect Dest;
    tZELNI_BaseLayer* Source;
    tMOXRect Rect;
};

// Reads the arguments 0 to 8, so the rows that use it need nine.
tStretchArgs StretchArgs(const tCall& c)
{
    const tMOXRect dest = c.Rect(0);
    tZELNI_BaseLayer* source = c.Layer(4);
    return {dest, source, c.Rect(5)};
}

zel_int StretchCopy(tCall& c)
{
    const tStretchArgs a = StretchArgs(c);
    // The type is passed whole here, while StretchBlend keeps only its low byte: 256 stays 256 in
    // stretchCopy and becomes 0 in stretchPile.
    c.L->StretchCopy(a.Dest, a.Source, a.Rect, c.Int(9, 0));
    return OK;
}

template <void (tZELNI_BaseLayer::*Op)(const tMOXRect&, const tZELNI_BaseLayer*, const tMOXRect&,
                                       zel_int, zel_int)>
zel_int StretchBlend(tCall& c, const zel_char* member)
{
    const tStretchArgs a = StretchArgs(c);
    // Opacity comes before the type, whereas stretchCopy has the type at index 9. A script that
    // changes from one to the other has to move it.
    const zel_int opacity = c.Int(9, 255), type = c.Byte(10, 0);
    c.Deprecated(11, member);
    (c.L->*Op)(a.Dest, a.Source, a.Rect, opacity, type);
    return OK;
}

zel_int StretchPile(tCall& c)
{
    return StretchBlend<&tZELNI_BaseLayer::StretchPile>(c, u"Layer.stretchPile");
}

zel_int StretchBlendMethod(tCall& c)
{
    return StretchBlend<&tZELNI_BaseLayer::StretchBlend>(c, u"Layer.stretchBlend");
}

zel_int OperateStretch(tCall& c)
{
    const tStretchArgs a = StretchArgs(c);
    // Only the mode is cut to a byte; the type keeps its higher bits, unlike in OperateAffine.
    // There is no check for the old flag here, so a further argument is ignored without a warning.
    const zel_int mode = c.Byte(9, 128), opacity = c.Int(10, 255), type = c.Int(11, 0);
    c.L->OperateStretch(a.Dest, a.Source, a.Rect, mode, opacity, type);
    return OK;
}

// source, source left, top, width, height, affine, A to F.
struct tAffineArgs
{
    // Here the source comes first, ahead of any geometry, since the affine data alone says where
    // the image lands.
    tZELNI_BaseLayer* Source;
    tMOXRect Rect;
    tMOXAffine Affine;
};

// Index 0 is the source, 1 to 4 its rectangle and 5 to 11 the affine data: twelve arguments in
// all, the minimum of the affine rows.
tAffineArgs AffineArgs(const tCall& c)
{
    tZELNI_BaseLayer* source = c.Layer(0);
    const tMOXRect rect = c.Rect(1);
    return {source, rect, c.Affine(5)};
}

zel_int AffineCopy(tCall& c)
{
    const tAffineArgs a = AffineArgs(c);
    const zel_int type = c.Int(12, 0);
    // Read as an integer, not as a truth value: 0.5 becomes 0 and does not clear, "1" does.
    const bool clear = c.Int(13, 0) != 0;
    c.L->AffineCopy(a.Source, a.Rect, a.Affine, type, clear);
    return OK;
}

template <void (tZELNI_BaseLayer::*Op)(const tZELNI_BaseLayer*, const tMOXRect&, const tMOXAffine&,
                                       zel_int, zel_int)>
zel_int AffineBlend(tCall& c, const zel_char* member)
{
    const tAffineArgs a = AffineArgs(c);
    // The options start at index 12, right after the affine data, and the old flag is at 14.
    const zel_int opacity = c.Int(12, 255), type = c.Byte(13, 0);
    c.Deprecated(14, member);
    (c.L->*Op)(a.Source, a.Rect, a.Affine, opacity, type);
    return OK;
}

zel_int AffinePile(tCall& c)
{
    return AffineBlend<&tZELNI_BaseLayer::AffinePile>(c, u"Layer.affinePile");
}

zel_int AffineBlendMethod(tCall& c)
{
    return AffineBlend<&tZELNI_BaseLayer::AffineBlend>(c, u"Layer.affineBlend");
}

zel_int OperateAffine(tCall& c)
{
    const tAffineArgs a = AffineArgs(c);
    // The mode pushes opacity, type and the old flag one place further than in AffineBlend. Mode
    // and type are both cut to a byte.
    const zel_int mode = c.Byte(12, 128), opacity = c.Int(13, 255), type = c.Byte(14, 0);
    c.Deprecated(15, u"Layer.operateAffine");
    c.L->OperateAffine(a.Source, a.Rect, a.Affine, mode, opacity, type);
    return OK;
}

zel_int DoBoxBlur(tCall& c)
{
    // An extent left out is 1 on its axis, so doBoxBlur(3) passes 3 and 1.
    const zel_int x = c.Int(0, 1), y = c.Int(1, 1);
    c.L->DoBoxBlur(x, y);
    return OK;
}

// Each channel: gamma, floor, ceiling; what is not given stays neutral.
zel_int AdjustGamma(tCall& c)
{
    // Without arguments the node is not called at all, so the image is not touched.
    if (c.N == 0) return OK;
    // The neutral start: gamma 1, floor 0, ceiling 255 for red, green and blue in turn.
    tMOXGLGammaAdjustData data = {1.0f, 0, 255, 1.0f, 0, 255, 1.0f, 0, 255};
    // The three arrays let one loop reach the separately named fields; their order, red, green,
    // blue, has to match the order of the arguments.
    float* gammas[] = {&data.RGamma, &data.GGamma, &data.BGamma};
    zel_int* floors[] = {&data.RFloor, &data.GFloor, &data.BFloor};
    zel_int* ceilings[] = {&data.RCeil, &data.GCeil, &data.BCeil};
    for (zel_int channel = 0; channel < 3; ++channel) {
        // Green starts at argument 3 and blue at 6, so adjustGamma(void, void, void, 2.0) changes
        // the gamma of green and leaves everything else neutral.
        const zel_int i = channel * 3;
        if (c.Given(i)) *gammas[channel] = static_cast<float>(c.Real(i));
        *floors[channel] = c.Int(i + 1, 0);
        *ceilings[channel] = c.Int(i + 2, 255);
    }
    c.L->AdjustGamma(data);
    return OK;
}

zel_int ConvertType(tCall& c)
{
    c.L->ConvertType(c.Int(0) & 0xFF);
    return OK;
}

// The whole layer without arguments, a rectangle with four; either way
// "onPaint" comes before the next composition.
zel_int Update(tCall& c)
{
    // The minimum in the table is 0 for this form; one to three arguments are refused below,
    // before the layer is marked.
    if (c.N == 0) {
        c.L->SetCallOnPaint(true);
        c.L->MarkWholeDirty();
        return OK;
    }
    if (c.N < 4) return ZEL_R_BAD_PARAM_COUNT;
    // Converted before the flag is set, so an argument that raises leaves no "onPaint" pending.
    const tMOXRect rect = c.Rect(0);
    c.L->SetCallOnPaint(true);
    c.L->MarkAreaDirty(rect);
    return OK;
}

// No argument asks forwards; a void one backwards.
zel_int Focus(tCall& c)
{
    // The version of Bool with a default would treat void as missing and search forwards. Reading
    // the argument directly turns void into false.
    const bool forward = c.N == 0 ? true : c.Bool(0);
    c.L->Focus(forward);
    // The answer is the state after the attempt, not whether the focus moved: a layer that already
    // had the focus also gives true.
    c.Result(c.L->IsFocused());
    return OK;
}

template <tZELNI_BaseLayer* (tZELNI_BaseLayer::*Op)()>
zel_int FocusMove(tCall& c)
{
    // The result is the layer the operation returns, or a null object when it returns none.
    c.Result(LayerValue((c.L->*Op)()));
    return OK;
}

// The source is required in effect: a missing one is no Layer.
zel_int BeginTransition(tCall& c)
{
    const tZELString name = c.Str(0);
    const bool withChildren = c.Bool(1, true);
    // The table asks for one argument only, so this test also keeps the next line from reading
    // past the arguments. Missing and void both raise the error that a null layer raises.
    if (!c.Given(2)) MOXThrowExceptionMessage(MOXSpecifyLayer);
    tZELNI_BaseLayer* source = c.Layer(2);
    // The closure is borrowed from the argument and holds no reference. Without options both its
    // object and its context are null.
    const tZELVariantClosure options =
            c.Given(3) ? c.P[3]->AsObjectClosureNoAddRef() : tZELVariantClosure{nullptr, nullptr};
    c.L->BeginTransition(name, withChildren, options, source);
    return OK;
}

zel_int StopTransition(tCall& c)
{
    c.L->StopTransition();
    return OK;
}

zel_int Dump(tCall& c)
{
    c.L->DumpStructure(0);
    return OK;
}

// ----- properties

zel_int SetInt(tZELVariant& r, zel_int64 value)
{
    r = value;
    return OK;
}

// A bool is stored as a bool, everything else as a 64-bit integer. The braces refuse a narrowing
// conversion at compile time, so a getter with a type that does not fit cannot slip in.
template <typename T, T (tZELNI_BaseLayer::*Get)() const>
zel_int GetValue(tZELNI_BaseLayer* l, tZELVariant& r)
{
    if constexpr (std::is_same_v<T, bool>)
        r = (l->*Get)();
    else
        r = zel_int64{(l->*Get)()};
    return OK;
}

// The twin of GetValue for getters that are not const, such as the two order indexes; a pointer to
// such a method has a different type and does not fit there.
template <typename T, T (tZELNI_BaseLayer::*Get)()>
zel_int GetValueNC(tZELNI_BaseLayer* l, tZELVariant& r)
{
    if constexpr (std::is_same_v<T, bool>)
        r = (l->*Get)();
    else
        r = zel_int64{(l->*Get)()};
    return OK;
}

// Only the low byte reaches the node: assigning 257 sets 1 and assigning -1 sets 255, with no
// error.
template <void (tZELNI_BaseLayer::*Set)(zel_int)>
zel_int SetByteValue(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    (l->*Set)(ToInt(v) & 0xFF);
    return OK;
}

zel_int GetParent(tZELNI_BaseLayer* l, tZELVariant& r)
{
    r = LayerValue(l->GetParent());
    return OK;
}

// A null object takes the layer out of its parent.
zel_int SetParent(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    // Void is not an object and raises here, in contrast to ToFocusLayer: detaching takes an
    // explicit null.
    iZELDispatch2* object = v.AsObjectNoAddRef();
    l->SetParent(object ? ToLayer(v) : nullptr);
    return OK;
}

zel_int GetChildren(tZELNI_BaseLayer* l, tZELVariant& r)
{
    iZELDispatch2* array = l->GetChildrenArray();
    r = tZELVariant(array, array);
    return OK;
}

zel_int GetNodeVisible(tZELNI_BaseLayer* l, tZELVariant& r)
{
    // Combines the layer's own flag with its ancestors, so it can be false while "visible" reads
    // true.
    r = l->GetVisible() && l->AncestorsVisible();
    return OK;
}

// The window the layer's tree is drawn into, while there is one.
zel_int GetWindow(tZELNI_BaseLayer* l, tZELVariant& r)
{
    // A layer without a manager is in no tree that is drawn, so its owner is not even considered.
    // An owner that is some other object than a window also reads as null, by the test below.
    iZELDispatch2* window = l->GetManager() ? l->GetActionOwner().GetObject() : nullptr;
    if (!MOXGetLayerWindow(window)) window = nullptr;
    r = tZELVariant(window, window);
    return OK;
}

// Holds when the value as an integer is not 0: "1" holds, 0.5 does not.
zel_int SetHoldAlpha(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    l->SetHoldAlpha(ToInt(v) != 0);
    return OK;
}

// The values index the arrays in GetClip and SetClipPart, which must list left, top, width and
// height in this order.
enum tClipPart
{
    kClipLeft,
    kClipTop,
    kClipWidth,
    kClipHeight,
};

template <tClipPart Part>
zel_int GetClip(tZELNI_BaseLayer* l, tZELVariant& r)
{
    const tMOXRect& clip = l->GetClipRect();
    // The layer keeps edges and scripts see extents: a clip of {10, 20, 110, 70} reads as width
    // 100 and height 50.
    const zel_int values[] = {clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top};
    return SetInt(r, values[Part]);
}

// One part changes; the others stay as the clip has them.
template <tClipPart Part>
zel_int SetClipPart(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    const zel_int value = ToInt(v);
    const tMOXRect& clip = l->GetClipRect();
    // The parts are copied before SetClip runs, because clip refers to the layer's own rectangle.
    // With {10, 20, 110, 70}, setting clipLeft to 30 calls SetClip(30, 20, 100, 50): the width
    // stays and the right edge moves to 130.
    zel_int values[] = {clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top};
    values[Part] = value;
    l->SetClip(values[0], values[1], values[2], values[3]);
    return OK;
}

// A string names a cursor file, whatever it holds; anything else is a
// cursor number.
zel_int SetCursor(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    if (v.Type() == vtString)
        l->SetCursorByStorage(tZELString(v));
    else
        l->SetCursorByNumber(ToInt(v));
    return OK;
}

zel_int GetHint(tZELNI_BaseLayer* l, tZELVariant& r)
{
    r = l->GetHint();
    return OK;
}

zel_int SetHint(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    l->SetHint(tZELString(v));
    return OK;
}

// Brings a search that returns a layer into the shape of a property getter; a search that finds
// none reads as null, not void.
template <tZELNI_BaseLayer* (tZELNI_BaseLayer::*Op)()>
zel_int GetFocusLayer(tZELNI_BaseLayer* l, tZELVariant& r)
{
    r = LayerValue((l->*Op)());
    return OK;
}

// The same Font object at every read.
zel_int GetFont(tZELNI_BaseLayer* l, tZELVariant& r)
{
    iZELDispatch2* font = l->GetFontObject();
    r = tZELVariant(font, font);
    return OK;
}

zel_int GetName(tZELNI_BaseLayer* l, tZELVariant& r)
{
    r = l->GetName();
    return OK;
}

zel_int SetName(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    l->SetName(tZELString(v));
    return OK;
}

zel_int SetNeutralColor(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    // Keeps the low 32 bits of the integer, so a colour with its top bit set arrives whole.
    l->SetNeutralColor(static_cast<zel_uint32>(v.AsInteger()));
    return OK;
}

zel_int SetHasImage(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    l->SetHasImage(static_cast<bool>(v));
    return OK;
}

// Raw addresses, for plug-ins that work on the pixels themselves.
template <typename T, T (tZELNI_BaseLayer::*Op)()>
zel_int GetAddress(tZELNI_BaseLayer* l, tZELVariant& r)
{
    // The pointer becomes a plain integer, which holds no claim on the pixels: the number does not
    // keep the buffer alive or follow it when the layer gets another one.
    return SetInt(r, static_cast<zel_int64>(reinterpret_cast<std::intptr_t>((l->*Op)())));
}

// The same for const methods, whose pointers have a type of their own.
template <typename T, T (tZELNI_BaseLayer::*Op)() const>
zel_int GetConstAddress(tZELNI_BaseLayer* l, tZELVariant& r)
{
    return SetInt(r, static_cast<zel_int64>(reinterpret_cast<std::intptr_t>((l->*Op)())));
}

// ----- the table

constexpr auto M = &tMember::Method;

// Name and count come from kEvents, so the row and Forward cannot disagree. The kind mkEvent is
// what frees the row from the count check in CallMethod.
constexpr tMember E(zel_int event, tBody body)
{
    return {kEvents[event].Name, mkEvent, kEvents[event].Count, body, nullptr, nullptr};
}

// The setter's type is left open so that a row can pass either a function or nullptr, the latter
// for a property with no setter.
constexpr auto P = [](const zel_char* name, tGetter get, auto set) {
    return tMember::Property(name, get, set);
};

using B = tZELNI_BaseLayer;

template <bool (B::*Get)() const>
constexpr tGetter GetBool = &GetValue<bool, Get>;
template <zel_int (B::*Get)() const>
constexpr tGetter GetInt = &GetValue<zel_int, Get>;

// Integers go through ToInt, so a value too large loses its high bits. Booleans use the variant's
// own truth conversion; holdAlpha needs SetHoldAlpha because it goes by the integer instead.
template <typename T, void (B::*Set)(T)>
zel_int StoreValue(B* l, const tZELVariant& v)
{
    if constexpr (std::is_same_v<T, bool>)
        (l->*Set)(static_cast<bool>(v));
    else
        (l->*Set)(ToInt(v));
    return OK;
}

zel_int GetNeutralColor(B* l, tZELVariant& r)
{
    // Widened from the unsigned word, so a colour such as 0xFF000000 reads as a positive number.
    return SetInt(r, zel_int64{l->GetNeutralColor()});
}

// The order is that of registration, and a row's index is the template argument of its CallMethod.
// Each minimum has to cover the highest argument its body reads without a check, as the accessors
// do not test. The 2 in the constructor's row is only reported by MOXGetLayerClassMembers;
// CallConstructor does not compare it.
const tMember kMembers[] = {
        M(u"finalize", 0, Finalize),
        {u"Layer", mkConstructor, 2, Construct, nullptr, nullptr},
        M(u"moveBefore", 1, LayerMethod<&B::MoveBefore>),
        M(u"moveBehind", 1, LayerMethod<&B::MoveBehind>),
        M(u"bringToBack", 0, Method0<&B::BringToBack>),
        M(u"bringToFront", 0, Method0<&B::BringToFront>),
        M(u"saveLayerImage", 1, SaveLayerImage),
        M(u"loadImages", 1, LoadImages),
        M(u"loadProvinceImage", 1, LoadProvinceImage),
        M(u"getMainPixel", 2, GetPixel<&B::GetMainPixel>),
        M(u"setMainPixel", 3, SetPixel<&B::SetMainPixel>),
        M(u"getMaskPixel", 2, GetPixel<&B::GetMaskPixel>),
        M(u"setMaskPixel", 3, SetPixel<&B::SetMaskPixel>),
        M(u"getProvincePixel", 2, GetPixel<&B::GetProvincePixel>),
        M(u"setProvincePixel", 3, SetPixel<&B::SetProvincePixel>),
        M(u"getLayerAt", 2, GetLayerAt),
        M(u"setPos", 2, SetPos),
        M(u"setSize", 2, Method2<&B::SetSize>),
        M(u"setSizeToImageSize", 0, SetSizeToImageSize),
        M(u"setImagePos", 2, Method2<&B::SetImagePosition>),
        M(u"setImageSize", 2, Method2<&B::SetImageSize>),
        M(u"independMainImage", 0, Independ<&B::IndependMainImage>),
        M(u"independProvinceImage", 0, Independ<&B::IndependProvinceImage>),
        M(u"setClip", 0, SetClip),
        M(u"fillRect", 5, FillRect),
        M(u"colorRect", 5, ColorRect),
        M(u"drawText", 4, DrawText),
        M(u"piledCopy", 7, PiledCopy),
        M(u"copyRect", 7, CopyRect),
        M(u"pileRect", 7, PileRect),
        M(u"blendRect", 7, BlendRect),
        M(u"operateRect", 7, OperateRect),
        M(u"stretchCopy", 9, StretchCopy),
        M(u"stretchPile", 9, StretchPile),
        M(u"stretchBlend", 9, StretchBlendMethod),
        M(u"operateStretch", 9, OperateStretch),
        M(u"affineCopy", 12, AffineCopy),
        M(u"affinePile", 12, AffinePile),
        M(u"affineBlend", 12, AffineBlendMethod),
        M(u"operateAffine", 12, OperateAffine),
        M(u"doBoxBlur", 0, DoBoxBlur),
        M(u"adjustGamma", 0, AdjustGamma),
        M(u"doGrayScale", 0, Method0<&B::DoGrayScale>),
        M(u"flipLR", 0, Method0<&B::FlipLR>),
        M(u"flipUD", 0, Method0<&B::FlipUD>),
        M(u"convertType", 1, ConvertType),
        M(u"update", 0, Update),
        M(u"setCursorPos", 2, Method2<&B::SetCursorPos>),
        M(u"releaseCapture", 0, Method0<&B::ReleaseCapture>),
        M(u"focus", 0, Focus),
        M(u"focusPrev", 0, FocusMove<&B::FocusPrev>),
        M(u"focusNext", 0, FocusMove<&B::FocusNext>),
        M(u"setMode", 0, Method0<&B::SetMode>),
        M(u"removeMode", 0, Method0<&B::RemoveMode>),
        M(u"setAttentionPos", 2, Method2<&B::SetAttentionPos>),
        M(u"beginTransition", 1, BeginTransition),
        M(u"stopTransition", 0, StopTransition),
        M(u"assignImages", 1, LayerMethod<&B::AssignImages>),
        M(u"dump", 0, Dump),
        E(evHitTest, OnHitTest),
        E(evClick, ForwardOnly<evClick>),
        E(evDoubleClick, ForwardOnly<evDoubleClick>),
        E(evMouseDown, ForwardOnly<evMouseDown>),
        E(evMouseUp, ForwardOnly<evMouseUp>),
        E(evMouseMove, ForwardOnly<evMouseMove>),
        E(evMouseEnter, ForwardOnly<evMouseEnter>),
        E(evMouseLeave, ForwardOnly<evMouseLeave>),
        E(evBlur, ForwardOnly<evBlur>),
        E(evFocus, ForwardOnly<evFocus>),
        E(evNodeEnabled, ForwardOnly<evNodeEnabled>),
        E(evNodeDisabled, ForwardOnly<evNodeDisabled>),
        E(evKeyDown, OnKey<evKeyDown, &B::DefaultKeyDown>),
        E(evKeyUp, OnKey<evKeyUp, &B::DefaultKeyUp>),
        E(evKeyPress, OnKeyPress),
        E(evMouseWheel, ForwardOnly<evMouseWheel>),
        E(evSearchPrevFocusable, OnFocusSearch<evSearchPrevFocusable>),
        E(evSearchNextFocusable, OnFocusSearch<evSearchNextFocusable>),
        E(evBeforeFocus, OnFocusSearch<evBeforeFocus>),
        E(evPaint, ForwardOnly<evPaint>),
        E(evTransitionCompleted, ForwardOnly<evTransitionCompleted>),
        P(u"parent", GetParent, SetParent),
        P(u"children", GetChildren, nullptr),
        P(u"order", GetValueNC<zel_int, &B::GetOrderIndex>, StoreValue<zel_int, &B::SetOrderIndex>),
        P(u"absolute", GetValueNC<zel_int, &B::GetAbsoluteOrderIndex>,
          StoreValue<zel_int, &B::SetAbsoluteOrderIndex>),
        P(u"absoluteOrderMode", GetBool<&B::GetAbsoluteOrderMode>,
          StoreValue<bool, &B::SetAbsoluteOrderMode>),
        P(u"visible", GetBool<&B::GetVisible>, StoreValue<bool, &B::SetVisible>),
        P(u"cached", GetBool<&B::GetCached>, StoreValue<bool, &B::SetCached>),
        P(u"nodeVisible", GetNodeVisible, nullptr),
        P(u"opacity", GetInt<&B::GetOpacity>, StoreValue<zel_int, &B::SetOpacity>),
        P(u"window", GetWindow, nullptr),
        P(u"isPrimary", GetBool<&B::IsPrimary>, nullptr),
        P(u"left", GetInt<&B::GetLeft>, StoreValue<zel_int, &B::SetLeft>),
        P(u"top", GetInt<&B::GetTop>, StoreValue<zel_int, &B::SetTop>),
        P(u"width", GetInt<&B::GetWidth>, StoreValue<zel_int, &B::SetWidth>),
        P(u"height", GetInt<&B::GetHeight>, StoreValue<zel_int, &B::SetHeight>),
        P(u"imageLeft", GetInt<&B::GetImageLeft>, StoreValue<zel_int, &B::SetImageLeft>),
        P(u"imageTop", GetInt<&B::GetImageTop>, StoreValue<zel_int, &B::SetImageTop>),
        P(u"imageWidth", GetInt<&B::GetImageWidth>, StoreValue<zel_int, &B::SetImageWidth>),
        P(u"imageHeight", GetInt<&B::GetImageHeight>, StoreValue<zel_int, &B::SetImageHeight>),
        P(u"type", GetInt<&B::GetType>, SetByteValue<&B::SetType>),
        P(u"face", GetInt<&B::GetFace>, SetByteValue<&B::SetFace>),
        P(u"holdAlpha", GetBool<&B::GetHoldAlpha>, SetHoldAlpha),
        P(u"clipLeft", GetClip<kClipLeft>, SetClipPart<kClipLeft>),
        P(u"clipTop", GetClip<kClipTop>, SetClipPart<kClipTop>),
        P(u"clipWidth", GetClip<kClipWidth>, SetClipPart<kClipWidth>),
        P(u"clipHeight", GetClip<kClipHeight>, SetClipPart<kClipHeight>),
        P(u"imageModified", GetBool<&B::GetImageModified>, StoreValue<bool, &B::SetImageModified>),
        P(u"hitType", GetInt<&B::GetHitType>, SetByteValue<&B::SetHitType>),
        P(u"hitThreshold", GetInt<&B::GetHitThreshold>, StoreValue<zel_int, &B::SetHitThreshold>),
        P(u"cursor", GetInt<&B::GetCursor>, SetCursor),
        P(u"cursorX", GetInt<&B::GetCursorX>, StoreValue<zel_int, &B::SetCursorX>),
        P(u"cursorY", GetInt<&B::GetCursorY>, StoreValue<zel_int, &B::SetCursorY>),
        P(u"hint", GetHint, SetHint),
        P(u"showParentHint", GetBool<&B::GetShowParentHint>,
          StoreValue<bool, &B::SetShowParentHint>),
        P(u"focusable", GetBool<&B::GetFocusable>, StoreValue<bool, &B::SetFocusable>),
        P(u"prevFocusable", GetFocusLayer<&B::GetPrevFocusable>, nullptr),
        P(u"nextFocusable", GetFocusLayer<&B::GetNextFocusable>, nullptr),
        P(u"joinFocusChain", GetBool<&B::GetJoinFocusChain>,
          StoreValue<bool, &B::SetJoinFocusChain>),
        P(u"nodeFocusable", GetBool<&B::IsNodeFocusable>, nullptr),
        P(u"focused", GetBool<&B::IsFocused>, nullptr),
        P(u"enabled", GetBool<&B::GetEnabled>, StoreValue<bool, &B::SetEnabled>),
        P(u"nodeEnabled", GetBool<&B::IsNodeEnabled>, nullptr),
        P(u"attentionLeft", GetInt<&B::GetAttentionLeft>,
          StoreValue<zel_int, &B::SetAttentionLeft>),
        P(u"attentionTop", GetInt<&B::GetAttentionTop>, StoreValue<zel_int, &B::SetAttentionTop>),
        P(u"useAttention", GetBool<&B::GetUseAttention>, StoreValue<bool, &B::SetUseAttention>),
        P(u"imeMode", GetInt<&B::GetImeMode>, SetByteValue<&B::SetImeMode>),
        P(u"callOnPaint", GetBool<&B::GetCallOnPaint>, StoreValue<bool, &B::SetCallOnPaint>),
        P(u"font", GetFont, nullptr),
        P(u"name", GetName, SetName),
        P(u"neutralColor", GetNeutralColor, SetNeutralColor),
        P(u"hasImage", GetBool<&B::HasImage>, SetHasImage),
        P(u"mainImageBuffer", GetConstAddress<const void*, &B::GetMainImageBuffer>, nullptr),
        P(u"mainImageBufferForWrite", GetAddress<void*, &B::GetMainImageBufferForWrite>, nullptr),
        P(u"mainImageBufferPitch", GetInt<&B::GetMainImageBufferPitch>, nullptr),
        P(u"provinceImageBuffer", GetConstAddress<const void*, &B::GetProvinceImageBuffer>,
          nullptr),
        P(u"provinceImageBufferForWrite", GetAddress<void*, &B::GetProvinceImageBufferForWrite>,
          nullptr),
        P(u"provinceImageBufferPitch", GetInt<&B::GetProvinceImageBufferPitch>, nullptr),
};
constexpr std::size_t kMemberCount = std::size(kMembers);
// Finalize and the constructor, 57 methods, 21 events and 57 properties make 137. Adding or
// dropping a row stops the build until its group is corrected here.
static_assert(kMemberCount == 2 + 57 + 21 + 57);

// ----- the wrappers: the node first, then the count

struct tLayerMembers
{
    static constexpr const tMember* Members = kMembers;

    // Looks the node up first and runs func only with one in hand, so a wrong this object is
    // reported even when the arguments are too few as well.
    template <typename FuncT>
    static zel_int With(iZELDispatch2* objthis, FuncT&& func)
    {
        return ZELWithNativeInstance<tZELNI_BaseLayer>(objthis, LayerClassID(),
                                                       std::forward<FuncT>(func));
    }

    template <std::size_t I>
    static zel_int CallMethod(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o)
    {
        return With(o, [&](tZELNI_BaseLayer* l) {
            const tMember& member = kMembers[I];
            // Events are let through with any count, because what they need depends on whether the
            // layer has an action owner, which only the body finds out.
            if (member.Kind != mkEvent && n < member.Minimum) return ZEL_R_BAD_PARAM_COUNT;
            tCall call{l, r, n, p, o};
            return member.Body(call);
        });
    }

    // The node checks the arguments of the constructor itself.
    static zel_int CallConstructor(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
    {
        // The count is passed on unchecked. Failures come back as they are, and any other code is
        // evened out to ZEL_R_OK.
        const zel_int hr = ZELConstructNativeInstance(LayerClassID(), n, p, o);
        return hr < 0 ? hr : ZEL_R_OK;
    }
};

class tZELNC_Layer final : public tZELNativeClass
{
public:
    tZELNC_Layer() : tZELNativeClass(u"Layer")
    {
        SetClassID(LayerClassID());
        // Turns the rows into registered members. The count is a template argument, so CallMethod
        // is instantiated once for each index it is used with.
        MOXRegisterMembers(*this, MOXTypedMemberRows<tLayerMembers, kMemberCount>());
    }

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_Layer; }
};

} // namespace

// Lists the table in its own order, with finalize and the constructor. For an event the minimum is
// the full count, although a call on a layer without an action owner may need fewer.
std::vector<tMOXLayerMemberInfo> MOXGetLayerClassMembers()
{
    std::vector<tMOXLayerMemberInfo> members;
    for (const tMember& member : kMembers)
        members.push_back({member.Name, static_cast<char>(member.Kind), member.Minimum});
    return members;
}

// A null layer gives null. Otherwise a reference is added and Leak hands it over, so the caller
// has to release it.
iZELDispatch2* MOXGetObjectFrom_NI_BaseLayer(tZELNI_BaseLayer* layer)
{
    // The caller takes the reference.
    return tZELRef<iZELDispatch2>::Retain(layer ? layer->GetOwner() : nullptr).Leak();
}

tZELNativeClass* MOXCreateNativeClass_Layer()
{
    // Each call makes a new class object with its own registration of all the members; nothing is
    // kept here.
    return new tZELNC_Layer;
}

} // namespace MOX
