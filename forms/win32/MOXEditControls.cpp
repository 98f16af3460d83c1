// The controls of text: the drop-down combo box, whose edit box shows its
// keys and wheel to the handlers first, and the read-only rich-edit memo.

#include "forms/win32/MOXControls.h"

#include "core/base/win32/MOXWideText.h"
#include "forms/win32/MOXControlSupport.h"

#include <richedit.h>

#include <algorithm>
#include <string>

namespace MOX {

using ZEL::tZELString;

// ----- combo box

TMOXComboBox::TMOXComboBox(HWND parent, int id)
{
    Handle = MOXCreateControl(0, L"COMBOBOX",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN |
                                      CBS_AUTOHSCROLL,
                              parent, id, 200);
    // The edit box is the combo's child window; the keys go to it and not to the combo, so it is
    // the one subclassed.
    Edit = GetWindow(Handle, GW_CHILD);
    if (Edit) {
        // The object pointer is stored before the procedure is swapped, because EditProc finds its
        // object there and would pass early messages to DefWindowProcW instead of the edit box's
        // own procedure.
        SetWindowLongPtrW(Edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        EditDefault = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(Edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    }
}

TMOXComboBox::~TMOXComboBox()
{
    // The old procedure goes back before the pointer is cleared and the window destroyed, so the
    // messages of destruction no longer reach this object.
    if (Edit) {
        SetWindowLongPtrW(Edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditDefault));
        SetWindowLongPtrW(Edit, GWLP_USERDATA, 0);
    }
    if (Handle) DestroyWindow(Handle);
}

LRESULT CALLBACK TMOXComboBox::EditProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* box = reinterpret_cast<TMOXComboBox*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!box) return DefWindowProcW(wnd, msg, wp, lp);
    // Read before the handlers run, so the final call takes nothing from box after them.
    const WNDPROC next = box->EditDefault;
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Consuming a key here does not hold back a WM_CHAR that TranslateMessage has already
        // posted; OnKeyPress must consume that as well.
        if (box->OnKeyDown && box->OnKeyDown(wp)) return 0;
        break;
    case WM_CHAR:
        if (box->OnKeyPress && box->OnKeyPress(wp)) return 0;
        break;
    case WM_MOUSEWHEEL:
        // The delta is signed, 120 for one notch away from the user and -120 for one towards them.
        if (box->OnMouseWheel && box->OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wp))) return 0;
        break;
    default: break;
    }
    return CallWindowProcW(next, wnd, msg, wp, lp);
}

tZELString TMOXComboBox::GetText() const
{
    const int length = GetWindowTextLengthW(Handle);
    // One more than the length, for the closing null.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(Handle, text.data(), length + 1);
    return MOXFromWide(text.data());
}

void TMOXComboBox::SetText(const tZELString& text)
{
    SetWindowTextW(Handle, MOXWide(text));
}

std::vector<tZELString> TMOXComboBox::GetItems() const
{
    std::vector<tZELString> items;
    const LRESULT count = SendMessageW(Handle, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(Handle, CB_GETLBTEXTLEN, i, 0);
        // A failed length query gives -1, which is raised to 0 so that the buffer still has room
        // for the null.
        std::vector<wchar_t> text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, 0);
        SendMessageW(Handle, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        items.push_back(MOXFromWide(text.data()));
    }
    return items;
}

void TMOXComboBox::SetItems(const std::vector<tZELString>& items)
{
    // Resetting clears the edit box along with the list, so a caller that wants to keep the typed
    // text must read it first and set it again.
    SendMessageW(Handle, CB_RESETCONTENT, 0, 0);
    for (const tZELString& item : items)
        SendMessageW(Handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(MOXWide(item)));
}

void TMOXComboBox::SetItemIndex(int index)
{
    // An index of -1 clears both the choice and the edit box. The combo sends its parent no
    // selection notification for this message.
    SendMessageW(Handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool TMOXComboBox::HasSelection() const
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    // A bare caret reports equal ends, so only a real range counts.
    return end > start;
}

void TMOXComboBox::MoveCaretToEnd()
{
    const int length = GetWindowTextLengthW(Handle);
    // Both ends travel in one LPARAM, start in the low word and end in the high: a text of 5
    // characters gives 5 and 5.
    SendMessageW(Handle, CB_SETEDITSEL, 0, MAKELPARAM(length, length));
}

void TMOXComboBox::SetFont(HFONT font)
{
    // The control uses the font without owning it; the caller keeps it alive while the combo shows
    // it.
    SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// ----- rich-edit memo

TMOXRichEditMemo::TMOXRichEditMemo(HWND parent, int id)
{
    // The newest rich edit the system has, else the plain edit control.
    const wchar_t* className = L"EDIT";
    // Loading the library registers its window class, so the class name is taken only after the
    // load succeeds.
    if (LoadLibraryW(L"msftedit.dll"))
        className = L"RICHEDIT50W";
    else if (LoadLibraryW(L"riched20.dll"))
        className = L"RichEdit20W";
    // ES_READONLY stops typing but still allows selecting and SetWindowTextW; ES_NOHIDESEL keeps
    // the selection visible when the focus is elsewhere.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                        ES_AUTOVSCROLL | ES_NOHIDESEL;
    Handle = MOXCreateControl(WS_EX_CLIENTEDGE, className, style, parent, id);
    // A class name that was found may still fail to create a window, hence a second try with the
    // plain control.
    if (!Handle) Handle = MOXCreateControl(WS_EX_CLIENTEDGE, L"EDIT", style, parent, id);
    // Plain text on the button face, up to 1000000 characters.
    SendMessageW(Handle, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
    SendMessageW(Handle, EM_EXLIMITTEXT, 0, 1000000);
}

void TMOXRichEditMemo::SetLines(const std::vector<tZELString>& lines)
{
    tZELString text;
    for (size_t i = 0; i < lines.size(); i++) {
        // The break goes before each line but the first, so "a" and "b" give one break and no
        // empty line at the end.
        if (i) text += u"\r\n";
        text += lines[i];
    }
    SetWindowTextW(Handle, MOXWide(text));
    // The caret must move first, since the next message scrolls to wherever it is.
    SendMessageW(Handle, EM_SETSEL, 0, 0);
    SendMessageW(Handle, EM_SCROLLCARET, 0, 0);
}

tZELString TMOXRichEditMemo::GetText() const
{
    const int length = GetWindowTextLengthW(Handle);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(Handle, text.data(), length + 1);
    return MOXFromWide(text.data());
}

bool TMOXRichEditMemo::HasSelection() const
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return end > start;
}

tZELString TMOXRichEditMemo::GetSelText() const
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    if (end <= start) return {};
    // The rich edit gives its selection itself (line breaks as CR); the
    // plain edit's is cut from its text.
    std::vector<wchar_t> buffer(static_cast<size_t>(end - start) + 1, 0);
    // The plain edit does not know this message and answers 0, which leads to the cutting below.
    if (SendMessageW(Handle, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data())) > 0)
        return MOXFromWide(buffer.data());
    const std::u16string text(GetText().c_str());
    // Both ends are held within the text, as substr throws when its start lies beyond the end. In
    // "abcdef", 2 to 5 gives "cde".
    const size_t from = std::min<size_t>(start, text.size());
    const size_t to = std::min<size_t>(end, text.size());
    return tZELString(text.substr(from, to - from).c_str());
}

void TMOXRichEditMemo::SelectAll()
{
    // From 0 to -1 is the edit controls' form for the whole text.
    SendMessageW(Handle, EM_SETSEL, 0, -1);
}

} // namespace MOX
