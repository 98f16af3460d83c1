/*
 * Ties a callable to a hidden window: the callable lives on the heap, and the window's user data
 * holds the pointer that owns it. MOXAllocateHWnd attaches it after creation, UtilityWindowProc
 * looks it up for each message, and MOXDeallocateHWnd detaches and deletes it.
 */
#include "core/utils/win32/MOXUtilityWindow.h"

#include <memory>

namespace MOX {

namespace {

const wchar_t kUtilityWindowClass[] = L"MOXUtilityWindow";

LRESULT CALLBACK UtilityWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* proc = reinterpret_cast<tMOXUtilityWndProc*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    // Messages sent during creation, before the procedure is attached.
    if (!proc) return DefWindowProcW(wnd, msg, wp, lp);
    return (*proc)(wnd, msg, wp, lp);
}

bool RegisterUtilityClass(HINSTANCE instance)
{
    // The static is initialised once, so the first caller registers the class and its answer holds
    // for later callers.
    static const bool registered = [instance] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = UtilityWindowProc;
        wc.hInstance = instance;
        wc.lpszClassName = kUtilityWindowClass;
        return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

} // namespace

HWND MOXAllocateHWnd(tMOXUtilityWndProc proc)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterUtilityClass(instance)) return nullptr;
    // Never shown: no WS_VISIBLE and no size.
    HWND wnd = CreateWindowExW(WS_EX_TOOLWINDOW, kUtilityWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                               nullptr, nullptr, instance, nullptr);
    if (!wnd) return nullptr;
    auto holder = std::make_unique<tMOXUtilityWndProc>(std::move(proc));
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(holder.release()));
    return wnd;
}

void MOXDeallocateHWnd(HWND wnd)
{
    if (!wnd) return;
    auto* proc = reinterpret_cast<tMOXUtilityWndProc*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    // Detached before DestroyWindow, whose WM_DESTROY and WM_NCDESTROY then go to DefWindowProcW
    // and not into a procedure about to be deleted.
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    DestroyWindow(wnd);
    delete proc;
}

} // namespace MOX
