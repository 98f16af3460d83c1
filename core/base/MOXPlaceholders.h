// Services of subsystems not built yet that the host's classes use, defined
// for now in MOXPlaceholderClasses.cpp. Each moves to its subsystem's header
// when that subsystem arrives.

#pragma once

#include "core/base/MOXColor.h"
#include "core/base/MOXWindowList.h"
#include "script/runtime/ZELNativeClass.h"

namespace MOX {

// ----- windows and display

// What the controller asks of the windows when the application gains or
// loses activation: full-screen windows restored or minimised, window forms
// shown again or hidden. Nothing while there are no windows. (The face
// dialog's part is forms/win32/MOXFontSelectForm.h's.)
void MOXRestoreFullScreenAtActivation();
void MOXRestoreWindowFormsAtActivation();
void MOXHideWindowFormsAtInactivation();
void MOXMinimizeFullScreenAtInactivation();
// Whether a window is full screen (the controller then keeps the window
// forms above other windows).
bool MOXIsAnyWindowFullScreen();
// The state of a game-pad key (0x1B0 to 0x1DF) as MOXGetAsyncKeyState asks
// it; no pad is read yet, so never down.
bool MOXGetPadKeyState(zel_uint key, bool current);

} // namespace MOX
