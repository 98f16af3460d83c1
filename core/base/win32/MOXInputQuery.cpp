// The one-line input dialog: a caption, a prompt line, an edit box and the
// OK and Cancel buttons, built in memory (the program carries no dialog
// resources) and shown through the modal seam.

#include "core/base/SystemIntf.h"
#include "core/base/win32/MOXModal.h"
#include "core/base/win32/MOXWideText.h"

#include <windows.h>

#include <vector>

namespace MOX {

using ZEL::tZELString;

namespace {

constexpr WORD kPromptId = 100;
constexpr WORD kEditId = 101;

// A dialog template in memory: the header, then items on DWORD boundaries.
class tDialogTemplate
{
public:
    tDialogTemplate(short cx, short cy, WORD items)
    {
        AddDWord(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        AddDWord(0);
        Words.push_back(items);
        AddRect(0, 0, cx, cy);
        Words.push_back(0); // no menu
        Words.push_back(0); // the standard class
        AddText(L"");       // the caption is set when it opens
        Words.push_back(8);
        AddText(L"MS Shell Dlg");
    }

    // An item of a predefined class (0x80 button, 0x81 edit, 0x82 static).
    void AddItem(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
                 const wchar_t* text)
    {
        if (Words.size() % 2) Words.push_back(0);
        AddDWord(style | WS_CHILD | WS_VISIBLE);
        AddDWord(0);
        AddRect(x, y, cx, cy);
        Words.push_back(id);
        Words.push_back(0xFFFF);
        Words.push_back(classAtom);
        AddText(text);
        Words.push_back(0); // no creation data
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(Words.data()); }

private:
    void AddDWord(DWORD value)
    {
        Words.push_back(LOWORD(value));
        Words.push_back(HIWORD(value));
    }
    void AddRect(short x, short y, short cx, short cy)
    {
        for (short v : {x, y, cx, cy})
            Words.push_back(static_cast<WORD>(v));
    }
    void AddText(const wchar_t* text)
    {
        for (; *text; ++text)
            Words.push_back(static_cast<WORD>(*text));
        Words.push_back(0);
    }

    // A vector's storage is aligned for any scalar, so for DWORDs too.
    std::vector<WORD> Words;
};

struct tQuery
{
    const tZELString& Caption;
    const tZELString& Prompt;
    tZELString& Text;
};

INT_PTR CALLBACK QueryProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp)
{
    switch (message) {
    case WM_INITDIALOG: {
        const auto* query = reinterpret_cast<const tQuery*>(lp);
        SetWindowLongPtrW(dialog, DWLP_USER, lp);
        SetWindowTextW(dialog, MOXWide(query->Caption));
        SetDlgItemTextW(dialog, kPromptId, MOXWide(query->Prompt));
        HWND edit = GetDlgItem(dialog, kEditId);
        SetWindowTextW(edit, MOXWide(query->Text));
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return FALSE; // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            auto* query = reinterpret_cast<tQuery*>(GetWindowLongPtrW(dialog, DWLP_USER));
            HWND edit = GetDlgItem(dialog, kEditId);
            std::vector<wchar_t> buffer(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1);
            const int n = GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
            query->Text = tZELString(reinterpret_cast<const zel_char*>(buffer.data()), n);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

bool MOXInputQuery(const tZELString& caption, const tZELString& prompt, tZELString& text)
{
    tZELString edited = text;
    tQuery query{caption, prompt, edited};
    const int answer = MOXRunModal(caption, prompt, IDOK, IDCANCEL, [&query] {
        tDialogTemplate dialog(180, 63, 4);
        dialog.AddItem(SS_LEFT | SS_NOPREFIX, 7, 7, 166, 9, kPromptId, 0x82, L"");
        dialog.AddItem(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 19, 166, 13, kEditId, 0x81, L"");
        dialog.AddItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 67, 41, 50, 14, IDOK, 0x80, L"OK");
        dialog.AddItem(BS_PUSHBUTTON | WS_TABSTOP, 123, 41, 50, 14, IDCANCEL, 0x80, L"Cancel");
        const INT_PTR result =
                DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), GetActiveWindow(),
                                        QueryProc, reinterpret_cast<LPARAM>(&query));
        return result == IDOK ? IDOK : IDCANCEL;
    });
    if (answer != IDOK) return false;
    text = edited;
    return true;
}

} // namespace MOX
