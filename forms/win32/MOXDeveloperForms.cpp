/*
 * Moves a form's window place between its live window and a profile section. Reading starts from
 * the window's present rectangle, lays the stored values over it, corrects the result against the
 * screen and sets the topmost state last. Writing takes the same keys from the window as it stands
 * then. Nothing is kept between calls, so the window must exist for each of them.
 */
#include "forms/win32/MOXDeveloperForms.h"

#include "forms/MOXProfile.h"

namespace MOX {

void MOXReadFormPlace(TMOXForm& form, const char* section, bool withSize)
{
    tMOXProfileHolder& profile = MOXGetProfileHolder();
    HWND wnd = form.GetHandle();
    RECT rect;
    GetWindowRect(wnd, &rect);
    int left = rect.left, top = rect.top;
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The -1 doubles as the default for an absent key, so a stored -1 reads as no value.
    const zel_int storedLeft = profile.ReadInteger(section, "left", -1);
    const zel_int storedTop = profile.ReadInteger(section, "top", -1);
    if (storedLeft != -1) left = storedLeft;
    if (storedTop != -1) top = storedTop;
    if (withSize) {
        width = profile.ReadInteger(section, "width", width);
        height = profile.ReadInteger(section, "height", height);
    }
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // With a screen 1920 wide and a form 400 wide, a stored left of 2000 becomes 1520. The width
    // is the one just read, so the size has to be settled first.
    if (screenWidth < left) left = screenWidth - width;
    if (screenHeight < top) top = screenHeight - height;
    SetWindowPos(wnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // The move above keeps the Z order, so the topmost state needs this call of its own.
    MOXSetFormStayOnTop(form, profile.ReadInteger(section, "stayontop", 0) != 0);
}

void MOXWriteFormPlace(TMOXForm& form, const char* section, bool withSize,
                       const std::function<void()>& writeOwnKeys)
{
    tMOXProfileHolder& profile = MOXGetProfileHolder();
    RECT rect;
    GetWindowRect(form.GetHandle(), &rect);
    profile.WriteInteger(section, "left", rect.left);
    profile.WriteInteger(section, "top", rect.top);
    if (withSize) {
        profile.WriteInteger(section, "width", rect.right - rect.left);
        profile.WriteInteger(section, "height", rect.bottom - rect.top);
    }
    if (writeOwnKeys) writeOwnKeys();
    profile.WriteInteger(section, "stayontop", MOXGetFormStayOnTop(form) ? 1 : 0);
}

bool MOXGetFormStayOnTop(const TMOXForm& form)
{
    // Asks the window itself, so the answer holds whoever changed the state last.
    return (GetWindowLongPtrW(form.GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

void MOXSetFormStayOnTop(TMOXForm& form, bool onTop)
{
    // The zero position and size are ignored because of the flags.
    SetWindowPos(form.GetHandle(), onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

} // namespace MOX
