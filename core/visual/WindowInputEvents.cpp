#include "core/visual/WindowInputEvents.h"

#include "core/visual/BaseWindow.h"

namespace MOX {

using namespace ZEL;

namespace {

// One tag per class, drawn at start-up in the order of the classes.
struct tInputEventTags
{
    tInputEventTags()
    {
        for (zel_uint32& tag : Values)
            tag = MOXNewInputEventTag();
    }
    zel_uint32 Values[18];
};

const tInputEventTags gTags;

} // namespace

tMOXWindowInputEvent::tMOXWindowInputEvent(tZELNI_BaseWindow* window, zel_uint32 tag)
    : tMOXBaseInputEvent(window, tag), Window(window)
{}

// ----- tMOXOnCloseInputEvent

tMOXOnCloseInputEvent::tMOXOnCloseInputEvent(tZELNI_BaseWindow* window)
    : tMOXWindowInputEvent(window, GetClassTag())
{}

void tMOXOnCloseInputEvent::Deliver()
{
    Window->OnCloseQuery();
}

void tMOXOnCloseInputEvent::Post(tZELNI_BaseWindow* window)
{
    MOXPostInputEvent(new tMOXOnCloseInputEvent(window), 0);
}

zel_uint32 tMOXOnCloseInputEvent::GetClassTag()
{
    return gTags.Values[0];
}

// ----- tMOXOnResizeInputEvent

tMOXOnResizeInputEvent::tMOXOnResizeInputEvent(tZELNI_BaseWindow* window)
    : tMOXWindowInputEvent(window, GetClassTag())
{}

void tMOXOnResizeInputEvent::Deliver()
{
    Window->OnResize();
}

void tMOXOnResizeInputEvent::Post(tZELNI_BaseWindow* window)
{
    MOXPostInputEvent(new tMOXOnResizeInputEvent(window), MOX_INPUT_EVENT_SINGLE);
}

zel_uint32 tMOXOnResizeInputEvent::GetClassTag()
{
    return gTags.Values[1];
}

// ----- tMOXOnClickInputEvent

tMOXOnClickInputEvent::tMOXOnClickInputEvent(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y)
    : tMOXWindowInputEvent(window, GetClassTag()), X(x), Y(y)
{}

void tMOXOnClickInputEvent::Deliver()
{
    Window->OnClick(X, Y);
}

void tMOXOnClickInputEvent::Post(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y)
{
    MOXPostInputEvent(new tMOXOnClickInputEvent(window, x, y), 0);
}

zel_uint32 tMOXOnClickInputEvent::GetClassTag()
{
    return gTags.Values[2];
}

// ----- tMOXOnDoubleClickInputEvent

tMOXOnDoubleClickInputEvent::tMOXOnDoubleClickInputEvent(tZELNI_BaseWindow* window, zel_int32 x,
                                                         zel_int32 y)
    : tMOXWindowInputEvent(window, GetClassTag()), X(x), Y(y)
{}

void tMOXOnDoubleClickInputEvent::Deliver()
{
    Window->OnDoubleClick(X, Y);
}

void tMOXOnDoubleClickInputEvent::Post(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y)
{
    MOXPostInputEvent(new tMOXOnDoubleClickInputEvent(window, x, y), 0);
}

zel_uint32 tMOXOnDoubleClickInputEvent::GetClassTag()
{
    return gTags.Values[3];
}

// ----- tMOXOnMouseDownInputEvent

tMOXOnMouseDownInputEvent::tMOXOnMouseDownInputEvent(tZELNI_BaseWindow* window, zel_int32 x,
                                                     zel_int32 y, zel_int8 button, zel_uint32 shift)
    : tMOXWindowInputEvent(window, GetClassTag()), X(x), Y(y), Button(button), Shift(shift)
{}

void tMOXOnMouseDownInputEvent::Deliver()
{
    Window->OnMouseDown(X, Y, static_cast<tMOXMouseButton>(Button), Shift);
}

void tMOXOnMouseDownInputEvent::Post(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y,
                                     zel_int8 button, zel_uint32 shift)
{
    MOXPostInputEvent(new tMOXOnMouseDownInputEvent(window, x, y, button, shift), 0);
}

zel_uint32 tMOXOnMouseDownInputEvent::GetClassTag()
{
    return gTags.Values[4];
}

// ----- tMOXOnMouseUpInputEvent

tMOXOnMouseUpInputEvent::tMOXOnMouseUpInputEvent(tZELNI_BaseWindow* window, zel_int32 x,
                                                 zel_int32 y, zel_int8 button, zel_uint32 shift)
    : tMOXWindowInputEvent(window, GetClassTag()), X(x), Y(y), Button(button), Shift(shift)
{}

void tMOXOnMouseUpInputEvent::Deliver()
{
    Window->OnMouseUp(X, Y, static_cast<tMOXMouseButton>(Button), Shift);
}

void tMOXOnMouseUpInputEvent::Post(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y,
                                   zel_int8 button, zel_uint32 shift)
{
    MOXPostInputEvent(new tMOXOnMouseUpInputEvent(window, x, y, button, shift), 0);
}

zel_uint32 tMOXOnMouseUpInputEvent::GetClassTag()
{
    return gTags.Values[5];
}

// ----- tMOXOnMouseMoveInputEvent

tMOXOnMouseMoveInputEvent::tMOXOnMouseMoveInputEvent(tZELNI_BaseWindow* window, zel_int32 x,
                                                     zel_int32 y, zel_uint32 shift)
    : tMOXWindowInputEvent(window, GetClassTag()), X(x), Y(y), Shift(shift)
{}

void tMOXOnMouseMoveInputEvent::Deliver()
{
    Window->OnMouseMove(X, Y, Shift);
}

void tMOXOnMouseMoveInputEvent::Post(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y,
                                     zel_uint32 shift)
{
    MOXPostInputEvent(new tMOXOnMouseMoveInputEvent(window, x, y, shift),
                      MOX_INPUT_EVENT_DISCARDABLE);
}

zel_uint32 tMOXOnMouseMoveInputEvent::GetClassTag()
{
    return gTags.Values[6];
}

// ----- tMOXOnReleaseCaptureInputEvent

tMOXOnReleaseCaptureInputEvent::tMOXOnReleaseCaptureInputEvent(tZELNI_BaseWindow* window)
    : tMOXWindowInputEvent(window, GetClassTag())
{}

void tMOXOnReleaseCaptureInputEvent::Deliver()
{
    Window->OnReleaseCapture();
}

void tMOXOnReleaseCaptureInputEvent::Post(tZELNI_BaseWindow* window)
{
    MOXPostInputEvent(new tMOXOnReleaseCaptureInputEvent(window), 0);
}

zel_uint32 tMOXOnReleaseCaptureInputEvent::GetClassTag()
{
    return gTags.Values[7];
}

// ----- tMOXOnMouseOutOfWindowInputEvent

tMOXOnMouseOutOfWindowInputEvent::tMOXOnMouseOutOfWindowInputEvent(tZELNI_BaseWindow* window)
    : tMOXWindowInputEvent(window, GetClassTag())
{}

void tMOXOnMouseOutOfWindowInputEvent::Deliver()
{
    Window->OnMouseOutOfWindow();
}

void tMOXOnMouseOutOfWindowInputEvent::Post(tZELNI_BaseWindow* window)
{
    MOXPostInputEvent(new tMOXOnMouseOutOfWindowInputEvent(window), 0);
}

zel_uint32 tMOXOnMouseOutOfWindowInputEvent::GetClassTag()
{
    return gTags.Values[8];
}

// ----- tMOXOnMouseEnterInputEvent

tMOXOnMouseEnterInputEvent::tMOXOnMouseEnterInputEvent(tZELNI_BaseWindow* window)
    : tMOXWindowInputEvent(window, GetClassTag())
{}

void tMOXOnMouseEnterInputEvent::Deliver()
{
    Window->OnMouseEnter();
}

void tMOXOnMouseEnterInputEvent::Post(tZELNI_BaseWindow* window)
{
    MOXPostInputEvent(new tMOXOnMouseEnterInputEvent(window), 0);
}

zel_uint32 tMOXOnMouseEnterInputEvent::GetClassTag()
{
    return gTags.Values[9];
}

// ----- tMOXOnMouseLeaveInputEvent

tMOXOnMouseLeaveInputEvent::tMOXOnMouseLeaveInputEvent(tZELNI_BaseWindow* window)
    : tMOXWindowInputEvent(window, GetClassTag())
{}

void tMOXOnMouseLeaveInputEvent::Deliver()
{
    Window->OnMouseLeave();
}

void tMOXOnMouseLeaveInputEvent::Post(tZELNI_BaseWindow* window)
{
    MOXPostInputEvent(new tMOXOnMouseLeaveInputEvent(window), 0);
}

zel_uint32 tMOXOnMouseLeaveInputEvent::GetClassTag()
{
    return gTags.Values[10];
}

// ----- tMOXOnKeyDownInputEvent

tMOXOnKeyDownInputEvent::tMOXOnKeyDownInputEvent(tZELNI_BaseWindow* window, zel_uint32 key,
                                                 zel_uint32 shift)
    : tMOXWindowInputEvent(window, GetClassTag()), Key(key), Shift(shift)
{}

void tMOXOnKeyDownInputEvent::Deliver()
{
    Window->OnKeyDown(Key, Shift);
}

void tMOXOnKeyDownInputEvent::Post(tZELNI_BaseWindow* window, zel_uint32 key, zel_uint32 shift)
{
    MOXPostInputEvent(new tMOXOnKeyDownInputEvent(window, key, shift), 0);
}

zel_uint32 tMOXOnKeyDownInputEvent::GetClassTag()
{
    return gTags.Values[11];
}

// ----- tMOXOnKeyUpInputEvent

tMOXOnKeyUpInputEvent::tMOXOnKeyUpInputEvent(tZELNI_BaseWindow* window, zel_uint32 key,
                                             zel_uint32 shift)
    : tMOXWindowInputEvent(window, GetClassTag()), Key(key), Shift(shift)
{}

void tMOXOnKeyUpInputEvent::Deliver()
{
    Window->OnKeyUp(Key, Shift);
}

void tMOXOnKeyUpInputEvent::Post(tZELNI_BaseWindow* window, zel_uint32 key, zel_uint32 shift)
{
    MOXPostInputEvent(new tMOXOnKeyUpInputEvent(window, key, shift), 0);
}

zel_uint32 tMOXOnKeyUpInputEvent::GetClassTag()
{
    return gTags.Values[12];
}

// ----- tMOXOnKeyPressInputEvent

tMOXOnKeyPressInputEvent::tMOXOnKeyPressInputEvent(tZELNI_BaseWindow* window, zel_char key)
    : tMOXWindowInputEvent(window, GetClassTag()), Key(key)
{}

void tMOXOnKeyPressInputEvent::Deliver()
{
    Window->OnKeyPress(Key);
}

void tMOXOnKeyPressInputEvent::Post(tZELNI_BaseWindow* window, zel_char key)
{
    MOXPostInputEvent(new tMOXOnKeyPressInputEvent(window, key), 0);
}

zel_uint32 tMOXOnKeyPressInputEvent::GetClassTag()
{
    return gTags.Values[13];
}

// ----- tMOXOnFileDropInputEvent

tMOXOnFileDropInputEvent::tMOXOnFileDropInputEvent(tZELNI_BaseWindow* window,
                                                   const tZELVariant& files)
    : tMOXWindowInputEvent(window, GetClassTag()), Files(files)
{}

void tMOXOnFileDropInputEvent::Deliver()
{
    Window->OnFileDrop(Files);
}

void tMOXOnFileDropInputEvent::Post(tZELNI_BaseWindow* window, const tZELVariant& files)
{
    MOXPostInputEvent(new tMOXOnFileDropInputEvent(window, files), 0);
}

zel_uint32 tMOXOnFileDropInputEvent::GetClassTag()
{
    return gTags.Values[14];
}

// ----- tMOXOnMouseWheelInputEvent

tMOXOnMouseWheelInputEvent::tMOXOnMouseWheelInputEvent(tZELNI_BaseWindow* window, zel_uint32 shift,
                                                       zel_int32 delta, zel_int32 x, zel_int32 y)
    : tMOXWindowInputEvent(window, GetClassTag()), Shift(shift), Delta(delta), X(x), Y(y)
{}

void tMOXOnMouseWheelInputEvent::Deliver()
{
    Window->OnMouseWheel(Shift, Delta, X, Y);
}

void tMOXOnMouseWheelInputEvent::Post(tZELNI_BaseWindow* window, zel_uint32 shift, zel_int32 delta,
                                      zel_int32 x, zel_int32 y)
{
    MOXPostInputEvent(new tMOXOnMouseWheelInputEvent(window, shift, delta, x, y), 0);
}

zel_uint32 tMOXOnMouseWheelInputEvent::GetClassTag()
{
    return gTags.Values[15];
}

// ----- tMOXOnPopupHideInputEvent

tMOXOnPopupHideInputEvent::tMOXOnPopupHideInputEvent(tZELNI_BaseWindow* window)
    : tMOXWindowInputEvent(window, GetClassTag())
{}

void tMOXOnPopupHideInputEvent::Deliver()
{
    Window->OnPopupHide();
}

void tMOXOnPopupHideInputEvent::Post(tZELNI_BaseWindow* window)
{
    MOXPostInputEvent(new tMOXOnPopupHideInputEvent(window), 0);
}

zel_uint32 tMOXOnPopupHideInputEvent::GetClassTag()
{
    return gTags.Values[16];
}

// ----- tMOXOnWindowActivateEvent

tMOXOnWindowActivateEvent::tMOXOnWindowActivateEvent(tZELNI_BaseWindow* window, bool activate)
    : tMOXWindowInputEvent(window, GetClassTag()), Activate(activate)
{}

void tMOXOnWindowActivateEvent::Deliver()
{
    Window->OnActivate(Activate);
}

void tMOXOnWindowActivateEvent::Post(tZELNI_BaseWindow* window, bool activate)
{
    MOXPostInputEvent(new tMOXOnWindowActivateEvent(window, activate), MOX_INPUT_EVENT_SINGLE);
}

zel_uint32 tMOXOnWindowActivateEvent::GetClassTag()
{
    return gTags.Values[17];
}

} // namespace MOX
