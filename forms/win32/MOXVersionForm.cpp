/*
 * Shows the program's about text in a memo of a modal dialog, with a button that copies the
 * environment information and one that closes. MOXShowVersionForm drives it: it logs the display
 * driver, splits the about text into lines, hands them to the memo and runs the form until it is
 * closed. A context click on the memo opens a one-item menu, which is enabled only while there is
 * a selection.
 */
#include "forms/win32/MOXVersionForm.h"

#include "core/base/MOXProgramVersion.h"
#include "core/visual/win32/MOXDirectDrawInfo.h"
#include "forms/win32/MOXMainForm.h"

namespace MOX {

using ZEL::tZELString;

namespace {

enum : int
{
    kMemo = 100,
    kCopyEnvInfo,
};

constexpr int kBorder = 8;
constexpr int kButtonHeight = 25;

// Takes CR, LF or CR LF as one line end. Text after the last line end counts as a line even when
// empty: "a\r\n" gives "a" and "", and an empty text gives one empty line. That is why the loop
// runs while pos equals the size too.
std::vector<tZELString> SplitLines(const tZELString& text)
{
    std::vector<tZELString> lines;
    const std::u16string all(text.c_str());
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t end = all.find_first_of(u"\r\n", pos);
        if (end == std::u16string::npos) end = all.size();
        lines.emplace_back(all.substr(pos, end - pos).c_str());
        if (end == all.size()) break;
        pos = end + 1;
        if (all[end] == u'\r' && pos < all.size() && all[pos] == u'\n') pos++;
    }
    return lines;
}

} // namespace

TMOXVersionForm::TMOXVersionForm()
    : TMOXForm(u"バージョン・著作権・環境情報", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
               WS_EX_DLGMODALFRAME, 557, 292)
{
    Memo = std::make_unique<TMOXRichEditMemo>(GetHandle(), kMemo);
    CopyEnvInfoButton = AddControl(L"BUTTON", u"環境情報をクリップボードにコピー",
                                   BS_PUSHBUTTON | WS_TABSTOP, kCopyEnvInfo, 0, 0, 0, 0);
    OKButton =
            AddControl(L"BUTTON", u"閉じる(&C)", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 0, 0, 0, 0);
    TMOXMenuItem& copy =
            MemoMenu.Add(u"CopyMenuItem", u"コピー(&C)", [this] { CopyMenuItemClick(); });
    (void)copy;
    // Runs before the menu shows, so the copy item matches the selection of that moment.
    MemoMenu.OnPopup = [this] { PopupMenuPopup(); };
    CenterOnScreen();
    RECT client;
    GetClientRect(GetHandle(), &client);
    // Lays out the memo and both buttons, which exist only from here on; OnResize ignores earlier
    // calls, made while there is no memo.
    OnResize(client.right, client.bottom);
}

void TMOXVersionForm::SetLines(const std::vector<tZELString>& lines)
{
    Memo->SetLines(lines);
}

void TMOXVersionForm::PopupMenuPopup()
{
    MemoMenu.Find(u"CopyMenuItem")->Enabled = Memo->HasSelection();
}

void TMOXVersionForm::CopyMenuItemClick()
{
    // The memo copies its selection to the clipboard itself.
    SendMessageW(Memo->GetHandle(), WM_COPY, 0, 0);
}

void TMOXVersionForm::CopyEnvInfoButtonClick()
{
    MOXCopyEnvironmentInfoToClipboard();
}

void TMOXVersionForm::OnCommand(int id, int code, HWND)
{
    if (code != BN_CLICKED) return;
    if (id == IDOK) SetModalResult(IDOK);
    if (id == kCopyEnvInfo) CopyEnvInfoButtonClick();
}

void TMOXVersionForm::OnResize(int clientWidth, int clientHeight)
{
    if (!Memo) return;
    // With a client area of 557 by 292 the buttons start at 259, and the memo is 541 by 243, which
    // leaves 8 pixels between them.
    const int buttonsTop = clientHeight - kBorder - kButtonHeight;
    MoveWindow(Memo->GetHandle(), kBorder, kBorder, clientWidth - 2 * kBorder,
               buttonsTop - 2 * kBorder, TRUE);
    MoveWindow(CopyEnvInfoButton, kBorder, buttonsTop, 220, kButtonHeight, TRUE);
    MoveWindow(OKButton, clientWidth - kBorder - 90, buttonsTop, 90, kButtonHeight, TRUE);
}

LRESULT TMOXVersionForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    // The memo's context click shows its menu.
    if (msg == WM_CONTEXTMENU && reinterpret_cast<HWND>(wp) == Memo->GetHandle()) {
        // The casts to short keep the sign: screen coordinates are negative on a monitor left of
        // or above the primary one, and a keyboard request carries -1, -1.
        MemoMenu.Popup(GetHandle(), static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        return 0;
    }
    return TMOXForm::WndProc(msg, wp, lp);
}

tZELString TMOXVersionForm::DescribeForTest() const
{
    const std::vector<tZELString> lines = SplitLines(Memo->GetText());
    tZELString text;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i) text += u" | ";
        text += lines[i];
    }
    return text;
}

void MOXShowVersionForm()
{
    // The driver details are logged before MOXGetAboutString is called, so that a text built from
    // the log can hold them.
    MOXEnsureDirectDrawObject();
    MOXDumpDirectDrawDriverInformation();
    auto form = std::make_unique<TMOXVersionForm>();
    form->SetLines(SplitLines(MOXGetAboutString()));
    form->ShowModal();
}

} // namespace MOX
