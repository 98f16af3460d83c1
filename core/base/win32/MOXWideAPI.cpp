/*
 * Fills the table of wide system functions through a static object that runs at its place in the
 * start-up order; a slot stays null when its module is not loaded or lacks the function.
 */
#include "core/base/win32/MOXWideAPI.h"

#include "core/base/MOXStartupList.h"
#include "core/base/win32/MOXWindowsVersion.h"
#include "script/runtime/ZELMessages.h"

namespace MOX {

tMOXWideAPI MOXWideAPI;

void MOXFillWideAPITable(tMOXWideAPI& table, zel_uint32 platformId)
{
    // Emptied first, so that filling again leaves no address from an earlier fill.
    table = tMOXWideAPI();
    if (platformId != VER_PLATFORM_WIN32_NT) return;
#define MOX_WIDE_FILL(name, module)                                                                \
    if (HMODULE m = GetModuleHandleA(module))                                                      \
        table.name = reinterpret_cast<decltype(&::name)>(                                          \
                reinterpret_cast<void*>(GetProcAddress(m, #name)));
    MOX_WIDE_API_FUNCTIONS(MOX_WIDE_FILL)
#undef MOX_WIDE_FILL
}

void MOXInitWideAPITable()
{
    OSVERSIONINFOA version;
    const bool known = MOXGetWindowsVersion(version);
    // An unknown version passes 0, which is not the NT identifier, so the slots stay empty.
    MOXFillWideAPITable(MOXWideAPI, known ? version.dwPlatformId : 0);
}

namespace {

// Made before the default-order static initialisers, which may call the
// system through the table.
struct tWideAPIStartup
{
    tWideAPIStartup() { MOXInitWideAPITable(); }
};
ZEL_STARTUP_ORDER(MOX_STARTUP_WIDE_API) tWideAPIStartup WideAPIStartup;

} // namespace

} // namespace MOX
