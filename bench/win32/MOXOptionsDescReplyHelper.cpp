// The bench's minimal answering program: for "-@cmddesc <window> <file>
// <event>" it writes a fixed reply and sets the event at once, so that an
// exchange with it costs what starting a bare process costs.

#include <windows.h>

#include <shellapi.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 5) return 1;
    const wchar_t reply[] = L"c:x;help|k|select,*a;A,b;B\n";
    HANDLE file = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, reply, sizeof reply - sizeof(wchar_t), &written, nullptr);
    CloseHandle(file);
    if (HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, argv[4])) {
        SetEvent(event);
        CloseHandle(event);
    }
    LocalFree(argv);
    return 0;
}
