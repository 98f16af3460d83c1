// mox_winlist: prints one line per visible top-level window of every other
// program, top of the z-order first:
//
//   <class> <client left> <client top> <client width> <client height> <title>
//
// the client area in screen coordinates and the title in UTF-8. tools/play
// runs it under Wine to find a game's window and click inside it at the
// game's own coordinates, whatever the window's frame.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin)) return TRUE;
    wchar_t name[256] = L"";
    wchar_t title[512] = L"";
    GetClassNameW(window, name, 256);
    GetWindowTextW(window, title, 512);
    std::printf("%s %ld %ld %ld %ld %s\n", Utf8(name).c_str(), origin.x, origin.y,
                client.right - client.left, client.bottom - client.top, Utf8(title).c_str());
    return TRUE;
}

} // namespace

int main()
{
    EnumWindows(ListWindow, 0);
    std::fflush(stdout);
    return 0;
}
