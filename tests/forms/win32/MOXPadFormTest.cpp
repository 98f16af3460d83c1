// The script pad under Wine: its caret status, GoToLine, paste on a
// read-only editor, saving through the dialog, and the main pad's text kept
// in the profile across a new form.

#include "forms/win32/MOXPadForm.h"
#include "core/base/MOXClipboard.h"
#include "forms/MOXProfile.h"
#include "forms/win32/MOXApplication.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/forms/MOXProfileTestSupport.h"
#include "tests/forms/win32/MOXMenuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <richedit.h>

using namespace MOX;
using MOXTest::U8;
using ZEL::tZELString;

namespace {

// Drives the script pad as a real window, by messages and direct calls, and compares its text,
// caret status, menu state, saved file and pixels with what is expected. The fixture sets up a
// test profile before the application and destroys them in the reverse order, so the profile
// outlives the application. Each test creates its own pad, and the save and profile tests read
// their files back from the fixture's profile directory.
class Pad : public ::testing::Test
{
protected:
    std::optional<MOXTest::tTestProfile> Profile;

    void SetUp() override
    {
        Profile.emplace();
        MOXGetApplication().Initialize();
        // The variable answers modal dialogs for the process, so a test that saves needs no user.
        _putenv("MOX_TEST_MODAL=ok");
    }
    void TearDown() override
    {
        MOXDestroyApplication();
        Profile.reset();
    }
    static void Select(TMOXPadForm& pad, int start, int end)
    {
        SendMessageW(pad.GetEditorHandle(), EM_SETSEL, start, end);
        // The status is refreshed by hand, so GetCaretStatus is right at once, whether or not the
        // editor has reported the new selection.
        pad.UpdateCaretStatus();
    }
};

TEST_F(Pad, CaretStatusAndGoToLine)
{
    TMOXPadForm pad(false);
    pad.SetText(u"first\nsecond\nthird\nfourth line\nfifth");
    // A line and column (from 1) as the editor counts its positions.
    const auto at = [&pad](int line, int column) {
        // EM_LINEINDEX takes a line from 0 and gives its first character. The editor is asked
        // because a line break may count as one position or two: with one, at(3, 3) is 6 + 7 + 2 =
        // 15.
        return static_cast<int>(SendMessageW(pad.GetEditorHandle(), EM_LINEINDEX, line - 1, 0)) +
               column - 1;
    };
    Select(pad, at(3, 3), at(3, 3));
    EXPECT_EQ(U8(pad.GetCaretStatus()), "3 : 3");
    // From there to the end of line 4.
    Select(pad, at(3, 3), at(4, 12));
    // "fourth line" has 11 characters, so column 12 is just past the last one.
    EXPECT_EQ(U8(pad.GetCaretStatus()), "3:3-4:12");
    pad.GoToLine(4);
    EXPECT_EQ(U8(pad.GetCaretStatus()), "4 : 1");
    EXPECT_EQ(U8(pad.DescribeSelection()), "line 4 : fourth line");
}

// A rich edit of plain text: tabs are typed into it, typing can be undone
// and it takes ten million characters.
TEST_F(Pad, TabsUndoAndTheLimit)
{
    TMOXPadForm pad(false);
    pad.Show();
    HWND editor = pad.GetEditorHandle();
    SetFocus(editor);
    for (wchar_t c : {L'a', L'\t', L'b'})
        SendMessageW(editor, WM_CHAR, c, 1);
    EXPECT_EQ(U8(pad.GetText()), "a\tb");
    EXPECT_NE(SendMessageW(editor, EM_CANUNDO, 0, 0), 0);
    pad.GetMenu().Find(u"UndoMenuItem")->OnClick();
    // Undo may take back one character or the whole run, so only a change is required.
    EXPECT_NE(U8(pad.GetText()), "a\tb");
    EXPECT_EQ(SendMessageW(editor, EM_GETLIMITTEXT, 0, 0), 10000000);
    // Lines come back with CR LF whatever the editor keeps.
    pad.SetText(u"one\ntwo");
    EXPECT_EQ(U8(pad.GetText()), "one\r\ntwo");
}

// Besides the pictures listed, the helper builds the menu and checks every command in it, so an
// unlisted item with a picture needs its bitmap too.
TEST_F(Pad, MenuItemsShowTheirPictures)
{
    TMOXPadForm pad(false);
    MOXTest::ExpectMenuPictures(pad.GetMenu(), {{u"CutMenuItem", tMOXIcon::Cut},
                                                {u"CopyMenuItem", tMOXIcon::Copy},
                                                {u"PasteMenuItem", tMOXIcon::Paste},
                                                {u"UndoMenuItem", tMOXIcon::Undo},
                                                {u"ExecuteMenuItem", tMOXIcon::Execute},
                                                {u"SaveMenuItem", tMOXIcon::Save},
                                                {u"ShowControllerMenuItem", tMOXIcon::Controller},
                                                {u"ShowWatchMenuItem", tMOXIcon::Watch},
                                                {u"ShowConsoleMenuItem", tMOXIcon::Console},
                                                {u"ShowOnTopMenuItem", tMOXIcon::OnTop}});
}

TEST_F(Pad, PasteIsOffWhileReadOnly)
{
    TMOXPadForm pad(false);
    pad.SetText(u"text");
    MOXClipboardSetText(u"pasted");
    TMOXPopupMenu& menu = pad.GetMenu();
    // OnPopup works out the enabled states again, so it has to run after each change of the
    // read-only flag.
    menu.OnPopup();
    EXPECT_TRUE(menu.Find(u"PasteMenuItem")->Enabled);
    pad.SetReadOnly(true);
    menu.OnPopup();
    EXPECT_FALSE(menu.Find(u"PasteMenuItem")->Enabled);
    // The handler is called although its item is disabled: the text must stay unchanged even then.
    menu.Find(u"PasteMenuItem")->OnClick();
    EXPECT_EQ(U8(pad.GetText()), "text");
}

TEST_F(Pad, SaveWritesTheLines)
{
    TMOXPadForm pad(false);
    pad.SetText(u"a = 1;\nb = 2;");
    pad.SetFileName(MOXTest::ToZEL(Profile->Path() / "saved.zel"));
    pad.SaveMenuItemClick();
    // The single line feed comes out as CR LF, and the last line gets an ending it did not have in
    // the text.
    EXPECT_EQ(MOXTest::ReadFile(Profile->Path() / "saved.zel"), "a = 1;\r\nb = 2;\r\n");
}

TEST_F(Pad, TheMainPadKeepsItsContent)
{
    {
        MOXGetProfileHolder();
        MOXBeginProfileUpdate();
        auto* pad = new TMOXPadForm(true);
        pad->SetText(u"kept\nacross");
        pad->Close();
        delete pad;
        MOXEndProfileUpdate();
    }
    // This pad is never given any text, so what it shows can only come from the profile.
    TMOXPadForm again(true);
    EXPECT_EQ(U8(again.GetText()), "kept\r\nacross");
    const std::string profile = MOXTest::ReadFile(Profile->Path() / "pvenvprf.zpf");
    EXPECT_NE(profile.find("[script editor]"), std::string::npos) << profile;
    // The line break is stored as @-@*, which keeps the content on one line of the profile.
    EXPECT_NE(profile.find("content=kept@-@*across"), std::string::npos) << profile;
}

// What the pad draws on the screen: white text on its navy ground.
TEST_F(Pad, ItsLook)
{
    TMOXPadForm pad(false);
    tZELString text;
    for (int i = 0; i < 20; ++i)
        text += u"the quick brown fox jumps over the lazy dog\n";
    pad.SetText(text);
    pad.Show();
    // The pixels are copied from the screen, so a window lying over the pad would end up in the
    // picture.
    SetWindowPos(pad.GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    for (int i = 0; i < 5; ++i) {
        MOXGetApplication().ProcessMessages();
        Sleep(10);
    }
    HWND editor = pad.GetEditorHandle();
    UpdateWindow(editor);
    RECT client;
    GetClientRect(editor, &client);
    HDC screen = GetDC(editor);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
    int navy = 0, light = 0;
    for (int y = 0; y < client.bottom; y += 2)
        for (int x = 0; x < client.right; x += 2) {
            const COLORREF c = GetPixel(dc, x, y);
            // Navy such as (0, 0, 128) passes here, while white fails on red and green. White sums
            // to 765 and counts as light; blended glyph edges may count as neither.
            if (GetBValue(c) > 90 && GetRValue(c) < 70 && GetGValue(c) < 70) ++navy;
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) > 600) ++light;
        }
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(editor, screen);
    EXPECT_GT(navy, 4 * light);
    EXPECT_GT(light, 0);
}

} // namespace
