/*
 * Builds a modal window from a list of captions and result codes: a read-only edit control above a
 * row of push buttons. A button's place in the list gives its control id, and the reverse sum
 * turns a click back into the result the form closes with. The text is held twice, as given for
 * the description and with CR LF line ends in the control.
 */
#include "forms/win32/MOXTextForm.h"

#include <string>

namespace MOX {

using ZEL::tZELString;

namespace {

constexpr int kFirstButton = kMOXTextFormFirstButton;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 25;

} // namespace

TMOXTextForm::TMOXTextForm(const tZELString& caption, int clientWidth, int clientHeight,
                           std::vector<tButton> buttons)
    : TMOXForm(caption, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_DLGMODALFRAME, clientWidth,
               clientHeight),
      Buttons(std::move(buttons))
{
    Memo = AddControl(L"EDIT", tZELString(),
                      WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_BORDER, 0, 0, 0,
                      0, 0);
    for (size_t i = 0; i < Buttons.size(); ++i)
        ButtonWindows.push_back(AddControl(L"BUTTON", Buttons[i].Caption,
                                           WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : 0),
                                           kFirstButton + static_cast<int>(i), 0, 0, 0, 0));
    // The controls were made with no size, so the first layout is run by hand.
    RECT client;
    GetClientRect(GetHandle(), &client);
    OnResize(client.right, client.bottom);
}

void TMOXTextForm::SetText(const tZELString& text)
{
    Text = text;
    // The edit control breaks lines at CR LF, so CR, LF and the pair each become one pair:
    // "a\rb\r\nc" shows three lines, not four.
    std::u16string out;
    const zel_char* p = text.c_str();
    for (zel_int i = 0; i < text.GetLen(); ++i) {
        if (p[i] == u'\r') {
            out += u"\r\n";
            if (i + 1 < text.GetLen() && p[i + 1] == u'\n') ++i;
        } else if (p[i] == u'\n') {
            out += u"\r\n";
        } else {
            out += p[i];
        }
    }
    SetWindowTextW(Memo, reinterpret_cast<const wchar_t*>(out.c_str()));
}

void TMOXTextForm::OnCommand(int id, int code, HWND)
{
    // Ids 100, 101 and so on map to 0, 1; the range test keeps out ids that belong to no button,
    // such as IDCANCEL.
    const size_t index = static_cast<size_t>(id - kFirstButton);
    if (code == BN_CLICKED && id >= kFirstButton && index < Buttons.size())
        SetModalResult(Buttons[index].Result);
}

void TMOXTextForm::OnResize(int width, int height)
{
    const int barTop = height - kMargin - kButtonHeight;
    MoveWindow(Memo, kMargin, kMargin, width - 2 * kMargin, barTop - 2 * kMargin, TRUE);
    int x = width - kMargin;
    // Placed from the right edge leftwards, last button first: at a width of 400 the last starts
    // at 296, the one before it at 192.
    for (size_t i = ButtonWindows.size(); i-- > 0;) {
        x -= kButtonWidth;
        MoveWindow(ButtonWindows[i], x, barTop, kButtonWidth, kButtonHeight, TRUE);
        x -= kMargin;
    }
}

tZELString TMOXTextForm::DescribeForTest() const
{
    // Without a line end the search gives npos, and substr then takes the whole text.
    const std::u16string_view text(Text.c_str(), static_cast<size_t>(Text.GetLen()));
    const std::u16string_view line = text.substr(0, text.find_first_of(u"\r\n"));
    return tZELString(line.data(), static_cast<int>(line.size()));
}

} // namespace MOX
