// The system's open and save dialogs in their wide form, so that names of
// any characters reach the script unchanged, with a hook that places the
// dialog.

#include "core/base/MOXFileDialog.h"

#include "core/base/win32/MOXDialogOwner.h"
#include "core/base/win32/MOXModal.h"

#include <windows.h>

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace MOX {

using ZEL::tZELString;

static_assert(MOXFileDialogFlagsAlways == (OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLEHOOK |
                                           OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING));
static_assert(MOXFileDialogFlagOverwritePrompt == OFN_OVERWRITEPROMPT);
static_assert(MOXFileDialogFlagFileMustExist == OFN_FILEMUSTEXIST);

namespace {

const wchar_t* WideOrNull(const tZELString& s)
{
    return s.IsEmpty() ? nullptr : reinterpret_cast<const wchar_t*>(s.c_str());
}

void RememberCorner(HWND dialog)
{
    RECT r;
    if (!dialog || !GetWindowRect(dialog, &r)) return;
    tMOXFileDialogPlacement& placement = MOXGetFileDialogPlacement();
    placement.Left = r.left;
    placement.Top = r.top;
}

// The hook's own dialog is a child of the system's dialog, which is the
// window to place and measure. Every message gets the default handling.
UINT_PTR CALLBACK FileDialogHook(HWND hook, UINT message, WPARAM, LPARAM lparam)
{
    HWND dialog = GetParent(hook);
    switch (message) {
    case WM_INITDIALOG: {
        RECT r;
        if (!dialog || !GetWindowRect(dialog, &r)) break;
        const tMOXDialogPoint at = MOXPlaceFileDialog(
                MOXGetFileDialogPlacement(), GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN), r.right - r.left, r.bottom - r.top);
        SetWindowPos(dialog, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case WM_DESTROY: RememberCorner(dialog); break;
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lparam)->code == static_cast<UINT>(CDN_FILEOK))
            RememberCorner(dialog);
        break;
    default: break;
    }
    return 0;
}

} // namespace

bool MOXShowFileDialog(const tMOXFileDialogParams& params, zel_int& filterIndex, tZELString& chosen)
{
    const std::u16string filters = params.Filters.empty()
                                           ? std::u16string()
                                           : MOXBuildFileDialogFilterList(params.Filters);
    wchar_t name[MOXFileDialogNameLength + 1] = {};
    std::memcpy(name, params.Name.c_str(),
                std::min<size_t>(params.Name.GetLen(), MOXFileDialogNameLength) * sizeof(wchar_t));

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = MOXGetDialogOwnerWindowHandle();
    ofn.lpstrFilter = filters.empty() ? nullptr : reinterpret_cast<const wchar_t*>(filters.c_str());
    ofn.nFilterIndex = static_cast<DWORD>(filterIndex);
    ofn.lpstrFile = name;
    ofn.nMaxFile = std::size(name);
    ofn.lpstrInitialDir = WideOrNull(params.InitialDir);
    ofn.lpstrTitle = WideOrNull(params.Title);
    ofn.Flags = MOXFileDialogFlags(params.Save);
    ofn.lpstrDefExt = WideOrNull(params.DefaultExt);
    ofn.lpfnHook = FileDialogHook;

    const auto show = [&] { return params.Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn); };
    // A test run's "ok" takes the name the dialog would have shown.
    const int chose = MOXRunModal(params.Title, params.Name, params.Name.IsEmpty() ? 0 : 1, 0, [&] {
        if (show()) return 1;
        if (CommDlgExtendedError() != CDERR_STRUCTSIZE) return 0;
        // A system that knows only the older, shorter record.
        ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
        return show() ? 1 : 0;
    });
    if (!chose) return false;
    filterIndex = static_cast<zel_int>(ofn.nFilterIndex);
    chosen = tZELString(reinterpret_cast<const zel_char*>(name));
    return true;
}

} // namespace MOX
