// The "debugger" statement of scripts: a stop in a native debugger. A game
// shipped with such a statement left in a script must not die on it, so the
// processor's breakpoint trap is raised only while a debugger is attached;
// otherwise the engine writes one console line and the script goes on.

#pragma once

namespace ZEL {

class tZEL;

bool ZELIsNativeDebuggerAttached();
// Raises the breakpoint trap; only called while a debugger is attached.
void ZELTrapToNativeDebugger();
// Stops in the debugger when one is attached, else writes a line to the
// engine's console (when an engine is given); returns either way.
void ZELNativeDebuggerBreak(tZEL* engine);

} // namespace ZEL
