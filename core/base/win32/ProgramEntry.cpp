// The program's entry point. For now it shows one window that names the
// product and the project it was given, and ends when that window closes;
// the start-up sequence grows here as the engine's subsystems arrive.

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr wchar_t kProductName[] = L"Plaveno";

std::wstring gStatusText;

// The project is the first argument that is not an option.
std::wstring FindProjectArgument()
{
    for (int i = 1; i < __argc; ++i) {
        const wchar_t* arg = __wargv ? __wargv[i] : nullptr;
        if (arg && arg[0] != L'-') return arg;
    }
    return {};
}

std::wstring DescribeProject(const std::wstring& project)
{
    if (project.empty()) return L"No project was given.";
    std::wstring startup = project;
    if (startup.back() != L'\\' && startup.back() != L'/') startup += L'\\';
    startup += L"startup.zel";
    DWORD attrs = GetFileAttributesW(startup.c_str());
    bool found = attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
    return L"Project: " + project +
           (found ? L"\r\nstartup.zel found" : L"\r\nstartup.zel not found");
}

LRESULT CALLBACK MainWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd, &ps);
        RECT rc;
        GetClientRect(wnd, &rc);
        FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        InflateRect(&rc, -16, -16);
        std::wstring text = std::wstring(kProductName) + L"\r\n\r\n" + gStatusText;
        DrawTextW(dc, text.c_str(), -1, &rc, DT_LEFT | DT_TOP | DT_WORDBREAK);
        EndPaint(wnd, &ps);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    gStatusText = DescribeProject(FindProjectArgument());

    WNDCLASSW wc{};
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = L"TMOXMainWindow";
    if (!RegisterClassW(&wc)) return 0;

    HWND wnd = CreateWindowExW(0, wc.lpszClassName, kProductName, WS_OVERLAPPEDWINDOW, 40, 40, 640,
                               480, nullptr, nullptr, instance, nullptr);
    if (!wnd) return 0;
    ShowWindow(wnd, SW_SHOWNORMAL);
    UpdateWindow(wnd);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
