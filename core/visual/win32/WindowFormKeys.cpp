// The window form's keys as its window's events: key downs and ups (which
// the mouse keys may take), the characters typed, and the routing of keys to
// a window that traps them.

#include "core/visual/win32/WindowFormUnit.h"

#include "core/base/MOXEntropy.h"
#include "core/visual/WindowInputEvents.h"
#include "core/visual/win32/WindowFormInternal.h"
#include "script/runtime/ZELCharUtils.h"

#include <string>
#include <utility>

namespace MOX {

void TMOXWindowForm::MixTickAndKey(zel_uint32 key, zel_uint32 shift)
{
    const zel_uint32 tick = MOXWindowFormNow();
    const zel_uint16 key16 = static_cast<zel_uint16>(key);
    MOXPushEnvironNoise(&tick, sizeof tick);
    MOXPushEnvironNoise(&key16, sizeof key16);
    MOXPushEnvironNoise(&shift, sizeof shift);
}

void TMOXWindowForm::FormKeyDown(zel_uint32 key, TMOXShiftState shift)
{
    if (!Window) return;
    zel_uint32 state = MOXShiftStateFromVCL(shift);
    if (KeyRepeat) state |= ssRepeat;
    HandleKeyDown(key, state);
}

void TMOXWindowForm::FormKeyUp(zel_uint32 key, TMOXShiftState shift)
{
    HandleKeyUp(key, MOXShiftStateFromVCL(shift));
}

void TMOXWindowForm::HandleKeyDown(zel_uint32 key, zel_uint32 shift)
{
    MixTickAndKey(key, shift);
    if (!Window) return;
    if (UseMouseKey && DrawBox) {
        switch (MOXMouseKeyOf(key)) {
        case tMOXMouseKey::Left:
        case tMOXMouseKey::Right: {
            POINT point{};
            if (CursorInScrollBox(point))
                MouseKeyPress(MOXMouseKeyOf(key) == tMOXMouseKey::Left ? TMOXMouseButton::Left
                                                                       : TMOXMouseButton::Right,
                              point.x, point.y);
            return;
        }
        case tMOXMouseKey::Arrow:
            if (MouseKeyVX == 0 && MouseKeyVY == 0) {
                StepMouseKey(key == VK_LEFT || key == VK_PADLEFT,
                             key == VK_RIGHT || key == VK_PADRIGHT, key == VK_UP || key == VK_PADUP,
                             key == VK_DOWN || key == VK_PADDOWN);
                MouseKeyTick = MOXWindowFormNow() + 100;
            }
            return;
        case tMOXMouseKey::None: break;
        }
    }
    tMOXOnKeyDownInputEvent::Post(Window, key, shift);
}

void TMOXWindowForm::HandleKeyUp(zel_uint32 key, zel_uint32 shift)
{
    MixTickAndKey(key, shift);
    if (!Window) return;
    if (UseMouseKey && DrawBox) {
        const tMOXMouseKey kind = MOXMouseKeyOf(key);
        if (kind == tMOXMouseKey::Left || kind == tMOXMouseKey::Right) {
            POINT point{};
            if (CursorInScrollBox(point))
                MouseKeyRelease(kind == tMOXMouseKey::Left ? TMOXMouseButton::Left
                                                           : TMOXMouseButton::Right,
                                point.x, point.y);
            return;
        }
    }
    // Cursor keys are let up also while they move the pointer.
    tMOXOnKeyUpInputEvent::Post(Window, key, shift);
}

void TMOXWindowForm::FormKeyPress(char byte)
{
    if (!Window || byte == 0) return;
    if (UseMouseKey && (byte == 0x1B || byte == 0x0D || byte == 0x20)) return;
    zel_char ch = 0;
    if (!PendingLeadByte.empty()) {
        // The second byte of a two-byte character. One that makes no
        // character is dropped with its lead byte, so that the next keys
        // are not held back behind it.
        PendingLeadByte += byte;
        const std::string bytes = std::exchange(PendingLeadByte, std::string());
        // (A pair that does not convert counts as two bytes but writes no
        // character.)
        if (ZEL::ZEL_mbtowc(&ch, bytes.c_str(), static_cast<zel_int>(bytes.size())) == 2 && ch != 0)
            tMOXOnKeyPressInputEvent::Post(Window, ch);
        return;
    }
    if (ZEL::ZEL_mbtowc(&ch, &byte, 1) > 0)
        tMOXOnKeyPressInputEvent::Post(Window, ch);
    else
        PendingLeadByte.assign(1, byte);
}

// ----- keys trapped by another window

void TMOXWindowForm::SetTrapKey(bool trap)
{
    TrapKey = trap;
    TrapKeyArmed = false;
}

LRESULT MOXRouteTrappedKey(TMOXWindowForm& from, UINT msg, WPARAM wp, LPARAM lp, bool& handled)
{
    handled = false;
    if (msg == WM_SYSKEYDOWN && !from.IsPopupWindow()) MOXPostPopupHideToAll();
    TMOXWindowForm* trap = nullptr;
    for (TMOXWindowForm* form : MOXWindowFormsLastFirst())
        if (form->TrapKey && form->GetVisible()) {
            trap = form;
            break;
        }
    if (!trap) return 0;
    handled = true;
    LRESULT result = 0;
    if (msg == WM_KEYDOWN) trap->TrapKeyArmed = true;
    // A key let up before any went down is swallowed.
    if (trap->TrapKeyArmed) {
        trap->InTrapKeyPerform = true;
        try {
            result = trap->WndProc(msg, wp, lp);
        } catch (...) {
            trap->InTrapKeyPerform = false;
            throw;
        }
        trap->InTrapKeyPerform = false;
    }
    if (msg == WM_KEYUP) trap->TrapKeyArmed = true;
    return result;
}

} // namespace MOX
