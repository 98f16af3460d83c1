// What the controls' files share: the common controls made ready once and
// the child controls in the controls' font.

#include "forms/win32/MOXControls.h"

#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXControlSupport.h"

namespace MOX {

void MOXEnsureCommonControls()
{
    static const bool done = [] {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)done;
}

namespace {

HFONT ControlFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

} // namespace

HWND MOXCreateControl(DWORD exStyle, const wchar_t* className, DWORD style, HWND parent, int id,
                      int height)
{
    HWND handle = CreateWindowExW(exStyle, className, L"", style, 0, 0, 0, height, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  MOXGetApplication().GetInstance(), nullptr);
    if (handle) SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), TRUE);
    return handle;
}

} // namespace MOX
