// The face dialog under Wine, driven by messages over the fake glyph
// source's faces: the selection of the reference face, the OK button's
// state, the sample's face, the list's item height, the dialog's messages
// 1072 and 1073, the controller's top-most batch, nothing selected never
// being a choice, and a test run's answer through the modal seam.

#include "forms/win32/MOXFontSelectForm.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXFontOverrides.h"
#include "forms/win32/MOXApplication.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/win32/MOXModalTestAnswer.h"
#include "tests/core/visual/common/MOXFakeGlyphSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace MOX;
using MOXTest::tLogCapture;
using MOXTest::U8;
using ZEL::tZELString;

namespace {

class FontSelectForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MOXGetApplication().Initialize();
        Fonts.emplace(tMOXFontOverrides{&Source});
    }
    void TearDown() override
    {
        Form.reset();
        Fonts.reset();
        MOXDestroyApplication();
    }

    static tMOXFontSelectRequest Request(const char* face, zel_uint32 flags = 0,
                                         zel_int height = -20)
    {
        tMOXFontSelectRequest request;
        request.Flags = flags;
        request.Caption = u"フォントの選択";
        request.Prompt = u"文字のフォントを選んでください";
        request.SampleText = u"あいうえお abc";
        request.Reference.lfHeight = height;
        request.Reference.lfCharSet = 128;
        lstrcpynA(request.Reference.lfFaceName, face, LF_FACESIZE);
        return request;
    }
    void Make(const tMOXFontSelectRequest& request)
    {
        Form = std::make_unique<TMOXFontSelectForm>(request);
    }
    int Selected() const
    {
        return static_cast<int>(SendMessageW(Form->GetListBox(), LB_GETCURSEL, 0, 0));
    }
    int Count() const
    {
        return static_cast<int>(SendMessageW(Form->GetListBox(), LB_GETCOUNT, 0, 0));
    }
    std::string Item(int index) const
    {
        wchar_t text[64] = {};
        SendMessageW(Form->GetListBox(), LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
        return U8(tZELString(reinterpret_cast<const char16_t*>(text)));
    }
    // The user picks an item: the selection, then the list's notice.
    void Pick(int index)
    {
        SendMessageW(Form->GetListBox(), LB_SETCURSEL, index, 0);
        Notify(LBN_SELCHANGE);
    }
    void Notify(int code)
    {
        SendMessageW(Form->GetHandle(), WM_COMMAND,
                     MAKEWPARAM(GetDlgCtrlID(Form->GetListBox()), code),
                     reinterpret_cast<LPARAM>(Form->GetListBox()));
    }
    void ClickOK()
    {
        SendMessageW(Form->GetHandle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(Form->GetOKButton()));
    }
    // The face of the font the memo draws with, as that font reports it.
    std::string MemoFace() const
    {
        auto font = reinterpret_cast<HFONT>(SendMessageW(Form->GetMemo(), WM_GETFONT, 0, 0));
        LOGFONTA lf{};
        if (!font || GetObjectA(font, sizeof lf, &lf) != sizeof lf) return "(none)";
        return lf.lfFaceName;
    }
    bool OKEnabled() const { return IsWindowEnabled(Form->GetOKButton()) != FALSE; }

    tMOXFakeGlyphSource Source;
    std::optional<tMOXOverrideScope<tMOXFontOverrides>> Fonts;
    std::unique_ptr<TMOXFontSelectForm> Form;
};

std::string TextOf(HWND control)
{
    wchar_t text[128] = {};
    GetWindowTextW(control, text, 128);
    return U8(tZELString(reinterpret_cast<const char16_t*>(text)));
}

TEST_F(FontSelectForm, TheReferenceFaceIsSelectedAndShownInTheSample)
{
    Make(Request("FakeMono"));
    EXPECT_EQ(MOXFontSelectForm, Form.get());
    EXPECT_EQ(U8(Form->GetCaption()), "フォントの選択");
    EXPECT_EQ(TextOf(Form->GetPromptLabel()), "文字のフォントを選んでください");
    EXPECT_EQ(TextOf(Form->GetMemo()), "あいうえお abc");
    ASSERT_EQ(Count(), 6);
    EXPECT_EQ(Item(0), "FakeSans");
    EXPECT_EQ(Item(1), "@FakeSans");
    EXPECT_EQ(Item(5), "ＭＳ Ｐゴシック");
    EXPECT_EQ(Selected(), 2);
    EXPECT_TRUE(OKEnabled());
    EXPECT_EQ(MemoFace(), "FakeMono");
    EXPECT_EQ(Form->GetFontName(), "FakeMono");
    // The list draws in the dialog's font at its own item height.
    EXPECT_EQ(GetWindowLongW(Form->GetListBox(), GWL_STYLE) & LBS_OWNERDRAWFIXED, 0);
    EXPECT_EQ(SendMessageW(Form->GetListBox(), LB_GETITEMHEIGHT, 0, 0), 12);

    // Another pick changes the sample and the face chosen so far.
    Pick(3);
    EXPECT_EQ(MemoFace(), "fakesans");
    EXPECT_EQ(Form->GetFontName(), "fakesans");
    EXPECT_EQ(Form->GetModalResult(), 0);
    ClickOK();
    EXPECT_EQ(Form->GetModalResult(), IDOK);
    Form.reset();
    EXPECT_EQ(MOXFontSelectForm, nullptr);
}

TEST_F(FontSelectForm, FacesInTheirOwnFaceAtTheReferenceHeight)
{
    Make(Request("FakeSans", fsfUseFontFace | fsfNoVertical, -24));
    EXPECT_NE(GetWindowLongW(Form->GetListBox(), GWL_STYLE) & LBS_OWNERDRAWFIXED, 0);
    EXPECT_EQ(SendMessageW(Form->GetListBox(), LB_GETITEMHEIGHT, 0, 0), 24);
    ASSERT_EQ(Count(), 5);
    for (int i = 0; i < Count(); ++i)
        EXPECT_NE(Item(i)[0], '@');
    // The sample takes the reference font's size.
    auto font = reinterpret_cast<HFONT>(SendMessageW(Form->GetMemo(), WM_GETFONT, 0, 0));
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(font, sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -24);
    // Drawn on the screen without trouble.
    Form->Show();
    UpdateWindow(Form->GetListBox());
    MOXGetApplication().ProcessMessages();
}

TEST_F(FontSelectForm, TheExactNameIsPreferredOverOneDifferingInCase)
{
    Make(Request("fakesans"));
    EXPECT_EQ(Selected(), 3);
    Form.reset();
    Make(Request("FAKEMONO"));
    EXPECT_EQ(Selected(), 2);
}

TEST_F(FontSelectForm, NothingSelectedIsNoChoice)
{
    Make(Request("Nowhere"));
    EXPECT_EQ(Selected(), LB_ERR);
    EXPECT_FALSE(OKEnabled());
    EXPECT_EQ(Form->GetFontName(), "");
    // A double click beside the items, and the OK command with the button
    // disabled, end nothing.
    Notify(LBN_DBLCLK);
    EXPECT_EQ(Form->GetModalResult(), 0);
    SendMessageW(Form->GetHandle(), WM_COMMAND, IDOK, 0);
    EXPECT_EQ(Form->GetModalResult(), 0);
    // A double click on an item ends the dialog with it.
    Pick(0);
    EXPECT_TRUE(OKEnabled());
    Notify(LBN_DBLCLK);
    EXPECT_EQ(Form->GetModalResult(), IDOK);
    EXPECT_EQ(Form->GetFontName(), "FakeSans");
}

TEST_F(FontSelectForm, ItsMessagesShowAndLiftIt)
{
    Make(Request("FakeSans"));
    const HWND wnd = Form->GetHandle();
    // Hidden, it is not lifted; 1073 shows it.
    SendMessageW(wnd, MOXFontSelectShowOnTop, 0, 0);
    EXPECT_FALSE(IsWindowVisible(wnd));
    EXPECT_EQ(GetWindowLongW(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // Nothing joins the batch while it is hidden.
    HDWP batch = BeginDeferWindowPos(1);
    EXPECT_EQ(MOXDeferFontSelectFormPos(batch), batch);
    EndDeferWindowPos(batch);

    SendMessageW(wnd, MOXFontSelectMakeVisible, 0, 0);
    EXPECT_TRUE(IsWindowVisible(wnd));
    // Being shown posts 1072 to itself.
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, wnd, MOXFontSelectShowOnTop, MOXFontSelectShowOnTop, PM_REMOVE));
    SendMessageW(wnd, MOXFontSelectShowOnTop, 0, 0);
    EXPECT_NE(GetWindowLongW(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    // The controller's batch keeps the visible dialog in the top-most band.
    batch = BeginDeferWindowPos(1);
    batch = MOXDeferFontSelectFormPos(batch);
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(EndDeferWindowPos(batch));
    EXPECT_NE(GetWindowLongW(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // Without a window in full screen activation changes leave it alone.
    MOXHideFontSelectFormAtInactivation();
    EXPECT_TRUE(IsWindowVisible(wnd));
}

TEST_F(FontSelectForm, ATestRunLogsTheDialogAndOkTakesTheSelectedFace)
{
    tLogCapture log;
    {
        const MOXTest::tModalTestAnswer answer(L"ok");
        Make(Request("FakeMono"));
        std::string face = "before";
        EXPECT_TRUE(Form->Execute(face));
        EXPECT_EQ(face, "FakeMono");
        Form.reset();
        // Nothing selected: "ok" chooses nothing.
        Make(Request("Nowhere"));
        EXPECT_FALSE(Form->Execute(face));
        EXPECT_EQ(face, "FakeMono");
        Form.reset();
    }
    {
        const MOXTest::tModalTestAnswer answer(L"cancel");
        Make(Request("FakeSans"));
        std::string face = "before";
        EXPECT_FALSE(Form->Execute(face));
        EXPECT_EQ(face, "before");
        Form.reset();
    }
    EXPECT_TRUE(
            log.Has("(modal) フォントの選択 : 文字のフォントを選んでください / FakeMono => ok"));
    EXPECT_TRUE(log.Has("(modal) フォントの選択 : 文字のフォントを選んでください /  => ok"));
    EXPECT_TRUE(log.Has(
            "(modal) フォントの選択 : 文字のフォントを選んでください / FakeSans => cancel"));
}

TEST_F(FontSelectForm, ABitmapReachesTheDialogThroughTheInstalledHook)
{
    MOXInitPixelRoutines();
    // The host's hook, as start-up installs it; it stays for the process.
    MOXInstallFontSelectForm();
    tMOXBaseBitmap bitmap(8, 8, 32);
    tMOXFont font = bitmap.GetFont();
    font.Face = u"FakeMono";
    bitmap.SetFont(font);
    tLogCapture log;
    const MOXTest::tModalTestAnswer answer(L"ok");
    tZELString face = u"FakeMono";
    EXPECT_TRUE(bitmap.SelectFont(fsfFixedPitch, u"cap", face, u"prompt", u"sample"));
    EXPECT_EQ(U8(face), "FakeMono");
    EXPECT_TRUE(log.Has("(modal) cap : prompt / FakeMono => ok"));
    EXPECT_EQ(MOXFontSelectForm, nullptr);
}

} // namespace
