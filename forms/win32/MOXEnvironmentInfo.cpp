// The environment information a user sends with a report: the important log,
// with the display driver's line, as text on the clipboard.

#include "core/base/MOXClipboard.h"
#include "core/base/MOXLog.h"
#include "core/visual/win32/MOXDirectDrawInfo.h"
#include "forms/win32/MOXMainForm.h"

namespace MOX {

void MOXCopyEnvironmentInfoToClipboard()
{
    MOXEnsureDirectDrawObject();
    MOXDumpDirectDrawDriverInformation();
    MOXCopyToClipboard(MOXGetLog().GetImportantLog());
}

} // namespace MOX
