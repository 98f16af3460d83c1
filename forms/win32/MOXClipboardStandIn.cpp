// Stand-in until the clipboard's part of the program arrives with its own
// MOXCopyEnvironmentInfoToClipboard: the environment information (the
// important log) as text on the clipboard.

#include "core/base/MOXLog.h"
#include "core/visual/win32/MOXDirectDrawInfo.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXMainForm.h"

#include <cstring>

namespace MOX {

void MOXCopyEnvironmentInfoToClipboard()
{
    MOXEnsureDirectDrawObject();
    MOXDumpDirectDrawDriverInformation();
    const ZEL::tZELString text = MOXGetLog().GetImportantLog();
    const size_t bytes = (static_cast<size_t>(text.GetLen()) + 1) * sizeof(zel_char);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
    if (!block) return;
    std::memcpy(GlobalLock(block), text.c_str(), bytes);
    GlobalUnlock(block);
    if (!OpenClipboard(MOXGetApplication().GetHandle())) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    CloseClipboard();
}

} // namespace MOX
