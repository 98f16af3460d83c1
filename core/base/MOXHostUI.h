// What the host's portable services need from the screen: the switch that
// turns event delivery off after an error, the controller and console windows'
// visibility, the two error boxes, the script editor opened at an error line,
// and the application's orderly end. The program installs the implementation
// that its forms provide; tests install a recording one. Until one is
// installed nothing is shown and nothing is visible (the log still gets every
// line), so portable code never depends on a screen being there.
//
// Every call comes on the GUI thread. The boxes and the editor are modal or
// owned by the application; a headless run answers them through the modal
// seam of the Windows forms, never here.

#pragma once

#include "script/runtime/ZELString.h"

namespace MOX {

class iMOXHostUI
{
public:
    // Event delivery switched off (true) or on; it stays off until the user
    // turns it on again at the controller.
    virtual void SetEventsDisabled(bool disabled) = 0;

    // The controller (main) form: whether it exists, and its visibility.
    // Setting the visibility of a controller that does not exist does nothing.
    virtual bool ControllerExists() = 0;
    virtual bool GetControllerVisible() = 0;
    virtual void SetControllerVisible(bool visible) = 0;
    // The console window, reached through the controller (made on first use).
    virtual bool GetConsoleVisible() = 0;
    virtual void SetConsoleVisible(bool visible) = 0;

    // An engine error: a message dialog of the error type with one OK button.
    virtual void ShowErrorDialog(const ZEL::tZELString& text) = 0;
    // A script error: the application's message box with its title as the
    // caption and the error icon.
    virtual void ShowErrorMessageBox(const ZEL::tZELString& text) = 0;
    // A new script editor that frees itself when closed: the whole script
    // text, read-only, the execute button off, scrolled to the 1-based line
    // and showing it selected, the status text and the caption.
    virtual void OpenErrorPad(const ZEL::tZELString& script, zel_int line,
                              const ZEL::tZELString& status, const ZEL::tZELString& caption) = 0;

    // The controller's activity flags: the application has the focus, and
    // it is not minimised (the wave buffers' focus muting follows them).
    virtual bool GetApplicationActive() = 0;
    virtual bool GetApplicationNotMinimized() = 0;

    // Ends the message loop as the application's terminate does.
    virtual void TerminateApplication() = 0;

protected:
    ~iMOXHostUI() = default;
};

// The installed implementation; null restores the one that shows nothing.
void MOXSetHostUI(iMOXHostUI* ui);
iMOXHostUI& MOXGetHostUI();

// Set once the system's uninitialisation has begun: from then on errors are
// logged but no longer shown.
void MOXSetSystemUninitDone(bool done);
bool MOXGetSystemUninitDone();

} // namespace MOX
