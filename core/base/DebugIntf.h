// The Debug class and the engine's two console outputs.
//
// Debug gives scripts the log: plain and important lines, the log file and
// its settings, the error hook. Its read-only static properties controller
// and console hand out the class objects Controller and Console, whose one
// static property visible shows and hides the controller window and the
// console window (through the host's screen, MOXHostUI.h). Every member of
// Debug but finalize and the constructor is static; Debug objects carry
// nothing.
//
// The console gateway turns every line the engine writes to its console into
// a log line. The dump gateway writes the engine dump into the dump file, the
// program's path followed by ".dump.txt": UTF-16LE with the mark FF FE, each
// line its code units and CR LF.

#pragma once

#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELNativeClass.h"

namespace MOX {

ZEL::iZELConsoleOutput* MOXGetConsoleOutput();
ZEL::iZELConsoleOutput* MOXGetDumpOutput();

// Opens (empties) the dump file and writes the mark; when it cannot be
// opened, the dump goes nowhere.
void MOXStartDumpToFile();
// The same for a file of another name.
void MOXStartDumpToFile(const ZEL::tZELString& fileName);
// Closes an open dump file and logs "Dumped to " with its name; nothing when
// none is open.
void MOXEndDumpToFile();
// The program's path followed by ".dump.txt".
ZEL::tZELString MOXGetDumpFileName();

// The Debug class object; registering it logs the version information and
// where its details are shown.
ZEL::tZELNativeClass* MOXCreateNativeClass_Debug();

// Releases the Controller and Console class objects, made on the first read
// of Debug.controller or Debug.console (the module's end, an at-exit step).
void MOXReleaseDebugClassObjects();

} // namespace MOX
