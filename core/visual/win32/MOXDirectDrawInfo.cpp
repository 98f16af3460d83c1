#include "core/visual/win32/MOXDirectDrawInfo.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXLog.h"

#include <windows.h>

#include <ddraw.h>

#include <cstdio>

namespace MOX {

using ZEL::tZELString;

namespace {

IDirectDraw7* gDirectDraw = nullptr;
HMODULE gModule = nullptr;
bool gTried = false;
bool gDumped = false;

// IID_IDirectDraw7.
constexpr GUID kIIDDirectDraw7 = {
        0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

void ReleaseDirectDraw()
{
    if (gDirectDraw) gDirectDraw->Release();
    gDirectDraw = nullptr;
    if (gModule) FreeLibrary(gModule);
    gModule = nullptr;
}

} // namespace

void MOXEnsureDirectDrawObject()
{
    if (gTried) return;
    gTried = true;
    gModule = LoadLibraryW(L"ddraw.dll");
    if (!gModule) return;
    using tCreate = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);
    const auto create = reinterpret_cast<tCreate>(
            reinterpret_cast<void*>(GetProcAddress(gModule, "DirectDrawCreate")));
    IDirectDraw* object = nullptr;
    if (!create || FAILED(create(nullptr, &object, nullptr)) || !object) return;
    void* seven = nullptr;
    if (SUCCEEDED(object->QueryInterface(kIIDDirectDraw7, &seven)))
        gDirectDraw = static_cast<IDirectDraw7*>(seven);
    object->Release();
    MOXAddAtExitHandler(1000, ReleaseDirectDraw);
}

void MOXDumpDirectDrawDriverInformation()
{
    if (gDumped || !gDirectDraw) return;
    gDumped = true;
    DDDEVICEIDENTIFIER2 id{};
    if (FAILED(gDirectDraw->GetDeviceIdentifier(&id, 0))) return;
    char line[1024];
    std::snprintf(line, sizeof line,
                  "(info) DirectDraw Driver Information : %s (%s) version %u.%u.%u.%u",
                  id.szDescription, id.szDriver, HIWORD(id.liDriverVersion.HighPart),
                  LOWORD(id.liDriverVersion.HighPart), HIWORD(id.liDriverVersion.LowPart),
                  LOWORD(id.liDriverVersion.LowPart));
    MOXAddImportantLog(tZELString(line));
}

} // namespace MOX
