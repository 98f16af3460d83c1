// The window's input on the screen, in the same Wine: 10,000 mouse moves
// posted to a 1280x720 window whose primary layer holds 200 layers with
// empty handlers, each taken from the queue, turned into the window's input
// event and delivered until the layer under the pointer ran its handler;
// beside the system's own cost of a message, a bare PostMessage, GetMessage
// and DispatchMessage round trip to a plain window. Also a key-down to the
// focused layer's onKeyDown, and a drop of 100 files to the window's
// onFileDrop.
//
// Run: tools/winerun build/win64/bench/win32/bench_window_input.exe

#include "bench/MOXBenchTiming.h"
#include "core/base/EventIntf.h"
#include "core/base/MOXCPUCheck.h"
#include "core/base/MOXScriptManager.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/win32/WindowFormUnit.h"
#include "core/visual/win32/WindowImpl.h"
#include "forms/win32/MOXApplication.h"
#include "pixel/MOXPixelInstall.h"

#include <windows.h>

#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

using namespace MOX;

namespace {

constexpr int kMessages = 10000;

// The layers' handlers only count, so that a round trip can be checked.
constexpr char16_t kScene[] = uR"(
global.hits = 0;
class L extends Layer {
    function L(w, p) { super.Layer(w, p); }
    function onMouseMove(x, y, s) { ++hits; }
    function onKeyDown(k, s) { ++hits; }
}
class W extends Window {
    function W() { super.Window(); }
    function onFileDrop(files) { hits += files.count; }
}
global.win = new W();
win.borderStyle = 0;
win.innerSunken = false;
win.setInnerSize(1280, 720);
win.setPos(0, 0);
win.add(new Layer(win, null));
win.primaryLayer.setImageSize(1280, 720);
win.primaryLayer.setSizeToImageSize();
for (var i = 0; i < 200; i++) {
    var l = new L(win, win.primaryLayer);
    win.add(l);
    l.setPos((i % 20) * 64, ((i - i % 20) / 20) * 72, 64, 72);
    l.visible = true;
    l.hitThreshold = 0;
    l.focusable = true;
    if (i == 0) l.focus();
}
win.visible = true;
)";

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

zel_int64 Hits()
{
    ZEL::tZELVariant v;
    MOXExecuteExpression(u"hits", &v);
    return v.AsInteger();
}

LRESULT CALLBACK CountingProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    static long count = 0;
    if (msg == WM_MOUSEMOVE) {
        ++count;
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

// The system's round trip: post, get, dispatch, per message (µs).
double BareRoundTrip()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BareInputBench";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 720,
                               nullptr, nullptr, wc.hInstance, nullptr);
    MSG msg;
    const double start = Now();
    for (int i = 0; i < kMessages; ++i) {
        PostMessageW(wnd, WM_MOUSEMOVE, 0, MAKELPARAM(i % 1280, (i / 1280) % 720));
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    const double per = (Now() - start) / kMessages * 1e6;
    DestroyWindow(wnd);
    return per;
}

HGLOBAL DropOf(int count)
{
    std::wstring list;
    for (int i = 0; i < count; ++i)
        list += L"C:\\windows\\win.ini" + std::wstring(1, L'\0');
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
                list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

} // namespace

int main()
{
    MOXInitPixelRoutines();
    MOXCheckCPU();
    MOXInstallCPUPixelRoutines();
    TMOXApplication& app = MOXGetApplication();
    app.Initialize();
    MOXInstallWindowForms();
    MOXStartScriptEngine();
    MOXExecuteScript(kScene);
    app.ProcessMessages();
    MOXDeliverEvents();
    MOXDeliverWindowUpdateEvents();
    auto* window = static_cast<tZELNI_Window*>(MOXGetMainWindow());
    if (!window || !window->GetForm()) {
        std::printf("no window\n");
        return 1;
    }
    TMOXWindowForm* form = window->GetForm();
    HWND box = form->GetScrollBox()->GetHandle();
    HWND handle = form->GetHandle();
    SetForegroundWindow(handle);
    SetFocus(handle);
    app.ProcessMessages();
    MOXDeliverEvents();

    const double bare = BareRoundTrip();

    // Each move is taken, posted as the window's event and delivered before
    // the next: the layer's handler has run when the round ends.
    zel_int64 before = Hits();
    double start = Now();
    for (int i = 0; i < kMessages; ++i) {
        PostMessageW(box, WM_MOUSEMOVE, 0, MAKELPARAM(i % 1280, (i / 1280 * 37) % 720));
        app.ProcessMessages();
        MOXDeliverEvents();
    }
    const double move = (Now() - start) / kMessages * 1e6;
    const zel_int64 moves = Hits() - before;

    before = Hits();
    start = Now();
    for (int i = 0; i < kMessages; ++i) {
        PostMessageW(handle, WM_KEYDOWN, 'A', 0x001E0001);
        app.ProcessMessages();
        MOXDeliverEvents();
    }
    const double key = (Now() - start) / kMessages * 1e6;
    const zel_int64 keys = Hits() - before;

    constexpr int kDrops = 100;
    before = Hits();
    start = Now();
    for (int i = 0; i < kDrops; ++i) {
        SendMessageW(handle, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(100)), 0);
        MOXDeliverEvents();
    }
    const double drop = (Now() - start) / kDrops * 1e6;
    const zel_int64 dropped = Hits() - before;

    std::printf("| %-44s | %10s | %8s |\n", "case", "us each", "handled");
    std::printf("|%s|%s|%s|\n", "----------------------------------------------", "------------",
                "----------");
    std::printf("| %-44s | %10.2f | %8d |\n", "bare PostMessage/GetMessage/DispatchMessage", bare,
                kMessages);
    std::printf("| %-44s | %10.2f | %8lld |\n", "WM_MOUSEMOVE to a layer's onMouseMove", move,
                static_cast<long long>(moves));
    std::printf("| %-44s | %10.2f |          |\n", "  ratio to the bare round trip", move / bare);
    std::printf("| %-44s | %10.2f | %8lld |\n", "WM_KEYDOWN to the focused layer's onKeyDown", key,
                static_cast<long long>(keys));
    std::printf("| %-44s | %10.2f | %8lld |\n", "a drop of 100 files to onFileDrop", drop,
                static_cast<long long>(dropped));
    std::fflush(stdout);
    ExitProcess(0);
}
