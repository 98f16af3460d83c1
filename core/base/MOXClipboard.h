// The system clipboard as text: what the Clipboard class of scripts and
// plug-ins use. Windows builds use the system's clipboard (win32/); the Linux
// build keeps one in the process for the tests (posix/).
//
// GUI thread only. Another program may hold the clipboard at any moment;
// reading then finds no text.

#pragma once

#include "script/runtime/ZELString.h"

namespace MOX {

// The clipboard formats of scripts and plug-ins.
enum tMOXClipboardFormat : zel_int
{
    cbfText = 1,
};

// Whether the clipboard holds the format: for text, narrow or Unicode text;
// false for any other value.
[[nodiscard]] bool MOXClipboardHasFormat(tMOXClipboardFormat format);
// The clipboard's text (Unicode preferred, else narrow text converted from
// the system code page); false when there is none or the clipboard is held.
[[nodiscard]] bool MOXClipboardGetText(ZEL::tZELString& text);
// Replaces the clipboard's contents by the text (MOXCopyToClipboard).
void MOXClipboardSetText(const ZEL::tZELString& text);

// Puts the text on the clipboard both as narrow text in the system code page
// and as Unicode text, each with its terminator. Raises eMOXAppException
// "copying to clipboard failed." when the memory cannot be had.
void MOXCopyToClipboard(const ZEL::tZELString& text);

} // namespace MOX
