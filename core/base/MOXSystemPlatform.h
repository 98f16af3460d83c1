// The services of the operating system behind System's platform members:
// the information box, key states, the shell and the command interpreter,
// the registry, named application locks, the screen and its work area.
// Windows builds implement them with the system's calls (win32/); the Linux
// build has stand-ins that answer as a system without these services would
// (posix/).
//
// Everything here runs on the GUI thread.

#pragma once

#include "core/base/MOXPlatform.h"
#include "script/runtime/ZELVariant.h"

namespace MOX {

// A modal box with the text, the caption, an OK button and the information
// icon, owned by the dialog owner window; through the modal seam.
void MOXInform(const ZEL::tZELString& text, const ZEL::tZELString& caption);

// Whether the key is down now (current) or was pressed since the previous
// query (not current). Game-pad keys (0x1B0 to 0x1DF) are the pad's; the
// mouse buttons 1 and 2 are exchanged when the system swaps them.
[[nodiscard]] bool MOXGetAsyncKeyState(zel_uint key, bool current);

// Opens the target with the parameters (none when empty) in a normal window;
// true on success. Runs whatever the script gives: scripts are the game's.
[[nodiscard]] bool MOXShellExecute(const ZEL::tZELString& target,
                                   const ZEL::tZELString& parameters);

// Runs the command line through the command interpreter and waits for it;
// the interpreter's status. Runs whatever the script gives, as above.
zel_int MOXRunCommandLine(const ZEL::tZELString& commandLine);

// A registry value by its path ("HKEY_...\key\value"; no root prefix means
// the current user's key; a trailing backslash names the key's default
// value): texts (not expanded) and 32-bit numbers, both byte orders; void
// for anything else and for every failure.
void MOXReadRegValue(ZEL::tZELVariant& result, const ZEL::tZELString& path);

// Creates the mutex named by the key exactly and keeps it until the process
// ends; true when no lock of that name existed.
[[nodiscard]] bool MOXCreateAppLock(const ZEL::tZELString& key);

// ----- the screen

struct tMOXScreenMetrics
{
    zel_int ScreenWidth = 0;
    zel_int ScreenHeight = 0;
    // The desktop work area, right and bottom exclusive.
    zel_int WorkLeft = 0;
    zel_int WorkTop = 0;
    zel_int WorkRight = 0;
    zel_int WorkBottom = 0;
    // Whether the left and right mouse buttons are exchanged.
    bool SwapButtons = false;
};

// The system's own figures and raw key state (bit 15: down now; bit 0:
// pressed since the previous query).
tMOXScreenMetrics MOXGetSystemScreenMetrics();
zel_uint16 MOXGetSystemKeyState(zel_uint key);

// The system's figures and version record, or the injected ones
// (SystemPlatformIntf.cpp).
tMOXScreenMetrics MOXGetScreenMetrics();
tMOXOSVersionInfo MOXGetOSVersion();

// What tests may put in place of the system's figures; a null field is the
// system itself.
struct tMOXSystemOverrides
{
    tMOXScreenMetrics (*ScreenMetrics)() = nullptr;
    // The raw key state, as MOXGetSystemKeyState answers it.
    zel_uint16 (*KeyState)(zel_uint key) = nullptr;
    // The version record behind System.osName.
    tMOXOSVersionInfo (*OSVersion)() = nullptr;
};
// Installs a record and answers the one it replaces (tMOXOverrideScope).
tMOXSystemOverrides MOXExchangeOverrides(tMOXSystemOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXSystemOverrides& record);

} // namespace MOX
