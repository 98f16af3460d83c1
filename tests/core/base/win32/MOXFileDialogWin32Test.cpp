// The system's file dialog, shown for real and cancelled from a timer: the
// object keeps its members, the first dialog opens centred a third down, the
// next where the last one was closed; and a test run's answer from
// MOX_TEST_MODAL.

#include "core/base/MOXFileDialog.h"
#include "core/base/MOXLog.h"
#include "script/classes/ZELDictionary.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/script/common/ZELTestKit.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;
using ZELTest::tObjectRef;

namespace {

// What the timer saw of the dialog, and where it leaves it before it cancels.
struct tDialogSeen
{
    std::optional<RECT> Rect;
    std::optional<POINT> MoveTo;
};
tDialogSeen gSeen;

BOOL CALLBACK FindDialog(HWND window, LPARAM found)
{
    wchar_t name[16];
    if (IsWindowVisible(window) && GetClassNameW(window, name, 16) &&
        lstrcmpW(name, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK CancelDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    KillTimer(nullptr, timer);
    RECT r;
    GetWindowRect(dialog, &r);
    gSeen.Rect = r;
    if (gSeen.MoveTo)
        SetWindowPos(dialog, nullptr, gSeen.MoveTo->x, gSeen.MoveTo->y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

class MOXFileDialogWin32 : public ZELTest::tZELObjectTest
{
protected:
    void SetUp() override
    {
        ZELTest::tZELObjectTest::SetUp();
        SetEnvironmentVariableW(L"MOX_TEST_MODAL", nullptr);
        MOXGetFileDialogPlacement() = {};
        gSeen = {};
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"MOX_TEST_MODAL", nullptr);
        ZELTest::tZELObjectTest::TearDown();
    }

    tZELVariant Dictionary()
    {
        tObjectRef d(ZELCreateDictionaryObject());
        const std::pair<const zel_char*, tZELVariant> members[] = {
                {u"filter", tZELVariant(u"Text|*.txt")},
                {u"filterIndex", tZELVariant(zel_int64(1))},
                {u"name", tZELVariant(u"file://./c/windows/win.ini")},
                {u"initialDir", tZELVariant(u"file://./c/windows/")},
                {u"title", tZELVariant(u"選択")},
        };
        for (const auto& [name, value] : members)
            EXPECT_GE(d->SetMember(ZEL_F_CREATE, name, nullptr, &value, d.Get()), 0);
        return tZELVariant(d.Get(), d.Get());
    }

    std::string Member(const tZELVariant& d, const zel_char* name)
    {
        tZELVariant value;
        iZELDispatch2* object = d.AsObjectNoAddRef();
        EXPECT_GE(object->GetMember(0, name, nullptr, &value, object), 0);
        return U8(tZELString(value));
    }

    // Shows the dialog and has the timer cancel it.
    bool ShowAndCancel(const tZELVariant& d)
    {
        gSeen.Rect.reset();
        const UINT_PTR timer = SetTimer(nullptr, 0, 200, CancelDialog);
        const bool chose = MOXSelectFile(d);
        KillTimer(nullptr, timer);
        return chose;
    }
};

} // namespace

TEST_F(MOXFileDialogWin32, CancelledDialogLeavesTheObjectAndRemembersItsPlace)
{
    const tZELVariant d = Dictionary();
    EXPECT_FALSE(ShowAndCancel(d));
    ASSERT_TRUE(gSeen.Rect);
    EXPECT_EQ(Member(d, u"name"), "file://./c/windows/win.ini");
    EXPECT_EQ(Member(d, u"filterIndex"), "1");

    const RECT r = *gSeen.Rect;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(r.left, (sw - (r.right - r.left)) / 2);
    // The system lays the dialog out after the hook has placed it, which
    // may make it taller: its top is where a third of the smaller height
    // puts it.
    const int third = (sh - (r.bottom - r.top)) / 3;
    EXPECT_LE(r.top, third);
    EXPECT_GE(r.top, third - 40);

    // The user leaves the next one elsewhere; the one after opens there.
    gSeen.MoveTo = POINT{30, 40};
    EXPECT_FALSE(ShowAndCancel(d));
    gSeen.MoveTo.reset();
    EXPECT_FALSE(ShowAndCancel(d));
    ASSERT_TRUE(gSeen.Rect);
    EXPECT_EQ(gSeen.Rect->left, 30);
    EXPECT_EQ(gSeen.Rect->top, 40);
}

TEST_F(MOXFileDialogWin32, TestRunAnswersWithoutADialog)
{
    const tZELVariant d = Dictionary();
    SetEnvironmentVariableW(L"MOX_TEST_MODAL", L"ok");
    EXPECT_TRUE(MOXSelectFile(d));
    EXPECT_EQ(Member(d, u"name"), "file://./c/windows/win.ini");
    EXPECT_EQ(Member(d, u"filterIndex"), "1");
    EXPECT_EQ(U8(MOXGetLastLog(1)).find("(modal) 選択 : c:\\windows\\win.ini => ok") !=
                      std::string::npos,
              true);

    SetEnvironmentVariableW(L"MOX_TEST_MODAL", L"cancel");
    EXPECT_FALSE(MOXSelectFile(d));
}
