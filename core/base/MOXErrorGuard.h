// The error guard and System.exceptionHandler: how the host runs work that
// may raise a script or engine error, so that the error is offered to the
// script's handler and shown when nobody takes it. Event delivery, the
// startup script, timers and the host's other callers of scripts go through
// it; it stands below both the event system and the script manager.
//
// It reaches the engine only through MOXGetScriptEngine, which the script
// manager defines (MOXScriptManager.cpp), and shows errors through the displays
// of MOXErrorDisplay.h.

#pragma once

#include "script/runtime/ZELClosureRef.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELVariant.h"

namespace MOX {

// The script manager's engine (no reference added), or null.
ZEL::tZEL* MOXGetScriptEngine();

// ----- System.exceptionHandler

// The member of System when it holds an object; an empty holder without an
// engine, System or member, and for any value that is no object. What the
// member's getter raises passes on.
[[nodiscard]] ZEL::tZELClosureRef MOXGetSystemMemberClosure(const zel_char* name);
// The same for System.exceptionHandler.
[[nodiscard]] ZEL::tZELClosureRef MOXGetExceptionHandlerClosure();
// Calls the handler with the exception (a thrown script value as it is, a
// script error as an Exception object with its message and trace, another
// engine error as an Exception object with its message) and answers whether
// it handled it: whether it returned a true value. A handler that raises an
// engine error has it shown at once and answers false; another exception
// passes to the caller.
[[nodiscard]] bool MOXOfferToExceptionHandler(const ZEL::eZELScriptException& e);
[[nodiscard]] bool MOXOfferToExceptionHandler(const ZEL::eZELScriptError& e);
[[nodiscard]] bool MOXOfferToExceptionHandler(const ZEL::eZEL& e);

// Inside a catch block: raises the exception being handled again as the
// engine's own (foreign exceptions, thrown texts and engine errors of other
// kinds become eZELError; script errors, eZELError and eZELSilent stay).
[[noreturn]] void MOXConvertToEngineError();

// ----- the error guard

// Runs op; an exception it raises is converted to the engine's own
// (MOXConvertToEngineError) and then handled: a script error gets the place
// name appended to its trace; an engine error is offered to
// System.exceptionHandler and, when not taken, shown (which switches event
// delivery off); the guard then returns normally. Any other exception
// (eZELSilent among them) goes on to the caller.
template <typename Op>
void MOXRunGuarded(const zel_char* place, Op&& op);

// The two layers of the guard, called inside catch blocks: the conversion
// (MOXConvertToEngineError), then the handling.
[[noreturn]] void MOXConvertEngineErrorForGuard();
void MOXHandleGuardedException(const zel_char* place);

template <typename Op>
void MOXRunGuarded(const zel_char* place, Op&& op)
{
    try {
        try {
            op();
        } catch (...) {
            MOXConvertEngineErrorForGuard();
        }
    } catch (...) {
        MOXHandleGuardedException(place);
    }
}

} // namespace MOX
