// The queued input events of a window: what the platform window makes of
// the user's mouse, keys, wheel, dropped files and focus changes. Each
// class carries its values; its delivery calls one input handler of the
// window (BaseWindow.h). Every class has its own tag, drawn once at start-up,
// and Post queues a new event with the flags that belong to the class:
// resizes and activations are single (a pending one of the same window is
// replaced), mouse moves discardable.

#pragma once

#include "core/base/EventIntf.h"
#include "core/visual/DrawDeviceIntf.h"
#include "script/runtime/ZELVariant.h"

#include <tuple>
#include <utility>

namespace MOX {

class tZELNI_BaseWindow;

// The base of the window's events: the window is the source.
class tMOXWindowInputEvent : public tMOXBaseInputEvent
{
protected:
    tMOXWindowInputEvent(tZELNI_BaseWindow* window, zel_uint32 tag);
    tZELNI_BaseWindow* Window;
};

// The tag of the class at `index` in the order below.
zel_uint32 MOXWindowInputEventTag(int index);

// One class per kind of input: its place in the tag order, the flags it is
// posted with and the values it carries; its Deliver (one per kind, in
// WindowInputEvents.cpp) hands them to the window's handler.
template <int tIndex, zel_uint32 tFlags, class... tValues>
class tMOXWindowInputEventOf final : public tMOXWindowInputEvent
{
public:
    explicit tMOXWindowInputEventOf(tZELNI_BaseWindow* window, tValues... values)
        : tMOXWindowInputEvent(window, GetClassTag()), Values(std::move(values)...)
    {}
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, tValues... values)
    {
        MOXPostInputEvent(new tMOXWindowInputEventOf(window, std::move(values)...), tFlags);
    }
    static zel_uint32 GetClassTag() { return MOXWindowInputEventTag(tIndex); }

private:
    std::tuple<tValues...> Values;
};

using tMOXOnCloseInputEvent = tMOXWindowInputEventOf<0, 0>;
using tMOXOnResizeInputEvent = tMOXWindowInputEventOf<1, MOX_INPUT_EVENT_SINGLE>;
// x, y
using tMOXOnClickInputEvent = tMOXWindowInputEventOf<2, 0, zel_int32, zel_int32>;
using tMOXOnDoubleClickInputEvent = tMOXWindowInputEventOf<3, 0, zel_int32, zel_int32>;
// x, y, button, shift
using tMOXOnMouseDownInputEvent =
        tMOXWindowInputEventOf<4, 0, zel_int32, zel_int32, zel_int8, zel_uint32>;
using tMOXOnMouseUpInputEvent =
        tMOXWindowInputEventOf<5, 0, zel_int32, zel_int32, zel_int8, zel_uint32>;
// x, y, shift
using tMOXOnMouseMoveInputEvent =
        tMOXWindowInputEventOf<6, MOX_INPUT_EVENT_DISCARDABLE, zel_int32, zel_int32, zel_uint32>;
using tMOXOnReleaseCaptureInputEvent = tMOXWindowInputEventOf<7, 0>;
using tMOXOnMouseOutOfWindowInputEvent = tMOXWindowInputEventOf<8, 0>;
using tMOXOnMouseEnterInputEvent = tMOXWindowInputEventOf<9, 0>;
using tMOXOnMouseLeaveInputEvent = tMOXWindowInputEventOf<10, 0>;
// key, shift
using tMOXOnKeyDownInputEvent = tMOXWindowInputEventOf<11, 0, zel_uint32, zel_uint32>;
using tMOXOnKeyUpInputEvent = tMOXWindowInputEventOf<12, 0, zel_uint32, zel_uint32>;
// key
using tMOXOnKeyPressInputEvent = tMOXWindowInputEventOf<13, 0, zel_char>;
// the array of the dropped files' names
using tMOXOnFileDropInputEvent = tMOXWindowInputEventOf<14, 0, ZEL::tZELVariant>;
// shift, delta, x, y
using tMOXOnMouseWheelInputEvent =
        tMOXWindowInputEventOf<15, 0, zel_uint32, zel_int32, zel_int32, zel_int32>;
using tMOXOnPopupHideInputEvent = tMOXWindowInputEventOf<16, 0>;
// activate
using tMOXOnWindowActivateEvent = tMOXWindowInputEventOf<17, MOX_INPUT_EVENT_SINGLE, bool>;

template <>
void tMOXOnCloseInputEvent::Deliver();
template <>
void tMOXOnResizeInputEvent::Deliver();
template <>
void tMOXOnClickInputEvent::Deliver();
template <>
void tMOXOnDoubleClickInputEvent::Deliver();
template <>
void tMOXOnMouseDownInputEvent::Deliver();
template <>
void tMOXOnMouseUpInputEvent::Deliver();
template <>
void tMOXOnMouseMoveInputEvent::Deliver();
template <>
void tMOXOnReleaseCaptureInputEvent::Deliver();
template <>
void tMOXOnMouseOutOfWindowInputEvent::Deliver();
template <>
void tMOXOnMouseEnterInputEvent::Deliver();
template <>
void tMOXOnMouseLeaveInputEvent::Deliver();
template <>
void tMOXOnKeyDownInputEvent::Deliver();
template <>
void tMOXOnKeyUpInputEvent::Deliver();
template <>
void tMOXOnKeyPressInputEvent::Deliver();
template <>
void tMOXOnFileDropInputEvent::Deliver();
template <>
void tMOXOnMouseWheelInputEvent::Deliver();
template <>
void tMOXOnPopupHideInputEvent::Deliver();
template <>
void tMOXOnWindowActivateEvent::Deliver();

} // namespace MOX
