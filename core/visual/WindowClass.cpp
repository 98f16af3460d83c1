// The script class "Window": one table of members in their order of
// registration, each row a glue function that finds the window's native
// instance (ZEL_R_NATIVE_CLASS_CRASH without one), checks the count of
// arguments (ZEL_R_BAD_PARAM_COUNT below it), converts them and calls one
// operation of tZELNI_BaseWindow. The members that refuse to work while the
// window is in full screen raise their message before anything else.

#include "core/base/EventIntf.h"
#include "core/base/MOXClassFactories.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/LayerIntf.h"

#include <cstddef>
#include <utility>

namespace MOX {

using namespace ZEL;

namespace {

// Shared by the whole process rather than kept per window; null until a finder is set.
tMOXFullScreenCandidatesFinder gFinder = nullptr;

zel_int32 WindowClassID()
{
    // Registered at the first call and the same number ever after. The class object, the
    // constructor and With must agree on it, or the instance stored under one number would not be
    // found under another.
    static const zel_int32 id = ZELRegisterNativeClass(u"Window");
    return id;
}

// Common entry of the glue functions that need a window: it looks up the native instance of
// objthis and hands it to func, whose result code becomes the member's result. Code that must run
// only for a real window belongs inside func.
template <typename FuncT>
zel_int With(iZELDispatch2* objthis, FuncT&& func)
{
    return ZELWithNativeInstance<tZELNI_BaseWindow>(objthis, WindowClassID(),
                                                    std::forward<FuncT>(func));
}

// What a member does while the window is in full screen.
enum tFullScreen
{
    kWorks,
    // The two refusals differ only in the message raised. Methods that change what a property also
    // holds, such as setSize, use the property's one, so setSize and a write to width fail alike.
    kRefusedProperty,
    kRefusedMethod,
};

// Refusal is an exception, not a result code, so a caller must run this before it changes anything
// in the window.
void CheckFullScreen(tZELNI_BaseWindow* window, tFullScreen rule)
{
    if (rule == kWorks || !window->GetFlag(tMOXWindowFlag::FullScreen)) return;
    MOXThrowExceptionMessage(rule == kRefusedProperty ? MOXInvalidPropertyInFullScreen
                                                      : MOXInvalidMethodInFullScreen);
}

zel_int Int(const tZELVariant* value)
{
    // AsInteger's result is narrowed without a range check; a number too large for zel_int does
    // not arrive as written.
    return static_cast<zel_int>(value->AsInteger());
}

tZELVariant ObjectValue(iZELDispatch2* object)
{
    // The object serves as its own context. A null pointer gives a null object value, not void,
    // which scripts can tell apart.
    return tZELVariant(object, object);
}

// ----- methods

zel_int Finalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    // Changes nothing in the window, but still answers with the error code when called on an
    // object without a native window.
    return With(o, [](tZELNI_BaseWindow*) { return ZEL_R_OK; });
}

zel_int Construct(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    const zel_int hr = ZELConstructNativeInstance(WindowClassID(), n, p, o);
    // Other non-negative codes are folded into ZEL_R_OK; failures pass through unchanged.
    return hr < 0 ? hr : ZEL_R_OK;
}

// Glue for operations without arguments. The operation and its full-screen rule are template
// arguments, so each table row gets a plain function of its own that fits the callback type and
// needs no stored state. Extra script arguments are ignored.
template <void (tZELNI_BaseWindow::*Op)(), tFullScreen Rule = kWorks>
zel_int Method0(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [](tZELNI_BaseWindow* w) {
        CheckFullScreen(w, Rule);
        (w->*Op)();
        return ZEL_R_OK;
    });
}

template <void (tZELNI_BaseWindow::*Op)(zel_int, zel_int), tFullScreen Rule = kWorks>
zel_int Method2(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        // Tested before the full-screen rule and before p is read. setSize with one argument
        // therefore returns the count error even in full screen; with two it raises the message.
        if (n < 2) return ZEL_R_BAD_PARAM_COUNT;
        CheckFullScreen(w, Rule);
        (w->*Op)(Int(p[0]), Int(p[1]));
        return ZEL_R_OK;
    });
}

zel_int SetMaskRegion(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        // An omitted or void argument means 1, while an explicit 0 is passed on as 0. The type
        // test comes second because p[0] does not exist when n is 0.
        w->SetMaskRegion(n < 1 || p[0]->Type() == vtVoid ? 1 : Int(p[0]));
        return ZEL_R_OK;
    });
}

// Glue for the operations that take an object, add and remove. The closure is passed without a
// reference being added here, so an operation that keeps the object beyond the call has to take
// its own.
template <void (tZELNI_BaseWindow::*Op)(const tZELVariantClosure&)>
zel_int ObjectMethod(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
        (w->*Op)(p[0]->AsObjectClosureNoAddRef());
        return ZEL_R_OK;
    });
}

zel_int PostInputEvent(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
        const tZELString name(*p[0]);
        // The second argument is optional; without it the operation gets null. The object is
        // borrowed from the argument, which outlives this call.
        iZELDispatch2* params = n >= 2 ? p[1]->AsObjectNoAddRef() : nullptr;
        w->PostInputEvent(name, params);
        return ZEL_R_OK;
    });
}

// ----- default event methods: "action" of the window object itself with the
// event's dictionary

struct tDefaultEvent
{
    // The script name, passed to MOXCreateEventObject as the name of the event.
    const zel_char* Name;
    // Both the least number of arguments accepted and the number of entries used in Members. It
    // must not exceed 4, the size of that array.
    zel_int Count;
    // Names given to the arguments by position: entry i names p[i].
    const zel_char* Members[4];
};

// The row's position is its identity: the member table refers to rows by number, as
// DefaultEvent<12> for onFileDrop. A row inserted in the middle shifts the later ones, and their
// handlers would then build the wrong event. onCloseQuery has no row, having a handler of its own,
// so onPopupHide follows directly as 13. Member order is argument order; onMouseWheel starts with
// shift and delta, not with x and y.
constexpr tDefaultEvent kDefaultEvents[] = {
        {u"onResize", 0, {}},
        {u"onMouseEnter", 0, {}},
        {u"onMouseLeave", 0, {}},
        {u"onClick", 2, {u"x", u"y"}},
        {u"onDoubleClick", 2, {u"x", u"y"}},
        {u"onMouseDown", 4, {u"x", u"y", u"button", u"shift"}},
        {u"onMouseUp", 4, {u"x", u"y", u"button", u"shift"}},
        {u"onMouseMove", 3, {u"x", u"y", u"shift"}},
        {u"onMouseWheel", 4, {u"shift", u"delta", u"x", u"y"}},
        {u"onKeyDown", 2, {u"key", u"shift"}},
        {u"onKeyUp", 2, {u"key", u"shift"}},
        {u"onKeyPress", 1, {u"key"}},
        {u"onFileDrop", 1, {u"files"}},
        {u"onPopupHide", 0, {}},
        {u"onActivate", 0, {}},
        {u"onDeactivate", 0, {}},
};

// Handler that runs when a script has not replaced the event method. It packs the arguments into
// an event object and passes that to the window object's action method. For instance
// onMouseMove(10, 20, 0) is row 7: x becomes 10, y 20 and shift 0, then action is called with that
// one object.
template <std::size_t I>
zel_int DefaultEvent(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow*) {
        const tDefaultEvent& event = kDefaultEvents[I];
        // A shorter list would make the loop below read past p. Surplus arguments are accepted and
        // dropped.
        if (n < event.Count) return ZEL_R_BAD_PARAM_COUNT;
        const tZELRef<iZELDispatch2> dict = MOXCreateEventObject(event.Name, o, o);
        // ZEL_F_CREATE lets the write add a member the event object does not have yet. The first
        // failed write ends the call with its code, before action is reached.
        for (zel_int i = 0; i < event.Count; ++i)
            if (const zel_int hr =
                        dict->SetMember(ZEL_F_CREATE, event.Members[i], nullptr, p[i], dict.Get());
                hr < 0)
                return hr;
        tZELVariant value(dict.Get(), dict.Get());
        tZELVariant* args[] = {&value};
        const tZELString& action = MOXGetActionName();
        // The call goes through the script object rather than the native window, so an action
        // defined by a script subclass is the one that runs. Its return value lands in r and its
        // result code is returned as it is.
        return o->CallMember(0, action.c_str(), action.GetHint(), r, 1, args, o);
    });
}

zel_int OnCloseQuery(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        // The engine always asks with one argument; a call without any is
        // refused rather than read past the arguments.
        if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
        // Only records the answer; unlike the other default handlers it does not call action. A
        // script override that wants to decide the matter has to reach this method with its
        // verdict, true or false.
        w->AnswerCloseQuery(static_cast<bool>(*p[0]));
        return ZEL_R_OK;
    });
}

// ----- properties

template <tMOXWindowFlag Which>
zel_int GetFlag(tZELVariant* r, iZELDispatch2* o)
{
    // Shared by the flag properties. Reading carries no full-screen rule, so flags whose writing
    // is refused can still be read there. A null r means the caller does not want the value.
    return With(o, [&](tZELNI_BaseWindow* w) {
        if (r) *r = w->GetFlag(Which);
        return ZEL_R_OK;
    });
}

template <tMOXWindowFlag Which, tFullScreen Rule = kWorks>
zel_int SetFlag(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        // The check precedes the write, so a refused assignment leaves the flag as it was. The row
        // for fullScreen itself must keep kWorks, otherwise a window could not be switched back by
        // assigning false.
        CheckFullScreen(w, Rule);
        w->SetFlag(Which, static_cast<bool>(*v));
        return ZEL_R_OK;
    });
}

template <tMOXWindowValue Which>
zel_int GetValue(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        // Widened explicitly because the variant holds its integers as zel_int64.
        if (r) *r = zel_int64{w->GetValue(Which)};
        return ZEL_R_OK;
    });
}

template <tMOXWindowValue Which, tFullScreen Rule = kWorks>
zel_int SetValue(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        // The same order as in SetFlag: a refused write, such as width in full screen, throws
        // before the value is converted or stored.
        CheckFullScreen(w, Rule);
        w->SetValue(Which, Int(v));
        return ZEL_R_OK;
    });
}

zel_int GetCaption(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        if (r) *r = w->GetCaption();
        return ZEL_R_OK;
    });
}

zel_int SetCaption(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        // The value is converted to a string first, so a number can be assigned as a caption too.
        w->SetCaption(tZELString(*v));
        return ZEL_R_OK;
    });
}

zel_int GetImeMode(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        if (r) *r = zel_int64{w->GetImeMode()};
        return ZEL_R_OK;
    });
}

// The mode is the layers' business; writing it changes nothing.
zel_int SetImeMode(const tZELVariant*, iZELDispatch2* o)
{
    // Reports success so that scripts assigning imeMode keep running; the assigned value is not
    // even read.
    return With(o, [](tZELNI_BaseWindow*) { return ZEL_R_OK; });
}

// The window's menu comes with the menu items.
zel_int GetMenu(tZELVariant*, iZELDispatch2* o)
{
    // An object without a native window gets its own error before this answer.
    return With(o, [](tZELNI_BaseWindow*) { return ZEL_R_NOT_IMPLEMENTED; });
}

// Any object may ask, the class object too.
zel_int GetMainWindow(tZELVariant* r, iZELDispatch2*)
{
    // Does not go through With, hence no instance is needed. Before a main window exists the
    // result is a null object, not an error.
    tZELNI_BaseWindow* main = MOXGetMainWindow();
    if (r) *r = ObjectValue(main ? main->GetOwner() : nullptr);
    return ZEL_R_OK;
}

zel_int GetFocusedLayer(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        iMOXDrawDevice* device = w->GetDrawDevice();
        // A window without a draw device and one whose device has no focused layer read the same:
        // a null object.
        tZELNI_BaseLayer* layer = device ? device->GetFocusedLayer() : nullptr;
        if (r) *r = ObjectValue(layer ? layer->GetOwner() : nullptr);
        return ZEL_R_OK;
    });
}

zel_int SetFocusedLayer(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        tZELNI_BaseLayer* layer = nullptr;
        // Void clears the focus by passing a null layer on. Any object that turns out not to be a
        // layer raises MOXSpecifyLayer, and the focus stays where it was.
        if (v->Type() != vtVoid) {
            layer = tZELNI_BaseLayer::FromObject(v->AsObjectNoAddRef());
            if (!layer) MOXThrowExceptionMessage(MOXSpecifyLayer);
        }
        // Without a draw device the assignment is dropped quietly, though a wrong object has
        // already been reported above.
        if (iMOXDrawDevice* device = w->GetDrawDevice()) device->SetFocusedLayer(layer);
        return ZEL_R_OK;
    });
}

zel_int GetPrimaryLayer(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        iMOXDrawDevice* device = w->GetDrawDevice();
        tZELNI_BaseLayer* layer = device ? device->GetPrimaryLayer() : nullptr;
        // Unlike focusedLayer, a missing layer is an error here, so scripts never get a null
        // object from primaryLayer. The test also covers a window without a draw device.
        if (!layer) MOXThrowExceptionMessage(MOXWindowHasNoLayer);
        if (r) *r = ObjectValue(layer->GetOwner());
        return ZEL_R_OK;
    });
}

// ----- the platform's members

zel_int FindFullScreenCandidates(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    // Needs no window either, so the object it is called on is not looked at. The count is checked
    // even when no finder is set.
    if (n < 5) return ZEL_R_BAD_PARAM_COUNT;
    const zel_int w = Int(p[0]), h = Int(p[1]), bpp = Int(p[2]), resize = Int(p[3]),
                  zoom = Int(p[4]);
    // With no finder set the call succeeds and does nothing, so scripts need not know whether the
    // platform offers one.
    if (gFinder) gFinder(w, h, bpp, resize, zoom);
    return ZEL_R_OK;
}

zel_int RegisterMessageReceiver(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        if (n < 3) return ZEL_R_BAD_PARAM_COUNT;
        // The mode is narrowed to zel_int, while the other two arguments keep the full width that
        // AsInteger returns.
        w->RegisterMessageReceiver(Int(p[0]), p[1]->AsInteger(), p[2]->AsInteger());
        return ZEL_R_OK;
    });
}

zel_int GetWindowHandle(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        if (r) *r = w->GetWindowHandle();
        return ZEL_R_OK;
    });
}

zel_int GetDrawDevice(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        // The script-side object is returned, whereas the layer properties above work on the
        // native iMOXDrawDevice interface.
        if (r) *r = w->GetDrawDeviceObject();
        return ZEL_R_OK;
    });
}

zel_int SetDrawDevice(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [&](tZELNI_BaseWindow* w) {
        // The variant goes to the window unconverted; deciding which values are acceptable is left
        // to SetDrawDeviceObject.
        w->SetDrawDeviceObject(*v);
        return ZEL_R_OK;
    });
}

// ----- the table

constexpr auto M = [](const zel_char* name, tZELNativeClassMethodCallback call) {
    // M, E and P are short names that keep each row of the tables below on one line.
    return MOXMethod(name, call);
};
constexpr auto E = MOXEvent;
constexpr tMOXMemberRow P(const zel_char* name, tZELNativeClassPropertyGetCallback get,
                          tZELNativeClassPropertySetCallback set)
{
    return MOXProperty(name, get, set);
}

// Chosen when the literal nullptr is passed, being the exact match for it. Such a row has no
// setter, as with mainWindow and primaryLayer.
constexpr tMOXMemberRow P(const zel_char* name, tZELNativeClassPropertyGetCallback get,
                          std::nullptr_t)
{
    return MOXProperty(name, get, nullptr);
}

using W = tZELNI_BaseWindow;
using V = tMOXWindowValue;
using F = tMOXWindowFlag;

// Adding a member means adding a row here; registration and MOXGetWindowClassMembers both read
// this table. The full-screen rule is given per row and defaults to kWorks: size, position, border
// and visibility refuse, whereas zoom, layer offset and stayOnTop go on working. A property and
// the method that sets the same thing should carry the same rule, as width and setSize do.
constexpr tMOXMemberRow kMembers[] = {
        M(u"finalize", Finalize),
        MOXConstructor(u"Window", Construct),
        M(u"close", Method0<&W::Close>),
        M(u"beginMove", Method0<&W::BeginMove, kRefusedMethod>),
        M(u"bringToFront", Method0<&W::BringToFront>),
        M(u"update", Method0<&W::UpdateWindow>),
        M(u"showModal", Method0<&W::ShowModal, kRefusedMethod>),
        M(u"setMaskRegion", SetMaskRegion),
        M(u"removeMaskRegion", Method0<&W::RemoveMaskRegion>),
        M(u"add", ObjectMethod<&W::AddObject>),
        M(u"remove", ObjectMethod<&W::RemoveObject>),
        M(u"setSize", Method2<&W::SetSize, kRefusedProperty>),
        M(u"setMinSize", Method2<&W::SetMinSize, kRefusedProperty>),
        M(u"setMaxSize", Method2<&W::SetMaxSize, kRefusedProperty>),
        M(u"setPos", Method2<&W::SetPos, kRefusedProperty>),
        M(u"setLayerPos", Method2<&W::SetLayerPos>),
        M(u"setInnerSize", Method2<&W::SetInnerSize, kRefusedProperty>),
        M(u"setZoom", Method2<&W::SetZoom>),
        M(u"hideMouseCursor", Method0<&W::HideMouseCursor>),
        M(u"postInputEvent", PostInputEvent),
        E(u"onResize", DefaultEvent<0>),
        E(u"onMouseEnter", DefaultEvent<1>),
        E(u"onMouseLeave", DefaultEvent<2>),
        E(u"onClick", DefaultEvent<3>),
        E(u"onDoubleClick", DefaultEvent<4>),
        E(u"onMouseDown", DefaultEvent<5>),
        E(u"onMouseUp", DefaultEvent<6>),
        E(u"onMouseMove", DefaultEvent<7>),
        E(u"onMouseWheel", DefaultEvent<8>),
        E(u"onKeyDown", DefaultEvent<9>),
        E(u"onKeyUp", DefaultEvent<10>),
        E(u"onKeyPress", DefaultEvent<11>),
        E(u"onFileDrop", DefaultEvent<12>),
        E(u"onCloseQuery", OnCloseQuery),
        E(u"onPopupHide", DefaultEvent<13>),
        E(u"onActivate", DefaultEvent<14>),
        E(u"onDeactivate", DefaultEvent<15>),
        P(u"visible", GetFlag<F::Visible>, SetFlag<F::Visible, kRefusedProperty>),
        P(u"caption", GetCaption, SetCaption),
        P(u"width", GetValue<V::Width>, SetValue<V::Width, kRefusedProperty>),
        P(u"height", GetValue<V::Height>, SetValue<V::Height, kRefusedProperty>),
        P(u"minWidth", GetValue<V::MinWidth>, SetValue<V::MinWidth, kRefusedProperty>),
        P(u"minHeight", GetValue<V::MinHeight>, SetValue<V::MinHeight, kRefusedProperty>),
        P(u"maxWidth", GetValue<V::MaxWidth>, SetValue<V::MaxWidth, kRefusedProperty>),
        P(u"maxHeight", GetValue<V::MaxHeight>, SetValue<V::MaxHeight, kRefusedProperty>),
        P(u"left", GetValue<V::Left>, SetValue<V::Left, kRefusedProperty>),
        P(u"top", GetValue<V::Top>, SetValue<V::Top, kRefusedProperty>),
        P(u"focusable", GetFlag<F::Focusable>, SetFlag<F::Focusable>),
        P(u"layerLeft", GetValue<V::LayerLeft>, SetValue<V::LayerLeft>),
        P(u"layerTop", GetValue<V::LayerTop>, SetValue<V::LayerTop>),
        P(u"innerSunken", GetFlag<F::InnerSunken>, SetFlag<F::InnerSunken, kRefusedProperty>),
        P(u"innerWidth", GetValue<V::InnerWidth>, SetValue<V::InnerWidth, kRefusedProperty>),
        P(u"innerHeight", GetValue<V::InnerHeight>, SetValue<V::InnerHeight, kRefusedProperty>),
        P(u"zoomNumer", GetValue<V::ZoomNumer>, SetValue<V::ZoomNumer>),
        P(u"zoomDenom", GetValue<V::ZoomDenom>, SetValue<V::ZoomDenom>),
        P(u"borderStyle", GetValue<V::BorderStyle>, SetValue<V::BorderStyle, kRefusedProperty>),
        P(u"stayOnTop", GetFlag<F::StayOnTop>, SetFlag<F::StayOnTop>),
        P(u"showScrollBars", GetFlag<F::ShowScrollBars>, SetFlag<F::ShowScrollBars>),
        P(u"useMouseKey", GetFlag<F::UseMouseKey>, SetFlag<F::UseMouseKey>),
        P(u"trapKey", GetFlag<F::TrapKey>, SetFlag<F::TrapKey>),
        P(u"imeMode", GetImeMode, SetImeMode),
        P(u"mouseCursorState", GetValue<V::MouseCursorState>, SetValue<V::MouseCursorState>),
        P(u"menu", GetMenu, nullptr),
        P(u"fullScreen", GetFlag<F::FullScreen>, SetFlag<F::FullScreen>),
        P(u"mainWindow", GetMainWindow, nullptr),
        P(u"focusedLayer", GetFocusedLayer, SetFocusedLayer),
        P(u"primaryLayer", GetPrimaryLayer, nullptr),
};

// Added by the platform's maker after the common members.
constexpr tMOXMemberRow kPlatformMembers[] = {
        M(u"findFullScreenCandidates", FindFullScreenCandidates),
        M(u"registerMessageReceiver", RegisterMessageReceiver),
        P(u"HWND", GetWindowHandle, nullptr),
        P(u"drawDevice", GetDrawDevice, SetDrawDevice),
};

// The script class object. Its constructor registers the common members, and the platform's are
// added by a second call, which keeps the two tables in a fixed order.
class tZELNC_Window final : public tZELNativeClass
{
public:
    tZELNC_Window() : tZELNativeClass(u"Window")
    {
        // The same number With looks for, so instances of this class are found by the glue
        // functions.
        SetClassID(WindowClassID());
        MOXRegisterMembers(*this, kMembers);
    }

    void AddPlatformMembers() { MOXRegisterMembers(*this, kPlatformMembers); }

protected:
    // The window comes from a factory, so the concrete window type need not be known here.
    iZELNativeInstance* CreateNativeInstance() override { return MOXCreateWindowInstance(); }
};

} // namespace

void MOXSetFullScreenCandidatesFinder(tMOXFullScreenCandidatesFinder finder)
{
    // Replaces any earlier finder; null turns the search off again.
    gFinder = finder;
}

std::vector<tMOXWindowMemberInfo> MOXGetWindowClassMembers()
{
    // Lists the common members first and the platform's after them, matching the order in which
    // MOXCreateNativeClass_Window registers them.
    std::vector<tMOXWindowMemberInfo> members = MOXDescribeMembers(kMembers);
    for (const tMOXMemberInfo& member : MOXDescribeMembers(kPlatformMembers))
        members.push_back(member);
    return members;
}

tZELNativeClass* MOXCreateNativeClass_Window()
{
    // The platform's members must be added before the class is handed out, or scripts would miss
    // drawDevice and HWND. The new object passes to the caller.
    auto* cls = new tZELNC_Window;
    cls->AddPlatformMembers();
    return cls;
}

} // namespace MOX
