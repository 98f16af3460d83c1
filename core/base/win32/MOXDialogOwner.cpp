/*
 * Returns the calling thread's active window, or null when it has none.
 */
#include "core/base/win32/MOXDialogOwner.h"

namespace MOX {

HWND MOXGetDialogOwnerWindowHandle()
{
    return GetActiveWindow();
}

} // namespace MOX
