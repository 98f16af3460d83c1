// The controller ("Plaveno Control"): the application's main form, a small
// tool window with the buttons of the developer tools, the event switch and
// the exit. It is shown at the start unless a project was found; scripts
// show it with Debug.controller.visible.
//
// This is the controller's frame; its event pump, watch timer, hot keys and
// menus come with the event system and the developer tools.

#pragma once

#include "forms/win32/MOXForm.h"

namespace MOX {

class TMOXPadForm;

class TMOXMainForm : public TMOXForm
{
public:
    TMOXMainForm();
    ~TMOXMainForm() override;

    // The event switch: down while event delivery is on.
    bool GetEventButtonDown() const;
    void SetEventButtonDown(bool down);

protected:
    void FormClose(tMOXCloseAction& action) override;
    void OnCommand(int id, int code, HWND control) override;

private:
    void ShowScriptEditor();

    HWND EventButton = nullptr;
    TMOXPadForm* ScriptEditor = nullptr;
};

// The controller while it exists, else null.
extern TMOXMainForm* MOXMainForm;

} // namespace MOX
