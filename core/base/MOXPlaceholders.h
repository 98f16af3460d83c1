// Services of subsystems not built yet that the host's classes use, defined
// for now in MOXPlaceholderClasses.cpp. Each moves to its subsystem's header
// when that subsystem arrives.

#pragma once

#include "core/base/MOXColor.h"
#include "script/runtime/ZELNativeClass.h"

namespace MOX {

// ----- windows and display

// The number of script windows (the window list of the display subsystem):
// 0 while there are no windows.
zel_int MOXGetWindowCount();
// Asks the main window (Window.mainWindow) to close, when it exists; its
// script then decides through its close query.
void MOXPostCloseMainWindow();
// Tests only: a played window list of this many windows whose main window's
// close request calls postClose; 0 and null restore the real (empty) one.
void MOXSetWindowListForTest(zel_int count, void (*postClose)());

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
// Every window's draw device presents its content now (at a vertical blank).
void MOXShowAllDrawDevices();

// The native instance of a script window; the window-update list needs only
// its redraw.
class tZELNI_BaseWindow : public ZEL::tZELNativeInstance
{
public:
    // One redraw of the window's content; may raise.
    virtual void UpdateContent() = 0;
};

// The state of a game-pad key (0x1B0 to 0x1DF) as MOXGetAsyncKeyState asks
// it; no pad is read yet, so never down.
bool MOXGetPadKeyState(zel_uint key, bool current);

} // namespace MOX
