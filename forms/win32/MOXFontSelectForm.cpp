/*
 * Shows the modal dialog in which the user picks a font face. The constructor builds the controls,
 * fills the list from the enumerated faces and selects the reference face; from then on each
 * selection goes through ListBoxClick, which remakes the memo's font and takes FontName from it.
 * Execute runs the modal loop and hands FontName back. Rows of the list and entries of Faces share
 * their index, and the drawing and selection code depends on that. The free functions let the
 * application's activation code reach the open dialog through MOXFontSelectForm.
 */
#include "forms/win32/MOXFontSelectForm.h"

#include "core/base/MOXOverrideRecord.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/win32/MOXWideText.h"
#include "core/visual/MOXFontOverrides.h"
#include "forms/win32/MOXApplication.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace MOX {

using ZEL::tZELString;

TMOXFontSelectForm* MOXFontSelectForm = nullptr;

namespace {

enum : int
{
    kListBox = 100,
    kMemo,
};

// The flags of the top-most lift: no size, no move, no activation, shown,
// owners left where they are.
constexpr UINT kTopMostFlags =
        SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER;
// Checks the sum: 1 + 2 + 0x10 + 0x40 + 0x200 = 0x253.
static_assert(kTopMostFlags == 0x253);

constexpr int kClientWidth = 323;
constexpr int kClientHeight = 343;
constexpr int kItemHeight = 12;

tZELString FromNarrow(const std::string& text)
{
    return tZELString(text.c_str());
}

} // namespace

TMOXFontSelectForm::TMOXFontSelectForm(const tMOXFontSelectRequest& request)
    : TMOXForm(request.Caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
               WS_EX_DLGMODALFRAME, kClientWidth, kClientHeight),
      Flags(request.Flags), Prompt(request.Prompt)
{
    // The reference font is copied byte by byte, so a difference in size has to stop the build.
    static_assert(sizeof RefFont == sizeof request.Reference);
    std::memcpy(&RefFont, &request.Reference, sizeof RefFont);
    const int h = std::abs(static_cast<int>(RefFont.lfHeight));

    Label1 = AddControl(L"STATIC", request.Prompt, SS_LEFT | SS_NOPREFIX, -1, 8, 8, 305, 12);
    Label3 = AddControl(L"STATIC", u"フォント(&F) :", SS_LEFT, -1, 8, 24, 59, 12);
    DWORD listStyle = WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    // Owner drawing lets each row appear in its own face. LBS_HASSTRINGS makes the list keep the
    // added texts all the same.
    if (Flags & fsfUseFontFace) listStyle |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
    ListBox = AddControl(L"LISTBOX", u"", listStyle, kListBox, 8, 40, 305, 177);
    // Rows drawn in their own face are as high as the reference font; plain rows keep 12 pixels.
    SendMessageW(ListBox, LB_SETITEMHEIGHT, 0, (Flags & fsfUseFontFace) ? h : kItemHeight);
    Label4 = AddControl(L"STATIC", u"サンプル(&S) :", SS_LEFT, -1, 8, 224, 66, 12);
    Memo = AddControl(L"EDIT", request.SampleText,
                      WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, kMemo,
                      8, 240, 305, 65);
    OKButton = AddControl(L"BUTTON", u"&OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 80, 312, 75, 25);
    CancelButton = AddControl(L"BUTTON", u"キャンセル", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 168,
                              312, 75, 25);

    // The memo's font: the selected face at the reference font's size.
    LOGFONTA memoFont{};
    // A negative height asks for character height rather than cell height. A reference of 24 or of
    // -24 both give -24 here.
    memoFont.lfHeight = -h;
    memoFont.lfCharSet = DEFAULT_CHARSET;
    MemoFont = CreateFontIndirectA(&memoFont);
    SendMessageW(Memo, WM_SETFONT, reinterpret_cast<WPARAM>(MemoFont), FALSE);

    // The list is created without LBS_SORT and filled in this order, so row n is Faces[n]. Sorting
    // the list would make GetSelectedIndex and ListBoxDrawItem pick wrong faces.
    MOXEnumerateFontFaces(Faces, Flags, request.Reference);
    for (const std::string& face : Faces)
        SendMessageW(ListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(MOXWide(FromNarrow(face))));

    const int index = FindReferenceFace();
    if (index >= 0) SendMessageW(ListBox, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the handler is called by hand. With no face found it
    // disables OK.
    ListBoxClick();
    CenterOnScreen();
    MOXFontSelectForm = this;
}

TMOXFontSelectForm::~TMOXFontSelectForm()
{
    if (MOXFontSelectForm == this) MOXFontSelectForm = nullptr;
    if (MemoFont) {
        // The base destructor destroys the controls later, so the memo still exists here and must
        // let go of the font before it is deleted.
        if (IsWindow(Memo)) SendMessageW(Memo, WM_SETFONT, 0, FALSE);
        DeleteObject(MemoFont);
    }
}

int TMOXFontSelectForm::FindReferenceFace() const
{
    // The face itself first: faces that differ only in case are different
    // faces. Then the first that differs only in case.
    const std::string reference = RefFont.lfFaceName;
    // With faces "arial" and "Arial" and the reference "Arial", this pass returns 1, where the
    // pass that ignores case would have stopped at 0.
    for (size_t i = 0; i < Faces.size(); ++i)
        if (Faces[i] == reference) return static_cast<int>(i);
    const tZELString wide = FromNarrow(reference);
    for (size_t i = 0; i < Faces.size(); ++i)
        if (lstrcmpiW(MOXWide(FromNarrow(Faces[i])), MOXWide(wide)) == 0)
            return static_cast<int>(i);
    return -1;
}

int TMOXFontSelectForm::GetSelectedIndex() const
{
    const auto index = static_cast<int>(SendMessageW(ListBox, LB_GETCURSEL, 0, 0));
    // LB_GETCURSEL gives -1 when nothing is selected; an index outside Faces is turned into -1
    // too, so callers need only test the sign.
    return index >= 0 && static_cast<size_t>(index) < Faces.size() ? index : -1;
}

void TMOXFontSelectForm::ListBoxClick()
{
    const int index = GetSelectedIndex();
    if (index < 0) {
        EnableWindow(OKButton, FALSE);
        return;
    }
    LOGFONTA font{};
    // Starting from the current font keeps its height and character set; only the face changes.
    GetObjectA(MemoFont, sizeof font, &font);
    // Copies at most 31 bytes and the terminating null, the room that lfFaceName has.
    lstrcpynA(font.lfFaceName, Faces[static_cast<size_t>(index)].c_str(), LF_FACESIZE);
    HFONT made = CreateFontIndirectA(&font);
    if (made) {
        SendMessageW(Memo, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
        // The old font is deleted only after the memo has been given the new one, as a control
        // does not own or copy the font it uses.
        DeleteObject(std::exchange(MemoFont, made));
    }
    EnableWindow(OKButton, TRUE);
    FontName = GetMemoFontFace();
}

std::string TMOXFontSelectForm::GetMemoFontFace() const
{
    LOGFONTA font{};
    if (!MemoFont || GetObjectA(MemoFont, sizeof font, &font) != sizeof font) return {};
    return font.lfFaceName;
}

void TMOXFontSelectForm::ListBoxDblClick()
{
    // A double click beside the items selects nothing and chooses nothing.
    if (GetSelectedIndex() < 0 || !IsWindowEnabled(OKButton)) return;
    OKButtonClick();
}

void TMOXFontSelectForm::OKButtonClick()
{
    SetModalResult(IDOK);
}

void TMOXFontSelectForm::OnCommand(int id, int code, HWND control)
{
    if (id == kListBox && control) {
        if (code == LBN_SELCHANGE) ListBoxClick();
        if (code == LBN_DBLCLK) ListBoxDblClick();
        return;
    }
    // A command without a control counts whatever its code. OK's enabled state is tested here
    // because such a command need not come from a click on the button.
    if (id == IDOK && (code == BN_CLICKED || !control)) {
        if (IsWindowEnabled(OKButton)) OKButtonClick();
        return;
    }
    if (id == IDCANCEL && (code == BN_CLICKED || !control)) {
        SetModalResult(IDCANCEL);
        return;
    }
    TMOXForm::OnCommand(id, code, control);
}

void TMOXFontSelectForm::ListBoxDrawItem(const DRAWITEMSTRUCT& item)
{
    // An empty list that has the focus asks for item -1, which has no face to draw.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= Faces.size()) return;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    LOGFONTA face{};
    // A positive height is the cell height, so the text fills the row without running over it.
    face.lfHeight = static_cast<LONG>(SendMessageW(ListBox, LB_GETITEMHEIGHT, 0, 0));
    face.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(face.lfFaceName, Faces[item.itemID].c_str(), LF_FACESIZE);
    HFONT font = CreateFontIndirectA(&face);
    const HGDIOBJ old = SelectObject(item.hDC, font);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const tZELString text = FromNarrow(Faces[item.itemID]);
    TextOutW(item.hDC, item.rcItem.left, item.rcItem.top, MOXWide(text),
             static_cast<int>(text.length()));
    // The font must be out of the device context before it can be deleted.
    SelectObject(item.hDC, old);
    DeleteObject(font);
}

void TMOXFontSelectForm::ShowOnTop()
{
    // kTopMostFlags contains SWP_SHOWWINDOW, so without this test a late message would bring a
    // hidden dialog back.
    if (!GetVisible()) return;
    SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, kTopMostFlags);
}

LRESULT TMOXFontSelectForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // The host form uses the number 0x430 as well, for a delivery round; the two do not clash
    // because each message is posted to a particular window.
    case MOXFontSelectShowOnTop: ShowOnTop(); return 0;
    case MOXFontSelectMakeVisible: SetVisible(true); return 0;
    case WM_SHOWWINDOW:
        // Shown: lifted once the showing is done, without activating again.
        if (wp) PostMessageW(GetHandle(), MOXFontSelectShowOnTop, 0, 0);
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (item->hwndItem == ListBox) {
            ListBoxDrawItem(*item);
            return TRUE;
        }
        break;
    }
    default: break;
    }
    return TMOXForm::WndProc(msg, wp, lp);
}

tZELString TMOXFontSelectForm::DescribeForTest() const
{
    return Prompt + u" / " + FromNarrow(FontName);
}

bool TMOXFontSelectForm::Execute(std::string& face)
{
    const int result = ShowModal();
    // Only OK over a selected face is a choice: a test run's "ok" with
    // nothing selected chooses nothing.
    if (result != IDOK || GetSelectedIndex() < 0 || FontName.empty()) return false;
    // Written only on success; on a false return the caller's string is as it was.
    face = FontName;
    return true;
}

HDWP MOXDeferFontSelectFormPos(HDWP batch)
{
    // A hidden dialog is left out, since the flags would show it.
    if (!batch || !MOXFontSelectForm || !MOXFontSelectForm->GetVisible()) return batch;
    return DeferWindowPos(batch, MOXFontSelectForm->GetHandle(), HWND_TOPMOST, 0, 0, 0, 0,
                          kTopMostFlags);
}

void MOXShowFontSelectFormAtActivation()
{
    if (!MOXFontSelectForm || !MOXIsAnyWindowFullScreen()) return;
    // The order counts: ShowOnTop does nothing while the dialog is hidden, so the message that
    // shows it is posted first.
    PostMessageW(MOXFontSelectForm->GetHandle(), MOXFontSelectMakeVisible, 0, 0);
    PostMessageW(MOXFontSelectForm->GetHandle(), MOXFontSelectShowOnTop, 0, 0);
}

void MOXHideFontSelectFormAtInactivation()
{
    if (!MOXFontSelectForm || !MOXIsAnyWindowFullScreen()) return;
    MOXFontSelectForm->Hide();
}

void MOXInstallFontSelectForm()
{
    MOXEditOverrides<tMOXFontOverrides>([](tMOXFontOverrides& fonts) {
        fonts.FontSelect = [](const tMOXFontSelectRequest& request, std::string& face) {
            // The dialog lives just for this call. Its destructor clears MOXFontSelectForm on the
            // way out.
            TMOXFontSelectForm form(request);
            return form.Execute(face);
        };
    });
}

} // namespace MOX
