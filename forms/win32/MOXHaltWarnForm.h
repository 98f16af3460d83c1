// The halt warning: shown by the controller's watch timer when a window's
// close request has stayed unanswered by the event delivery for more than
// 3100 ms, it offers to continue or to end the process at once. At most one
// exists (MOXHaltWarnForm); the first phase of the next delivery round
// deletes it.

#pragma once

#include "forms/win32/MOXForm.h"

namespace MOX {

class TMOXHaltWarnForm : public TMOXForm
{
public:
    TMOXHaltWarnForm();
    ~TMOXHaltWarnForm() override;

    void ContinueButtonClick();
    // Ends the process at once with exit code 0: nothing is saved.
    void ExitButtonClick();

protected:
    void FormClose(tMOXCloseAction& action) override;
    void OnCommand(int id, int code, HWND control) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void IconPaintBoxPaint(HDC dc);
    HWND IconPaintBox = nullptr;
};

// The form while it exists, else null.
extern TMOXHaltWarnForm* MOXHaltWarnForm;

// The watch timer's step: makes the form when there is none (owned by the
// application) and shows it.
void MOXShowHaltWarnForm();
// The first phase of a delivery round: deletes the form when it exists.
void MOXDeleteHaltWarnForm();
// What the form's closing tells the controller (that it forgets the close
// request): the controller sets it, tests put in theirs before it
// (tMOXFormsOverrides).
void MOXSetHaltWarnClosedHandler(void (*handler)());

} // namespace MOX
