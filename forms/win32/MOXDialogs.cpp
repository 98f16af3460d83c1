// The common dialogs the forms use, the save dialog and the font dialog,
// both shown through the modal seam so that a test run answers for the user.

#include "forms/win32/MOXControls.h"

#include "core/base/win32/MOXModal.h"
#include "core/base/win32/MOXWideText.h"

#include <commdlg.h>

#include <algorithm>
#include <string>

namespace MOX {

using ZEL::tZELString;

// ----- save dialog

bool TMOXSaveDialog::Execute(HWND owner)
{
    // Windows wants each part ended by a null and the list by one more: "Text|*.txt" becomes
    // "Text", null, "*.txt", null, null.
    std::u16string filter(Filter.c_str());
    for (char16_t& c : filter)
        if (c == u'|') c = 0;
    filter.push_back(0);
    filter.push_back(0);
    std::vector<wchar_t> name(MAX_PATH * 2, 0);
    const std::wstring initial(MOXWide(FileName));
    // Copies at most 519 of the 520 characters; the buffer is zeroed, so a null always follows the
    // name.
    initial.copy(name.data(), std::min(initial.size(), name.size() - 1));
    // The buffers live outside the lambda because the dialog writes into name and the code after
    // it reads it. If the lambda does not run, name still holds the initial text.
    const int answer = MOXRunModal(Title, FileName, IDOK, IDCANCEL, [&] {
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = reinterpret_cast<const wchar_t*>(filter.c_str());
        ofn.lpstrFile = name.data();
        ofn.nMaxFile = static_cast<DWORD>(name.size());
        // A null title gives the system's own, and a null default extension means none is
        // appended.
        ofn.lpstrTitle = Title.IsEmpty() ? nullptr : MOXWide(Title);
        ofn.lpstrDefExt = DefaultExt.IsEmpty() ? nullptr : MOXWide(DefaultExt);
        ofn.Flags = Options | OFN_EXPLORER;
        // A dialog that fails also returns zero and so counts as cancelled.
        return GetSaveFileNameW(&ofn) ? IDOK : IDCANCEL;
    });
    if (answer != IDOK) return false;
    FileName = MOXFromWide(name.data());
    return true;
}

// ----- font dialog

bool TMOXFontDialog::Execute(HWND owner)
{
    // The dialog edits this copy, so cancelling leaves Font as it was.
    LOGFONTW chosen = Font;
    const int answer = MOXRunModal(u"フォント", MOXFromWide(Font.lfFaceName), IDOK, IDCANCEL, [&] {
        CHOOSEFONTW cf{};
        cf.lStructSize = sizeof cf;
        cf.hwndOwner = owner;
        cf.lpLogFont = &chosen;
        cf.Flags = Options | CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
        return ChooseFontW(&cf) ? IDOK : IDCANCEL;
    });
    if (answer != IDOK) return false;
    Font = chosen;
    return true;
}

} // namespace MOX
