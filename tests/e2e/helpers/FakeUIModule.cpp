// A developer UI module of the tests' own: the two exports the project
// search calls, answering as the environment asks.
//   MOX_FAKE_UI_VERSION  the version UIGetVersion reports (default 0x10004)
//   MOX_FAKE_UI_ANSWER   what the selector answers (default 1)
//   MOX_FAKE_UI_CHOICE   the folder or archive the selector leaves in the buffer
//   MOX_FAKE_UI_RECORD   a file that receives the folder the selector was
//                        opened on

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

unsigned long Number(const char* name, unsigned long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 0) : fallback;
}

} // namespace

extern "C" {

__declspec(dllexport) void WINAPI UIGetVersion(DWORD* version, DWORD* subVersion)
{
    *version = Number("MOX_FAKE_UI_VERSION", 0x10004);
    *subVersion = 0;
}

__declspec(dllexport) int WINAPI UIShowFolderSelectorForm(HWND, char* path)
{
    if (const char* record = std::getenv("MOX_FAKE_UI_RECORD")) {
        if (FILE* f = std::fopen(record, "wb")) {
            std::fputs(path, f);
            std::fclose(f);
        }
    }
    if (const char* choice = std::getenv("MOX_FAKE_UI_CHOICE")) {
        std::strncpy(path, choice, 259);
        path[259] = '\0';
    }
    return static_cast<int>(Number("MOX_FAKE_UI_ANSWER", 1));
}

} // extern "C"
