// The window form's mouse keys: while they are on, cursor keys and the
// pad's directions move the pointer with a speed that builds up, and Enter,
// Space, Esc and the pad's buttons press and release the mouse buttons.

#include "core/visual/win32/WindowFormUnit.h"

#include "core/base/MOXPlaceholders.h"
#include "core/visual/win32/WindowFormInternal.h"

namespace MOX {

// HandleKeyDown and HandleKeyUp send a key on as a key event if this gives None; arrow keys are
// held back only on the way down.
tMOXMouseKey MOXMouseKeyOf(zel_uint32 key)
{
    switch (key) {
    case VK_RETURN:
    case VK_SPACE:
    case VK_PAD1: return tMOXMouseKey::Left;
    case VK_ESCAPE:
    case VK_PAD2: return tMOXMouseKey::Right;
    case VK_LEFT:
    case VK_PADLEFT:
    case VK_UP:
    case VK_PADUP:
    case VK_RIGHT:
    case VK_PADRIGHT:
    case VK_DOWN:
    case VK_PADDOWN: return tMOXMouseKey::Arrow;
    default: return tMOXMouseKey::None;
    }
}

namespace {

bool KeyHeld(int key, zel_uint padKey)
{
    // GetKeyState is negative while the key is down; the keyboard or the pad alone is enough.
    return GetKeyState(key) < 0 || MOXGetPadKeyState(padKey, true);
}

// One step of a speed towards 0.
zel_int TowardsZero(zel_int v)
{
    return v > 0 ? v - 1 : v < 0 ? v + 1 : 0;
}

} // namespace

void TMOXWindowForm::SetUseMouseKey(bool use)
{
    if (use) {
        MouseKeyLeftDown = MouseKeyRightDown = false;
        MouseKeyTick = MOXWindowFormNow();
    } else {
        // A press the keys made is let go.
        if (MouseKeyLeftDown) {
            // The flag is cleared before the event goes out, so the release is made once. No click
            // is posted, unlike in MouseKeyRelease.
            MouseKeyLeftDown = false;
            DrawBoxMouseUp(TMOXMouseButton::Left, 0, LastMouseX, LastMouseY);
        }
        if (MouseKeyRightDown) {
            MouseKeyRightDown = false;
            DrawBoxMouseUp(TMOXMouseButton::Right, 0, LastMouseX, LastMouseY);
        }
    }
    UseMouseKey = use;
}

// Leaves client coordinates in point. The far edges are outside: with a width of 640, x 639 counts
// and 640 does not. An unreadable pointer position also gives false.
bool TMOXWindowForm::CursorInScrollBox(POINT& point) const
{
    if (!::GetCursorPos(&point)) return false;
    ScreenToClient(ScrollBox->GetHandle(), &point);
    return point.x >= 0 && point.x < ScrollBox->GetClientWidth() && point.y >= 0 &&
           point.y < ScrollBox->GetClientHeight();
}

void TMOXWindowForm::MouseKeyPress(TMOXMouseButton button, int x, int y)
{
    (button == TMOXMouseButton::Left ? MouseKeyLeftDown : MouseKeyRightDown) = true;
    DrawBoxMouseDown(button, 0, x, y);
    // With the capture, the scroll box keeps getting the mouse while the pointer is dragged
    // outside it.
    SetCapture(ScrollBox->GetHandle());
}

void TMOXWindowForm::MouseKeyRelease(TMOXMouseButton button, int x, int y)
{
    if (button == TMOXMouseButton::Left) {
        // The click goes before the mouse up; the right button has none.
        DrawBoxClick();
        MouseKeyLeftDown = false;
    } else {
        MouseKeyRightDown = false;
    }
    // A capture that has since gone to another window is left alone.
    if (GetCapture() == ScrollBox->GetHandle()) ReleaseCapture();
    DrawBoxMouseUp(button, 0, x, y);
}

// Called with a direction by HandleKeyDown for the first step, which runs at once; a call with
// none is a timed step and works from the held keys.
void TMOXWindowForm::StepMouseKey(bool left, bool right, bool up, bool down)
{
    if (!DrawBox) return;
    const bool forced = left || right || up || down;
    // With MouseKeyTick at 1000, a timed step is refused at 1044 and runs at 1045. HandleKeyDown
    // sets the tick 100 ahead, so the second step waits 145.
    if (!forced && MOXWindowFormNow() - 45 < MouseKeyTick) return;
    const bool shifted = GetKeyState(VK_SHIFT) < 0;
    // Held keys join the one passed in, so two directions together move diagonally.
    left = left || KeyHeld(VK_LEFT, VK_PADLEFT);
    right = right || KeyHeld(VK_RIGHT, VK_PADRIGHT);
    up = up || KeyHeld(VK_UP, VK_PADUP);
    down = down || KeyHeld(VK_DOWN, VK_PADDOWN);
    const bool any = left || right || up || down;
    if (!any) {
        MouseKeyMoved = false;
        // Both speeds must be back at 0 before HandleKeyDown makes an immediate first step again.
        MouseKeyVX = MouseKeyVY = 0;
    } else {
        if (shifted) {
            // Shift jumps to full speed. As 40 is beyond the limit of 30 below, the build-up
            // leaves it alone.
            if (left) MouseKeyVX = -40;
            if (right) MouseKeyVX = 40;
            if (up) MouseKeyVY = -40;
            if (down) MouseKeyVY = 40;
        } else {
            // A speed against the only direction held of its axis stops.
            if (left && !right && MouseKeyVX > 0) MouseKeyVX = 0;
            if (right && !left && MouseKeyVX < 0) MouseKeyVX = 0;
            if (up && !down && MouseKeyVY > 0) MouseKeyVY = 0;
            if (down && !up && MouseKeyVY < 0) MouseKeyVY = 0;
        }
        if (left && MouseKeyVX > -30) MouseKeyVX -= 2;
        if (right && MouseKeyVX < 30) MouseKeyVX += 2;
        // An axis without a held key runs down by 1 a step while the other axis is still driven.
        if (!left && !right) MouseKeyVX = TowardsZero(MouseKeyVX);
        if (up && MouseKeyVY > -30) MouseKeyVY -= 2;
        if (down && MouseKeyVY < 30) MouseKeyVY += 2;
        if (!up && !down) MouseKeyVY = TowardsZero(MouseKeyVY);
        POINT point{};
        if (::GetCursorPos(&point))
            ::SetCursorPos(point.x + (MouseKeyVX >> 1), point.y + (MouseKeyVY >> 1));
        MouseKeyMoved = true;
    }
    MouseKeyTick = MOXWindowFormNow();
}

} // namespace MOX
