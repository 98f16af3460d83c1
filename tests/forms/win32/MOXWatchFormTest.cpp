// The watch window under Wine, driven by posted messages: new items and
// their in-place editing, "(error) " results, the removal of cleared items,
// the intervals from the profile, the update paused while a button is held
// over the list, deleting several items, the profile's keys and a coarse
// look at what it draws.

#include "forms/win32/MOXWatchForm.h"
#include "core/base/MOXOptions.h"
#include "forms/MOXProfile.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXFormsHostUI.h"
#include "forms/win32/MOXFormsOverrides.h"
#include "forms/win32/MOXMainForm.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/forms/win32/MOXDeveloperFormTest.h"
#include "tests/forms/win32/MOXMenuTestSupport.h"

#include <gtest/gtest.h>

using namespace MOX;
using MOXTest::U8;
using ZEL::tZELString;

namespace {

// Exercises the watch window by typing expressions into its list and comparing the results shown
// beside them, and checks its timers, menu, tool bar and profile keys. Most tests open the window
// through the controller with Show, then use helpers that post keys and pump messages, so the
// effect can be read as soon as a helper returns. Timed behaviour is tested either by pumping for
// a while or by calling the timer's handler directly. Tests about stored settings write or read
// the profile around the creation of a new window.
class Watch : public MOXTest::tDeveloperFormTest
{
protected:
    // The controller, with the watch shown through it.
    TMOXWatchForm& Show()
    {
        // The click has to come first, since the pointer from GetWatchForm is dereferenced right
        // after it.
        ShowMain().ShowWatchButtonClick();
        Pump();
        return *Main->GetWatchForm();
    }
    // Messages for this long.
    static void PumpFor(DWORD ms)
    {
        const DWORD start = GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32.
        while (GetTickCount() - start < ms)
            Pump(1);
    }
    // Edits an item's caption in place as the user would: the text typed,
    // then Enter (or Escape).
    static void EditTo(TMOXWatchForm& watch, int index, const wchar_t* text, bool cancel = false)
    {
        // A negative index means that an editor is already open, as after NewExpression, and that
        // one is used. Otherwise the item's own editor is opened, with the open one as the
        // fallback.
        HWND edit = index < 0 ? nullptr : watch.GetListView().EditCaption(index);
        if (!edit) edit = ListView_GetEditControl(watch.GetListView().GetHandle());
        // The assertion returns from this helper only; the calling test goes on.
        ASSERT_NE(edit, nullptr);
        SetWindowTextW(edit, text);
        // The key is posted, not sent, so it passes through the message loop as a typed one would.
        // Pump then handles it, and the edit is over when the helper returns.
        PostMessageW(edit, WM_KEYDOWN, cancel ? VK_ESCAPE : VK_RETURN, 1);
        Pump();
    }
    static std::string Caption(TMOXWatchForm& watch, int index)
    {
        return U8(watch.GetListView().GetCaption(index));
    }
    static std::string Result(TMOXWatchForm& watch, int index)
    {
        // The sub-item holds the result, the caption the expression. It is empty as long as the
        // item has not been evaluated.
        return U8(watch.GetListView().GetSubItem(index));
    }
    static void KeyToList(TMOXWatchForm& watch, WPARAM key)
    {
        PostMessageW(watch.GetListView().GetHandle(), WM_KEYDOWN, key, 1);
        Pump();
    }
};

TEST_F(Watch, ACancelledNewItemReadsVoid)
{
    TMOXWatchForm& watch = Show();
    EXPECT_EQ(U8(watch.GetCaption()), "監視式");
    // Insert in the list starts a new item.
    KeyToList(watch, VK_INSERT);
    ASSERT_EQ(watch.GetListView().GetCount(), 1);
    ASSERT_TRUE(watch.GetListView().IsEditing());
    EditTo(watch, -1, L"ignored", true);
    // Escape drops the typed text but keeps the item, which falls back to "void". Cancelling
    // evaluates nothing, so the result stays empty until the update button is clicked.
    EXPECT_EQ(Caption(watch, 0), "void");
    EXPECT_EQ(Result(watch, 0), "");
    watch.GetToolBar().Click(TMOXWatchForm::UpdateButton);
    EXPECT_EQ(Result(watch, 0), "(void)");
}

TEST_F(Watch, AnErrorThenFixedAndAClearedCaptionGoesAfterTheTimer)
{
    TMOXWatchForm& watch = Show();
    watch.NewExpression();
    EditTo(watch, -1, L"no.such.member");
    EXPECT_EQ(Caption(watch, 0), "no.such.member");
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(Result(watch, 0).rfind("(error) ", 0), 0u) << Result(watch, 0);
    // The prefix is 8 characters long, so a longer result carries a message after it.
    EXPECT_GT(Result(watch, 0).size(), 8u);
    EditTo(watch, 0, L"1+2");
    // Enter alone evaluates the item, with no update asked for. The result names its type in
    // brackets before the value.
    EXPECT_EQ(Result(watch, 0), "(int)3");
    watch.NewExpression();
    EditTo(watch, -1, L"\"a\"+\"b\"");
    EXPECT_EQ(Result(watch, 1), "(string)\"ab\"");

    // Cleared, the item stays until the elimination timer ticks.
    EditTo(watch, 0, L"");
    ASSERT_EQ(watch.GetListView().GetCount(), 2);
    EXPECT_TRUE(watch.GetEliminateTimer().GetEnabled());
    // Long enough for the elimination timer to tick. The first item then goes, the second moves up
    // to index 0, and the timer switches itself off.
    PumpFor(300);
    ASSERT_EQ(watch.GetListView().GetCount(), 1);
    EXPECT_EQ(Caption(watch, 0), "\"a\"+\"b\"");
    EXPECT_FALSE(watch.GetEliminateTimer().GetEnabled());
}

TEST_F(Watch, EnterAndDoubleClickEditOrStartAnItem)
{
    TMOXWatchForm& watch = Show();
    // Enter in an empty list starts a new item.
    KeyToList(watch, VK_RETURN);
    ASSERT_EQ(watch.GetListView().GetCount(), 1);
    EditTo(watch, -1, L"1");
    // A double click under no item starts another.
    PostMessageW(watch.GetListView().GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 150));
    Pump();
    // A double click's NMHDR carries no position, so the pointer's last place has to be known from
    // the mouse move before it.
    EXPECT_EQ(watch.GetLastMousePos().y, 150);
    watch.GetListView().Notify(NMHDR{watch.GetListView().GetHandle(), 0, NM_DBLCLK});
    ASSERT_EQ(watch.GetListView().GetCount(), 2);
    EditTo(watch, -1, L"2");
    // Enter edits the selected item.
    watch.GetListView().SetSelected(1, false);
    // With item 1 cleared first, item 0 is the only one selected and Enter has a single item to
    // edit.
    watch.GetListView().SetSelected(0, true);
    KeyToList(watch, VK_RETURN);
    EditTo(watch, -1, L"3");
    EXPECT_EQ(Caption(watch, 0), "3");
    EXPECT_EQ(Result(watch, 0), "(int)3");
    // Still two items: Enter edited the selected one and did not start a third.
    EXPECT_EQ(watch.GetListView().GetCount(), 2);
}

TEST_F(Watch, SeveralAreDeletedAtOnce)
{
    TMOXWatchForm& watch = Show();
    for (const wchar_t* text : {L"1", L"2", L"3", L"4"}) {
        watch.NewExpression();
        EditTo(watch, -1, text);
    }
    // Every item is set one way or the other, so whatever selection the edits left behind does not
    // matter.
    for (int i = 0; i < 4; ++i)
        watch.GetListView().SetSelected(i, i == 0 || i == 2);
    KeyToList(watch, VK_DELETE);
    ASSERT_EQ(watch.GetListView().GetCount(), 2);
    // Deleting shifts the later items. Once "1" is gone the list is 2, 3, 4, and the old index 2
    // would now remove "4" in place of "3"; "2" and "4" being left shows that the shift is allowed
    // for.
    EXPECT_EQ(Caption(watch, 0), "2");
    EXPECT_EQ(Caption(watch, 1), "4");
}

TEST_F(Watch, ItUpdatesByItselfUnlessAButtonIsHeldOverTheList)
{
    TMOXWatchForm& watch = Show();
    Exec(u"global.watched = 0;");
    // The expression changes its own variable, so the result tells how often it has been
    // evaluated.
    watch.GetListView().AddItem(u"++global.watched");
    // Automatic update at 0.2 s from the menu.
    watch.GetMenu().Find(u"UI0_2SecMenuItem")->OnClick();
    EXPECT_EQ(watch.GetUpdateTimer().GetInterval(), 200u);
    // Choosing an interval does not start the automatic update; that takes its own menu item.
    EXPECT_FALSE(watch.GetAutoUpdate());
    watch.GetMenu().Find(u"AutoUpdateMenuItem")->OnClick();
    EXPECT_TRUE(watch.GetAutoUpdate());
    EXPECT_TRUE(watch.GetToolBar().GetDown(TMOXWatchForm::AutoUpdateButton));
    // At 200 ms there is room for about three ticks. An empty result or "(int)1" fails below, so
    // at least two evaluations are needed.
    PumpFor(700);
    const std::string ticked = Result(watch, 0);
    EXPECT_NE(ticked, "");
    EXPECT_NE(ticked, "(int)1") << "it ticks more than once";

    // The pointer over the list with a button held: ticks are skipped.
    RECT rect;
    GetWindowRect(watch.GetListView().GetHandle(), &rect);
    POINT cursor{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    int held = VK_LBUTTON;
    // Both lambdas capture by reference, so assigning to cursor or held changes what the form sees
    // from then on, while the override itself stays in place to the end of the test.
    const tMOXOverrideScope pointer(tMOXFormsOverrides{
            {[&cursor] { return cursor; }, [&held](int button) { return button == held; }}});
    // The emptied result serves as a marker: it stays empty only if the tick is skipped.
    watch.GetListView().SetSubItem(0, u"");
    for (int button : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON}) {
        held = button;
        // Calling the handler directly gives exactly one tick for each button, with no waiting.
        watch.UpdateTimerTimer();
        EXPECT_EQ(Result(watch, 0), "") << button;
    }
    // Off the list, the button still held: it updates.
    cursor = {rect.right + 5, rect.top};
    // The cursor is 5 pixels right of the list and the button is still held, so the position alone
    // decides here.
    watch.UpdateTimerTimer();
    EXPECT_NE(Result(watch, 0), "");
    // Over the list with no button: it updates.
    watch.GetListView().SetSubItem(0, u"");
    cursor = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // 0 matches none of the three buttons, so the override reports none as held.
    held = 0;
    watch.UpdateTimerTimer();
    EXPECT_NE(Result(watch, 0), "");

    // The check button turns it off.
    watch.GetToolBar().Click(TMOXWatchForm::AutoUpdateButton);
    EXPECT_FALSE(watch.GetAutoUpdate());
    // Turning the update off must stop the timer as well as clear the flag.
    EXPECT_FALSE(watch.GetUpdateTimer().GetEnabled());
}

TEST_F(Watch, TheProfileKeepsItsKeysButNotTheAutomaticUpdate)
{
    TMOXWatchForm& watch = Show();
    for (const wchar_t* text : {L"1+2", L"\"x\""}) {
        watch.NewExpression();
        EditTo(watch, -1, text);
    }
    watch.GetListView().SetColumnWidth(0, 77);
    watch.GetMenu().Find(u"UI3SecMenuItem")->OnClick();
    watch.SetAutoUpdate(true);
    // Closing is what writes the settings: the file is read right afterwards, while the form still
    // exists but is hidden.
    watch.Close();
    Pump();
    EXPECT_FALSE(watch.GetVisible());
    const std::string profile = MOXTest::ReadFile(Profile->Path() / "pvenvprf.zpf");
    EXPECT_NE(profile.find("[watch]"), std::string::npos) << profile;
    EXPECT_NE(profile.find("col0width=77"), std::string::npos) << profile;
    EXPECT_NE(profile.find("interval=3000"), std::string::npos);
    const char* order[] = {"[watch]",    "left=",      "top=",       "width=",    "height=",
                           "col0width=", "col1width=", "stayontop=", "exprlist=", "interval="};
    size_t at = 0;
    for (const char* key : order) {
        // Each search starts where the previous key was found, so a key out of order is missed.
        // Starting with "[watch]" also passes over keys of the same name in earlier sections.
        const size_t found = profile.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    // The update was on when the window closed, yet no key containing "auto" may appear anywhere
    // in the file.
    EXPECT_EQ(profile.find("auto"), std::string::npos);

    // A new window takes them back, without results and with the update off.
    delete &watch;
    Main->NotifyWatchHidden();
    auto* again = new TMOXWatchForm;
    EXPECT_EQ(again->GetListView().GetCount(), 2);
    EXPECT_EQ(Caption(*again, 0), "1+2");
    EXPECT_EQ(Caption(*again, 1), "\"x\"");
    // Only the expressions are stored; their results come back empty until the next update.
    EXPECT_EQ(Result(*again, 0), "");
    EXPECT_EQ(again->GetListView().GetColumnWidth(0), 77);
    EXPECT_EQ(again->GetUpdateTimer().GetInterval(), 3000u);
    EXPECT_TRUE(again->GetMenu().Find(u"UI3SecMenuItem")->Checked);
    EXPECT_FALSE(again->GetAutoUpdate());
    delete again;
}

// Stored intervals: one an item stands for checks it (the real-time item,
// hidden, among them); one no item stands for still drives the timer while
// the menu keeps the check of 1 second.
TEST_F(Watch, IntervalsFromTheProfile)
{
    // Stored is written to the profile, Timer is the interval in milliseconds that the new form
    // must then have, and Checked names the one menu item that must carry the check.
    struct tCase
    {
        zel_int Stored;
        UINT Timer;
        const zel_char* Checked;
    };
    // A stored 1500 is kept as it is, but -1 is not taken as an interval and gives 1000.
    const tCase cases[] = {
            {0, 0, u"UIRealTimeMenuItem"},
            {1500, 1500, u"UI1SecMenuItem"},
            {200, 200, u"UI0_2SecMenuItem"},
            {-1, 1000, u"UI1SecMenuItem"},
    };
    // The controller is built here without opening a watch, because each case needs a new one made
    // after its own interval is stored.
    Main = new TMOXMainForm;
    MOXTest::RouteTestPump(&MOXGetFormsHostUI());
    MOXGetApplication().SetMainForm(Main);
    Main->CreateUI();
    for (const tCase& c : cases) {
        // The value has to be stored before the form is created, as the interval is expected right
        // after construction.
        MOXGetProfileHolder().WriteInteger("watch", "interval", c.Stored);
        auto* watch = new TMOXWatchForm;
        EXPECT_EQ(watch->GetUpdateTimer().GetInterval(), c.Timer) << c.Stored;
        const TMOXMenuItem& intervals = *watch->GetMenu().Find(u"AutoUpdateIntervalMenuItem");
        int checked = 0;
        for (const auto& item : intervals.Items) {
            EXPECT_TRUE(item->RadioItem);
            // The item with Tag 0 is hidden but can still be the checked one, as the first case
            // shows.
            EXPECT_EQ(item->Visible, item->Tag != 0);
            if (item->Checked) {
                ++checked;
                EXPECT_EQ(U8(item->Name), U8(c.Checked)) << c.Stored;
            }
        }
        EXPECT_EQ(checked, 1);
        // Interval 0 never ticks.
        if (c.Timer == 0) {
            watch->GetListView().AddItem(u"1");
            watch->SetAutoUpdate(true);
            PumpFor(100);
            EXPECT_EQ(Result(*watch, 0), "");
        }
        delete watch;
    }
}

TEST_F(Watch, MenuItemsShowTheirPictures)
{
    TMOXWatchForm& watch = Show();
    // An item listed with None must have no bitmap in the built menu, and the helper checks that
    // too.
    MOXTest::ExpectMenuPictures(watch.GetMenu(),
                                {{u"NewExprMenuItem", tMOXIcon::NewExpression},
                                 {u"DeleteExprMenuItem", tMOXIcon::Delete},
                                 {u"EditExpressionMenuItem", tMOXIcon::None},
                                 {u"UpdateMenuItem", tMOXIcon::Update},
                                 {u"AutoUpdateMenuItem", tMOXIcon::AutoUpdate},
                                 {u"ShowControllerMenuItem", tMOXIcon::Controller},
                                 {u"ShowScriptEditorMenuItem", tMOXIcon::ScriptEditor},
                                 {u"ShowConsoleMenuItem", tMOXIcon::Console},
                                 {u"ShowOnTopMenuItem", tMOXIcon::OnTop}});
}

TEST_F(Watch, ShortCutsOfTheControllerAndTheMenu)
{
    // The option is set before the window is made, so that its menu picks the key up, and emptied
    // straight after, so that later windows do not get it.
    MOXSetCommandLine(u"-hkconsole", u"Ctrl+F4");
    TMOXWatchForm& watch = Show();
    MOXSetCommandLine(u"-hkconsole", u"");
    // A short cut is the key code combined with its modifier bits.
    EXPECT_EQ(watch.GetMenu().Find(u"ShowConsoleMenuItem")->ShortCut, MOXShortCutCtrl | VK_F4);
    EXPECT_FALSE(watch.GetMenu().Find(u"ShowWatchMenuItem")->Visible);
    EXPECT_EQ(watch.GetMenu().Find(u"UpdateMenuItem")->ShortCut, VK_F5);
    watch.GetListView().AddItem(u"2*3");
    // The item was added without being evaluated, so the result below can only come from F5
    // reaching the update command.
    KeyToList(watch, VK_F5);
    EXPECT_EQ(Result(watch, 0), "(int)6");
    Main->ShowConsoleButtonClick();
    // The check marks are worked out when the menu pops up, so this has to follow the opening of
    // the console.
    watch.GetMenu().OnPopup();
    EXPECT_TRUE(watch.GetMenu().Find(u"ShowConsoleMenuItem")->Checked);
    EXPECT_FALSE(watch.GetMenu().Find(u"AutoUpdateMenuItem")->Checked);
}

// What the watch draws: light rows with dark text, the selection marked.
TEST_F(Watch, ItsLook)
{
    TMOXWatchForm& watch = Show();
    for (int i = 0; i < 5; ++i)
        watch.GetListView().AddItem(u"\"the quick brown fox\" + " + tZELString(i));
    // Added items have no results yet; updating fills the second column, so that there is text in
    // both to draw.
    watch.UpdateAll();
    Pump();
    HWND list = watch.GetListView().GetHandle();
    const auto shot = [list](int& dark, int& light, int& other) {
        RECT client;
        GetClientRect(list, &client);
        HDC screen = GetDC(list);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The list draws itself straight into the bitmap, so windows lying over it cannot spoil
        // the picture.
        SendMessageW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                     PRF_CLIENT | PRF_ERASEBKGND);
        dark = light = other = 0;
        for (int y = 0; y < client.bottom; y += 2)
            for (int x = 0; x < client.right; x += 2) {
                const COLORREF c = GetPixel(dc, x, y);
                const int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
                // The sum runs from 0 for black to 765 for white. A mid grey of 128 in each
                // channel gives 384 and counts as other.
                if (sum < 200)
                    ++dark;
                else if (sum > 700)
                    ++light;
                else
                    ++other;
            }
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(list, screen);
    };
    int dark = 0, light = 0, other = 0;
    shot(dark, light, other);
    EXPECT_GT(light, 4 * dark);
    EXPECT_GT(dark, 0);
    for (int i = 0; i < 5; ++i)
        watch.GetListView().SetSelected(i, true);
    // Without the focus a list view may hide its selection or draw it paler.
    SetFocus(list);
    int selDark = 0, selLight = 0, selOther = 0;
    shot(selDark, selLight, selOther);
    // The marked rows cover part of the light ground. Only the light count is compared, since the
    // highlight may count as dark or as other, depending on the system's colours.
    EXPECT_LT(selLight, light);
}

} // namespace
