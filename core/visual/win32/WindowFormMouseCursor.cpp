// The window form's mouse cursor: the draw box's cursor, hidden for a
// while until the pointer moves, hidden for good, or forced visible while a
// menu is open; and the pointer's position in draw-area coordinates.

#include "core/visual/win32/WindowFormUnit.h"

namespace MOX {

void TMOXWindowForm::ApplyDrawBoxCursor(zel_int cursor)
{
    if (DrawBox) DrawBox->SetCursor(cursor);
}

void TMOXWindowForm::ShowCursorOrNone(bool show)
{
    // The cursor -1 stands for none; CurrentCursor is kept, so showing it again needs no other
    // record.
    ApplyDrawBoxCursor(show ? CurrentCursor : -1);
}

void TMOXWindowForm::SetMouseCursor(zel_int cursor)
{
    // While the cursor is hidden or forced visible, the new one is only remembered, and
    // ShowCursorOrNone applies it later.
    if ((!DrawBox || DrawBox->GetCursor() != cursor) && MouseCursorState == mcsVisible &&
        !CursorForcedVisible)
        ApplyDrawBoxCursor(cursor);
    CurrentCursor = cursor;
}

void TMOXWindowForm::SetMouseCursorState(tMOXMouseCursorState state)
{
    const tMOXMouseCursorState old = MouseCursorState;
    // Only a change between visible and not visible touches the draw box; going from one hidden
    // state to the other just stores the state.
    if (old == mcsVisible && state != mcsVisible) {
        if (!CursorForcedVisible) ShowCursorOrNone(false);
    } else if (old != mcsVisible && state == mcsVisible) {
        if (!CursorForcedVisible) ShowCursorOrNone(true);
    }
    // RestoreMouseCursor compares the pointer with this place, so it is taken once, on entering
    // the state.
    if (state == mcsTempHidden && state != old) {
        POINT point{};
        ::GetCursorPos(&point);
        HiddenCursorX = point.x;
        HiddenCursorY = point.y;
    }
    MouseCursorState = state;
}

void TMOXWindowForm::RestoreMouseCursor()
{
    if (MouseCursorState != mcsTempHidden) return;
    POINT point{};
    ::GetCursorPos(&point);
    if (point.x != HiddenCursorX || point.y != HiddenCursorY) SetMouseCursorState(mcsVisible);
}

// Overrides the state without changing it; when the override ends, MouseCursorState decides again,
// including any change made meanwhile.
void TMOXWindowForm::SetCursorForcedVisible(bool visible)
{
    if (visible == CursorForcedVisible) return;
    if (visible)
        ApplyDrawBoxCursor(0);
    else
        ShowCursorOrNone(MouseCursorState == mcsVisible);
    CursorForcedVisible = visible;
}

void TMOXWindowForm::GetCursorPos(zel_int32& x, zel_int32& y) const
{
    if (!DrawBox) {
        x = y = 0;
        return;
    }
    POINT point{};
    ::GetCursorPos(&point);
    const POINT origin = DrawBox->ClientToScreen(0, 0);
    // Relative to the draw box's corner, so negative to its left or above: a pointer at 470 with
    // the corner at 480 gives -10.
    x = point.x - origin.x;
    y = point.y - origin.y;
}

void TMOXWindowForm::SetCursorPos(zel_int32 x, zel_int32 y)
{
    if (DrawBox) {
        const POINT point = DrawBox->ClientToScreen(x, y);
        ::SetCursorPos(point.x, point.y);
    }
    // No usual pointer position equals -1, -1, so a temporarily hidden cursor appears even if the
    // pointer was already there. One hidden for good stays hidden.
    HiddenCursorX = HiddenCursorY = -1;
    RestoreMouseCursor();
}

} // namespace MOX
