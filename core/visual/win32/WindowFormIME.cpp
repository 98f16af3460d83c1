// The window form's IME: the system's calls (or a test's in their place)
// that give the form's windows their input context, apply the IME mode of the
// window that receives the keys, and place the composition window at the
// attention point.

#include "core/visual/win32/WindowFormUnit.h"

#include "core/visual/win32/WindowFormInternal.h"

#include <imm.h>

#include <utility>

namespace MOX {

namespace {

void SystemImeReset(HWND window)
{
    ImmAssociateContextEx(window, nullptr, IACE_DEFAULT);
}

void SystemImeSetMode(HWND window, tMOXImeMode mode)
{
    if (mode == imDisable) {
        ImmAssociateContext(window, nullptr);
        return;
    }
    ImmAssociateContextEx(window, nullptr, IACE_DEFAULT);
    HIMC context = ImmGetContext(window);
    if (!context) return;
    switch (mode) {
    case imClose: ImmSetOpenStatus(context, FALSE); break;
    case imOpen: ImmSetOpenStatus(context, TRUE); break;
    default: break;
    }
    ImmReleaseContext(window, context);
}

void SystemImeSetCompositionWindow(HWND window, const POINT* point, const LOGFONTW* font)
{
    HIMC context = ImmGetContext(window);
    if (!context) return;
    COMPOSITIONFORM form{};
    if (point) {
        form.dwStyle = CFS_POINT;
        form.ptCurrentPos = *point;
    }
    ImmSetCompositionWindow(context, &form);
    if (font) {
        LOGFONTW copy = *font;
        ImmSetCompositionFontW(context, &copy);
    }
    ImmReleaseContext(window, context);
}

// A test's calls, and the calls in use: the test's, else the system's.
tMOXImeCalls gImeOverrides;
tMOXImeCalls gImeCalls = {SystemImeReset, SystemImeSetMode, SystemImeSetCompositionWindow};

} // namespace

tMOXImeCalls MOXExchangeOverrides(tMOXImeCalls overrides)
{
    gImeCalls.Reset = overrides.Reset ? overrides.Reset : SystemImeReset;
    gImeCalls.SetMode = overrides.SetMode ? overrides.SetMode : SystemImeSetMode;
    gImeCalls.SetCompositionWindow = overrides.SetCompositionWindow ? overrides.SetCompositionWindow
                                                                    : SystemImeSetCompositionWindow;
    return std::exchange(gImeOverrides, overrides);
}

void MOXGetOverrides(tMOXImeCalls& record)
{
    record = gImeOverrides;
}

TMOXWindowForm* TMOXWindowForm::FindImeTargetForm()
{
    // Keys typed here go to a window that traps them; the IME follows it.
    for (TMOXWindowForm* form : MOXWindowFormsLastFirst())
        if (form != this && form->TrapKey && form->GetVisible()) return form;
    return this;
}

void TMOXWindowForm::ApplyImeState()
{
    if (!DrawBox || GetFocus() != GetHandle()) return;
    TMOXWindowForm* target = FindImeTargetForm();
    if (MOXGetWindowOptions().ControlIme)
        for (HWND window : {GetHandle(), ScrollBox->GetHandle()}) {
            gImeCalls.Reset(window);
            gImeCalls.SetMode(window, target->ImeMode);
        }
    if (target->AttentionEnabled) {
        SetCaretPos(target->AttentionX, target->AttentionY);
        if (target == this) {
            const POINT point = {AttentionX, AttentionY};
            for (HWND window : {ScrollBox->GetHandle(), GetHandle()})
                gImeCalls.SetCompositionWindow(window, &point, &AttentionFont);
            return;
        }
    }
    for (HWND window : {GetHandle(), ScrollBox->GetHandle()})
        gImeCalls.SetCompositionWindow(window, nullptr, nullptr);
}

void TMOXWindowForm::SetAttentionPoint(zel_int x, zel_int y, const LOGFONTW* font)
{
    if (GetInnerSunken()) {
        x += kMOXWindowFormSunkenBorder;
        y += kMOXWindowFormSunkenBorder;
    }
    // The scroll box's place in the form's client area.
    POINT box = {0, 0};
    RECT bounds;
    if (ScrollBox->GetHandle() && GetWindowRect(ScrollBox->GetHandle(), &bounds)) {
        box = {bounds.left, bounds.top};
        ScreenToClient(GetHandle(), &box);
    }
    AttentionX = x + box.x;
    AttentionY = y + box.y;
    AttentionEnabled = true;
    if (font) {
        AttentionFont = *font;
    } else {
        AttentionFont = LOGFONTW{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof AttentionFont, &AttentionFont);
    }
    ApplyImeState();
}

void TMOXWindowForm::ReleaseImeState()
{
    if (!DrawBox || !MOXGetWindowOptions().ControlIme) return;
    gImeCalls.Reset(ScrollBox->GetHandle());
    gImeCalls.Reset(GetHandle());
}

} // namespace MOX
