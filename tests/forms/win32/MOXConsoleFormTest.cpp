// The console on the screen under Wine, driven by posted messages: an
// expression and its log line, the history, the keys of the expression box,
// the log while hidden and shown, lines from other threads, the profile's
// keys, and a coarse look at what it draws.

#include "forms/win32/MOXConsoleForm.h"
#include "core/base/MOXClipboard.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "forms/win32/MOXLogViewer.h"
#include "forms/win32/MOXMainForm.h"
#include "forms/win32/MOXPointerInput.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/forms/win32/MOXDeveloperFormTest.h"
#include "tests/forms/win32/MOXMenuTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace MOX;
using MOXTest::U8;
using ZEL::tZELString;

namespace {

class Console : public MOXTest::tDeveloperFormTest
{
protected:
    void TearDown() override
    {
        EndForms();
        MOXSetCommandLine(u"-hkconsole", u"");
        tScriptHostTest::TearDown();
    }
    // The controller, with the console shown through it.
    TMOXConsoleForm& Show()
    {
        ShowMain().ShowConsoleButtonClick();
        Pump();
        return *MOXConsoleForm;
    }
    static std::string ViewText()
    {
        return U8(tZELString(MOXConsoleForm->GetViewer()->GetModel().GetText().c_str()));
    }
    // A key with the modifiers held, as the user types it into the box.
    static void Key(WPARAM key, bool shift = false, bool ctrl = false)
    {
        BYTE state[256]{};
        if (shift) state[VK_SHIFT] = 0x80;
        if (ctrl) state[VK_CONTROL] = 0x80;
        SetKeyboardState(state);
        PostMessageW(MOXConsoleForm->GetExprComboBox().GetEditHandle(), WM_KEYDOWN, key, 1);
        Pump();
        BYTE none[256]{};
        SetKeyboardState(none);
    }
    static void Enter(const char16_t* expression)
    {
        MOXConsoleForm->GetExprComboBox().SetText(expression);
        PostMessageW(MOXConsoleForm->GetExprComboBox().GetEditHandle(), WM_CHAR, VK_RETURN, 1);
        Pump();
    }
};

TEST_F(Console, ExpressionsAndTheirLines)
{
    TMOXConsoleForm& console = Show();
    Enter(u"1+2");
    EXPECT_NE(ViewText().find("コンソール : 1+2 = (int)3\n"), std::string::npos) << ViewText();
    Enter(u"no.such.member");
    EXPECT_NE(ViewText().find("コンソール : no.such.member = (例外発生)"), std::string::npos);
    Enter(u"1+2");
    EXPECT_EQ(console.GetExprComboBox().GetItems(),
              (std::vector<tZELString>{u"no.such.member", u"1+2", u""}));
    EXPECT_TRUE(console.GetExprComboBox().GetText().IsEmpty());
    // An empty box does nothing.
    const std::string before = ViewText();
    Enter(u"");
    EXPECT_EQ(ViewText(), before);
}

TEST_F(Console, HiddenItMissesLinesShownItCatchesUp)
{
    TMOXConsoleForm& console = Show();
    MOXAddLog(u"shown line");
    EXPECT_NE(ViewText().find("shown line\n"), std::string::npos);
    console.Hide();
    MOXAddLog(u"while hidden");
    EXPECT_EQ(ViewText().find("while hidden"), std::string::npos);
    console.Show();
    Pump();
    EXPECT_NE(ViewText().find("while hidden\r\n"), std::string::npos);
    // Only the last 1,024 lines come back.
    console.Hide();
    for (int i = 0; i < 1100; ++i)
        MOXAddLog(u"line " + tZELString(i));
    console.Show();
    Pump();
    EXPECT_EQ(ViewText().find("line 75\r\n"), std::string::npos);
    EXPECT_NE(ViewText().find("line 76\r\n"), std::string::npos);
    EXPECT_NE(ViewText().find("line 1099\r\n"), std::string::npos);
    EXPECT_TRUE(console.GetViewer()->IsScrolledToBottom());
}

TEST_F(Console, LinesOfOtherThreadsArriveInOrder)
{
    Show();
    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                MOXAddLog(u"thread " + tZELString(t) + u" " + tZELString(i));
        });
    MOXAddLog(u"gui line");
    for (std::thread& t : threads)
        t.join();
    Pump();
    const std::string text = ViewText();
    for (int t = 0; t < kThreads; ++t) {
        size_t at = 0;
        for (int i = 0; i < kLines; ++i) {
            const std::string line =
                    " thread " + std::to_string(t) + " " + std::to_string(i) + "\n";
            const size_t found = text.find(line, at);
            ASSERT_NE(found, std::string::npos) << line;
            at = found + line.size();
        }
    }
}

TEST_F(Console, KeysOfTheExpressionBox)
{
    TMOXConsoleForm& console = Show();
    for (int i = 0; i < 200; ++i)
        MOXAddLog(u"filler " + tZELString(i));
    TLogViewer& viewer = *console.GetViewer();
    ASSERT_TRUE(viewer.IsScrolledToBottom());
    const zel_int top = viewer.GetTopLine();
    Key(VK_UP, true);
    EXPECT_EQ(viewer.GetTopLine(), top - 1);
    Key(VK_DOWN, true);
    Key(VK_DOWN, true);
    // Not past the scroll bar's limit.
    EXPECT_EQ(viewer.GetTopLine(), top);

    // Ctrl+C copies the log's selection while the box has none selected.
    console.GetMenu().Find(u"SelectAllMenuItem")->OnClick();
    MOXClipboardSetText(u"before");
    Key('C', false, true);
    tZELString copied;
    ASSERT_TRUE(MOXClipboardGetText(copied));
    EXPECT_EQ(U8(copied), ViewText());
    console.GetExprComboBox().SetText(u"typed");
    SendMessageW(console.GetExprComboBox().GetHandle(), CB_SETEDITSEL, 0, MAKELPARAM(0, 5));
    MOXClipboardSetText(u"before");
    Key('C', false, true);
    ASSERT_TRUE(MOXClipboardGetText(copied));
    EXPECT_NE(U8(copied), ViewText()); // the box copies its own

    // Shift+F4 hides the console while the controller stays.
    Key(VK_F4, true);
    EXPECT_FALSE(console.GetVisible());
}

TEST_F(Console, ShortCutsFromTheHotKeyOptions)
{
    MOXSetCommandLine(u"-hkconsole", u"Ctrl+F4");
    TMOXConsoleForm& console = Show();
    EXPECT_EQ(console.GetMenu().Find(u"ShowConsoleMenuItem")->ShortCut, MOXShortCutCtrl | VK_F4);
    EXPECT_TRUE(console.ClickMenuShortCut(MOXShortCutCtrl | VK_F4));
    Pump();
    EXPECT_FALSE(console.GetVisible());
}

TEST_F(Console, MenuItemsShowTheirPictures)
{
    TMOXConsoleForm& console = Show();
    MOXTest::ExpectMenuPictures(console.GetMenu(),
                                {{u"CopyMenuItem", tMOXIcon::Copy},
                                 {u"SelectAllMenuItem", tMOXIcon::None},
                                 {u"ShowControllerMenuItem", tMOXIcon::Controller},
                                 {u"ShowScriptEditorMenuItem", tMOXIcon::ScriptEditor},
                                 {u"ShowWatchMenuItem", tMOXIcon::Watch},
                                 {u"ShowOnTopMenuItem", tMOXIcon::OnTop},
                                 {u"SelectFontMenuItem", tMOXIcon::None}});
}

TEST_F(Console, TheProfileKeepsFontAndHistory)
{
    TMOXConsoleForm& console = Show();
    Enter(u"1+2");
    console.Close();
    Pump();
    const std::string profile = MOXTest::ReadFile(Profile->Path() / "pvenvprf.zpf");
    EXPECT_NE(profile.find("[console]"), std::string::npos);
    EXPECT_NE(profile.find("exprhist=1+2@-@*"), std::string::npos) << profile;
    const size_t font = profile.find("font=");
    ASSERT_NE(font, std::string::npos);
    EXPECT_EQ(profile.find_first_of("\r\n", font) - font - 5, 120u);
    // The order of the keys: place, history, stay-on-top, font.
    EXPECT_LT(profile.find("height="), profile.find("exprhist="));
    EXPECT_LT(profile.find("exprhist="), profile.find("stayontop="));
    EXPECT_LT(profile.find("stayontop="), profile.find("font="));
}

// Lines that arrive together end as they would one by one: the same text
// after the trims at the console's limit, and the same lines in view, at
// the bottom or scrolled up.
TEST_F(Console, ABatchOfLinesEndsAsLinesOneByOne)
{
    TMOXConsoleForm& console = Show();
    std::vector<std::u16string> lines;
    for (int i = 0; i < 300; ++i)
        lines.push_back(u"line " + std::u16string(tZELString(i).c_str()) + u" " +
                        std::u16string(size_t(300 + i % 200), u'x'));
    // The first lines stay under the limit; the rest cross it once.
    const std::vector<std::u16string_view> first(lines.begin(), lines.begin() + 200),
            rest(lines.begin() + 200, lines.end());
    for (const zel_int scrolledUp : {0, 30}) {
        SCOPED_TRACE(scrolledUp);
        TLogViewer single(console.GetHandle()), batch(console.GetHandle());
        for (TLogViewer* viewer : {&single, &batch}) {
            // Hidden: drawing is not what is compared, and costs each line.
            ShowWindow(viewer->GetHandle(), SW_HIDE);
            MoveWindow(viewer->GetHandle(), 0, 0, 400, 300, FALSE);
            viewer->AppendLines(first, TMOXConsoleForm::LogTrimLimit, TMOXConsoleForm::LogTrimKeep);
            viewer->ScrollLines(-scrolledUp);
        }
        for (std::u16string_view line : rest)
            single.AppendLines({line}, TMOXConsoleForm::LogTrimLimit, TMOXConsoleForm::LogTrimKeep);
        batch.AppendLines(rest, TMOXConsoleForm::LogTrimLimit, TMOXConsoleForm::LogTrimKeep);
        const std::u16string& text = batch.GetModel().GetText();
        EXPECT_LT(text.size(), size_t(TMOXConsoleForm::LogTrimLimit));
        EXPECT_EQ(text.substr(text.size() - lines.back().size() - 1), lines.back() + u"\n");
        EXPECT_EQ(text, single.GetModel().GetText());
        EXPECT_EQ(batch.GetTopLine(), single.GetTopLine());
        EXPECT_GT(batch.GetTopLine(), 0);
        EXPECT_EQ(batch.IsScrolledToBottom(), scrolledUp == 0);
        EXPECT_EQ(single.IsScrolledToBottom(), scrolledUp == 0);
    }
}

// What the console draws: a dark log area with light text, and the
// selection inverted.
TEST_F(Console, ItsLook)
{
    TMOXConsoleForm& console = Show();
    for (int i = 0; i < 30; ++i)
        MOXAddLog(u"the quick brown fox jumps over the lazy dog " + tZELString(i));
    HWND view = console.GetViewer()->GetHandle();
    // The view paints itself into a bitmap of ours, as it paints the screen.
    const auto shot = [view](int& dark, int& light) {
        RECT client;
        GetClientRect(view, &client);
        HDC screen = GetDC(view);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SendMessageW(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        dark = light = 0;
        for (int y = 0; y < client.bottom; y += 2)
            for (int x = 0; x < client.right; x += 2) {
                const COLORREF c = GetPixel(dc, x, y);
                const int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
                if (sum < 100) ++dark;
                if (sum > 600) ++light;
            }
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(view, screen);
    };
    int dark = 0, light = 0;
    shot(dark, light);
    EXPECT_GT(dark, 4 * light);
    EXPECT_GT(light, 0);
    console.GetMenu().Find(u"SelectAllMenuItem")->OnClick();
    int selectedDark = 0, selectedLight = 0;
    shot(selectedDark, selectedLight);
    EXPECT_GT(selectedLight, 3 * light);
}

} // namespace
