// The pass-through device's drawers on a 1280x720 window, beside the
// system's own SetDIBitsToDevice of the same bits to the same window, in the
// same Wine (under Wine and a virtual X screen this is a smoke measure, not
// a fair one):
//
//   SetDIBitsToDevice   the anchor: the whole frame into the window's DC
//   DrawDib             tMOXDrawer_DrawDibNoBuffering: one piece a frame
//   GDI                 tMOXDrawer_GDIDoubleBuffering: the piece into its
//                       memory bitmap, then Show's copy into the window
//   GDI zoomed          the same stretched to 1920x1080 (halftone)
//
// Frames per second, the fastest of three runs of at least the given time.
//
// Run: tools/winerun build/win64/bench/win32/bench_drawers.exe [seconds]

#include "bench/MOXBenchTiming.h"
#include "core/visual/PassThroughDrawDevice.h"
#include "core/visual/win32/MOXDrawersWin32.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace MOX;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

HWND MakeWindow(int width, int height)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MOXDrawerBench";
    RegisterClassW(&wc);
    RECT rect{0, 0, width, height};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND wnd = CreateWindowW(L"MOXDrawerBench", L"drawers", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                             wc.hInstance, nullptr);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    return wnd;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    HWND wnd = MakeWindow(kWidth, kHeight);

    // A frame as composition hands it over: 32-bit, bottom-up, a gradient.
    std::vector<zel_uint32> bits(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bits[size_t(y) * kWidth + x] = 0xFF000000u | zel_uint32(x * 255 / kWidth) << 16 |
                                           zel_uint32(y * 255 / kHeight) << 8 | 0x40;
    tMOXBitmapInfo info = {};
    info.bmiHeader.biSize = sizeof(tMOXBitmapInfoHeader);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biSizeImage = kWidth * kHeight * 4;
    const tMOXRect clip = {0, 0, kWidth, kHeight};

    const auto fps = [&](auto&& frame) { return 1.0 / MOXBench::SecondsPer(frame, seconds, 3); };

    HDC dc = GetDC(wnd);
    const double anchor = fps([&] {
        SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, bits.data(),
                          reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
        GdiFlush();
    });
    ReleaseDC(wnd, dc);

    tMOXPassThroughDrawDevice device;
    const auto run = [&](zel_uint8 type, int destWidth, int destHeight) {
        std::unique_ptr<tMOXDrawer> drawer = MOXMakeWin32Drawer(type, device);
        drawer->SetTargetWindow(wnd);
        (void)drawer->SetDestPos(0, 0);
        (void)drawer->NotifyLayerResize(kWidth, kHeight);
        // The base's size: the DrawDib drawer would ask the device, which
        // has no layer here.
        (void)drawer->tMOXDrawer::SetDestSize(destWidth, destHeight);
        return fps([&] {
            drawer->StartBitmapCompletion();
            drawer->NotifyBitmapCompleted(0, 0, bits.data(), &info, clip);
            drawer->EndBitmapCompletion();
            drawer->Show();
            GdiFlush();
        });
    };
    // Every drawer this platform makes, from the drawer table; a drawer that
    // zooms smoothly again stretched to 1920x1080.
    struct tResult
    {
        std::string Label;
        double Fps;
    };
    std::vector<tResult> results;
    for (const tMOXDrawerRow& row : kMOXDrawerRows) {
        std::unique_ptr<tMOXDrawer> probe = MOXMakeWin32Drawer(row.Type, device);
        if (!probe) continue;
        const bool zooms = (probe->GetInterpolationCapability() & 2) != 0;
        probe.reset();
        std::string name;
        for (const zel_char* c = row.Name; *c; ++c)
            name += static_cast<char>(*c);
        results.push_back({name, run(row.Type, kWidth, kHeight)});
        if (zooms) results.push_back({name + " zoomed 1.5x", run(row.Type, 1920, 1080)});
    }

    std::printf("| %-20s | %10s | %14s |\n", "1280x720 frames", "frames/s", "vs anchor");
    std::printf("|%s|%s|%s|\n", "----------------------", "------------", "----------------");
    std::printf("| %-20s | %10.1f | %14s |\n", "SetDIBitsToDevice", anchor, "1.00x");
    for (const tResult& r : results)
        std::printf("| %-20s | %10.1f | %13.2fx |\n", r.Label.c_str(), r.Fps, r.Fps / anchor);
    DestroyWindow(wnd);
    return 0;
}
