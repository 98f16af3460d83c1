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

namespace MOX {

class tZELNI_BaseWindow;

// The base of the window's events: the window is the source.
class tMOXWindowInputEvent : public tMOXBaseInputEvent
{
protected:
    tMOXWindowInputEvent(tZELNI_BaseWindow* window, zel_uint32 tag);
    tZELNI_BaseWindow* Window;
};

class tMOXOnCloseInputEvent final : public tMOXWindowInputEvent
{
public:
    explicit tMOXOnCloseInputEvent(tZELNI_BaseWindow* window);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window);
    static zel_uint32 GetClassTag();
};

class tMOXOnResizeInputEvent final : public tMOXWindowInputEvent
{
public:
    explicit tMOXOnResizeInputEvent(tZELNI_BaseWindow* window);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window);
    static zel_uint32 GetClassTag();
};

class tMOXOnClickInputEvent final : public tMOXWindowInputEvent
{
public:
    tMOXOnClickInputEvent(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y);
    static zel_uint32 GetClassTag();

private:
    zel_int32 X, Y;
};

class tMOXOnDoubleClickInputEvent final : public tMOXWindowInputEvent
{
public:
    tMOXOnDoubleClickInputEvent(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y);
    static zel_uint32 GetClassTag();

private:
    zel_int32 X, Y;
};

class tMOXOnMouseDownInputEvent final : public tMOXWindowInputEvent
{
public:
    tMOXOnMouseDownInputEvent(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y, zel_int8 button,
                              zel_uint32 shift);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y, zel_int8 button,
                     zel_uint32 shift);
    static zel_uint32 GetClassTag();

private:
    zel_int32 X, Y;
    zel_int8 Button;
    zel_uint32 Shift;
};

class tMOXOnMouseUpInputEvent final : public tMOXWindowInputEvent
{
public:
    tMOXOnMouseUpInputEvent(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y, zel_int8 button,
                            zel_uint32 shift);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y, zel_int8 button,
                     zel_uint32 shift);
    static zel_uint32 GetClassTag();

private:
    zel_int32 X, Y;
    zel_int8 Button;
    zel_uint32 Shift;
};

class tMOXOnMouseMoveInputEvent final : public tMOXWindowInputEvent
{
public:
    tMOXOnMouseMoveInputEvent(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y,
                              zel_uint32 shift);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, zel_int32 x, zel_int32 y, zel_uint32 shift);
    static zel_uint32 GetClassTag();

private:
    zel_int32 X, Y;
    zel_uint32 Shift;
};

class tMOXOnReleaseCaptureInputEvent final : public tMOXWindowInputEvent
{
public:
    explicit tMOXOnReleaseCaptureInputEvent(tZELNI_BaseWindow* window);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window);
    static zel_uint32 GetClassTag();
};

class tMOXOnMouseOutOfWindowInputEvent final : public tMOXWindowInputEvent
{
public:
    explicit tMOXOnMouseOutOfWindowInputEvent(tZELNI_BaseWindow* window);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window);
    static zel_uint32 GetClassTag();
};

class tMOXOnMouseEnterInputEvent final : public tMOXWindowInputEvent
{
public:
    explicit tMOXOnMouseEnterInputEvent(tZELNI_BaseWindow* window);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window);
    static zel_uint32 GetClassTag();
};

class tMOXOnMouseLeaveInputEvent final : public tMOXWindowInputEvent
{
public:
    explicit tMOXOnMouseLeaveInputEvent(tZELNI_BaseWindow* window);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window);
    static zel_uint32 GetClassTag();
};

class tMOXOnKeyDownInputEvent final : public tMOXWindowInputEvent
{
public:
    tMOXOnKeyDownInputEvent(tZELNI_BaseWindow* window, zel_uint32 key, zel_uint32 shift);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, zel_uint32 key, zel_uint32 shift);
    static zel_uint32 GetClassTag();

private:
    zel_uint32 Key, Shift;
};

class tMOXOnKeyUpInputEvent final : public tMOXWindowInputEvent
{
public:
    tMOXOnKeyUpInputEvent(tZELNI_BaseWindow* window, zel_uint32 key, zel_uint32 shift);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, zel_uint32 key, zel_uint32 shift);
    static zel_uint32 GetClassTag();

private:
    zel_uint32 Key, Shift;
};

class tMOXOnKeyPressInputEvent final : public tMOXWindowInputEvent
{
public:
    tMOXOnKeyPressInputEvent(tZELNI_BaseWindow* window, zel_char key);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, zel_char key);
    static zel_uint32 GetClassTag();

private:
    zel_char Key;
};

class tMOXOnFileDropInputEvent final : public tMOXWindowInputEvent
{
public:
    // files: the array of the dropped files' names.
    tMOXOnFileDropInputEvent(tZELNI_BaseWindow* window, const ZEL::tZELVariant& files);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, const ZEL::tZELVariant& files);
    static zel_uint32 GetClassTag();

private:
    ZEL::tZELVariant Files;
};

class tMOXOnMouseWheelInputEvent final : public tMOXWindowInputEvent
{
public:
    tMOXOnMouseWheelInputEvent(tZELNI_BaseWindow* window, zel_uint32 shift, zel_int32 delta,
                               zel_int32 x, zel_int32 y);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, zel_uint32 shift, zel_int32 delta, zel_int32 x,
                     zel_int32 y);
    static zel_uint32 GetClassTag();

private:
    zel_uint32 Shift;
    zel_int32 Delta, X, Y;
};

class tMOXOnPopupHideInputEvent final : public tMOXWindowInputEvent
{
public:
    explicit tMOXOnPopupHideInputEvent(tZELNI_BaseWindow* window);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window);
    static zel_uint32 GetClassTag();
};

class tMOXOnWindowActivateEvent final : public tMOXWindowInputEvent
{
public:
    tMOXOnWindowActivateEvent(tZELNI_BaseWindow* window, bool activate);
    void Deliver() override;
    static void Post(tZELNI_BaseWindow* window, bool activate);
    static zel_uint32 GetClassTag();

private:
    bool Activate;
};

} // namespace MOX
