// A stand-in for a user's "_inmm.dll": the four timer functions under their
// replaced names. Its clock runs from kFakeInmmClockStart at the module's
// load, far from any real uptime, so a reader can tell whose clock it got;
// each call of _imeBeginPeriod appends a line to "inmm-used.txt" beside the
// module, so an end-to-end test can tell that the program took it.

#include <windows.h>

#include <mmsystem.h>

namespace {

constexpr DWORD kFakeInmmClockStart = 0x70000000;
DWORD gLoadTick = 0;
HMODULE gSelf = nullptr;

void NoteUse(const char* what)
{
    wchar_t path[MAX_PATH + 32] = {};
    const DWORD n = GetModuleFileNameW(gSelf, path, MAX_PATH);
    if (n == 0) return;
    wchar_t* slash = path;
    for (wchar_t* p = path; *p; ++p)
        if (*p == L'\\') slash = p + 1;
    lstrcpyW(slash, L"inmm-used.txt");
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, what, lstrlenA(what), &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
    CloseHandle(file);
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        gSelf = instance;
        gLoadTick = GetTickCount();
    }
    return TRUE;
}

__declspec(dllexport) DWORD WINAPI _imeGetTime()
{
    return kFakeInmmClockStart + (GetTickCount() - gLoadTick);
}

__declspec(dllexport) MMRESULT WINAPI _imeBeginPeriod(UINT)
{
    NoteUse("_imeBeginPeriod");
    return TIMERR_NOERROR;
}

__declspec(dllexport) MMRESULT WINAPI _imeEndPeriod(UINT)
{
    return TIMERR_NOERROR;
}

__declspec(dllexport) MMRESULT WINAPI _imeGetDevCaps(TIMECAPS* caps, UINT size)
{
    if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

} // extern "C"
