// The window form's mouse input as its window's events: buttons, clicks and
// moves over the draw box, entering and leaving, the wheel and dropped files;
// the class library's button and shift state as scripts see them, and the
// pop-up windows that hide when the user acts elsewhere.

#include "core/visual/win32/WindowFormUnit.h"

#include "core/base/MOXEntropy.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXSystemPlatform.h"
#include "core/base/win32/MOXWideText.h"
#include "core/visual/WindowInputEvents.h"
#include "core/visual/win32/WindowFormInternal.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELRef.h"

#include <shellapi.h>

namespace MOX {

using ZEL::iZELDispatch2;
using ZEL::tZELVariant;

// ----- value maps

tMOXMouseButton MOXMouseButtonFromVCL(TMOXMouseButton button)
{
    switch (button) {
    case TMOXMouseButton::Left: return mbLeft;
    case TMOXMouseButton::Right: return mbRight;
    case TMOXMouseButton::Middle: return mbMiddle;
    }
    // A button outside the three becomes -1, which survives the cast to zel_int8 in the mouse
    // events.
    return static_cast<tMOXMouseButton>(-1);
}

zel_uint32 MOXShiftStateFromVCL(TMOXShiftState shift)
{
    // The low seven bits mean the same on both sides, so they pass unmoved and higher ones are
    // dropped: 0x81 gives 0x01.
    return shift & 0x7F;
}

TMOXShiftState MOXShiftStateToVCL(zel_uint32 shift)
{
    return shift & 0x7F;
}

// Asks for each key's state at the time of the call, where MOXShiftStateFromVCL converts the state
// that came with an event.
zel_uint32 MOXGetCurrentShiftKeyState()
{
    zel_uint32 shift = 0;
    if (MOXGetAsyncKeyState(VK_SHIFT, true)) shift |= ssShift;
    if (MOXGetAsyncKeyState(VK_MENU, true)) shift |= ssAlt;
    if (MOXGetAsyncKeyState(VK_CONTROL, true)) shift |= ssCtrl;
    if (MOXGetAsyncKeyState(VK_LBUTTON, true)) shift |= ssLeft;
    if (MOXGetAsyncKeyState(VK_RBUTTON, true)) shift |= ssRight;
    if (MOXGetAsyncKeyState(VK_MBUTTON, true)) shift |= ssMiddle;
    return shift;
}

// ----- the mouse

void TMOXWindowForm::DrawBoxMouseDown(TMOXMouseButton button, TMOXShiftState shift, int x, int y)
{
    // A press on a pop-up form must not hide the pop-ups, itself among them.
    if (!IsPopupWindow()) MOXPostPopupHideToAll();
    // Click and double click arrive without a position, so DrawBoxClick and DrawBoxDblClick report
    // this one.
    LastDownX = x;
    LastDownY = y;
    if (Window)
        tMOXOnMouseDownInputEvent::Post(Window, x, y,
                                        static_cast<zel_int8>(MOXMouseButtonFromVCL(button)),
                                        MOXShiftStateFromVCL(shift));
}

// Also called by the mouse keys, with an empty shift state, when a key lets a button go or the
// mode is switched off.
void TMOXWindowForm::DrawBoxMouseUp(TMOXMouseButton button, TMOXShiftState shift, int x, int y)
{
    if (Window)
        tMOXOnMouseUpInputEvent::Post(Window, x, y,
                                      static_cast<zel_int8>(MOXMouseButtonFromVCL(button)),
                                      MOXShiftStateFromVCL(shift));
}

void TMOXWindowForm::DrawBoxClick()
{
    if (Window) tMOXOnClickInputEvent::Post(Window, LastDownX, LastDownY);
}

void TMOXWindowForm::DrawBoxDblClick()
{
    if (Window) tMOXOnDoubleClickInputEvent::Post(Window, LastDownX, LastDownY);
}

void TMOXWindowForm::DrawBoxMouseMove(TMOXShiftState shift, int x, int y)
{
    if (Window) tMOXOnMouseMoveInputEvent::Post(Window, x, y, MOXShiftStateFromVCL(shift));
    // Comes with each move, but shows a temporarily hidden cursor only if the pointer has really
    // left the place where it was hidden.
    RestoreMouseCursor();
    // Packs both coordinates into one value for the entropy pool: x 3 and y 2 give 131075.
    const zel_int32 noise = y * 65536 + x;
    MOXPushEnvironNoise(&noise, sizeof noise);
    // SetUseMouseKey releases its held buttons at this position.
    LastMouseX = x;
    LastMouseY = y;
}

void TMOXWindowForm::CMMouseEnter()
{
    const zel_uint32 tick = MOXWindowFormNow();
    MOXPushEnvironNoise(&tick, sizeof tick);
    if (Window) tMOXOnMouseEnterInputEvent::Post(Window);
}

void TMOXWindowForm::CMMouseLeave()
{
    const zel_uint32 tick = MOXWindowFormNow();
    MOXPushEnvironNoise(&tick, sizeof tick);
    if (!Window) return;
    // Scripts get the out-of-window event before the leave event; both are posted, so the order
    // here is the order of posting.
    tMOXOnMouseOutOfWindowInputEvent::Post(Window);
    tMOXOnMouseLeaveInputEvent::Post(Window);
}

void TMOXWindowForm::FormMouseWheel(TMOXShiftState shift, int delta, int x, int y)
{
    // Only wheel mode 2, which the option value "message" selects, takes the wheel from window
    // messages.
    if (MOXGetWindowOptions().WheelMode != 2 || !Window) return;
    // As the system reports it: the point on the screen.
    tMOXOnMouseWheelInputEvent::Post(Window, MOXShiftStateFromVCL(shift), delta, x, y);
}

void TMOXWindowForm::WMDropFiles(HANDLE handle)
{
    const auto drop = static_cast<HDROP>(handle);
    if (!Window) {
        // The drop handle is owned here and must be finished on each way out, also when there is
        // no window to tell.
        DragFinish(drop);
        return;
    }
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    const ZEL::tZELRef<iZELDispatch2> array =
            ZEL::tZELRef<iZELDispatch2>::Adopt(ZEL::ZELCreateArrayObject());
    // Counts only the names kept, so the array has no gaps: with a, b and c dropped and b gone, it
    // holds c, then a.
    zel_int index = 0;
    // The last dropped first; names that no longer exist are left out.
    for (UINT i = count; i-- > 0;) {
        wchar_t name[MAX_PATH] = {};
        if (DragQueryFileW(drop, i, name, MAX_PATH) == 0) continue;
        WIN32_FIND_DATAW found{};
        // The search only tests that the name exists; its handle is closed at once.
        HANDLE search = FindFirstFileW(name, &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        FindClose(search);
        const tZELVariant value(MOXNormalizeStorageName(MOXFromWide(name)));
        (void)array->SetMemberByIndex(ZEL::ZEL_F_CREATE, index++, &value, array.Get());
    }
    DragFinish(drop);
    // Posted even if no name was kept, so a script can receive an empty array.
    tMOXOnFileDropInputEvent::Post(Window, tZELVariant(array.Get(), array.Get()));
}

// ----- pop-up windows

bool TMOXWindowForm::IsPopupWindow() const
{
    // All three must hold: a form that can take the focus is no pop-up, nor is one that is hidden
    // or not on top.
    return !Focusable && GetVisible() && GetStayOnTop();
}

void TMOXWindowForm::PostPopupHideIfPopup()
{
    if (IsPopupWindow() && Window) tMOXOnPopupHideInputEvent::Post(Window);
}

// Asks each listed form, and those that are not pop-ups ignore it. Mouse downs and
// MOXRouteTrappedKey's system key downs start it.
void MOXPostPopupHideToAll()
{
    for (TMOXWindowForm* form : MOXWindowFormsLastFirst())
        form->PostPopupHideIfPopup();
}

} // namespace MOX
