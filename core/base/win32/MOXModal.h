// The one way into a modal box or form. Every message box, dialog and modal
// form of the program is shown through MOXRunModal, so that a run without a
// person in front of it never waits: when the environment variable
// MOX_TEST_MODAL is set, the box is not shown at all; its caption and text go
// to the log as one line
//   (modal) <caption> : <text> => ok
// and the call answers at once as if the user had chosen the affirmative
// button ("ok", the default for any other value) or cancelled ("cancel").

#pragma once

#include "script/runtime/ZELString.h"

#include <windows.h>

#include <functional>

namespace MOX {

enum class tMOXModalTestAnswer
{
    None, // MOX_TEST_MODAL is not set: boxes are shown
    Ok,
    Cancel,
};

// What MOX_TEST_MODAL asks for now.
tMOXModalTestAnswer MOXGetModalTestAnswer();

// Shows a modal box or form through show, which answers what the user chose;
// in a test run logs the caption and text and answers okResult or
// cancelResult without calling show.
int MOXRunModal(const ZEL::tZELString& caption, const ZEL::tZELString& text, int okResult,
                int cancelResult, const std::function<int()>& show);

// The system's message box through MOXRunModal; a test answer is the box's
// affirmative button (IDOK, IDYES, IDRETRY, IDCONTINUE) or its cancelling
// one (IDCANCEL, IDNO, IDABORT), after the buttons that type has.
int MOXMessageBox(HWND owner, const ZEL::tZELString& text, const ZEL::tZELString& caption,
                  UINT type);

} // namespace MOX
