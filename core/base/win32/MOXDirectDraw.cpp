#include "core/base/win32/MOXDirectDraw.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXEventPumpThreads.h"
#include "script/runtime/ZELRef.h"

namespace MOX {

namespace {

HMODULE gLibrary = nullptr;
bool gTried = false;

// Released by the exit handler alone, never at static destruction.
ZEL::tZELRef<IDirectDraw>& Object()
{
    static auto* object = new ZEL::tZELRef<IDirectDraw>;
    return *object;
}

void ReleaseDirectDraw()
{
    // The object goes before the library that holds its code.
    Object().Reset();
    if (gLibrary) FreeLibrary(gLibrary);
    gLibrary = nullptr;
}

} // namespace

void MOXEnsureDirectDrawObject()
{
    // One attempt per run: a missing library stays missing.
    if (gTried) return;
    gTried = true;
    gLibrary = LoadLibraryW(L"ddraw.dll");
    if (!gLibrary) return;
    MOXAddAtExitHandler(tMOXAtExitRow::DirectDraw, ReleaseDirectDraw);
    using tCreate = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
    const auto create = reinterpret_cast<tCreate>(
            reinterpret_cast<void*>(GetProcAddress(gLibrary, "DirectDrawCreate")));
    IDirectDraw* made = nullptr;
    if (create && SUCCEEDED(create(nullptr, &made, nullptr))) Object().Reset(made);
}

IDirectDraw* MOXGetDirectDrawObjectNoAddRef()
{
    return Object().Get();
}

} // namespace MOX
