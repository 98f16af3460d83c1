// The window form's styles (border, stay on top, visibility of a form that
// takes no focus, mask region, moving and bringing to the front) and the
// window handles it gives out, whose listeners let go of them before a style
// change and take them again after.

#include "core/visual/win32/WindowFormUnit.h"

#include "forms/win32/MOXApplication.h"

namespace MOX {

void TMOXWindowForm::SetWindowBorderStyle(zel_int style)
{
    NotifyWindowDetach(false);
    SetMaximizeBox(style != 1);
    SetBorderStyle(style);
    NotifyWindowAttach();
}

void TMOXWindowForm::SetWindowStayOnTop(bool stayOnTop)
{
    NotifyWindowDetach(false);
    SetStayOnTop(stayOnTop);
    NotifyWindowAttach();
}

void TMOXWindowForm::SetVisibleFromScript(bool visible)
{
    if (Focusable) {
        SetVisible(visible);
        return;
    }
    if (!visible) {
        Hide();
        return;
    }
    if (GetVisible()) return;
    SetWindowPos(GetHandle(), GetStayOnTop() ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TMOXWindowForm::SetMaskRegion(HRGN region)
{
    SetWindowRgn(GetHandle(), region, GetVisible());
}

void TMOXWindowForm::RemoveMaskRegion()
{
    SetWindowRgn(GetHandle(), nullptr, GetVisible());
}

void TMOXWindowForm::BeginMove()
{
    ReleaseCapture();
    SendMessageW(GetHandle(), WM_SYSCOMMAND, 0xF012, 0);
}

void TMOXWindowForm::BringToFront()
{
    SetForegroundWindow(MOXGetApplication().GetHandle());
    SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(GetHandle());
}

bool TMOXWindowForm::IsForeground() const
{
    return GetHandle() == GetForegroundWindow();
}

bool TMOXWindowForm::IsInputEnabled() const
{
    return IsWindowEnabled(GetHandle()) != FALSE;
}

void TMOXWindowForm::SetFullScreenMode(bool) {}

// ----- handles

HWND TMOXWindowForm::GetWindowHandle() const
{
    // Child windows that others make in the form stay above the scroll box.
    SetWindowPos(ScrollBox->GetHandle(), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return GetHandle();
}

HWND TMOXWindowForm::GetDrawAreaWindowHandle() const
{
    if (!DrawBox) return nullptr;
    SetWindowPos(ScrollBox->GetHandle(), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return ScrollBox->GetHandle();
}

void TMOXWindowForm::NotifyWindowDetach(bool destroying)
{
    if (Window)
        if (iMOXDrawDevice* device = Window->GetDrawDevice())
            device->SetTargetWindow(nullptr, false);
    if (MessageReceivers.GetActualCount() > 0) {
        tMOXWindowMessage message{MOXWindowDetachMessage, destroying ? 1u : 0u, 0, 0};
        (void)DeliverToMessageReceivers(message);
    }
}

void TMOXWindowForm::NotifyWindowAttach()
{
    TargetPending = true;
    LastDestRect = {0, 0, 0, 0};
    if (DrawBox) DrawBox->Invalidate();
    if (MessageReceivers.GetActualCount() > 0) {
        tMOXWindowMessage message{MOXWindowAttachMessage, 0,
                                  reinterpret_cast<LPARAM>(GetWindowHandle()), 0};
        (void)DeliverToMessageReceivers(message);
    }
}

} // namespace MOX
