/*
 * Keeps one text in process memory behind the clipboard functions, so a copy is seen by later
 * reads in this process and reaches no other program.
 */
#include "core/base/MOXClipboard.h"

namespace MOX {

using ZEL::tZELString;

namespace {

// The process's own clipboard: empty until text is put on it.
struct tClipboard
{
    bool HasText = false;
    tZELString Text;
};

tClipboard& Clipboard()
{
    // Allocated on first use and never deleted, so it stays usable while static objects are
    // destroyed at exit.
    static tClipboard* clipboard = new tClipboard;
    return *clipboard;
}

} // namespace

bool MOXClipboardHasFormat(tMOXClipboardFormat format)
{
    return format == cbfText && Clipboard().HasText;
}

bool MOXClipboardGetText(tZELString& text)
{
    if (!Clipboard().HasText) return false;
    text = Clipboard().Text;
    return true;
}

void MOXClipboardSetText(const tZELString& text)
{
    MOXCopyToClipboard(text);
}

void MOXCopyToClipboard(const tZELString& text)
{
    Clipboard().HasText = true;
    Clipboard().Text = text;
}

} // namespace MOX
