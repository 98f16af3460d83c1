// How the settings dialog gets the options description of the program it
// configures: it starts the program with "-@cmddesc", a window handle, a
// temporary file and an event name ("plvnot" and the dialog's process id),
// waits up to 10 s for the event, and reads the file the program wrote
// (UTF-16LE; an odd last byte is dropped). Then come the descriptions of the
// plug-in modules ("*.dll", "*.mpx" of the program's folder and of its
// "plugin" folder) that carry the has-option marker within their first 2048
// bytes and export GetOptionDesc. The dialog's thread blocks while it waits.

#pragma once

#include "script/runtime/ZELString.h"

#include <windows.h>

#include <functional>
#include <string>

namespace MOX {

// The program's description and its plug-ins' lines. A program file that
// does not exist gives nothing; no answer within 10 s, or a program that
// cannot be started, raises `The program "<path>" did not reply!`.
std::u16string MOXReadExecutableOptionsDesc(const ZEL::tZELString& exePath, HWND window);

// What tests may replace in the exchange (empty: the real thing), installed
// whole (tMOXOverrideScope). Wait waits for the program's event as
// WaitForSingleObject does; it is told the time the dialog allows (10000 ms).
struct tMOXOptionsDescOverrides
{
    std::function<DWORD(HANDLE event, DWORD milliseconds)> Wait;
};
tMOXOptionsDescOverrides MOXExchangeOverrides(tMOXOptionsDescOverrides overrides);

// A reply file's text; an odd last byte is dropped, a file that cannot be
// read gives nothing.
std::u16string MOXReadOptionsDescReply(const ZEL::tZELString& path);

// The description of one module: empty without the marker, when it cannot
// be loaded or lacks GetOptionDesc. A file that cannot be opened raises the
// file error.
std::u16string MOXGetPluginOptionDesc(const ZEL::tZELString& path);

// The descriptions of the modules in folder (ending with a backslash) whose
// names end with extension (".dll", ".mpx"), joined as they are: a text
// without its last line break runs into the next one's first line.
std::u16string MOXGetPluginOptionDescs(const std::u16string& folder, const zel_char* extension);

} // namespace MOX
