// The controller's face on the screen under Wine: its tool bar and event
// switch, the menu's shortcuts and hot-key options acting from any window,
// the developer-form toggles and "-debugwin", closing it without script
// windows, its keys of the profile, and the guard forms (the halt
// warning and the version form through the modal seam).

#include "core/base/EventIntf.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/win32/MOXEmergencyExitThread.h"
#include "core/sound/MOXWaveOutput.h"
#include "core/sound/MOXWaveSoundBuffer.h"
#include "forms/MOXProfile.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXConsoleForm.h"
#include "forms/win32/MOXControls.h"
#include "forms/win32/MOXDeveloperForms.h"
#include "forms/win32/MOXFormsHostUI.h"
#include "forms/win32/MOXFormsOverrides.h"
#include "forms/win32/MOXHaltWarnForm.h"
#include "forms/win32/MOXMainForm.h"
#include "forms/win32/MOXVersionForm.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/win32/MOXModalTestAnswer.h"
#include "tests/forms/MOXProfileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace MOX;
using MOXTest::tLogCapture;
using MOXTest::U8;
using ZEL::tZELString;

namespace {

class Controller : public ::testing::Test
{
protected:
    std::optional<MOXTest::tTestProfile> Profile;
    // "-debugwin" is read again in each test.
    std::optional<tMOXOverrideScope<tMOXDebugWindowsOption>> DebugWindows;
    TMOXMainForm* Form = nullptr;

    void SetUp() override
    {
        Profile.emplace();
        DebugWindows.emplace(tMOXDebugWindowsOption{});
        MOXGetApplication().Initialize();
        MOXInstallFormsHostUI();
        MOXSetSystemEventDisabledState(false);
    }
    void TearDown() override
    {
        Finish();
        Profile.reset();
        DebugWindows.reset();
        for (const char16_t* name : {u"-debugwin", u"-hkconsole", u"-hkabout"})
            MOXSetCommandLine(name, u"");
        MOXGetApplication().ProcessMessages();
    }
    void Make()
    {
        Form = new TMOXMainForm;
        MOXGetApplication().SetMainForm(Form);
        Form->CreateUI();
        Form->Show();
    }
    // The end of a run: the controller's keys, then every form goes (the
    // developer forms end their profile updates).
    void Finish()
    {
        if (Form) Form->FormDestroy();
        Form = nullptr;
        MOXDestroyApplication();
    }
    TMOXMenuItem& Item(const char16_t* name) { return *Form->GetControllerMenu()->Find(name); }
};

TEST_F(Controller, TheToolBarAndItsEventSwitch)
{
    Make();
    TMOXToolBar& bar = *Form->GetToolBar();
    const char* const hints[] = {"スクリプトエディタ を表示", "監視式を表示", "コンソールを表示",
                                 "イベント発生", "終了"};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(U8(bar.GetHint(i)), hints[i]);
    EXPECT_EQ(U8(Form->GetCaption()), "Plaveno Control");
    // The caption shows whole: the form is at least as wide as it needs.
    RECT client{};
    GetClientRect(Form->GetHandle(), &client);
    const int needed = Form->GetCaptionClientWidth();
    EXPECT_GE(client.right, needed);
    EXPECT_GE(client.right, bar.GetWidth());
    Form->SetCaption(u"Plaveno Control Plaveno Control");
    EXPECT_GT(Form->GetCaptionClientWidth(), needed);
    Form->SetCaption(u"Plaveno Control");
    EXPECT_TRUE(Form->GetEventButtonDown());
    bar.Click(3);
    EXPECT_FALSE(Form->GetEventButtonDown());
    EXPECT_TRUE(MOXGetSystemEventDisabledState());
    Item(u"EnableEventMenuItem").OnClick();
    EXPECT_FALSE(MOXGetSystemEventDisabledState());
    EXPECT_TRUE(Form->GetEventButtonDown());
}

// The wave buffers' focus muting reads the controller's activity flags:
// Xvfb has no window manager to minimise or deactivate, so the handlers the
// application's messages lead to are called as the messages would.
TEST_F(Controller, WaveFocusMutingFollowsTheActivationHandlers)
{
    Make();
    tMOXWaveSoundBufferOptions options;
    options.MuteMode = 1; // "minimize"
    options.MuteVolume = 20000;
    MOXSetWaveSoundBufferOptions(options);
    EXPECT_EQ(MOXGetWaveFocusFactor(), 100000);
    Form->ApplicationMinimize();
    EXPECT_EQ(MOXGetWaveFocusFactor(), 20000);
    Form->ApplicationDeactivate();
    EXPECT_EQ(MOXGetWaveFocusFactor(), 20000);
    Form->ApplicationRestore();
    EXPECT_EQ(MOXGetWaveFocusFactor(), 100000);
    options.MuteMode = 2; // "deactive"
    MOXSetWaveSoundBufferOptions(options);
    EXPECT_EQ(MOXGetWaveFocusFactor(), 20000);
    Form->ApplicationActivate();
    EXPECT_EQ(MOXGetWaveFocusFactor(), 100000);
    MOXForgetWaveSoundBufferOptions();
}

TEST_F(Controller, MenuShortCutsAndHotKeyOptions)
{
    MOXSetCommandLine(u"-hkconsole", u"");
    MOXSetCommandLine(u"-hkabout", u"Alt+F9");
    Make();
    struct tCase
    {
        const char16_t* Item;
        tMOXShortCut ShortCut;
        bool Visible;
    };
    const tCase cases[] = {
            {u"ShowControllerMenuItem", 8304, false}, {u"ShowScriptEditorMenuItem", 8305, true},
            {u"ShowWatchMenuItem", 8306, true},       {u"ShowConsoleMenuItem", 0, true},
            {u"ShowAboutMenuItem", 0x8078, false},    {u"CopyImportantLogMenuItem", 16506, false},
    };
    for (const tCase& c : cases) {
        EXPECT_EQ(Item(c.Item).ShortCut, c.ShortCut) << U8(c.Item);
        EXPECT_EQ(Item(c.Item).Visible, c.Visible) << U8(c.Item);
    }
    const std::string error = MOXTest::ErrorOf([] {
        MOXSetCommandLine(u"-hkwatch", u"Shift+Fx9");
        TMOXMainForm form;
        struct tUndo
        {
            ~tUndo() { MOXSetCommandLine(u"-hkwatch", u""); }
        } undo;
        form.CreateUI();
    });
    EXPECT_NE(error.find("-hkwatch"), std::string::npos) << error;
    EXPECT_NE(error.find("Shift+Fx9"), std::string::npos) << error;
}

TEST_F(Controller, HotKeysActFromAnotherWindow)
{
    // A key without modifiers, so that no key state must be played.
    MOXSetCommandLine(u"-hkwatch", u"F9");
    Make();
    MOXSetCommandLine(u"-hkwatch", u"");
    auto* other = new TMOXConsoleForm;
    other->Show();
    // F9 arrives at another window: the watch opens, and the key goes no
    // further.
    PostMessageW(other->GetHandle(), WM_KEYDOWN, VK_F9, 0);
    MOXGetApplication().ProcessMessages();
    EXPECT_TRUE(Form->GetWatchVisible());
    EXPECT_TRUE(Form->GetToolBar()->GetDown(1));
    delete other;
}

TEST_F(Controller, TheLastVisibleFormIsNeverHidden)
{
    Make();
    Form->ShowConsoleButtonClick();
    EXPECT_TRUE(Form->GetConsoleVisible());
    Form->ShowConsoleButtonClick();
    EXPECT_FALSE(Form->GetConsoleVisible());
    EXPECT_FALSE(Form->GetToolBar()->GetDown(2));
    // The controller alone: its toggle leaves it shown.
    Form->ToggleControllerVisible();
    EXPECT_TRUE(Form->GetVisible());
    Form->ShowConsoleButtonClick();
    Form->ToggleControllerVisible();
    EXPECT_FALSE(Form->GetVisible());
    // Now the console is the last one.
    Form->ShowConsoleButtonClick();
    EXPECT_TRUE(Form->GetConsoleVisible());
    Form->ToggleControllerVisible();
    EXPECT_TRUE(Form->GetVisible());
}

TEST_F(Controller, DebugWinNoStopsTheTogglesButNotConsoleVisible)
{
    MOXSetCommandLine(u"-debugwin", u"no");
    const tMOXOverrideScope reread(tMOXDebugWindowsOption{});
    Make();
    Form->ShowConsoleButtonClick();
    Form->ShowWatchButtonClick();
    Form->ShowScriptEditorButtonClick();
    EXPECT_FALSE(Form->GetConsoleVisible());
    EXPECT_FALSE(Form->GetWatchVisible());
    EXPECT_FALSE(Form->GetScriptEditorVisible());
    Form->SetConsoleVisible(true);
    EXPECT_TRUE(Form->GetConsoleVisible());
    Form->ToggleControllerVisible();
    EXPECT_TRUE(Form->GetVisible());
}

// With windows it only hides and asks the main window (tests of the window
// form); without any it goes.
TEST_F(Controller, ClosingWithoutWindowsFreesIt)
{
    Make();
    tMOXCloseAction action = tMOXCloseAction::None;
    Form->CloseController(action);
    EXPECT_EQ(action, tMOXCloseAction::Free);
}

TEST_F(Controller, ItsKeysAreWrittenWhenItGoes)
{
    // Off the screen to the right: moved back so that its right edge meets it.
    MOXBeginProfileUpdate();
    MOXGetProfileHolder().WriteInteger("controller", "left", 100000);
    MOXGetProfileHolder().WriteInteger("controller", "top", -1);
    MOXGetProfileHolder().WriteInteger("console", "autoshowonerror", 1);
    MOXEndProfileUpdate();
    Make();
    RECT rect;
    GetWindowRect(Form->GetHandle(), &rect);
    EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN));
    // The error hook shows the console.
    MOXOnError();
    EXPECT_TRUE(Form->GetConsoleVisible());
    Finish();
    const std::string text = MOXTest::ReadFile(Profile->File());
    EXPECT_NE(text.find("[controller]\r\nleft=" + std::to_string(rect.left) + "\r\n"),
              std::string::npos)
            << text;
    EXPECT_NE(text.find("stayontop=0"), std::string::npos) << text;
    EXPECT_NE(text.find("autoshowonerror=1"), std::string::npos) << text;
}

void (*gHaltClosed)() = [] {};
int gHaltClosedCount = 0;

TEST_F(Controller, TheHaltWarningContinues)
{
    gHaltClosedCount = 0;
    const tMOXOverrideScope<tMOXFormsOverrides> closed(
            [](tMOXFormsOverrides& o) { o.HaltWarnClosed = [] { gHaltClosedCount++; }; });
    MOXShowHaltWarnForm();
    ASSERT_NE(MOXHaltWarnForm, nullptr);
    TMOXHaltWarnForm* shown = MOXHaltWarnForm;
    EXPECT_TRUE(shown->GetVisible());
    MOXShowHaltWarnForm();
    EXPECT_EQ(MOXHaltWarnForm, shown);
    EXPECT_EQ(shown->GetCaption(), MOXGetApplication().GetTitle());
    shown->ContinueButtonClick();
    EXPECT_EQ(MOXHaltWarnForm, nullptr);
    EXPECT_EQ(gHaltClosedCount, 1);
    MOXGetApplication().ProcessMessages();
    // The next delivery round's first phase deletes one still shown.
    MOXShowHaltWarnForm();
    MOXDeleteHaltWarnForm();
    EXPECT_EQ(MOXHaltWarnForm, nullptr);
    (void)gHaltClosed;
}

TEST_F(Controller, TheVersionFormShowsTheImportantLog)
{
    MOXAddImportantLog(u"(info) a line of the environment");
    const MOXTest::tModalTestAnswer answer(L"ok");
    tLogCapture log;
    MOXShowVersionForm();
    bool found = false;
    for (const std::string& line : log.Lines)
        if (line.rfind("(modal) バージョン・著作権・環境情報 : ", 0) == 0 &&
            line.find("(info) a line of the environment") != std::string::npos)
            found = true;
    EXPECT_TRUE(found);
}

TEST_F(Controller, TheVersionFormsCopyItemNeedsASelection)
{
    TMOXVersionForm form;
    form.SetLines({u"first line", u"second line"});
    form.PopupMenuPopup();
    EXPECT_FALSE(form.GetMemoMenu().Find(u"CopyMenuItem")->Enabled);
    form.GetMemo().SelectAll();
    form.PopupMenuPopup();
    EXPECT_TRUE(form.GetMemoMenu().Find(u"CopyMenuItem")->Enabled);
    EXPECT_NE(U8(form.GetMemo().GetSelText()).find("second line"), std::string::npos);
}

} // namespace

namespace {

std::atomic<zel_uint32> gPlayedTick{0};
std::atomic<bool> gEnded{false};

TEST(EmergencyExitThread, HeldKeysEndTheProcessThroughTheThread)
{
    // Every check finds the keys held and 1000 ms passed: the fourth ends.
    MOXStartEmergencyExitThread({[] { return true; },
                                 [] { return gPlayedTick.fetch_add(1000) + 1000; },
                                 [] { return zel_uint64(0); }, [] { gEnded = true; }});
    for (int i = 0; i < 100 && !gEnded; i++)
        Sleep(50);
    MOXStopEmergencyExitThread();
    EXPECT_TRUE(gEnded.load());
}

} // namespace
