#include "core/base/win32/MOXDirectDraw.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXEventPumpThreads.h"
#include "script/runtime/ZELRef.h"

#include <utility>

namespace MOX {

namespace {

HMODULE gLibrary = nullptr;
IDirectDraw* gObject = nullptr;
bool gTried = false;

void ReleaseDirectDraw()
{
    // The object goes before the library that holds its code.
    ZEL::tZELRef<IDirectDraw>::Adopt(std::exchange(gObject, nullptr)).Reset();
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
    if (!create || FAILED(create(nullptr, &gObject, nullptr))) gObject = nullptr;
}

IDirectDraw* MOXGetDirectDrawObjectNoAddRef()
{
    return gObject;
}

} // namespace MOX
