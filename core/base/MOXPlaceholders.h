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
// and the font selection shown again or hidden. Nothing while there are no
// windows.
void MOXRestoreFullScreenAtActivation();
void MOXRestoreWindowFormsAtActivation();
void MOXShowFontSelectFormAtActivation();
void MOXHideWindowFormsAtInactivation();
void MOXHideFontSelectFormAtInactivation();
void MOXMinimizeFullScreenAtInactivation();
// Whether a window is full screen (the controller then keeps the window
// forms above other windows).
bool MOXIsAnyWindowFullScreen();
// The state of a game-pad key (0x1B0 to 0x1DF) as MOXGetAsyncKeyState asks
// it; no pad is read yet, so never down.
bool MOXGetPadKeyState(zel_uint key, bool current);

} // namespace MOX
