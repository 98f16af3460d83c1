/*
 * Hands each queued input event to the window it was posted for. Post builds an event, whose
 * constructor asks here for the tag of its class, and queues it with the class's flags; when the
 * queue delivers it, the matching Deliver below unpacks the stored tuple into one handler call on
 * Window. The tags are the only state the events share.
 */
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
    // One slot for each index from 0 to 17 in the header's aliases; an alias with index 18 needs a
    // larger array first.
    zel_uint32 Values[18];
};

// Filled during dynamic initialisation, so an initialiser in another source file that runs earlier
// would still read zeros here.
const tInputEventTags gTags;

} // namespace

tMOXWindowInputEvent::tMOXWindowInputEvent(tZELNI_BaseWindow* window, zel_uint32 tag)
    : tMOXBaseInputEvent(window, tag), Window(window)
{}

// The index is not checked; callers pass the tIndex of their class, which keeps it within 0 to 17.
zel_uint32 MOXWindowInputEventTag(int index)
{
    return gTags.Values[index];
}

template <>
void tMOXOnCloseInputEvent::Deliver()
{
    Window->OnCloseQuery();
}

template <>
void tMOXOnResizeInputEvent::Deliver()
{
    Window->OnResize();
}

// Click and double click carry the same value types and flags; only the index (2 against 3) makes
// them distinct classes with a Deliver of their own.
template <>
void tMOXOnClickInputEvent::Deliver()
{
    Window->OnClick(std::get<0>(Values), std::get<1>(Values));
}

template <>
void tMOXOnDoubleClickInputEvent::Deliver()
{
    Window->OnDoubleClick(std::get<0>(Values), std::get<1>(Values));
}

template <>
void tMOXOnMouseDownInputEvent::Deliver()
{
    // The tuple keeps the button as a zel_int8, so it is cast back to the enumeration the handler
    // takes.
    Window->OnMouseDown(std::get<0>(Values), std::get<1>(Values),
                        static_cast<tMOXMouseButton>(std::get<2>(Values)), std::get<3>(Values));
}

template <>
void tMOXOnMouseUpInputEvent::Deliver()
{
    Window->OnMouseUp(std::get<0>(Values), std::get<1>(Values),
                      static_cast<tMOXMouseButton>(std::get<2>(Values)), std::get<3>(Values));
}

template <>
void tMOXOnMouseMoveInputEvent::Deliver()
{
    Window->OnMouseMove(std::get<0>(Values), std::get<1>(Values), std::get<2>(Values));
}

template <>
void tMOXOnReleaseCaptureInputEvent::Deliver()
{
    Window->OnReleaseCapture();
}

template <>
void tMOXOnMouseOutOfWindowInputEvent::Deliver()
{
    Window->OnMouseOutOfWindow();
}

template <>
void tMOXOnMouseEnterInputEvent::Deliver()
{
    Window->OnMouseEnter();
}

template <>
void tMOXOnMouseLeaveInputEvent::Deliver()
{
    Window->OnMouseLeave();
}

template <>
void tMOXOnKeyDownInputEvent::Deliver()
{
    Window->OnKeyDown(std::get<0>(Values), std::get<1>(Values));
}

template <>
void tMOXOnKeyUpInputEvent::Deliver()
{
    Window->OnKeyUp(std::get<0>(Values), std::get<1>(Values));
}

template <>
void tMOXOnKeyPressInputEvent::Deliver()
{
    Window->OnKeyPress(std::get<0>(Values));
}

template <>
void tMOXOnFileDropInputEvent::Deliver()
{
    Window->OnFileDrop(std::get<0>(Values));
}

template <>
void tMOXOnMouseWheelInputEvent::Deliver()
{
    // Values are matched by position alone: shift comes first here but last in the mouse button
    // events.
    Window->OnMouseWheel(std::get<0>(Values), std::get<1>(Values), std::get<2>(Values),
                         std::get<3>(Values));
}

template <>
void tMOXOnPopupHideInputEvent::Deliver()
{
    Window->OnPopupHide();
}

template <>
void tMOXOnWindowActivateEvent::Deliver()
{
    Window->OnActivate(std::get<0>(Values));
}

} // namespace MOX
