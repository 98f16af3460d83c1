// The one-line input dialog: answered through the modal seam in a test run,
// and shown for real with a timer playing the user.

#include "core/base/SystemIntf.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/win32/MOXModalTestAnswer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// Covers both ways a query can end. With MOX_TEST_MODAL set, the script call returns at once,
// giving the initial text for "ok" and void for "cancel". With the variable removed, MOXInputQuery
// opens a real dialog and blocks while a timer runs PlayUser from the dialog's own message loop.
// The callback takes no user data, so gUser links it to the test: it is set before the timer
// starts and cleared after the timer is killed.
class tInputQuery : public tScriptHostTest
{};

TEST_F(tInputQuery, TestRunsAnswerThroughTheModalSeam)
{
    {
        const tModalTestAnswer answer(L"ok");
        EXPECT_EQ(GlobalString(u"System.inputString(\"Name\", \"Your name:\", \"Alice\")"),
                  "Alice");
        EXPECT_TRUE(Log.Has("(modal) Name : Your name: => ok"));
    }
    {
        const tModalTestAnswer answer(L"cancel");
        EXPECT_EQ(U8(tZELString(Eval(u"typeof System.inputString(\"c\", \"p\", \"t\")"))), "void");
    }
}

// What the timer does to the dialog once it is open.
struct tUser
{
    const wchar_t* Caption;
    const wchar_t* Typed; // null: press Cancel
    bool Seen = false;
};

tUser* gUser = nullptr;

void CALLBACK PlayUser(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = FindWindowW(L"#32770", gUser->Caption);
    // The timer repeats, so a tick that comes before the dialog exists just returns. Seen stops
    // later ticks from answering twice.
    if (!dialog || gUser->Seen) return;
    gUser->Seen = true;
    wchar_t prompt[64] = {};
    GetDlgItemTextW(dialog, 100, prompt, 64);
    EXPECT_STREQ(prompt, L"Say something:");
    if (gUser->Typed) {
        SetDlgItemTextW(dialog, 101, gUser->Typed);
        // Posted, not sent, so the dialog ends after this callback has returned.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST_F(tInputQuery, TheDialogReturnsWhatWasTyped)
{
    // With an answer set no window would open and PlayUser would find nothing.
    SetEnvironmentVariableW(L"MOX_TEST_MODAL", nullptr);
    struct tRow
    {
        const wchar_t* Typed;
        bool Confirmed;
        const char* Text;
    };
    // The cancelled row expects "before": the caller's text must stay untouched.
    const tRow rows[] = {{L"typed text", true, "typed text"}, {nullptr, false, "before"}};
    for (const tRow& row : rows) {
        tUser user{L"Input test", row.Typed};
        gUser = &user;
        // Without a window the id passed in is ignored, so KillTimer needs the id returned here.
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, PlayUser);
        tZELString text(u"before");
        const bool confirmed =
                MOXInputQuery(tZELString(u"Input test"), tZELString(u"Say something:"), text);
        KillTimer(nullptr, timer);
        gUser = nullptr;
        EXPECT_TRUE(user.Seen);
        EXPECT_EQ(confirmed, row.Confirmed);
        EXPECT_EQ(U8(text), row.Text);
    }
}

} // namespace
