// The engine's configuration: switches the host sets from its options before
// it creates the engine object, and that engine code reads while it compiles
// and runs scripts. A plain structure: the host (or a test) fills the one
// process-wide instance, then creates the engine.
//
//   option                     field
//   "-debug" = "yes"           Debug, WarnDeletingObject
//   "-evalcontext" = "global"  GlobalEvalContext, WarnEvalOutsideGlobal
//   "-unaryaster" = "compat"   CompatUnaryAsterisk
//   memory size, "-memusage"   MemberHashBitsLimit (lowered on small machines)

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {

struct tZELEngineConfig
{
    // The engine keeps the object hash map and the stack tracer, and the
    // throwers write every script and compile error to the console.
    bool Debug = false;
    // Code running on an object that is being deleted is reported.
    bool WarnDeletingObject = false;
    // "eval" and the postfix "!" run their text in the global context; using
    // the postfix "!" outside the top-level script is warned about.
    bool GlobalEvalContext = false;
    bool WarnEvalOutsideGlobal = false;
    // The prefix "&" and "*" operators swap their meanings.
    bool CompatUnaryAsterisk = false;
    // The upper limit of every member table's hash bits, applied when the
    // engine is created (ZELMemberHashBitsLimit).
    zel_int MemberHashBitsLimit = 32;
};

// Read by the engine from its creation on; change it only before.
extern tZELEngineConfig ZELEngineConfig;

// A check the executor makes at every backward jump and at the start of every
// run of script code, so that an embedder can bound what one script may do:
// the hook ends the run by raising an engine error. Only tools and the fuzz
// targets set it; the program never does.
using tZELRunCheckHook = void (*)();
extern tZELRunCheckHook ZELRunCheckHook;

inline void ZELCheckRun()
{
    if (ZELRunCheckHook) ZELRunCheckHook();
}

// Consulted before every allocation the engine makes itself (string buffers
// and blocks of string records): true makes that allocation fail as if memory
// had run out. Only tests set it, to reach the failure paths.
using tZELAllocationRefusal = bool (*)(size_t bytes);
extern tZELAllocationRefusal ZELTestAllocationRefusal;

inline bool ZELAllocationRefused(size_t bytes)
{
    return ZELTestAllocationRefusal && ZELTestAllocationRefusal(bytes);
}

} // namespace ZEL
