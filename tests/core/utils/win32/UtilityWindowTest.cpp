/*
 * Makes invisible windows whose procedure is a callable: a message posted by a worker runs it once
 * the creating thread dispatches its queue, while SendMessageW from that thread runs it at once
 * and returns its result.
 */
#include "core/utils/win32/MOXUtilityWindow.h"
#include "core/utils/win32/ThreadImpl.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace MOX;

namespace {

constexpr UINT kPing = WM_USER + 1;

// A worker posts to the window; the GUI thread's queue runs the procedure.
class tPoster : public tMOXThread
{
public:
    explicit tPoster(HWND target) : tMOXThread(false), Target(target) {}
    // Waits here rather than leaving it to the base, because Execute and Target belong to this
    // class and must outlive the run.
    ~tPoster() override { WaitFor(); }

protected:
    void Execute() override { PostMessageW(Target, kPing, 7, 0); }

private:
    HWND Target;
};

} // namespace

TEST(UtilityWindow, RunsItsProcedureForPostedMessagesAndStaysHidden)
{
    std::atomic<int> pings{0};
    WPARAM seen = 0;
    HWND wnd = MOXAllocateHWnd([&](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg != kPing) return DefWindowProcW(w, msg, wp, lp);
        seen = wp;
        ++pings;
        return 0;
    });
    ASSERT_NE(wnd, nullptr);
    EXPECT_FALSE(IsWindowVisible(wnd));
    {
        tPoster poster(wnd);
    }
    MSG msg;
    // PeekMessageW does not wait for messages, so the post must already be queued; the poster's
    // destructor at the end of the scope above sees to that.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(pings.load(), 1);
    EXPECT_EQ(seen, 7u);

    MOXDeallocateHWnd(wnd);
    EXPECT_FALSE(IsWindow(wnd));
    MOXDeallocateHWnd(nullptr);
}

TEST(UtilityWindow, EachWindowHasItsOwnProcedure)
{
    int a = 0, b = 0;
    auto counter = [](int& n) {
        return [&n](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == kPing) return ++n;
            return DefWindowProcW(w, msg, wp, lp);
        };
    };
    HWND wa = MOXAllocateHWnd(counter(a));
    HWND wb = MOXAllocateHWnd(counter(b));
    // The reply is the counter after its increment, so 1 and 2 from wb, then 1 from wa, show that
    // the counts are separate.
    EXPECT_EQ(SendMessageW(wb, kPing, 0, 0), 1);
    EXPECT_EQ(SendMessageW(wb, kPing, 0, 0), 2);
    EXPECT_EQ(SendMessageW(wa, kPing, 0, 0), 1);
    MOXDeallocateHWnd(wa);
    MOXDeallocateHWnd(wb);
}
